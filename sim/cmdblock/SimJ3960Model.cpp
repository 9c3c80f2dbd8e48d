// The simulated kT900 and kT300; see SimJ3960Model.h.
#include "sim/cmdblock/SimJ3960Model.h"

#include <algorithm>

#include "sim/cmdblock/SimCmdBlockWire.h"

namespace qv::sim {

using namespace wire;

namespace {

// Plays the device side of a kT900 or kT300 as a layer over SimJ860Model: each override handles
// the commands, status bytes and diagnostic texts that differ here and passes the rest down. The
// public setters and getters lock m_mutex, while the command path takes no lock of its own and its
// private helpers expect the mutex to be held. Some diagnostics take two steps: SEND DIAGNOSTIC
// leaves a text in m_pendingDiag, and a later RECEIVE DIAGNOSTIC or commit text uses it up.
constexpr Product kProducts[] = {
    {0x132B, 16, "Quorvane kT900  "},
    {0x13F4, 32, "Quorvane kT300  "},
};

// An id that the table lacks yields entry 1, the kT300, so construction with an unknown id still
// gives a working model.
const Product& ProductOf(uint16_t productId) { return wire::ProductOf(kProducts, productId, 1); }

constexpr uint8_t kPaperEndCheck = 0x09;
constexpr size_t kStatusSize = 32;
constexpr size_t kUsbPageSize = 144;

} // namespace

SimJ3960Model::SimJ3960Model(uint16_t productId)
    : SimJ860Model(ProductOf(productId).hardwareType, ProductOf(productId).text)
{
}

uint8_t SimJ3960Model::HardwareTypeOf(uint16_t productId) { return ProductOf(productId).hardwareType; }

void SimJ3960Model::SetOccupancy(uint8_t bits)
{
    std::lock_guard lock(m_mutex);
    m_occupancy = bits;
}

void SimJ3960Model::SetCloudEnabled(bool on)
{
    std::lock_guard lock(m_mutex);
    m_cloudEnabled = on;
}

void SimJ3960Model::SetAutoSleep(bool on)
{
    std::lock_guard lock(m_mutex);
    m_autoSleep = on;
}

void SimJ3960Model::SetBattery(bool onBattery, bool charging, int8_t level, bool batterySleep)
{
    std::lock_guard lock(m_mutex);
    m_onBattery = onBattery;
    m_charging = charging;
    m_batteryLevel = level;
    m_batterySleep = batterySleep;
}

void SimJ3960Model::SetSlotHeld(bool held)
{
    std::lock_guard lock(m_mutex);
    m_slotHeld = held;
}

void SimJ3960Model::SetDetailCode(int8_t code)
{
    std::lock_guard lock(m_mutex);
    m_detailCode = code;
}

void SimJ3960Model::SetUsbInfo(uint8_t versionCode, bool busPower, bool gmtDate)
{
    std::lock_guard lock(m_mutex);
    m_usbVersionCode = versionCode;
    m_busPower = busPower;
    m_gmtDate = gmtDate;
}

void SimJ3960Model::SetRevision(std::string revision4)
{
    std::lock_guard lock(m_mutex);
    m_revision = std::move(revision4);
}

// The reply is padded with zeros or cut to 12 bytes, because ReceiveDiagnostic demands that the
// host's allocation equal the stored size.
void SimJ3960Model::SetDeviceIdReply(std::vector<uint8_t> reply)
{
    std::lock_guard lock(m_mutex);
    m_deviceId = std::move(reply);
    m_deviceId.resize(12);
}

void SimJ3960Model::SetPowerOff(uint8_t value, uint8_t unit)
{
    std::lock_guard lock(m_mutex);
    m_powerOff = {value, unit};
}

void SimJ3960Model::SetBatterySave(uint8_t value, uint8_t unit)
{
    std::lock_guard lock(m_mutex);
    m_batterySave = {value, unit};
}

std::array<uint8_t, 2> SimJ3960Model::PowerOff() const
{
    std::lock_guard lock(m_mutex);
    return m_powerOff;
}

std::array<uint8_t, 2> SimJ3960Model::BatterySave() const
{
    std::lock_guard lock(m_mutex);
    return m_batterySave;
}

std::vector<uint8_t> SimJ3960Model::DateParams() const
{
    std::lock_guard lock(m_mutex);
    return m_dateParams;
}

std::vector<uint8_t> SimJ3960Model::BatchValues() const
{
    std::lock_guard lock(m_mutex);
    return m_batchValues;
}

int SimJ3960Model::EndWaitingScans() const
{
    std::lock_guard lock(m_mutex);
    return m_endWaitingScans;
}

std::vector<uint8_t> SimJ3960Model::Eeprom() const
{
    std::lock_guard lock(m_mutex);
    return m_eeprom;
}

// A positive count is used up by one per paper-end check, zero turns the fault off, and a negative
// count is never decremented and so lasts until it is set again.
void SimJ3960Model::ScriptPaperStaysIn(int answers)
{
    std::lock_guard lock(m_mutex);
    m_paperStaysIn = answers;
}

// A case that returns gives the final verdict; a case that breaks leaves the block to the J860
// checks at the end. The why text is written only on failure.
bool SimJ3960Model::ValidateCdb(std::span<const uint8_t> c, std::string* why) const
{
    auto zeroFrom = [&](size_t from) { return std::all_of(c.begin() + long(from), c.end(), [](uint8_t b) { return b == 0; }); };
    // Returns false so that a check can be written as "condition || fail(text)": the text is set
    // only when the condition does not hold.
    auto fail = [&](const char* text) {
        *why = text;
        return false;
    };
    switch (c[0]) {
    case kOpInquiry:
        if (c[1] == 0)
            break;
        return (c[1] == 0x01 && c[2] == 0xF0 && c[3] == 0 && c[4] == kUsbPageSize && zeroFrom(5)) ||
               fail("bad INQUIRY of the USB page");
    // Byte 8 must ask for exactly the 32 bytes that HardwareStatus returns here.
    case kOpHardwareStatus: return (c[8] == kStatusSize && zeroFrom(9) && c[1] == 0) || fail("bad HARDWARE STATUS length");
    case kOpVendor:
        if (c[1] == kPaperEndCheck)
            return zeroFrom(2) || fail("bad PAPER END CHECK");
        break;
    case kOpSendDiag:
        // These are the list lengths with parameters after the 16-byte text: 18 for a time value
        // and unit, 21 for an EEPROM write (address, count, one data byte), 23 for a date and 27
        // for a date with four more zone bytes. Other lengths, such as a bare 16, go to the base.
        if (c[4] == 18 || c[4] == 21 || c[4] == 23 || c[4] == 27)
            return (c[1] == 0 && c[2] == 0 && c[3] == 0 && zeroFrom(5)) || fail("bad SEND DIAGNOSTIC 1D");
        break;
    default: break;
    }
    return SimJ860Model::ValidateCdb(c, why);
}

std::vector<uint8_t> SimJ3960Model::HardwareStatus()
{
    // The base fills its bytes first; the resize keeps them and zero-fills up to 32, so the bits
    // below can be ORed in.
    std::vector<uint8_t> d = SimJ860Model::HardwareStatus();
    d.resize(kStatusSize, 0);
    if (KT300() && !m_hopper.empty())
        d[2] |= 0x80;
    if (m_slotHeld)
        d[3] |= 0x80;
    if (m_cloudEnabled)
        d[6] |= 0x20;
    if (m_autoSleep)
        d[6] |= 0x10;
    // Zero leaves byte 7 as the base set it, for example 0x55 after a tolerated multi-feed; any
    // other code replaces it.
    if (m_detailCode != 0)
        d[7] = uint8_t(m_detailCode);
    // Bits 0 and 7 are dropped here rather than in the setter: a stored 0xFF goes out as 0x7E.
    d[16] = m_occupancy & 0x7E;
    if (KT300()) {
        // The flags combine in one byte: on battery and charging without battery sleep gives 0xC0.
        // A kT900 leaves bytes 17 and 18 alone.
        d[17] = uint8_t((m_onBattery ? 0x80 : 0) | (m_charging ? 0x40 : 0) | (m_batterySleep ? 0x10 : 0));
        d[18] = uint8_t(m_batteryLevel);
    }
    return d;
}

// Returns the first complaint, or an empty string when every window is accepted. Descriptors of 64
// bytes follow an 8-byte header, so a 136-byte list holds two, at offsets 8 and 72.
std::string SimJ3960Model::CheckKT300Windows(std::span<const uint8_t> out) const
{
    for (size_t at = 8; at + 64 <= out.size(); at += 64) {
        const uint8_t* d = &out[at];
        const uint16_t xRes = Be16(d + 2), yRes = Be16(d + 4);
        const uint32_t width = Be32(d + 14), length = Be32(d + 18);
        if ((xRes != 300 && xRes != 600) || yRes != xRes)
            return "kT300 window resolution not 300 or 600";
        if (width == 0 || width > 10368 || length == 0 || length > 42307)
            return "kT300 window of " + std::to_string(width) + " x " + std::to_string(length) + " out of range";
        // The compression argument is tied to the resolution checked above: 10 goes with 600 and
        // 13 with 300, and the swapped pairs are refused.
        if (d[32] != 0x81 || d[33] != (xRes == 600 ? 10 : 13))
            return "kT300 window compression not accepted";
    }
    return {};
}

SimCmdBlockModel::Reply SimJ3960Model::ModeSelect(std::span<const uint8_t> out)
{
    // The list is a 4-byte header and one 8-byte page, whose second byte, 6, counts the bytes
    // after it. The size is tested first, so the later indexes up to p[7] stay inside the page.
    const uint8_t op = kOpModeSelect;
    if (out.size() != 12 || out[0] || out[1] || out[2] || out[3] || out[5] != 0x06)
        return Error("bad mode parameter list", op, false);
    const std::span<const uint8_t> p = out.subspan(4);
    auto zeroFrom = [&](size_t from) { return std::all_of(p.begin() + long(from), p.end(), [](uint8_t b) { return b == 0; }); };
    bool ok = false;
    switch (p[0]) {
    case 0x2C:
        ok = p[2] <= 7 && zeroFrom(3);
        if (ok) {
            // An older kT900 knows on and off only.
            const bool switchKinds = KT300() || m_revision >= "0G01";
            // Revisions compare as text, so "0F09" sorts before "0G01" and counts as older. A
            // device that knows the switch kinds takes 4 to 7, an older one 0 or 1; 2 and 3 are
            // refused by both.
            ok = switchKinds ? p[2] >= 4 : p[2] <= 1;
            if (ok)
                m_batchValues.push_back(p[2]);
        }
        break;
    case 0x3C:
        ok = p[2] == 0 && (p[3] == 0 || p[3] == 0x80) && (p[4] == 0 || (KT300() && p[4] == 8)) &&
             (p[5] == 0x80 || p[5] == 0xC0) && zeroFrom(6);
        break;
    // The accepted values come from a virtual method, so a derived family can change them without
    // touching this switch.
    case 0x38: ok = AcceptsMixedSizeMode(p[2]) && zeroFrom(3); break;
    case 0x35: ok = !KT300() && p[2] == 0 && p[3] == 0x81 && zeroFrom(4); break;
    case 0x3A:
        ok = p[2] == (KT300() ? 0x80 : 0xC0) && p[3] == 0 && p[4] == 0 && p[5] == 0 && p[6] == 0x80 && p[7] == 0;
        break;
    default: break;
    }
    if (!ok)
        return Error("bad mode page " + Hex(p[0]), op, false);
    // Batch pages are left out of m_modePages because their value has already gone into
    // m_batchValues.
    if (p[0] != 0x2C)
        m_modePages.emplace_back(p.begin(), p.end());
    return Good(op);
}

std::optional<SimCmdBlockModel::Reply> SimJ3960Model::FamilyExecute(std::span<const uint8_t> c,
                                                                    std::span<const uint8_t> out)
{
    const uint8_t op = c[0];
    // ValidateCdb accepts only page 0xF0 of 144 bytes when byte 1 is 1, so the page code is not
    // looked at again.
    if (op == kOpInquiry && c[1] == 0x01) {
        std::vector<uint8_t> page(kUsbPageSize, 0);
        page[0] = 0x06;
        page[1] = 0xF0;
        // The version takes the low three bits and bus power adds 0x10: version 3 on bus power
        // gives 0x13.
        page[98] = uint8_t((m_usbVersionCode & 7) | (m_busPower ? 0x10 : 0));
        page[120] = m_gmtDate ? 0x10 : 0;
        return Good(op, std::move(page));
    }
    if (op == kOpVendor && c[1] == kPaperEndCheck) {
        // With a count of 2, two checks answer not ready and the third answers good.
        if (m_paperStaysIn != 0) {
            if (m_paperStaysIn > 0)
                --m_paperStaysIn;
            return Check(op, {0x02, 0x04, 0x01});
        }
        return Good(op);
    }
    // Every mode page ends here, so the J860 and J840 page checks never see one from this model.
    if (op == kOpModeSelect)
        return ModeSelect(out);
    if (op == kOpScan)
        m_lampOn = true; // the device has no lamp step
    // The kT300 must not reach the J840 window check, which would refuse its compression arguments
    // 10 and 13 and any length over 41424. Returning no reply means this family has no objection.
    if (op == kOpSetWindow && KT300()) {
        if (std::string why = CheckKT300Windows(out); !why.empty())
            return Error(why, op, false);
        return std::nullopt;
    }
    return SimJ860Model::FamilyExecute(c, out);
}

// The first 16 bytes, padded with spaces, select the action and the rest are its parameters. Sizes
// are tested before parameters are read, so a short list gives an error. Unknown texts go to the
// J860 model.
SimCmdBlockModel::Reply SimJ3960Model::Diagnostic(std::span<const uint8_t> params)
{
    const uint8_t op = kOpSendDiag;
    const std::string text(params.begin(), params.begin() + std::min<size_t>(16, params.size()));
    // Notes the text on the current trace entry and drops whatever an earlier text left pending. A
    // branch that leaves something pending must therefore set it after this call.
    auto traced = [&] {
        m_trace.back() += ":" + text;
        m_pendingDiag.clear();
    };
    if (text == "END WAITING SCAN" && params.size() == 16) {
        traced();
        ++m_endWaitingScans;
        return Good(op);
    }
    if (text == "SET POWOFF TIME " || text == "SET BTR SAVE TIM") {
        traced();
        // Character 4 tells the two texts apart: 'P' in "SET POWOFF TIME " and 'B' in "SET BTR
        // SAVE TIM".
        const bool powerOff = text[4] == 'P';
        if (params.size() != 18 || (powerOff ? (params[17] != 6 && params[17] != 30) : params[17] != 1))
            return Error("bad " + text, op, false);
        (powerOff ? m_powerOff : m_batterySave) = {params[16], params[17]};
        return Good(op);
    }
    if (text == "GET POWOFF TIME " || text == "GET BTR SAVE TIM" || text == "GET DEVICE ID   ") {
        traced();
        if (params.size() != 16)
            return Error("parameters after " + text, op, false);
        // ReceiveDiagnostic picks its answer by this text.
        m_pendingDiag = text;
        return Good(op);
    }
    if (text == "FIRST READ DATE ") {
        traced();
        const bool withZone = params.size() == 27;
        // A plain date has 16 + 7 = 23 bytes. The 27-byte form passes only while m_gmtDate is set,
        // the same flag the USB page reports. Day 31 is accepted in any month.
        const bool ok = (params.size() == 23 || (withZone && m_gmtDate)) && params[16] == 0 && params[17] <= 99 &&
                        params[18] >= 1 && params[18] <= 12 && params[19] >= 1 && params[19] <= 31 &&
                        params[20] < 24 && params[21] < 60 && params[22] < 60;
        if (!ok)
            return Error("bad first read date", op, false);
        // Keeps all 7 or 11 parameter bytes for DateParams, while m_firstReadDate takes only the
        // bytes at 17, 18 and 19.
        m_dateParams.assign(params.begin() + 16, params.end());
        m_firstReadDate = {params[17], params[18], params[19]};
        return Good(op);
    }
    if (text == "DEBUG,E2T,WRT  W") {
        traced();
        if (params.size() != 21 || Be16(&params[16]) >= m_eeprom.size() || Be16(&params[18]) != 1)
            return Error("bad EEPROM write", op, false);
        // Only stages the write; m_eeprom changes at the commit. Address 300 with value 18 is kept
        // as the text followed by "300:18".
        m_pendingDiag = text + std::to_string(Be16(&params[16])) + ":" + std::to_string(params[20]);
        return Good(op);
    }
    if (text == "DEBUG,E2P,WRT   ") {
        // Copied first, because traced() clears the pending text that the commit needs.
        const std::string staged = m_pendingDiag;
        traced();
        if (params.size() != 16 || staged.rfind("DEBUG,E2T,WRT  W", 0) != 0)
            return Error("EEPROM commit without a write", op, false);
        // Cutting the 16-character text leaves "300:18", split at the colon into address and
        // value. The address was checked against the EEPROM size when the write was staged.
        const std::string rest = staged.substr(16);
        const size_t colon = rest.find(':');
        m_eeprom[std::stoul(rest.substr(0, colon))] = uint8_t(std::stoul(rest.substr(colon + 1)));
        return Good(op);
    }
    return SimJ860Model::Diagnostic(params);
}

// Answers the pending GET text. Any other pending text is left in place for the base, which looks
// at it in turn.
SimCmdBlockModel::Reply SimJ3960Model::ReceiveDiagnostic(uint16_t allocation)
{
    const std::string text = m_pendingDiag;
    std::vector<uint8_t> d;
    if (text == "GET POWOFF TIME ")
        d = {m_powerOff[0], m_powerOff[1]};
    else if (text == "GET BTR SAVE TIM")
        d = {m_batterySave[0], m_batterySave[1]};
    else if (text == "GET DEVICE ID   ")
        d = m_deviceId;
    else
        return SimJ860Model::ReceiveDiagnostic(allocation);
    // Cleared before the length check, so a read with the wrong allocation also uses up the
    // request and the host must send the GET text again.
    m_pendingDiag.clear();
    if (allocation != d.size())
        return Error("RECEIVE DIAGNOSTIC of " + std::to_string(allocation) + " bytes after '" + text + "'",
                     kOpReceiveDiag, true);
    return Good(kOpReceiveDiag, std::move(d));
}

} // namespace qv::sim
