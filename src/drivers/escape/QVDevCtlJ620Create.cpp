// Device creation of the J620 class: the identity check in boot and main firmware, and the
// steps that bring a scanner into its working state (firmware, USB power, LED, first-read
// date, serial number, device-information event).
#include <cstring>

#include "core/log/Log.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/escape/EepromData.h"
#include "drivers/escape/J620Line.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

using namespace escape;

// Both product strings are filled with blanks to 16 characters; the blanks are part of the value.
// For an id not listed the outputs stay unset, so they may be read only after true.
bool QVDevCtlJ620::ExpectedProduct(uint16_t productId, const char** product, const char** deviceName) const
{
    switch (productId) {
    case 0x117F: *product = "Quorvane J620M  "; *deviceName = "J620M"; return true;
    case 0x1156: *product = "Quorvane J620   "; *deviceName = "J620"; return true;
    default: return false;
    }
}

QVResult QVDevCtlJ620::DoCheckDeviceCondition()
{
    return J620Layer(*this).CheckDeviceCondition(
        [this](uint16_t id, const char** product, const char** name) { return ExpectedProduct(id, product, name); });
}

// The first step that fails is logged and its code ends the creation; the steps already done are
// not undone.
QVResult QVDevCtlJ620::DoCreateDevice()
{
    static constexpr const char* fn = "QVDevCtlJ620::DoCreateDevice";
    Marker marker(fn);
    const auto failed = [&](QVResult code, const char* text) {
        Fail(fn, code, text);
        return code;
    };
    if (QVResult r = DownloadFirmware())
        return failed(r, "Downloading firmware failed");
    J620_DEVICE_STATUS status{};
    if (QVResult r = GetHardwareStatus(&status))
        return failed(r, "Update AC or USB information failed");
    // Kept for later: LogConnectionEvent below takes the power bit, and CalcRawWindowInfo chooses
    // the line geometry by it.
    m_stUSBInfo.USBSpeed = status.bUSBSpeedBit;
    m_stUSBInfo.USBPower = status.bUSBPowerBit;
    if (QVResult r = PowerLEDCtl(1))
        return failed(r, "Turn on the power LED (blue) failed");
    if (QVResult r = DoCheckDeviceCondition())
        return failed(r, "Checking device condition failed");
    if (QVResult r = SetFirstReadDate())
        return failed(r, "Setting read date failed");
    if (QVResult r = GetDeviceID())
        return failed(r, "Get Device ID is failed");
    // The size is the destination's, so m_szDeviceID must be at least as long, and no terminator
    // is added.
    std::memcpy(m_stProp.DEVICE_SERIAL_NO, m_szDeviceID, sizeof m_stProp.DEVICE_SERIAL_NO);
    uint8_t e[kEepromBytes];
    if (QVResult r = ReadEeprom(e))
        return failed(r, "E2TRead failed");
    // Bit 4 alone counts: 0x10 gives 1, 0xEF gives 0.
    m_stProp.DEVICEINFOMATION = (e[kAddrDeviceInfoFlag] >> 4) & 1;

    const bool pending = J620Layer(*this).LogConnectionEvent(e, m_stUSBInfo.USBPower);
    // The byte is zeroed only after LogConnectionEvent has run; without the write the mark would
    // still be there at the next creation.
    if (pending) {
        const char zero = 0;
        if (QVResult r = E2TWrite(kAddrPendingEvent, 1, &zero))
            return failed(r, "E2TWrite failed");
    }
    return 0;
}

} // namespace qv
