/*
 * Turns one snapshot of device facts into the notice to show, with one chooser for USB changes and
 * one for Wi-Fi changes. Each fills a fresh record and leaves by the first branch that fits, so
 * the order of the tests sets the priority. A connecting battery-powered scanner is judged by its
 * fresh reading, other cases by the charge stored earlier. The store and drop flags only report
 * what should become of the battery report.
 */
#include "app/coordinator/DeviceChangeNotice.h"

#include "app/coordinator/DeviceNames.h"

namespace qv::app {
namespace {

// A missing charge or one above 100 never counts as low: with limit 9, a stored 9 passes, 10 and
// 255 do not.
bool ChargeAtMost(const std::optional<long>& charge, long limit)
{
    return charge && *charge <= 100 && *charge <= limit;
}

bool CloudOffOffer(const DeviceChangeFacts& f) { return f.cloudMode == 0 && f.cloudEnabled; }

// A fresh reading of a battery-powered scanner: low below 10 %.
void TakeReading(const DeviceChangeFacts& f, DeviceChangeNotice& n)
{
    // A failed reading leaves dropBattery at its default of true, so the old report goes and no
    // new one replaces it.
    if (!f.reading) {
        n.mode = 0;
        return;
    }
    n.storeReading = true;
    n.dropBattery = false;
    if (f.reading->level < 10) {
        n.mode = 3;
        n.name = NoticeName::OfType;
        n.nameType = f.type;
    }
}

} // namespace

DeviceChangeNotice ChooseUsbChangeNotice(const DeviceChangeFacts& f)
{
    DeviceChangeNotice n;
    n.status = f.status;
    n.nameType = f.type;
    // An active Wi-Fi link outranks the USB change: connect and the occupancy flags are not
    // consulted here.
    if (f.activeOnWifi) {
        n.name = f.combinedType >= 150 ? NoticeName::MultiNetwork : NoticeName::Network;
        if (f.combinedType < 150 && IsBatteryType(f.combinedType) && ChargeAtMost(f.storedCharge, 9)) {
            n.mode = 3;
            n.name = NoticeName::OfType;
            n.nameType = f.combinedType;
        } else {
            n.mode = CloudOffOffer(f) ? 8 : 0;
        }
        return n;
    }
    if (!f.connect && IsCloudCapableType(f.type)) {
        // Mobile occupancy comes before the cloud cases: 2 without the cloud tool; with it, 9 if
        // cloud mode is 1 and enabled, otherwise 12.
        if (f.occupiedByMobile) {
            n.name = NoticeName::OfType;
            n.mode = f.cloudToolHolds ? (f.cloudMode == 1 && f.cloudEnabledIgnoringOccupancy ? 9 : 12) : 2;
        } else if (f.cloudMode == 1 && f.status == 2) {
            n.mode = 9;
        } else if (f.occupiedByCloud) {
            n.mode = 13;
        } else if (IsBatteryType(f.type) && ChargeAtMost(f.storedCharge, 2)) {
            n.mode = 4;
            n.name = NoticeName::OfType;
        } else {
            n.mode = 0;
            n.name = f.deviceCount > 0 ? NoticeName::None : NoticeName::OfType;
        }
        return n;
    }
    if (f.connect && IsBatteryType(f.type)) {
        // May set 3 for a low battery, which the cloud offer below must not replace; a failed
        // reading's 0 can still become 7.
        TakeReading(f, n);
        if (IsCloudCapableType(f.type) && CloudOffOffer(f) && n.mode != 3)
            n.mode = 7;
        return n;
    }
    if (IsCloudCapableType(f.type) && CloudOffOffer(f) && f.connect) {
        n.mode = 7;
        return n;
    }
    if (f.type < 40)
        return n;
    // The overhead scanner.
    const bool mobileThroughCloudTool = f.occupiedByMobile && f.cloudToolHolds;
    const bool cloudOffCondition = CloudOffOffer(f) && !f.occupiedByCloud && !mobileThroughCloudTool;
    // The status of the previous change decides here, and the notice is recorded with 2 even if
    // this change reported another.
    if (f.occupyStatus == 2 && f.cloudMode == 1) {
        n.mode = 9;
        n.status = 2;
    } else if (f.cloudMode == 1 &&
               (f.occupiedByCloud || (mobileThroughCloudTool && f.cloudEnabledIgnoringOccupancy))) {
        n.mode = 9;
    } else if (f.connect) {
        n.mode = cloudOffCondition ? 7 : 0;
    } else {
        if (f.deviceCount >= 1 && IsBatteryType(f.combinedType) && ChargeAtMost(f.storedCharge, 9)) {
            n.mode = 3;
            n.name = NoticeName::OfType;
            n.nameType = f.combinedType;
        }
        if (n.mode != 3 && cloudOffCondition)
            n.mode = 7;
    }
    return n;
}

DeviceChangeNotice ChooseWifiChangeNotice(const DeviceChangeFacts& f)
{
    DeviceChangeNotice n;
    n.status = f.status;
    n.nameType = f.type;
    const bool cloudCapable = IsCloudCapableType(f.type);
    if (f.connect) {
        n.name = f.combinedType >= 150 ? NoticeName::MultiNetwork : NoticeName::Network;
        if (IsBatteryType(f.type)) {
            TakeReading(f, n);
            if (n.mode != 3 && cloudCapable && CloudOffOffer(f))
                n.mode = 8;
        } else {
            n.mode = cloudCapable && CloudOffOffer(f) ? 8 : 0;
        }
        return n;
    }
    // Set before the occupancy tests, so it holds whichever mode wins. Unlike in ChargeAtMost, a
    // missing charge counts as 0 and therefore as lost.
    n.batteryLost = IsBatteryType(f.type) && f.storedCharge.value_or(0) <= 2;
    n.name = NoticeName::Network;
    if (f.occupiedByMobile) {
        if (f.throughTool)
            n.name = NoticeName::OfType;
        n.mode = f.cloudToolHolds ? (f.cloudMode == 1 && f.cloudEnabledIgnoringOccupancy ? 10 : 12) : 2;
    } else if (cloudCapable && f.cloudMode == 1 && f.status == 2) {
        n.mode = 10;
    } else if (IsBatteryType(f.type) && f.storedCharge.value_or(0) <= 2) {
        n.mode = 4;
    } else {
        n.mode = 0;
        if (f.deviceCount > 0)
            n.name = NoticeName::None;
    }
    return n;
}

} // namespace qv::app
