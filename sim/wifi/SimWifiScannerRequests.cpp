// The simulated Wi-Fi scanner's answers to control requests. Paper, status, sense and
// inquiry come from the kT900/kT300 model through the command blocks a USB host would send.
#include <cstring>
#include <thread>

#include "platform/wifi/WifiRecords.h"
#include "platform/wifi/WifiResults.h"
#include "platform/wifi/WifiSocket.h"
#include "platform/wifi/WifiWire.h"
#include "sim/cmdblock/SimCmdBlockWire.h"
#include "sim/wifi/SimWifiScanner.h"

namespace qv::sim {

namespace ww = qv::platform::wifiwire;
namespace ws = qv::platform::wifisock;
using namespace qv::platform;

namespace {

// Turns each control request into one answer frame. Handle logs the request, looks up scripted
// delays and failures, checks size and fields, and then serves it from stored blocks, the options
// or the device model, which ModelCommand reaches with command blocks. Scan parameters stored by
// one request shape the image and line count that later ones read. Errors raised here leave a
// sense that the next sense request collects once; otherwise the model supplies it. Handle answers
// false when the connection must end.
template <typename T> void PutHost(std::vector<uint8_t>& v, size_t at, T x) { std::memcpy(v.data() + at, &x, sizeof x); }

} // namespace

// Wraps the command in a 31-byte block from offset 19, so it may be at most 12 bytes long. The
// status is byte 9 of the last reply block; a missing or shorter block counts as a check
// condition.
std::vector<uint8_t> SimWifiScanner::ModelCommand(std::vector<uint8_t> cdb, uint8_t* status)
{
    std::vector<uint8_t> block(31, 0);
    block[0] = 'C';
    std::copy(cdb.begin(), cdb.end(), block.begin() + 19);
    auto reply = m_model->OnHostWrite(block);
    *status = reply.empty() || reply.back().size() < 10 ? wire::kCheckCondition : reply.back()[9];
    // A single reply block is the status alone; data comes first only when there are two or more.
    return reply.size() >= 2 ? reply.front() : std::vector<uint8_t>{};
}

std::vector<uint8_t> SimWifiScanner::HardwareStatus()
{
    uint8_t status = 0;
    std::vector<uint8_t> cdb(10, 0);
    cdb[0] = wire::kOpHardwareStatus;
    cdb[8] = 32;
    auto d = ModelCommand(cdb, &status);
    // Padded or cut to the fixed record size, so callers can index it whatever the model returned.
    d.resize(kQvWifiHardwareStatusSize, 0);
    return d;
}

SimSheet SimWifiScanner::ReadSheet()
{
    uint16_t xRes = 0, yRes = 0;
    uint32_t length = 0;
    {
        std::lock_guard lock(m_mutex);
        // The length field ends at byte 14 + 4 = 18. Without a stored descriptor the resolutions
        // stay 0 and the sheet is returned as loaded.
        if (m_descriptor.size() >= 18) {
            std::memcpy(&xRes, &m_descriptor[2], 2);
            std::memcpy(&yRes, &m_descriptor[4], 2);
            std::memcpy(&length, &m_descriptor[14], 4);
        }
    }
    return xRes && yRes ? m_model->ReadLoadedSheet(xRes, yRes, length) : m_model->LoadedSheet();
}

// Indexes the payload without checking its length, so the caller must have compared it with
// RequestPayloadSize first.
bool SimWifiScanner::ValidRecord(uint8_t type, const std::vector<uint8_t>& p, std::string* why)
{
    auto res = [](uint16_t r) { return r == 150 || r == 200 || r == 300 || r == 600; };
    switch (type) {
    case ww::kSetPreRead: {
        uint16_t x, y;
        std::memcpy(&x, &p[0], 2);
        std::memcpy(&y, &p[2], 2);
        // The comma operator stores the reason first and then yields false as the result.
        if (!res(x) || !res(y) || p[12] != 5)
            return *why = "bad pre-read record", false;
        return true;
    }
    case ww::kSetParams: {
        // The record is a big-endian total size, a flag at byte 4, the parameters from byte 5 and
        // then the descriptor.
        if (ww::GetBe32(p.data()) != kQvWifiParamsTotalSize || p[4] > 1 || p[5 + 31] != 0x30)
            return *why = "bad scan parameters", false;
        const uint8_t* d = p.data() + 5 + kQvWifiParamsSize;
        uint16_t x, y;
        std::memcpy(&x, d + 2, 2);
        std::memcpy(&y, d + 4, 2);
        // The descriptor is checked only when the flag is 1; the resolutions in it are in host
        // byte order, unlike the size.
        if (p[4] && (d[1] != 0x10 || d[6] != 5 || d[7] != 0x81 || d[18] != 4 || !res(x) || !res(y)))
            return *why = "bad window descriptor", false;
        return true;
    }
    case ww::kGetImage: return (p[0] == 0 || p[0] == 0x80) || (*why = "bad side", false);
    case ww::kGetImageInfo: return (p[0] == 0x80 || p[0] == 0x81) || (*why = "bad image information code", false);
    case ww::kInquiry: return p[0] == 0 || (*why = "bad inquiry page", false);
    case ww::kScannerInfo: return p[0] == 1 || (*why = "bad scanner information number", false);
    default: return true;
    }
}

bool SimWifiScanner::Handle(Connection& c, uint8_t type, uint32_t seq, const std::vector<uint8_t>& payload)
{
    std::chrono::milliseconds delay{0};
    std::optional<Script> script;
    {
        std::lock_guard lock(m_mutex);
        // Logged before any check, so refused requests appear in RequestTypes too.
        m_requestTypes.push_back(type);
        for (const auto& [t, d] : m_slow)
            if (t == type)
                delay = d;
        for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it)
            if (it->type == type) {
                // With skip 2, the first two requests pass (2 to 1, 1 to 0) and the third fires
                // the script, which is then erased. Later scripts of the type are not counted down
                // by the request that fires.
                if (it->skip-- > 0)
                    continue;
                script = *it;
                m_scripts.erase(it);
                break;
            }
    }
    // Slept outside the lock, so other connections and the test's calls go on meanwhile.
    if (delay.count())
        std::this_thread::sleep_for(delay);
    std::string why;
    // The size test must come first, as ValidRecord and the cases below index the payload freely.
    if (int(payload.size()) != ww::RequestPayloadSize(type) || !ValidRecord(type, payload, &why)) {
        ProtocolError(why.empty() ? "bad request length" : why);
        std::lock_guard lock(m_mutex);
        m_ownSense = true;
        m_sense = {0x05, 0x26, 0x00};
        return Answer(c, type, seq, QVSVCPCWIFI_ERR_SCANNER_STATUS, kQvWifiStatusCheckCondition, {});
    }
    if (script) {
        // Dropped without an answer; the reservation stays, so the host may resume.
        if (script->code == QVSVCPCWIFI_ERR_NETWORK)
            return false;
        if (script->status == kQvWifiStatusCheckCondition) {
            std::lock_guard lock(m_mutex);
            m_ownSense = true;
            m_sense = script->sense;
        }
        return Answer(c, type, seq, script->code, script->status, {});
    }

