// Device creation of the J620 class: the identity check in boot and main firmware, and the
// steps that bring a scanner into its working state (firmware, USB power, LED, first-read
// date, serial number, device-information event).
#include <cstring>

#include "core/log/Log.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/escape/EepromData.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

using namespace escape;

namespace {

constexpr char kBootVendor[] = "RIZUZ   ";
constexpr char kBootProduct[] = "SCANNER         ";
constexpr char kVendor[] = "VELMORA ";
constexpr uint32_t kEventDeviceInfo = 100;
constexpr uint32_t kEventDeviceInfoLong = 1001;
constexpr uint8_t kEventCodeDeviceInfo = 201;

} // namespace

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
    static constexpr const char* fn = "QVDevCtlJ620::DoCheckDeviceCondition";
    Marker marker(fn);
    J620_DEVICE_STATUS status{};
    if (QVResult r = GetHardwareStatus(&status)) {
        Fail(fn, r, "Getting hardware status failed");
        return r;
    }
    J620_HARDWARE_INFO info;
    if (QVResult r = GetHardwareInfo(&info)) {
        Fail(fn, r, "Getting hardware information failed");
        return r;
    }
    const auto refuse = [&](QVResult code, const char* text) {
        Fail(fn, code, text);
        return code;
    };
    if (!status.bMainFirmware) {
        if (std::memcmp(info.szVendor, kBootVendor, sizeof kBootVendor) != 0)
            return refuse(kQVErrBadVendor, "vendor not correct");
        if (std::memcmp(info.szProductID, kBootProduct, sizeof kBootProduct) != 0)
            return refuse(kQVErrBadProduct, "productID not correct");
        return 0;
    }
    if (std::memcmp(info.szVendor, kVendor, sizeof kVendor) != 0)
        return refuse(kQVErrBadVendor, "vendor not correct");
    const uint16_t productId = m_pobjQVUSBDriver->m_usProductID;
    const char* product = nullptr;
    const char* deviceName = nullptr;
    if (!ExpectedProduct(productId, &product, &deviceName))
        return refuse(kQVErrBadProduct, "productID not correct");
    DeviceRegistInfo(0, deviceName);
    if (std::memcmp(info.szProductID, product, sizeof info.szProductID) != 0)
        return refuse(kQVErrBadProduct, "productID not correct");
    SetDeviceNameWithID(productId);
    SetLogEvtCommonInfo(2, info.szRevision);
    std::memcpy(m_stProp.FIRMWARE_REVISION, info.szRevision, sizeof m_stProp.FIRMWARE_REVISION);
    m_stProp.USBPower = status.bUSBPowerBit;
    return 0;
}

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
    std::memcpy(m_stProp.DEVICE_SERIAL_NO, m_szDeviceID, sizeof m_stProp.DEVICE_SERIAL_NO);
    uint8_t e[kEepromBytes];
    if (QVResult r = ReadEeprom(e))
        return failed(r, "E2TRead failed");
    m_stProp.DEVICEINFOMATION = (e[kAddrDeviceInfoFlag] >> 4) & 1;

    uint8_t record[82] = {};
    record[0] = m_stUSBInfo.USBPower ? 1 : 0;
    std::memcpy(&record[4], &e[kAddrCounter1], 4);
    record[8] = e[61];
    record[9] = e[124];
    record[10] = e[125];
    record[12] = e[48];
    record[13] = e[49];
    record[14] = e[60];
    const bool pending = e[kAddrPendingEvent] != 0;
    if (pending)
        std::memcpy(&record[16], &e[191], 65);
    WriteSysLog("J620M", pending ? kEventDeviceInfoLong : kEventDeviceInfo, kEvtLevelInfo, 1, kEventCodeDeviceInfo,
                pending ? 82 : 16, record, kEvtInsertDeviceName, kEvtInsertUsbConnection, kEvtInsertEnd);
    if (pending) {
        const char zero = 0;
        if (QVResult r = E2TWrite(kAddrPendingEvent, 1, &zero))
            return failed(r, "E2TWrite failed");
    }
    return 0;
}

} // namespace qv
