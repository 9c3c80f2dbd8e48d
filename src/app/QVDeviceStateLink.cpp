/*
 * Answers questions about the attached devices from the controller behind m_c and its two device
 * slots, m_DeviceCtl and m_DeviceCtl2. CurrentDevices() reduces the slots to a list of usable
 * devices, and the device types, the facts and the eScan answers are worked out from that list.
 * The slot methods skip this filter and look at a slot directly. The other calls are handed on to
 * m_c, with integers narrowed to the widths it takes.
 */
#include "app/QVDeviceStateLink.h"

#include <cstring>

#include "app/DeviceNames.h"
#include "core/services/UIControllerServices.h"
#include "scan/EScanSupport.h"
#include "scan/QVScanController.h"

namespace qv::app {
namespace {

bool Open(const QVDevCtl* d) { return d && d->m_bDeviceCreated; }

// A text property as the device reports it: up to the first NUL.
std::optional<std::string> TextProp(QVDevCtl* d, uint16_t id)
{
    QV_PROPVALUE v{};
    if (d->ReadProps(id, &v) != 0)
        return std::nullopt;
    // The length is capped at the buffer size, so a value that fills every byte without a NUL is
    // still read within bounds.
    const char* s = reinterpret_cast<const char*>(v.bytes);
    return std::string(s, strnlen(s, sizeof v.bytes));
}

} // namespace

// Slot 1 comes first when both are listed. It is left out while a mobile or the cloud occupies it,
// but slot 2 only has to be open. With slot 1 occupied and slot 2 open, the list holds one entry
// and index 0 means slot 2.
std::vector<QVDevCtl*> QVDeviceStateLink::CurrentDevices()
{
    std::vector<QVDevCtl*> out;
    if (QVDevCtl* one = m_c.m_DeviceCtl; Open(one) && !m_c.isMobileOccupy() && !m_c.isDeviceQvCloudOccupied())
        out.push_back(one);
    if (QVDevCtl* two = m_c.m_DeviceCtl2; Open(two))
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

// The index is a position in CurrentDevices(), not a slot number, and the list is built anew on
// each call, so positions can shift between calls. An index past the end returns the default
// facts.
DeviceFacts QVDeviceStateLink::deviceFacts(size_t index)
{
    DeviceFacts f;
    const std::vector<QVDevCtl*> list = CurrentDevices();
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
    // The buffer is cleared before it is used again, so bytes of the previous property cannot pass
    // for part of the next one.
    v = {};
    // A failed read still goes through PowerTypeFor, as an empty optional beside the hardware
    // type.
    f.powerType = PowerTypeFor(f.hardwareType, d->ReadProps(36, &v) == 0 ? std::optional<int>(v.bytes[0]) : std::nullopt);
    v = {};
    if (d->ReadProps(33, &v) == 0) {
        uint32_t pages = 0;
        std::memcpy(&pages, v.bytes, sizeof pages);
        f.pageCount = long(pages);
    }
    f.firmware = TextProp(d, 31).value_or("");
    // An unreadable serial stays empty as an optional, while unreadable firmware becomes an empty
    // string.
    f.serial = TextProp(d, 52);
    return f;
}

// Any slot number other than 1 means the second slot. The type is given even if the device is not
// open; -1 means the slot holds no device.
int QVDeviceStateLink::slotHardwareType(int slot)
{
    QVDevCtl* d = slot == 1 ? m_c.m_DeviceCtl.load() : m_c.m_DeviceCtl2.load();
    return d ? d->m_ucHardWareType : -1;
}

bool QVDeviceStateLink::slotOpen(int slot) { return Open(slot == 1 ? m_c.m_DeviceCtl.load() : m_c.m_DeviceCtl2.load()); }

int QVDeviceStateLink::slot1ConnectKind() { return m_c.getScannnerConnectStatusUSBorWIFI(); }

DeviceOccupancy QVDeviceStateLink::occupancy()
{
    DeviceOccupancy o;
    o.mobile = m_c.isMobileOccupy();
    o.cloud = m_c.isDeviceQvCloudOccupied();
    o.tool = m_c.isToolOccupy();
    o.cloudTool = m_c.isQvCloudToolOccupy();
    o.wifi = m_c.isWIFIOccupy();
    o.cloudEnabled = m_c.isDeviceQvCloudEnabled();
    o.cloudEnabledIgnoringOccupancy = m_c.isDeviceQvCloudEnabledIgnorOccupied();
    return o;
}

uint32_t QVDeviceStateLink::getBatteryInfo(uint32_t* state, uint32_t* level) { return m_c.getBatteryInfo(state, level); }

bool QVDeviceStateLink::deviceNotConnectBySleep() { return m_c.m_bDeviceNotConnectBySleep; }

bool QVDeviceStateLink::deviceSleep() { return m_c.m_bIsDeviceSleep; }

bool QVDeviceStateLink::slot1SupportsEScan() { return scan::IsDeviceSupportEScan(m_c.m_DeviceCtl); }

int QVDeviceStateLink::devicesSupportEscan()
{
    // Without a UI controller the current type comes from m_c and both stored values are passed as
    // -1.
    QVUIControllerServices* ui = g_pUIController;
    const int current = ui ? ui->getScanIntValueWithType(0) : m_c.hardWareType();
    const long stored132 = ui ? ui->readIntValueFromMainConfigWithKey(scan::kSettingJ2XXXSupportEscan) : -1;
    const long stored133 = ui ? ui->readIntValueFromMainConfigWithKey(scan::kSettingHW400SupportEscan) : -1;
    return scan::DevicesSupportEscan(CurrentDevices(), current, stored132, stored133);
}

void QVDeviceStateLink::setDevicesSupportEscanValue(int hardwareType)
{
    const scan::QVEScanSupportStore store = scan::DevicesSupportEscanValue(unsigned(hardwareType), CurrentDevices());
    // A key of 0 means there is nothing to store for this type.
    if (store.key != 0 && g_pUIController)
        g_pUIController->saveIntValueForMainConfigValue(store.value, store.key);
}

uint32_t QVDeviceStateLink::setDeviceShouldSleep(bool flag, int minutes, int hardwareType)
{
    // The casts need minutes of at least 0 and a type from 0 to 255: a type of 300 would arrive as
    // 44.
    return m_c.setDeviceShouldSleep(flag, uint32_t(minutes), uint8_t(hardwareType));
}

uint32_t QVDeviceStateLink::setBatteryShouldSave(bool flag, int minutes, int hardwareType)
{
    return m_c.setBatteryShouldSave(flag, uint32_t(minutes), uint8_t(hardwareType));
}

uint32_t QVDeviceStateLink::resetPowerOffTimer(int hardwareType) { return m_c.ResetPowerOffTimer(uint8_t(hardwareType)); }

void QVDeviceStateLink::qvCloudModeDidChanged(bool on) { m_c.qvCloudModeDidChanged(on); }

} // namespace qv::app
