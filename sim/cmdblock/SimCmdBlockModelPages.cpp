// Hardware status, page images and diagnostic texts of the simulated first-generation
// scanner; see SimCmdBlockModel.h.
#include "sim/cmdblock/SimCmdBlockModel.h"

#include <algorithm>
#include <cstring>

#include "sim/cmdblock/SimCmdBlockWire.h"

namespace qv::sim {

using namespace wire;

// Turns the device state into the bytes a host polls, reads or asks for, and changes that state on
// the way. Image data comes from the streams a SCAN filled: each read moves a position forward
// until the page ends or a scripted fault cuts it short, and a fault can leave a mark that later
// status replies show. Diagnostics take two commands, the first leaving a text in m_pendingDiag
// and the second answering it once. All of it expects m_mutex to be held by the caller.
std::vector<uint8_t> SimCmdBlockModel::HardwareStatus()
{
    std::vector<uint8_t> d(12, 0);
    if (m_coverOpen)
        d[3] |= 0x20;
    // Each reply uses up one poll, so a press of 2 polls shows in two replies and then reads as
    // released.
    if (m_buttonPolls > 0) {
        d[4] |= 0x01;
        --m_buttonPolls;
    }
    if (m_doubleFeedSeen)
        d[6] |= 0x01;
    if (m_hopper.empty())
        d[6] |= 0x80;
    return d;
}

// Has side effects, so call it once per fault. The cover stays open until SetCoverOpen(false), the
// double feed until the next sheet is fed.
SimSense SimCmdBlockModel::FaultSense(const ReadFaultScript& f)
{
    switch (f.fault) {
    case SimReadFault::kPaperJam: return {0x03, 0x80, 0x01};
    case SimReadFault::kCoverOpen:
        m_coverOpen = true;
        return {0x03, 0x80, 0x02};
    case SimReadFault::kMultiFeed:
        m_doubleFeedSeen = true;
        return {0x03, 0x80, 0x07};
    case SimReadFault::kSense: break;
    }
    return f.sense;
}

SimCmdBlockModel::Reply SimCmdBlockModel::ReadImage(std::span<const uint8_t> c)
{
    const uint8_t op = c[0];
    const int w = c[5] == 0x80 ? 1 : 0;
    if (!m_scanned || m_stream[w].empty())
        return Check(op, {0x05, 0x2C, 0x00}, {}, true);
    std::vector<uint8_t>& stream = m_stream[w];
    size_t& pos = m_streamPos[w];
    const uint32_t count = Be24(&c[6]);
    size_t n = std::min<size_t>(count, stream.size() - pos);

    const int sheet = m_fedSheets - 1;
    for (auto it = m_readFaults.begin(); it != m_readFaults.end(); ++it) {
        // Fires only when this read would pass afterBytes. With afterBytes 1000 and reads of 600,
        // the first ends at 600 and succeeds; the second would end at 1200, so it sends 400 bytes
        // and fails.
        if (it->sheet != sheet || pos + n <= it->afterBytes)
            continue;
        const ReadFaultScript f = *it;
        m_readFaults.erase(it);
        const size_t part = f.afterBytes > pos ? f.afterBytes - pos : 0;
        std::vector<uint8_t> data(stream.begin() + long(pos), stream.begin() + long(pos + part));
        pos += part;
        const SimSense sense = FaultSense(f);
        // After kSense the stream and position stay, so the host can read on from the next byte.
        if (f.fault != SimReadFault::kSense) {
            stream.clear(); // the sheet is lost to the transport
            pos = 0;
            m_sheetLoaded = false;
        }
        return Check(op, sense, std::move(data), true);
    }

    std::vector<uint8_t> data(stream.begin() + long(pos), stream.begin() + long(pos + n));
    pos += n;
    if (pos < stream.size())
        return Good(op, std::move(data), true);
    // End of page: the last bytes come with EOM and ILI.
    stream.clear();
    pos = 0;
    // The next SCAN now needs a new feed, and further reads of this stream are refused.
    m_sheetLoaded = false;
    return Check(op, {0x00, 0x00, 0x00, true, true}, std::move(data), true);
}

SimCmdBlockModel::Reply SimCmdBlockModel::Diagnostic(std::span<const uint8_t> params)
{
    const uint8_t op = kOpSendDiag;
    // At least 16 bytes are certain: ValidateCdb accepts only 16 or 20, and OnDataOut checks the
    // size received.
    const std::string text(params.begin(), params.begin() + 16);
    m_trace.back() += ":" + text;
    m_pendingDiag.clear();
    if (text == "FIRST READ DATE ") {
        if (params.size() != 20 || params[16] != 0 || params[17] > 99 || params[18] < 1 || params[18] > 12 ||
            params[19] < 1 || params[19] > 31)
            return Error("bad first read date", op, false);
        m_firstReadDate = {params[17], params[18], params[19]};
        return Good(op);
    }
    if (params.size() != 16)
        return Error("parameters after " + text, op, false);
    // The last character picks counter 1 or 2; no text clears counter 0.
    if (text == "READ COUNT CLR 1" || text == "READ COUNT CLR 2") {
        m_counters[text.back() == '1' ? 1 : 2] = 0;
        return Good(op);
    }
    // The trailing spaces belong to the match, as the text always fills 16 bytes.
    if (text == "DEBUG,E2T,RED   " || text == "GET HOSEI PARA  " || text == "GET OFFSET MAIN " ||
        text == "GET FIRST DATE  " || text == "READ COUNT      ") {
        m_pendingDiag = text;
        return Good(op);
    }
    return Error("unknown diagnostic text '" + text + "'", op, false);
}

SimCmdBlockModel::Reply SimCmdBlockModel::ReceiveDiagnostic(uint16_t allocation)
{
    const uint8_t op = kOpReceiveDiag;
    const std::string text = m_pendingDiag;
    // Cleared before the checks, so even a request of the wrong length uses the text up.
    m_pendingDiag.clear();
    std::vector<uint8_t> d;
    uint16_t expected = 0;
    if (text == "DEBUG,E2T,RED   ") {
        // The host must ask for 512 bytes although the answer holds only kE2TAnswer of them.
        expected = 512;
        d.assign(m_eeprom.begin(), m_eeprom.begin() + kE2TAnswer);
    } else if (text == "GET HOSEI PARA  ") {
        expected = 56;
        d = m_hosei;
    } else if (text == "GET OFFSET MAIN ") {
        expected = 6;
        d = m_offset;
    } else if (text == "GET FIRST DATE  ") {
        expected = 4;
        d = {0x00, m_firstReadDate[0], m_firstReadDate[1], m_firstReadDate[2]};
    } else if (text == "READ COUNT      ") {
        expected = 10;
        d.resize(10);
        // Low byte first, unlike the image replies: 300 goes out as 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            d[size_t(i)] = uint8_t(m_counters[0] >> (8 * i));
        for (int i = 0; i < 3; ++i) {
            d[size_t(4 + i)] = uint8_t(m_counters[1] >> (8 * i));
            d[size_t(7 + i)] = uint8_t(m_counters[2] >> (8 * i));
        }
    } else {
        return Error("RECEIVE DIAGNOSTIC without a text that answers", op, true);
    }
    if (allocation != expected)
        return Error("RECEIVE DIAGNOSTIC of " + std::to_string(allocation) + " bytes after '" + text + "'", op, true);
    return Good(op, std::move(d));
}


} // namespace qv::sim