    std::vector<uint8_t> data;
    uint8_t st = 0;
    switch (type) {
    case ww::kRelease: {
        std::lock_guard lock(m_mutex);
        // Only the reservation goes; the connection stays open, but a later resume or subscribe is
        // refused until the host reserves again.
        m_reservedBy.reset();
        break;
    }
    case ww::kStartJob:
    case ww::kEndJob:
    case ww::kCancelScan: break;
    case ww::kSetPreRead: {
        std::lock_guard lock(m_mutex);
        m_preRead = payload;
        break;
    }
    case ww::kSetParams: {
        std::lock_guard lock(m_mutex);
        // With the 32-byte parameter block, bytes 5 to 36 go to m_params and the descriptor starts
        // at 37. It is stored even if the flag says it is not in use.
        m_params.assign(payload.begin() + 5, payload.begin() + 5 + long(kQvWifiParamsSize));
        m_descriptor.assign(payload.begin() + 5 + long(kQvWifiParamsSize), payload.end());
        break;
    }
    case ww::kStartPaper: {
        std::vector<uint8_t> cdb(6, 0);
        cdb[0] = wire::kOpPaperControl;
        cdb[1] = 1;
        ModelCommand(cdb, &st);
        if (st != wire::kGood)
            return Answer(c, type, seq, QVSVCPCWIFI_ERR_SCANNER_STATUS, st, {});
        std::lock_guard lock(m_mutex);
        // Counts from -1, so the first sheet fed has index 0, as ScriptDropMidPage expects. A
        // failed feed has returned above and does not count.
        ++m_sheetsRead;
        m_sheetLoaded = true;
        break;
    }
    case ww::kGetImage:
    case ww::kGetImageMutual: {
        bool loaded;
        {
            std::lock_guard lock(m_mutex);
            loaded = m_sheetLoaded;
        }
        if (!loaded) {
            std::lock_guard lock(m_mutex);
            m_ownSense = true;
            m_sense = {0x05, 0x2C, 0x00}; // command sequence
            return Answer(c, type, seq, QVSVCPCWIFI_ERR_SCANNER_STATUS, kQvWifiStatusCheckCondition, {});
        }
        const SimSheet sheet = ReadSheet();
        // An empty face is passed as null; the pointers refer into sheet, which must outlive the
        // encoding.
        auto face = [](const std::vector<uint8_t>& f) { return f.empty() ? nullptr : &f; };
        if (type == ww::kGetImage)
            data = ww::EncodeImageFaces({face(payload[0] == 0 ? sheet.front : sheet.back)});
        else
            data = ww::EncodeImageFaces({face(sheet.front), face(sheet.back)});
        bool drop = false;
        {
            std::lock_guard lock(m_mutex);
            // ScriptDropMidPage(1) fires on the second sheet fed, and only once, because the index
            // is reset.
            drop = m_dropSheet >= 0 && m_dropSheet == m_sheetsRead;
            if (drop)
                m_dropSheet = -1;
        }
        if (drop) {
            // Half of the page goes out, then the scanner is gone.
            {
                std::lock_guard lock(c.sendMutex);
                // The whole frame is sealed and then cut, so its header promises more than
                // arrives: of 1001 bytes, 500 go out.
                const auto frame = ws::SealFrame(type | ww::kAnswerBit, seq, ww::EncodeAnswer(0, 0, data), &c.auth);
                if (frame)
                    ws::SendAll(c.fd, std::span(*frame).first(frame->size() / 2), ws::After(std::chrono::seconds(5)));
            }
            // Set before the connections drop, so a host that reconnects at once is already
            // refused.
            m_online = false;
            DropAll();
            return false;
        }
        break;
    }
    case ww::kGetImageInfo: {
        const SimSheet sheet = ReadSheet();
        data.assign(kQvWifiImageInfoSize, 0);
        // The code picks the layout: the line count at byte 12 in its own width, or cut to 16 bits
        // at byte 4.
        if (payload[0] == kQvWifiImageInfoCode)
            PutHost(data, 12, sheet.lengthLines);
        else
            PutHost(data, 4, uint16_t(sheet.lengthLines));
        break;
    }
    case ww::kHardwareStatus: data = HardwareStatus(); break;
    case ww::kRequestSense: {
        std::lock_guard lock(m_mutex);
        if (m_ownSense) {
            data.assign(kQvWifiSenseSize, 0);
            data[0] = 0x70;
            // Flags sit above the 4-bit key: end of medium with key 3 gives 0x43.
            data[2] = uint8_t((m_sense.eom ? 0x40 : 0) | (m_sense.ili ? 0x20 : 0) | (m_sense.key & 0x0F));
            data[7] = 10;
            data[12] = m_sense.asc;
            data[13] = m_sense.ascq;
            m_ownSense = false;
            break;
        }
        std::vector<uint8_t> cdb(6, 0);
        cdb[0] = wire::kOpRequestSense;
        cdb[4] = 18;
        data = ModelCommand(cdb, &st);
        data.resize(kQvWifiSenseSize, 0);
        break;
    }
    case ww::kInquiry: {
        std::vector<uint8_t> cdb(6, 0);
        cdb[0] = wire::kOpInquiry;
        cdb[4] = 96;
        data = ModelCommand(cdb, &st);
        data.resize(kQvWifiInquirySize, 0);
        break;
    }
    case ww::kScannerInfo: {
        data.assign(kQvWifiScannerInfoSize, 0);
        std::vector<uint8_t> be;
        // Big-endian, unlike the counters below: 1234567 is sent as 00 12 D6 87.
        ww::PutBe32(be, m_options.serialNumber);
        std::copy(be.begin(), be.end(), data.begin());
        break;
    }
    case ww::kDeviceInfo:
        data.assign(kQvWifiDeviceInfoSize, 0);
        data[69] = m_options.deviceInfoFlag ? 1 : 0;
        break;
    case ww::kConsumables: {
        data.assign(kQvWifiConsumablesSize, 0);
        const auto counters = m_model->Counters();
        // Three counters in host byte order, at bytes 0, 4 and 8.
        for (size_t i = 0; i < 3; ++i)
            PutHost(data, 4 * i, counters[i]);
        break;
    }
    case ww::kResetConsumables: {
        const auto counters = m_model->Counters();
        // The first counter survives a reset; only the other two go back to 0.
        m_model->SetCounters(counters[0], 0, 0);
        break;
    }
    case ww::kGetPower: {
        const auto v = m_model->PowerOff();
        data.assign(v.begin(), v.end());
        break;
    }
    case ww::kSetPower: m_model->SetPowerOff(payload[0], payload[1]); break;
    case ww::kGetBatterySave: {
        const auto v = m_model->BatterySave();
        data.assign(v.begin(), v.end());
        break;
    }
    case ww::kSetBatterySave: m_model->SetBatterySave(payload[0], payload[1]); break;
    case ww::kWifiStatus: {
        const auto hw = HardwareStatus();
        data.assign(kQvWifiWifiStatusSize, 0);
        // Sent as two's complement in one byte: -48 becomes 0xD0.
        data[4] = uint8_t(m_options.signal);
        data[6] = m_options.wifiMode;
        // The battery bytes stay 0 for any other product.
        if (m_options.productId == 0x13F4) {
            data[7] = (hw[17] & 0x80) ? 1 : 0; // on battery
            data[8] = (hw[17] & 0x40) ? 1 : 0; // charging
            data[10] = hw[18];
        }
        break;
    }
    default: ProtocolError("unknown request"); return false;
    }
    // A failed send also answers false, which makes Serve close the connection.
    return Answer(c, type, seq, 0, 0, data);
}

} // namespace qv::sim
