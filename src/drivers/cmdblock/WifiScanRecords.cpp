// The Wi-Fi pre-read record, scan parameters and window descriptor.
#include "drivers/cmdblock/WifiScanRecords.h"

#include <cstring>

#include "core/product/ProductPlists.h"
#include "drivers/cmdblock/J3960Codec.h"
#include "drivers/cmdblock/J840PageSizes.h"

namespace qv::cmdblock {

namespace {

constexpr uint8_t kHwKT900 = 16;
constexpr uint8_t kHwKT300 = 32;
constexpr uint32_t kBizCard = 53, kAuto = 0x8001, kAutoLong = 0x8003, kBizCardLying = 0x8036;

// The argument's type decides how many bytes are written: 2 for a uint16_t resolution, 4 for a
// uint32_t size. Changing a variable's type therefore changes the record. memcpy allows the
// unaligned offsets.
template <typename T> void Put(uint8_t* at, T value) { std::memcpy(at, &value, sizeof value); }

// A resolution outside 200, 300 and 600 is sent as 150, so 240 becomes 150.
uint16_t WindowResolution(uint16_t res) { return res == 200 || res == 300 || res == 600 ? res : 150; }

} // namespace

WifiJpegSwitches ReadWifiJpegSwitches()
{
    return {getInfoPlistInteger("JepgQualityAuto"), getInfoPlistInteger("JepgQuality150"),
            getInfoPlistInteger("JepgQuality200"), getInfoPlistInteger("JepgQuality300"),
            getInfoPlistInteger("JepgQuality600")};
}

bool MakeWifiPreRead(const QV_PROP_BLOCK& prop, uint8_t hardwareType, platform::QvWifiPreReadRecord* out)
{
    uint32_t width = 0, length = 0;
    uint16_t xRes = prop.SCAN_RES_X, yRes = prop.SCAN_RES_Y;
    if (hardwareType == kHwKT300) {
        // This model is told 600 or 300 on both axes: a 200 by 200 scan is announced as 300 by
        // 300. The page size below is still worked out from the unrounded SCAN_RES_X.
        xRes = yRes = prop.SCAN_RES_X == 600 ? 600 : 300;
        if (!KT300PageSize(prop.PAGES_SIZE_CODE, prop.SCAN_RES_X, prop.CUST_PAGE_WIDTH, prop.CUST_PAGE_LENGTH, &width,
                           &length))
            return false;
    } else {
        // The kT900 announces the window's sizes (the longer business card, the automatic
        // sizes without the USB pre-read's margin).
        J840PageSize size{};
        if (!J840PageSizeForCode(prop.PAGES_SIZE_CODE, J840SizeUse::kWindow, kHwKT900, prop.CUST_PAGE_WIDTH,
                                 prop.CUST_PAGE_LENGTH, &size))
            return false;
        width = size.width;
        length = size.length;
    }
    // The record is first touched here, after the page size was found, so a false return leaves
    // *out as it was.
    out->fill(0);
    Put(&(*out)[0], xRes);
    Put(&(*out)[2], yRes);
    Put(&(*out)[4], width);
    Put(&(*out)[8], length);
    (*out)[12] = 5;
    return true;
}

platform::QvWifiParamsBlock MakeWifiParams(const QV_PROP_BLOCK& prop, uint8_t hardwareType,
                                           const QV7342_WINDOW_INFO* front, int32_t continueFeeding,
                                           const WifiJpegSwitches& jpeg)
{
    const uint32_t code = prop.PAGES_SIZE_CODE;
    const bool kT900 = hardwareType == kHwKT900;
    // The block starts as zeros, so bytes not assigned below go out as 0.
    platform::QvWifiParamsBlock p{};
    p[1] = kT900 ? 3 : 1;
    p[2] = code == kAuto || code == kAutoLong ? 1 : 0;
    p[3] = code == kBizCard || code == kAuto || code == kAutoLong || code == kBizCardLying ? 1 : 0;
    p[4] = prop.MIXEDPAPERSIZE_SUPPORT == 2 ? 0xD0 : prop.MIXEDPAPERSIZE_SUPPORT == 1 ? 0x00 : 0x88;
    // For models other than the kT900 the switch must be exactly 1; another nonzero value counts
    // as off.
    p[6] = kT900 || continueFeeding == 1 ? 0xC1 : 0x80;
    p[7] = p[8] = 0x80;
    p[9] = kT900 ? 0x80 : 0xD0;
    // Byte 10 is 0x80 or 0x90. On the kT900 in RESO_MODE 0, 300 dpi with q300 at 0 gives 0x90, and
    // a nonzero q300 gives 0x80. Resolutions not listed give 0x90.
    if (!kT900) {
        p[10] = 0x80;
    } else if (prop.RESO_MODE == 1) {
        p[10] = jpeg.autoQuality != 0 ? 0x80 : 0x90;
    } else if (prop.RESO_MODE != 0) {
        p[10] = 0x90;
    } else {
        switch (prop.SCAN_RES_X) {
        case 150:
        case 200:
        case 600: p[10] = 0x80; break;
        case 300: p[10] = jpeg.q300 != 0 ? 0x80 : 0x90; break;
        default: p[10] = 0x90; break;
        }
    }
    p[11] = p[12] = 0x80;
    // The window may be null, as SetWindow allows, and then does not count as 600 by 600.
    const bool both600 = front && front->uiXRes == 600 && front->uiYRes == 600;
    p[13] = (kT900 && code == kAutoLong) || both600 ? 0x80 : 0;
    p[15] = hardwareType == kHwKT300 && code == kAuto ? 1 : 0;
    p[31] = 0x30;
    return p;
}

// Resolution and size come from the window, but the JPEG quality follows SCAN_RES_X of the
// property block, so the two inputs must describe the same scan.
platform::_QvSvcPCWIFI_SendDataOutSetParamsWindowDescriptor MakeWifiWindowDescriptor(
    const QV7342_WINDOW_INFO& w, const QV_PROP_BLOCK& prop, uint8_t hardwareType, const WifiJpegSwitches& jpeg)
{
    platform::_QvSvcPCWIFI_SendDataOutSetParamsWindowDescriptor d{};
    d.bytes[1] = 0x10;
    Put(&d.bytes[2], WindowResolution(w.uiXRes));
    Put(&d.bytes[4], WindowResolution(w.uiYRes));
    d.bytes[6] = 5;
    d.bytes[7] = 0x81;
    int64_t quality;
    if (hardwareType != kHwKT900) {
        quality = prop.SCAN_RES_X == 600 ? 10 : 13;
    } else if (prop.RESO_MODE != 0) {
        quality = jpeg.autoQuality;
    } else {
        // A switch of 0 falls back to 5 or 10 at 150, 200 and 600 dpi. At 300 it is passed on as
        // 0, the same case in which MakeWifiParams sets byte 10 to 0x90.
        switch (prop.SCAN_RES_X) {
        case 150: quality = jpeg.q150 ? jpeg.q150 : 5; break;
        case 200: quality = jpeg.q200 ? jpeg.q200 : 5; break;
        case 300: quality = jpeg.q300; break;
        case 600: quality = jpeg.q600 ? jpeg.q600 : 10; break;
        default: quality = jpeg.autoQuality; break;
        }
    }
    // The low byte alone is kept, so a switch has to lie between 0 and 255 to arrive unchanged.
    d.bytes[8] = uint8_t(quality);
    Put(&d.bytes[10], w.ulWidth);
    Put(&d.bytes[14], w.ulLength);
    d.bytes[18] = 4;
    return d;
}

} // namespace qv::cmdblock
