/*
 * Answers the coordinator's questions about connected scanners by passing them to one scan
 * controller, which C() looks up on each call. Questions about a device by index start from
 * CurrentDevices(), so an index is a place in that filtered list and not a slot number, while the
 * slot calls read a slot directly. Device properties are read by numeric id, and a failed read
 * leaves a fallback value instead of an error. The eScan calls combine the device list with values
 * kept in the main settings, which they reach through g_pUIController.
 */
#include "app/coordinator/QVDeviceStateLink.h"

#include <cstring>


#include "app/coordinator/AskManagerKeychainItem.h"
#include "app/coordinator/DeviceNames.h"
#include "core/services/UIControllerServices.h"
#include "scan/start/EScanSupport.h"
#include "scan/controller/QVScanController.h"

namespace qv::app {
namespace {

bool Open(const QVDevCtl* d) { return d && d->m_bDeviceCreated; }

// A text property as the device reports it: up to the first NUL.
std::optional<std::string> TextProp(QVDevCtl* d, uint16_t id)
{
    QV_PROPVALUE v{};
    // A failed read gives nullopt, which stays distinct from a text that was read and is empty.
    if (d->ReadProps(id, &v) != 0)
        return std::nullopt;
    const char* s = reinterpret_cast<const char*>(v.bytes);
    // The length is capped at the buffer size, so a text that fills the bytes without a NUL is
    // still read within bounds.
    return std::string(s, strnlen(s, sizeof v.bytes));
}

} // namespace

// The global is loaded on each use, so a link built without a controller follows a change of the
// published one. One of the two must be set before a call, because the pointer is dereferenced
// unchecked.
QVScanController& QVDeviceStateLink::C() { return m_controller ? *m_controller : *g_pScanController.load(); }

// Open devices in slot order. If slot 1 is open but occupied by a mobile, and slot 2 is open, the
// list holds only the second device, at index 0.
std::vector<QVDevCtl*> QVDeviceStateLink::CurrentDevices()
{
    std::vector<QVDevCtl*> out;
    if (QVDevCtl* one = C().m_DeviceCtl; Open(one) && !C().isMobileOccupy() && !C().isDeviceQvCloudOccupied())
        out.push_back(one);
    if (QVDevCtl* two = C().m_DeviceCtl2; Open(two))
        out.push_back(two);
    return out;
}

std::vector<int> QVDeviceStateLink::currentDeviceTypes()
{
    std::vector<int> out;
    for (QVDevCtl* d : CurrentDevices())
        out.push_back(d->m_ucHardWareType);
    return out;
}

DeviceFacts QVDeviceStateLink::deviceFacts(size_t index) { return Facts(index, true); }

DeviceFacts QVDeviceStateLink::deviceKind(size_t index) { return Facts(index, false); }

DeviceFacts QVDeviceStateLink::Facts(size_t index, bool withPageCount)
{
    DeviceFacts f;
    const std::vector<QVDevCtl*> list = CurrentDevices();
    // An index past the end is answered with default facts, so a device that has just gone needs
    // no special handling by the caller.
    if (index >= list.size())
        return f;
    QVDevCtl* d = list[index];
    f.hardwareType = d->m_ucHardWareType;
    QV_PROPVALUE v{};
    if (d->ReadProps(32, &v) == 0) {
        uint16_t speed = 0;
        std::memcpy(&speed, v.bytes, sizeof speed);
        f.usbType = speed;
    }
    // Cleared before each read so that bytes of the previous property cannot show up in the next
    // one.
    v = {};
    f.powerType = PowerTypeFor(f.hardwareType, d->ReadProps(36, &v) == 0 ? std::optional<int>(v.bytes[0]) : std::nullopt);
    v = {};
    // The only property the scanner itself answers: it takes the device's lock.
    if (withPageCount && d->ReadProps(33, &v) == 0) {
        uint32_t pages = 0;
        std::memcpy(&pages, v.bytes, sizeof pages);
        f.pageCount = long(pages);
    }
    // A failed firmware read becomes an empty text, while the serial keeps nullopt.
    f.firmware = TextProp(d, 31).value_or("");
    f.serial = TextProp(d, 52);
    return f;
}

// Any slot other than 1 means the second. The device need not be open, and an empty slot gives -1.
int QVDeviceStateLink::slotHardwareType(int slot)
{
    QVDevCtl* d = slot == 1 ? C().m_DeviceCtl.load() : C().m_DeviceCtl2.load();
    return d ? d->m_ucHardWareType : -1;
}

bool QVDeviceStateLink::slotOpen(int slot) { return Open(slot == 1 ? C().m_DeviceCtl.load() : C().m_DeviceCtl2.load()); }

int QVDeviceStateLink::slot1ConnectKind() { return C().getScannnerConnectStatusUSBorWIFI(); }

DeviceOccupancy QVDeviceStateLink::occupancy()
{
    DeviceOccupancy o;
    o.mobile = C().isMobileOccupy();
    o.cloud = C().isDeviceQvCloudOccupied();
    o.tool = C().isToolOccupy();
    o.cloudTool = C().isQvCloudToolOccupy();
    o.wifi = C().isWIFIOccupy();
    o.cloudEnabled = C().isDeviceQvCloudEnabled();
    o.cloudEnabledIgnoringOccupancy = C().isDeviceQvCloudEnabledIgnorOccupied();
    return o;
}

uint32_t QVDeviceStateLink::getBatteryInfo(uint32_t* state, uint32_t* level) { return C().getBatteryInfo(state, level); }

bool QVDeviceStateLink::deviceNotConnectBySleep() { return C().m_bDeviceNotConnectBySleep; }

bool QVDeviceStateLink::deviceSleep() { return C().m_bIsDeviceSleep; }

bool QVDeviceStateLink::slot1SupportsEScan() { return scan::IsDeviceSupportEScan(C().m_DeviceCtl); }

int QVDeviceStateLink::devicesSupportEscan()
{
    QVUIControllerServices* ui = g_pUIController;
    const int current = ui ? ui->getScanIntValueWithType(0) : C().hardWareType();
    const long stored132 = ui ? ui->readIntValueFromMainConfigWithKey(scan::kSettingJ2XXXSupportEscan) : -1;
    const long stored133 = ui ? ui->readIntValueFromMainConfigWithKey(scan::kSettingHW400SupportEscan) : -1;
    // Without a UI controller both stored values are -1, the same answer a settings store that
    // does not open gives.
    return scan::DevicesSupportEscan(CurrentDevices(), current, stored132, stored133);
}

void QVDeviceStateLink::setDevicesSupportEscanValue(int hardwareType)
{
    const scan::QVEScanSupportStore store = scan::DevicesSupportEscanValue(unsigned(hardwareType), CurrentDevices());
    // A key of 0 means there is nothing to store for this type.
    if (store.key != 0 && g_pUIController)
        g_pUIController->saveIntValueForMainConfigValue(store.value, store.key);
}

uint32_t QVDeviceStateLink::setDeviceShouldSleep(bool flag, int minutes, int hardwareType, bool wait)
{
    // The type is cut to eight bits, so -1 would arrive as 255.
    return C().setDeviceShouldSleep(flag, uint32_t(minutes), uint8_t(hardwareType), wait);
}

uint32_t QVDeviceStateLink::setBatteryShouldSave(bool flag, int minutes, int hardwareType, bool wait)
{
    return C().setBatteryShouldSave(flag, uint32_t(minutes), uint8_t(hardwareType), wait);
}

uint32_t QVDeviceStateLink::resetPowerOffTimer(int hardwareType, bool wait)
{
    return C().ResetPowerOffTimer(uint8_t(hardwareType), wait);
}

void QVDeviceStateLink::qvCloudModeDidChanged(bool on) { C().qvCloudModeDidChanged(on); }

uint32_t QVDeviceStateLink::setScannerCanConnectCallBackWithPort(uint16_t port)
{
    return C().setScannerCanConnectCallBackWithPort(port);
}

void QVDeviceStateLink::closeWifiConnection() { C().closeWifiConnection(); }

void QVDeviceStateLink::askManagerKeychainItemExist(std::function<void(bool exists)> answer)
{
    // The answer registers the reception port with the scan controller: not once it is gone.
    AskManagerKeychainItem(m_controller ? m_controller : g_pScanController.load(), std::move(answer));
}

uint32_t QVDeviceStateLink::getManipulateCount(int which, int32_t* count) { return C().getManipulateCount(which, count); }

uint32_t QVDeviceStateLink::resetManipulateCount(int which) { return C().resetManipulateCount(which); }

bool QVDeviceStateLink::manipulateWndDeviceTurnOff() { return C().m_bManipulateWndDeviceTurnOff; }

void QVDeviceStateLink::clearManipulateWndDeviceTurnOff() { C().m_bManipulateWndDeviceTurnOff = false; }

} // namespace qv::app
