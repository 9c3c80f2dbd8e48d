// The simulated J860-family scanner; see SimJ860Model.h.
#include "sim/cmdblock/SimJ860Model.h"

#include <algorithm>
#include <cstring>

#include "platform/clock/Clock.h"
#include "sim/cmdblock/SimCmdBlockWire.h"

namespace qv::sim {

using namespace wire;

namespace {

// Simulates the J860 family, which can deliver the two faces of a sheet as separate streams that
// take turns. ComposeStreams sets up the streams, Ready tells the host whether a face may be read
// now, and ReadFace delivers a block and passes the turn on through m_turn and m_faceDone.
// Scripted silence, pauses and read faults change those answers. Commands and diagnostics that are
// not special here go on to SimJ840Model.
constexpr Product kProducts[] = {
    {0x114F, 16, "Quorvane kT900  "},
    {0x11A2, 14, "Quorvane J2740  "},
    {0x128C, 15, "Quorvane J2740i "},
};

// An id outside the table falls back to entry 1, the J2740.
const Product& ProductOf(uint16_t productId) { return wire::ProductOf(kProducts, productId, 1); }

constexpr const char* kE2TText = "DEBUG,E2T,RED  W";
constexpr const char* kPreReadText = "SET PRE READMODE";
constexpr uint32_t kEepromSize = 512;

} // namespace

SimJ860Model::SimJ860Model(uint16_t productId)
    : SimJ840Model(ProductOf(productId).hardwareType, ProductOf(productId).text)
{
}

uint8_t SimJ860Model::HardwareTypeOf(uint16_t productId) { return ProductOf(productId).hardwareType; }

void SimJ860Model::SetLongPress(bool held)
{
    std::lock_guard lock(m_mutex);
    m_longPress = held;
}

void SimJ860Model::SetBlockLimit(uint32_t bytes)
{
    std::lock_guard lock(m_mutex);
    // At least one byte, since a limit of zero would make reads deliver nothing and the sheet
    // would never end.
    m_blockLimit = std::max<uint32_t>(1, bytes);
}

std::vector<std::vector<uint8_t>> SimJ860Model::PreReads() const
{
    std::lock_guard lock(m_mutex);
    return m_preReads;
}

void SimJ860Model::ScriptSilent(uint32_t answerMs)
{
    std::lock_guard lock(m_mutex);
    m_silent = true;
    m_silentAnswerMs = answerMs;
}

// Sheets count from 0 and face 1 is the back. Each entry is used once, so several pauses can be
// queued.
void SimJ860Model::ScriptPause(int sheetIndex, int face)
{
    std::lock_guard lock(m_mutex);
    m_pauses.emplace_back(sheetIndex, face);
}

void SimJ860Model::ScriptToleratedMultiFeed(int sheetIndex)
{
    std::lock_guard lock(m_mutex);
    m_toleratedMultiFeed = sheetIndex;
}

bool SimJ860Model::ValidateCdb(std::span<const uint8_t> c, std::string* why) const
{
    // The pre-read announcement is the family's one 32-byte diagnostic list.
    if (c[0] == kOpSendDiag && c[4] == 32) {
        // A 6-byte command block has nothing from byte 6 on, so the last test then holds by
        // itself.
        const bool ok = c[1] == 0 && c[2] == 0 && c[3] == 0 && c[5] == 0 &&
                        std::all_of(c.begin() + 6, c.end(), [](uint8_t b) { return b == 0; });
        if (!ok)
            *why = "bad SEND DIAGNOSTIC 1D";
        return ok;
    }
    return SimJ840Model::ValidateCdb(c, why);
}

std::vector<uint8_t> SimJ860Model::HardwareStatus()
{
    // Taken before the base call, so the long-press bit follows the count as it stood when the
    // poll arrived.
    const bool buttonDown = m_buttonPolls > 0;
    std::vector<uint8_t> d = SimCmdBlockModel::HardwareStatus();
    if (buttonDown && m_longPress)
        d[4] |= 0x20;
    // With three sheets fed, the latest has index 2. The test for a negative index matters before
    // the first feed, when m_fedSheets - 1 is -1 and would equal an unset -1.
    if (m_toleratedMultiFeed >= 0 && m_toleratedMultiFeed == m_fedSheets - 1) {
        d[6] |= 0x01;
        d[7] = 0x55;
    }
    return d;
}

void SimJ860Model::ComposeStreams(const std::vector<uint8_t>& windows)
{
    // Two windows mean one stream per face; otherwise the base decides how the sheet is laid out.
    m_twoStreams = windows.size() == 2;
    if (m_twoStreams) {
        m_stream[0] = m_sheet.front;
        m_stream[1] = m_sheet.back;
    } else {
        SimCmdBlockModel::ComposeStreams(windows);
    }
    // The front goes first unless only the back has data. An empty face counts as done from the
    // start, so the other face alone can end the sheet.
    m_turn = m_stream[0].empty() && !m_stream[1].empty() ? 1 : 0;
    m_faceDone[0] = m_stream[0].empty();
    m_faceDone[1] = m_stream[1].empty();
}

// Silence overrides everything else. Without a scan the answer is a command sequence error. With
// one stream, readiness depends only on whether the face has data; with two, the face must also
// have the turn.
SimCmdBlockModel::Reply SimJ860Model::Ready(uint8_t op, int face)
{
    if (m_silent) {
        // A delay of zero answers at once.
        if (m_silentAnswerMs)
            platform::SleepMs(m_silentAnswerMs);
        return NoDataNow(op, false);
    }
    if (!m_scanned)
        return Check(op, {0x05, 0x2C, 0x00});
    if (!m_twoStreams)
        return m_stream[face].empty() ? Check(op, {0x05, 0x2C, 0x00}) : Good(op);
    if (m_faceDone[face] || m_turn != face)
        return NoDataNow(op, false);
    return Good(op);
}

// Delivers the next block of one face. Checks run in order: scan started, face's turn, scripted
// pause, scripted fault, then normal data.
SimCmdBlockModel::Reply SimJ860Model::ReadFace(std::span<const uint8_t> c, int face)
{
    const uint8_t op = c[0];
    if (!m_scanned)
        return Check(op, {0x05, 0x2C, 0x00}, {}, true);
    const int sheet = m_fedSheets - 1;
    if (m_faceDone[face] || m_turn != face)
        return NoDataNow(op, true);
    // A pause applies only before the face's first byte. It is erased when it fires, so a later
    // read can succeed, and the turn goes to the other face if that still has data. The return
    // follows at once because the erase invalidates the iterator.
    for (auto it = m_pauses.begin(); it != m_pauses.end(); ++it)
        if (it->first == sheet && it->second == face && m_streamPos[face] == 0) {
            m_pauses.erase(it);
            if (!m_faceDone[face ^ 1])
                m_turn = face ^ 1;
            return NoDataNow(op, true);
        }

    std::vector<uint8_t>& stream = m_stream[face];
    size_t& pos = m_streamPos[face];
    // The smallest of the host's request, the block limit and what is left: a request for 65536
    // with a limit of 40000 and 30000 bytes left gives 30000.
    const size_t n = std::min<size_t>({Be24(&c[6]), m_blockLimit, stream.size() - pos});
    // Counts both faces, so a fault's afterBytes is measured over the whole sheet.
    const size_t delivered = m_streamPos[0] + m_streamPos[1];
    for (auto it = m_readFaults.begin(); it != m_readFaults.end(); ++it) {
        // A fault fires on the block that would pass its mark: with 1000 delivered, a block of 500
        // and a mark of 1200, the host gets 200 bytes and then the fault.
        if (it->sheet != sheet || delivered + n <= it->afterBytes)
            continue;
        // Copied because the erase destroys the entry.
        const ReadFaultScript f = *it;
        m_readFaults.erase(it);
        const size_t part = f.afterBytes > delivered ? f.afterBytes - delivered : 0;
        std::vector<uint8_t> data(stream.begin() + long(pos), stream.begin() + long(pos + part));
        const SimSense sense = FaultSense(f);
        // A plain sense fault keeps the sheet and moves on only by the part delivered, so a later
        // read resumes from there.
        if (f.fault == SimReadFault::kSense) {
            pos += part;
            return Check(op, sense, std::move(data), true);
        }
        // The sheet is lost to the transport.
        m_stream[0].clear();
        m_stream[1].clear();
        m_streamPos[0] = m_streamPos[1] = 0;
        m_faceDone[0] = m_faceDone[1] = true;
        m_sheetLoaded = false;
        return Check(op, sense, std::move(data), true);
    }

    std::vector<uint8_t> data(stream.begin() + long(pos), stream.begin() + long(pos + n));
    pos += n;
    const int other = face ^ 1;
    // More data remains, so the turn alternates; if the other face is done, this one keeps it.
    if (pos < stream.size()) {
        if (!m_faceDone[other])
            m_turn = other;
        return Good(op, std::move(data), true);
    }
    // The face's last bytes: the sheet ends with the face that finishes last.
    m_faceDone[face] = true;
    const bool sheetDone = m_faceDone[other];
    m_turn = other;
    if (sheetDone) {
        m_stream[0].clear();
        m_stream[1].clear();
        m_streamPos[0] = m_streamPos[1] = 0;
        m_sheetLoaded = false;
    }
    // Even the last block comes with a check condition. If the front finishes first, its sense
    // carries sheetDone false and the back's later one carries true.
    return Check(op, {0x00, 0x00, 0x00, sheetDone, true}, std::move(data), true);
}

// Takes the family's own mode pages, the readiness query and image reads; everything else goes to
// the J840 checks.
std::optional<SimCmdBlockModel::Reply> SimJ860Model::FamilyExecute(std::span<const uint8_t> c,
                                                                   std::span<const uint8_t> out)
{
    const uint8_t op = c[0];
    if (op == kOpModeSelect) {
        // Pages 0x35 and 0x3A are this family's own; the others are checked as the J840's.
        const std::span<const uint8_t> page = out.subspan(4);
        if (out.size() == 12 && page[0] == 0x35) {
            static constexpr uint8_t kPage35[8] = {0x35, 0x06, 0x00, 0x81, 0, 0, 0, 0};
            // All eight bytes must match, so one differing reserved byte is refused too.
            if (!std::equal(page.begin(), page.end(), kPage35))
                return Error("bad mode page 35", op, false);
            m_modePages.emplace_back(page.begin(), page.end());
            return Good(op);
        }
        if (out.size() == 12 && page[0] == 0x3A) {
            static constexpr uint8_t kPage3A[8] = {0x3A, 0x06, 0xC0, 0, 0, 0, 0, 0};
            if (!std::equal(page.begin(), page.end(), kPage3A))
                return Error("bad mode page 3A", op, false);
            m_modePages.emplace_back(page.begin(), page.end());
            return Good(op);
        }
    }
    // Byte 2 selects the face here, 0x80 being the back; an image read carries the same code in
    // byte 5.
    if (op == kOpVendor && c[1] == 0x10)
        return Ready(op, c[2] == 0x80 ? 1 : 0);
    if (op == kOpRead && c[2] == 0x00 && m_silent)
        return NoDataNow(op, true);
    if (op == kOpRead && c[2] == 0x00)
        return ReadFace(c, c[5] == 0x80 ? 1 : 0);
    return SimJ840Model::FamilyExecute(c, out);
}

SimCmdBlockModel::Reply SimJ860Model::Diagnostic(std::span<const uint8_t> params)
{
    const uint8_t op = kOpSendDiag;
    const std::string text(params.begin(), params.begin() + std::min<size_t>(16, params.size()));
    if (text == kPreReadText) {
        m_trace.back() += ":" + text;
        m_pendingDiag.clear();
        const uint16_t xRes = Be16(&params[16]), yRes = Be16(&params[18]);
        const uint32_t width = Be32(&params[20]), length = Be32(&params[24]);
        const bool ok = params.size() == 32 && xRes >= 1 && xRes <= 600 && yRes >= 1 && yRes <= 600 && width > 0 &&
                        width <= 10448 && length > 0 && length <= 42360 && params[28] == 5 && params[29] == 0 &&
                        params[30] == 0 && params[31] == 0;
        if (!ok)
            return Error("bad pre-read announcement", op, false);
        // Keeps the whole 32-byte list, text included, for PreReads.
        m_preReads.emplace_back(params.begin(), params.end());
        return Good(op);
    }
    if (text == kE2TText) {
        m_trace.back() += ":" + text;
        if (params.size() != 16)
            return Error("parameters after " + text, op, false);
        // The EEPROM contents follow only when ReceiveDiagnostic finds this text pending.
        m_pendingDiag = text;
        return Good(op);
    }
    // The first generation's EEPROM text is not this family's.
    if (text == "DEBUG,E2T,RED   ")
        return Error("unknown diagnostic text '" + text + "'", op, false);
    return SimJ840Model::Diagnostic(params);
}

SimCmdBlockModel::Reply SimJ860Model::ReceiveDiagnostic(uint16_t allocation)
{
    if (m_pendingDiag != kE2TText)
        return SimJ840Model::ReceiveDiagnostic(allocation);
    // Cleared before the size check, so a wrong allocation also ends the request.
    m_pendingDiag.clear();
    if (allocation != kEepromSize)
        return Error("RECEIVE DIAGNOSTIC of " + std::to_string(allocation) + " bytes after the EEPROM read",
                     kOpReceiveDiag, true);
    return Good(kOpReceiveDiag, m_eeprom);
}

} // namespace qv::sim
