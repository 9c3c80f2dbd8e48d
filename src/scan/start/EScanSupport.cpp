// eScan support of the connected scanners.
#include "scan/start/EScanSupport.h"

#include "devicectl/QVDevCtl.h"
#include "scan/start/ScanStartLog.h"

namespace qv::scan {

bool IsEScanCapableType(unsigned t)
{
    return t == 14 || (t >= 16 && t <= 19) || t == 23 || t == 30 || (t >= 32 && t <= 39) || t >= 40;
}

bool IsDeviceSupportEScan(QVDevCtl* device)
{
    if (!device) {
        QV_SCAN_START_LOG(0, "isDeviceSupportEScan: devCtl is nil.");
        return false;
    }
    // The type test comes first, so a scanner of an incapable type is not asked for the property.
    // A failed read counts as no support.
    if (!IsEScanCapableType(device->m_ucHardWareType))
        return false;
    QV_PROPVALUE value{};
    return device->ReadProps(kPropDeviceInformation, &value) == 0 && value.bytes[0] == 1;
}

QVEScanSupportStore DevicesSupportEscanValue(unsigned t, const std::vector<QVDevCtl*>& devices)
{
    if (t < 40) {
        const bool ask = IsEScanCapableType(t) && !devices.empty() && devices.front();
        // Relies on the list order: only the front entry is asked, because the sheet-fed device
        // stands there. An empty list or a null entry stores 0.
        return {kSettingJ2XXXSupportEscan, ask && IsDeviceSupportEScan(devices.front()) ? 1 : 0};
    }
    int value = 0;
    // The overhead scanner may stand anywhere in the list, so each entry is checked and one
    // supporting device is enough for 1.
    for (QVDevCtl* d : devices)
        if (d && d->m_ucHardWareType > 39 && IsDeviceSupportEScan(d))
            value = 1;
    return {kSettingHW400SupportEscan, value};
}

int DevicesSupportEscan(const std::vector<QVDevCtl*>& devices, int currentType, long stored132, long stored133)
{
    switch (devices.size()) {
    case 0:
        if (currentType < 40)
            return IsEScanCapableType(static_cast<unsigned>(currentType)) && stored132 == 1 ? 1 : 0;
        // With nothing connected, the stored family value stands in for the device: type 40 with
        // stored133 of 1 answers 2, the overhead family.
        return stored133 == 1 ? 2 : 0;
    case 1:
        if (!IsDeviceSupportEScan(devices[0]))
            return 0;
        return devices[0]->m_ucHardWareType >= 40 ? 2 : 1;
    case 2:
        // The two answers are combined as bits: the first device gives 1, the second 2, both
        // together 3. This holds as long as the sheet-fed device comes first in the list.
        return (IsDeviceSupportEScan(devices[0]) ? 1 : 0) | (IsDeviceSupportEScan(devices[1]) ? 2 : 0);
    default:
        return 0;
    }
}

bool CurrentDeviceSupportEscan(QVDevCtl* active, bool occupied)
{
    // The null test guards the read of m_bDeviceCreated, and an occupied or uncreated device is
    // turned down before its property is read.
    if (!active || !active->m_bDeviceCreated || occupied)
        return false;
    return IsDeviceSupportEScan(active);
}

} // namespace qv::scan
