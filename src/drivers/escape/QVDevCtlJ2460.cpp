// The J2460 class: the J620's scan steps over the J2460's ADF information; see QVDevCtlJ2460.h.
#include "drivers/escape/QVDevCtlJ2460.h"

#include <cstring>

#include "core/services/ScanControllerServices.h"
#include "drivers/escape/EscapeMarker.h"

namespace qv {

using namespace escape;

namespace {

// Adapts the J620 scan steps to a device whose ADF reply also carries a long press. Selected bits
// of the four-byte reply are merged into a two-byte record, which becomes the AdfBits that the
// button poll works on. A press is kept in m_bButtonPressed and passed to the scan controller
// services. Further overrides supply the identity strings, failure texts and colour profile.
constexpr uint8_t kTakenByte0 = 0xE0;
constexpr uint8_t kTakenByte1 = 0xF7; // every bit but bit 3

} // namespace

QVDevCtlJ2460::QVDevCtlJ2460()
{
    m_bButtonPressed = false; // the long-page request
}

QVResult QVDevCtlJ2460::DoInitailize(std::string* profileName)
{
    const QVResult r = QVDevCtlJ620::DoInitailize(profileName);
    // Replaces any name the base call stored, even when that call failed; its result is still
    // returned.
    if (profileName)
        *profileName = DEVICE_CLR_FILE;
    return r;
}

bool QVDevCtlJ2460::ExpectedProduct(uint16_t productId, const char** product, const char** deviceName) const
{
    switch (productId) {
    case 0x128D: *product = "Quorvane J2460i "; *deviceName = "J2460i"; return true;
    case 0x11ED: *product = "Quorvane J2460  "; *deviceName = "J2460"; return true;
    // Both output pointers stay untouched here, so they may be read only after true.
    default: return false;
    }
}

QVResult QVDevCtlJ2460::ReadAdfReply(const char* fn, uint8_t (&reply)[4])
{
    return Run({.function = fn, .op = kOpAdfInfo, .reply = reply, .replyAsked = sizeof reply,
                .replyRequired = sizeof reply});
}

QVResult QVDevCtlJ2460::GetADFInformation(J2460_ADF_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ2460::GetADFInformation";
    Marker marker(fn);
    if (!info) // the J620's record of the missing argument
        return QVDevCtlJ620::GetADFInformation(static_cast<J620_ADF_INFO*>(nullptr));
    uint8_t reply[4];
    if (QVResult r = ReadAdfReply(fn, reply))
        return r;
    uint8_t bytes[2];
    std::memcpy(bytes, info, 2);
    bytes[0] = uint8_t((bytes[0] & ~kTakenByte0) | (reply[0] & kTakenByte0));
    // The caller's bit 3 survives: 0x08 in info with 0x05 in the reply gives 0x0D, scan button and
    // long press set.
    bytes[1] = uint8_t((bytes[1] & ~kTakenByte1) | (reply[1] & kTakenByte1));
    std::memcpy(info, bytes, 2);
    return 0;
}

QVResult QVDevCtlJ2460::ReadAdfBits(AdfBits* bits)
{
    J2460_ADF_INFO info{};
    if (QVResult r = GetADFInformation(&info))
        return r;
    *bits = BitsOf(info);
    return 0;
}

const QVDevCtlJ620::ScanTexts& QVDevCtlJ2460::Texts() const
{
    static constexpr ScanTexts kTexts{
        "QVDevCtlJ2460::DoADFCheck", "QVDevCtlJ2460::DoLoadPaper", "QVDevCtlJ2460::DoStartScan",
        "ADF cover opened", "Paper jam", "PaperControl failed", "Get ADF information failed",
        "GetParamsFromEEPROM failed", "Setting window failed", "BeginScanningThread failed"};
    return kTexts;
}

// Hands the bits back through adf, so a derived class's poll can test others, such as sleep,
// without a second query when handled stays false.
QVResult QVDevCtlJ2460::PollButton(const char* fn, bool* pressed, AdfBits* adf, bool* handled)
{
    *handled = false;
    if (pressed)
        *pressed = false;
    if (QVResult r = ReadAdfBits(adf)) {
        Fail(fn, r, "Getting ADF information failed");
        return r;
    }
    if (adf->scanButton) {
        // Stored before scanClick so the controller can find this press's value; a short press
        // also clears an earlier long one.
        m_bButtonPressed = adf->longPress; // the scan job controller starts a long-page scan
        // Without services the press still counts as handled.
        if (g_pScanControllerServices)
            g_pScanControllerServices->scanClick(this);
        if (pressed)
            *pressed = true;
        *handled = true;
    }
    return 0;
}

QVResult QVDevCtlJ2460::DoButtonDectect(bool* pressed)
{
    static constexpr const char* fn = "QVDevCtlJ2460::DoButtonDectect";
    Marker marker(fn);
    AdfBits adf{};
    bool handled = false;
    return PollButton(fn, pressed, &adf, &handled);
}

} // namespace qv
