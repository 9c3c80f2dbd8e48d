// Device changes and device information in the UI coordinator: the current device list and
// the integer query's device answers, a USB or Wi-Fi scanner coming or going (the notice, the
// stored device-type settings, the battery report, the windows that show devices), the
// 'dvcg' refresh and the first-connection reset of the resolutions. Main thread: the scan job
// controller and the dispatcher call in on it; worker threads only post codes.
#include <algorithm>

#include "app/coordinator/CoordinatorWindows.h"
#include "app/windows/DeviceChangeAwareWindow.h"
#include "app/coordinator/DeviceChangeNotice.h"
#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/DevicePairCodes.h"
#include "app/coordinator/DeviceStatePort.h"
#include "app/bridge/MainThreadCheck.h"
#include "app/tray/MenuControllerPort.h"
#include "app/coordinator/QVDeviceStateLink.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ScanJobPort.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"
#include "settings/NConfigMethods.h"
#include "scan/controller/QVScanController.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "settings/QVMainConfig.h"

namespace qv::app {
namespace {

// Turns reports of a scanner arriving or leaving into stored settings, a notice and window
// updates. The USB and Wi-Fi entry points take the same path: refresh the device snapshot, gather
// facts, let a chooser pick the notice, store any battery reading, then run the shared tail. The
// tail overwrites the occupancy status, so the facts must be gathered before it runs. The entry
// points also set the Wi-Fi loss flags that doDeviceChange reads when it decides how a scan in
// progress ends. The device port can be null, and the code then falls back to empty lists, stored
// types or the scan controller.
enum Key : long {
    kFirstConnect = 100,
    kLatestUsedDevice = 102,
    kConnectedJ2XXX = 103,
    kConnectedHW400 = 104,
    kEScanConnectedJ2XXX = 105,
    kEScanConnectedHW400 = 106,
    kQvCloudModeKey = 134,
    kUserLoginPopShow = 135,
    kLastConnectedDevices = 95,
};

void Log(const char* where, uint32_t code, const char* text) { ConsoleLogPrint(0, __FILE__, where, code, text); }

// The battery of the scanner that just connected, or nullopt when it cannot be read.
std::optional<BatteryReading> ReadBattery(DeviceStatePort* state)
{
    uint32_t charge = 0, level = 0;
    // A nonzero return counts as a failed read, so the caller gets nullopt and not a reading of
    // zeros.
    if (!state || state->getBatteryInfo(&charge, &level) != 0)
        return std::nullopt;
    return BatteryReading{long(charge), long(level)};
}

// Gives null both for a null window and for one that does not implement the device-change
// interface, so callers test the result before using it.
DeviceChangeAwareWindow* Aware(CoordinatedWindow* w) { return dynamic_cast<DeviceChangeAwareWindow*>(w); }

std::optional<long> IntIn(const UserInfo& d, const char* key)
{
    auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    // A pure boolean becomes 1 or 0, so a connect flag stored as true passes the callers' "!= 0"
    // test just as the integer 1 does. A value that also counts as an integer is read as one
    // below.
    if (auto b = it->second.boolean(); b && !it->second.isInteger())
        return *b ? 1 : 0;
    auto v = it->second.integer();
    return v ? std::optional<long>(long(*v)) : std::nullopt;
}

// Returns a copy, or nullopt when the key is absent or its value is not a string. An empty string
// is passed on as a value.
std::optional<std::string> StringIn(const UserInfo& d, const char* key)
{
    auto it = d.find(key);
    if (it == d.end() || !it->second.string())
        return std::nullopt;
    return *it->second.string();
}

} // namespace

// A port set in m_pDeviceState wins. Otherwise the shared link is handed out only while
// g_pScanController is set, so the result can be null on one call and valid on the next; test it
// at each use.
DeviceStatePort* QVUIController::DeviceState()
{
    if (m_pDeviceState)
        return m_pDeviceState;
    static QVDeviceStateLink published; // follows g_pScanController
    return g_pScanController ? &published : nullptr;
}

bool QVUIController::isLeftPopShowEscanModeMSG()
{
    DeviceStatePort* devices = DeviceState();
    const int support = devices ? devices->devicesSupportEscan() : 0;
    const bool sheetFedOn = readIntValueFromMainConfigWithKey(129) == 1;
    const bool overheadOn = readIntValueFromMainConfigWithKey(130) == 1;
    // Scan value 4 equal to 2 needs support for both families and both settings on. Otherwise the
    // type decides: with support 1 a type of 39 can pass and 40 cannot, with support 2 it is the
    // other way round, and support 3 or 0 ends in false.
    if (getScanIntValueWithType(4) == 2)
        return support == 3 && sheetFedOn && overheadOn;
    const int type = getScanIntValueWithType(0);
    if (support == 2)
        return type >= 40 && overheadOn;
    if (support == 1)
        return type < 40 && sheetFedOn;
    return false;
}

std::vector<int> QVUIController::createCurrentDeviceList()
{
    return DeviceState() ? DeviceState()->currentDeviceTypes() : std::vector<int>{};
}

// An empty list gives the stored latest-used type, so a result here does not prove that a scanner
// is connected. One entry gives its own type; with more, the first two form a pair code and later
// entries are ignored.
int QVUIController::getDeviceTypeForDeviceList(const std::vector<int>& list)
{
    if (list.empty()) {
        const int latest = readIntValueFromMainConfigWithKey(kLatestUsedDevice);
        return latest;
    }
    if (list.size() == 1)
        return list[0];
    return GetMultiDeviceType(list[0], list[1]);
}

// Returns -1 when the settings cannot be opened. A stored value that reads as -1 is replaced by
// the active hardware type, so after a successful open the caller gets a type to work with.
int QVUIController::getLastConnectDeviceType()
{
    settings::QVMainConfig config;
    if (config.openConfig(m_scan.hardWareType()) != 0) {
        Log("getLastConnectDeviceType", kQVErrGeneral, "The application settings cannot be opened");
        return -1;
    }
    const long v = config.readIntValueForKey(kLastConnectedDevices);
    config.closeConfig();
    return v == -1 ? m_scan.hardWareType() : int(v);
}

bool QVUIController::isCurrentDeviceConnecting(int hardwareType)
{
    if (!DeviceState())
        return m_scan.isDeviceConnecting(hardwareType);
    const DeviceOccupancy occ = DeviceState()->occupancy();
    // Slot 1 does not count while a phone or the cloud holds the scanner. Slot 2 is checked
    // without regard to occupancy.
    if (DeviceState()->slotOpen(1) && !occ.mobile && !occ.cloud && DeviceState()->slotHardwareType(1) == hardwareType)
        return true;
    return DeviceState()->slotOpen(2) && DeviceState()->slotHardwareType(2) == hardwareType;
}

int QVUIController::setActiveDevice(int slot)
{
    if (DeviceState()) {
        // Callers count from 0 while the port counts from 1: slot 0 becomes 1 and any other value
        // becomes 2. A negative type leaves the active device unchanged, and the method still
        // returns 0.
        const int type = DeviceState()->slotHardwareType(slot == 0 ? 1 : 2);
        if (type >= 0)
            m_scan.changeActiveDevice(type);
    }
    return 0;
}

void QVUIController::setLastConnectDeviceTypeWhenDeviceChange(int type, bool connect)
{
    // After a disconnect the departed type must not be stored, so the type is worked out again
    // from the scanners that remain. If none remain, this yields the stored latest-used type,
    // which is then written back unchanged and copied to the last-connected key.
    if (!connect)
        type = getDeviceTypeForDeviceList(createCurrentDeviceList());
    settings::QVMainConfig config;
    if (config.openConfig(m_scan.hardWareType()) != 0)
        return;
    config.saveConfigValue(type, kLastConnectedDevices);
    config.saveConfigValue(type, kLatestUsedDevice);
    config.closeConfig();
}

// Rebuilds both snapshots from nothing, so without a device port the list ends up empty and
// m_devices holds its defaults.
void QVUIController::RefreshConnectedDevices()
{
    // The device information list and what the tray icon is chosen from.
    m_arrDeviceInfoList.clear();
    ConnectedDevices devices;
    if (DeviceState()) {
        const std::vector<int> list = createCurrentDeviceList();
        for (size_t i = 0; i < list.size(); ++i) {
            const DeviceFacts f = DeviceState()->deviceKind(i);
            UserInfo info;
            info.emplace("USB Type", platform::PlistValue(f.usbType));
            info.emplace("Hardware Type", platform::PlistValue(f.hardwareType));
            info.emplace("Power Type", platform::PlistValue(f.powerType));
            m_arrDeviceInfoList.push_back(std::move(info));
            // The icon data gets a negative power type as 0, while the information list above
            // keeps the raw value.
            devices.devices.push_back({f.hardwareType, f.powerType > 0 ? f.powerType : 0});
        }
        const DeviceOccupancy occ = DeviceState()->occupancy();
        // Connect kind 2 is Wi-Fi.
        devices.activeOnWifi = DeviceState()->slot1ConnectKind() == 2;
        devices.occupiedByMobile = occ.mobile;
        devices.occupiedByCloud = occ.cloud;
        devices.throughTool = occ.tool;
        devices.cloudToolHolds = occ.cloudTool;
        devices.wifiHolds = occ.wifi;
        devices.cloudEnabledIgnoringOccupancy = occ.cloudEnabledIgnoringOccupancy;
    }
    m_devices = devices;
}

std::vector<UserInfo> QVUIController::createDeviceInfoListForAboutWindow()
{
    std::vector<UserInfo> out;
    if (!DeviceState())
        return out;
    const std::vector<int> list = createCurrentDeviceList();
    for (size_t i = 0; i < list.size(); ++i) {
        const DeviceFacts f = DeviceState()->deviceFacts(i);
        UserInfo d;
        d.emplace("Firmware Type", platform::PlistValue(f.firmware));
        // A negative hardware type stands for no known model, so the vendor name stays empty.
        d.emplace("Vendor Name", platform::PlistValue(f.hardwareType >= 0 ? "VELMORA" : ""));
        d.emplace("USB Type", platform::PlistValue(f.usbType));
        d.emplace("Hardware Type", platform::PlistValue(f.hardwareType));
        d.emplace("Power Type", platform::PlistValue(f.powerType));
        d.emplace("Page Count", platform::PlistValue(int64_t(f.pageCount)));
        // No serial number for the kT900 family while the active scanner is on Wi-Fi.
        const bool wifiKT900 = ((f.hardwareType >= 16 && f.hardwareType <= 19) || f.hardwareType == 156) &&
                               DeviceState()->slot1ConnectKind() == 2;
        if (f.serial && !wifiKT900)
            d.emplace("Serial Number", platform::PlistValue(*f.serial));
        if (IsBatteryType(f.hardwareType)) {
            // A charge outside 0 to 100 is left out: 100 is shown, 101 and -1 are not. The status
            // below has no such range check. Both come from the one shared battery dictionary, not
            // from the device being listed.
            if (auto power = IntIn(m_dicBatteryInfo, "kt300_battery_power"); power && *power >= 0 && *power <= 100)
                d.emplace("kt300_battery_power", platform::PlistValue(int64_t(*power)));
            if (auto state = IntIn(m_dicBatteryInfo, "kt300_battery_status"))
                d.emplace("kt300_battery_status", platform::PlistValue(int64_t(*state)));
        }
        out.push_back(std::move(d));
    }
    return out;
}

std::optional<std::string> QVUIController::NoticeNameFor(const DeviceChangeNotice& notice)
{
    switch (notice.name) {
    case NoticeName::None: return std::nullopt;
    case NoticeName::OfType: {
        std::string n = creatDeviceNameByNameFormat(notice.nameType);
        // An empty name is turned into nullopt so that the message builder sees it as no name at
        // all.
        return n.empty() ? std::nullopt : std::optional<std::string>(n);
    }
    case NoticeName::Network: return m_strNetworkQuorvaneName;
    case NoticeName::MultiNetwork: {
        auto second = CreateDeviceName(kOverheadType);
        // Without both parts the combined format cannot be filled, so the network name stands
        // alone; it may itself be unset.
        if (!m_strNetworkQuorvaneName || !second)
            return m_strNetworkQuorvaneName;
        return FillFormat(LocalizedString("MultiDeviceNameFormat"), {*m_strNetworkQuorvaneName, *second});
    }
    }
    return std::nullopt;
}

// Collects what both notice choosers need. The occupancy is also handed back through occ, because
// the callers derive the tail's occupied argument from it and must use the same reading.
DeviceChangeFacts QVUIController::ConnectedChangeFacts(int type, bool connect, int status, DeviceOccupancy* occ)
{
    DeviceChangeFacts f;
    f.type = type;
    f.connect = connect;
    f.status = status;
    const std::vector<int> list = createCurrentDeviceList();
    f.deviceCount = int(list.size());
    // With no scanner left this is the stored latest-used type, so deviceCount is what tells an
    // empty list from a real single device.
    f.combinedType = getDeviceTypeForDeviceList(list);
    // Still the status of the previous notice, since the tail replaces it only after the new
    // notice has been chosen.
    f.occupyStatus = m_iOccupyStatus;
    f.cloudMode = getQvCloudMode();
    *occ = DeviceState() ? DeviceState()->occupancy() : DeviceOccupancy{};
    f.cloudEnabled = occ->cloudEnabled;
    f.cloudEnabledIgnoringOccupancy = occ->cloudEnabledIgnoringOccupancy;
    f.occupiedByCloud = occ->cloud;
    f.occupiedByMobile = occ->mobile;
    f.cloudToolHolds = occ->cloudTool;
    f.throughTool = occ->tool;
    // The charge known before this change; a fresh reading is kept apart in f.reading until the
    // chooser has seen both.
    f.storedCharge = IntIn(m_dicBatteryInfo, "kt300_battery_power");
    return f;
}

void QVUIController::StoreBatteryReading(const DeviceChangeNotice& notice, const DeviceChangeFacts& f)
{
    // Both conditions are needed: the chooser must want the reading kept, and the battery must
    // have been read successfully.
    if (!notice.storeReading || !f.reading)
        return;
    UserInfo report;
    report.emplace("kt300_battery_power", platform::PlistValue(int64_t(f.reading->level)));
    report.emplace("kt300_battery_status", platform::PlistValue(int64_t(f.reading->state)));
    setBatteryInfo(report);
}

uint32_t QVUIController::deviceChange(int type, bool connect, int status)
{
    AssertMainThread("deviceChange");
    // Clears a Wi-Fi loss left from earlier; otherwise doDeviceChange would report a USB loss with
    // the Wi-Fi codes in place of 54.
    m_bDeviceWifiDisconnect = false;
    RefreshConnectedDevices();
    DeviceOccupancy occ;
    DeviceChangeFacts f = ConnectedChangeFacts(type, connect, status, &occ);
    f.activeOnWifi = DeviceState() && DeviceState()->slot1ConnectKind() == 2;
    if (f.activeOnWifi) {
        // The name of the auto-connected scanner is what the Wi-Fi side last reported.
    } else if (connect && IsBatteryType(type)) {
        f.reading = ReadBattery(DeviceState());
    }
    const DeviceChangeNotice notice = ChooseUsbChangeNotice(f);
    StoreBatteryReading(notice, f);
    // Here a hold by a phone or by the cloud counts as occupied; the Wi-Fi path passes only the
    // phone's.
    DeviceChangeTail(type, connect, notice, occ.mobile || occ.cloud, NoticeNameFor(notice));
    return kQVErrGeneral;
}

uint32_t QVUIController::deviceChangeWifi(const UserInfo* record)
{
    AssertMainThread("deviceChangeWifi");
    // With no record there is nothing to apply, so only the 'upde' event is queued and the stored
    // state stays as it was.
    if (!record) {
        SendNotificationQueueToMonitor(FourCC("upde"));
        return kQVErrGeneral;
    }
    RefreshConnectedDevices();
    // The old name is kept when the record has none, so a loss can still be announced under the
    // name last reported.
    if (auto name = StringIn(*record, "DeviceInfo_NetworkQuorvaneName"))
        m_strNetworkQuorvaneName = name;
    DeviceOccupancy occ;
    // Missing fields read as 0, which means a record without a connect flag is handled as a
    // disconnect.
    DeviceChangeFacts f = ConnectedChangeFacts(int(IntIn(*record, "DeviceInfo_HardwareType").value_or(0)),
                                               IntIn(*record, "DeviceInfo_DeviceConnect").value_or(0) != 0,
                                               int(IntIn(*record, "DeviceInfo_Status").value_or(0)), &occ);
    f.networkName = m_strNetworkQuorvaneName;
    // A scanner lost within the quiet period after it said it falls asleep shows nothing.
    bool quiet = false;
    if (f.connect) {
        // The scanner connected now is the current one (the Wi-Fi list shows it connected), the
        // one the auto-connect finds again after it was switched off or lost, and the latest
        // of the known scanners.
        if (const auto it = record->find(kDIScannerInfo); it != record->end() && it->second.dictionary()) {
            const platform::PlistDictionary scanner = *it->second.dictionary();
            setScannerInfo(scanner);
            setAutoConnectScannerInfo(*record);
            if (IntIn(*record, kWiacMode) == 2)
                setEnabledScannerListWithConnectedInfo(scanner, 1, false);
            else
                modifyEnabledScannerListInfo(scanner);
            if (const std::string* mac = WifiString(scanner, kWifiMacAddress))
                deleteDisconnectMacAddress(*mac);
        }
        // Ends any quiet period, so a loss soon after this reconnect is announced again.
        m_dateSleepTime.reset();
        // Only a value that reads as -1 is replaced by 0; a value already stored is kept.
        if (readIntValueFromMainConfigWithKey(kUserLoginPopShow) == -1)
            saveIntValueForMainConfigValue(0, kUserLoginPopShow);
        if (IsBatteryType(f.type))
            f.reading = ReadBattery(DeviceState());
    } else {
        // Makes doDeviceChange pick the Wi-Fi loss codes for a scan that this loss interrupts.
        m_bDeviceWifiDisconnect = true;
        setScannerInfo(std::nullopt);
        quiet = sleepQuietPeriod();
    }
    const DeviceChangeNotice notice = ChooseWifiChangeNotice(f);
    // Written on a loss only. doDeviceChange reads it together with m_bDeviceWifiDisconnect to
    // tell an empty battery from a dropped link.
    if (!f.connect)
        m_bIsBatteryLostDisconnect = notice.batteryLost;
    StoreBatteryReading(notice, f);
    DeviceChangeTail(f.type, f.connect, notice, occ.mobile, NoticeNameFor(notice), !quiet);
    // The open Wi-Fi list searches again, unless a sheet of it is up.
    if (!f.connect && CoordinatorWindows::Open(m_w->wifiList.get()) && !m_w->wifiList->hasSubWindow())
        SendNotificationQueueToMonitor(FourCC("rewi"));
    return kQVErrGeneral;
}

bool QVUIController::sleepQuietPeriod() const
{
    // The bound is strict: 14 seconds after the sleep report is still quiet, 15 is not. With no
    // report stored the answer is false.
    return m_dateSleepTime && platform::Now() - *m_dateSleepTime < std::chrono::seconds(15);
}

// The shared ending of both entry points. Settings are written before the windows refresh, and the
// notice opens after that. A held-back notice skips only the message; the settings, windows and
// stored status are still updated.
void QVUIController::DeviceChangeTail(int type, bool connect, const DeviceChangeNotice& notice, bool occupied,
                                      const std::optional<std::string>& name, bool showNotice)
{
    // The stored device-type settings of the family.
    if (connect) {
        const int support = DeviceState() ? DeviceState()->devicesSupportEscan() : 0;
        settings::QVMainConfig config;
        if (config.openConfig(m_scan.hardWareType()) == 0) {
            // Each family has its own pair of keys, so connecting one does not overwrite the
            // other's type. A type below kOverheadType with support 3 is written to keys 103 and
            // 105; with support 2 it goes to 103 only.
            if (type < kOverheadType) {
                config.saveConfigValue(type, kConnectedJ2XXX);
                if (support == 1 || support == 3)
                    config.saveConfigValue(type, kEScanConnectedJ2XXX);
            } else {
                config.saveConfigValue(type, kConnectedHW400);
                if (support == 2 || support == 3)
                    config.saveConfigValue(type, kEScanConnectedHW400);
            }
            config.closeConfig();
        }
        // Comes after support was read, so the keys above reflect the support value from before
        // this scanner was added.
        if (DeviceState())
            DeviceState()->setDevicesSupportEscanValue(type);
    }
    if (getQvCloudModeForMenu() == 0 && DeviceState() && DeviceState()->occupancy().cloudEnabledIgnoringOccupancy)
        saveIntValueForMainConfigValue(0, kQvCloudModeKey);
    if (IsBatteryType(type)) {
        // The battery message is allowed only for a connected scanner that nobody else holds. A
        // notice of mode 3 opened further down withdraws it again.
        m_bBatteryMessageCanShow = connect && !occupied;
        if (notice.dropBattery)
            m_dicBatteryInfo.clear();
    }
    // Window refresh (deviceChangeByEscan:Connect:, deviceChange:) and the list.
    if (!m_bAppExitError) {
        CoordinatorWindows& w = *m_w;
        if (connect && type < kOverheadType && IsEScanCapableDeviceType(type) && DeviceState() &&
            DeviceState()->slot1SupportsEScan() && CoordinatorWindows::Open(w.eScanSettings.get()))
            if (auto* a = Aware(w.eScanSettings.get()); a && a->selectedDeviceType() < kOverheadType) {
                a->setSelectDeviceType(type);
                a->updateForDeviceChange();
            }
        // Called on every change, but it returns early once the first-connection mark is stored.
        ResetResolutions();
        if (m_scan.isDeviceConnected()) {
            if (auto* a = Aware(w.about.get()); a && CoordinatorWindows::Open(w.about.get()))
                a->setDeviceType(m_scan.hardWareType());
            auto* s = Aware(w.scanSettings.get());
            // An open settings window showing a type below kOverheadType takes this branch even
            // when the new type is an overhead one, and then nothing is updated. The profile
            // manager is reached only when this test fails.
            if (s && CoordinatorWindows::Open(w.scanSettings.get()) && s->selectedDeviceType() < kOverheadType) {
                if (type < kOverheadType) {
                    s->setSelectDeviceType(type);
                    s->updateForDeviceChange();
                }
            } else if (auto* p = Aware(w.profileManager.get()); p && CoordinatorWindows::Open(w.profileManager.get())) {
                p->updateSelectDeviceMenu();
            }
        }
        SendNotificationQueueToMonitor(FourCC("dvcg"));
    }
    RefreshConnectedDevices();
    // Must follow the choice of notice, because the next change reads this as its previous status.
    m_iOccupyStatus = notice.status;
    // The notice, unless the quiet period after a sleep report holds it back.
    if (showNotice) {
        if (auto message = createDeviceChangeMessage(name, notice.mode)) {
            // Without a message window the result is -1, so the battery message below is not
            // suppressed by a notice that never appeared.
            const int rc = m_w->devChangeMessage ? m_w->devChangeMessage->openWithRecievedData(*message) : -1;
            if (rc == 0 && notice.mode == 3)
                m_bBatteryMessageCanShow = false;
        }
    }
    setLastConnectDeviceTypeWhenDeviceChange(type, connect);
    if (!connect)
        m_iDisconnectDeviceType = type;
}

void QVUIController::doDeviceChange()
{
    AssertMainThread("doDeviceChange");
    // Occupancy counts differently by phase. During a scan or with the error window open, an
    // occupied scanner still counts as connected, so the job is not ended. With the continue
    // window open it counts as not connected. Otherwise only the controller's own state matters.
    const bool occupied = DeviceState() && (DeviceState()->occupancy().mobile || DeviceState()->occupancy().cloud);
    bool connected;
    if (m_bIsScanning || isErrorWindowOpenning())
        connected = isCurrentDeviceConnecting(getCurrentDeviceType()) || occupied;
    else if (isContinueScanWindowOpenning())
        connected = isCurrentDeviceConnecting(getCurrentDeviceType()) && !occupied;
    else
        connected = m_scan.isDeviceConnected();
    // Returns before the menus and the dock are updated.
    if (!m_scan.activeDevice()) {
        Log("doDeviceChange", kQVErrGeneral, "g_pobjActiveDeviceCtl == NULL");
        return;
    }
    if (!connected) {
        updateMonitorStatus();
        if (m_MonitorStatus == 7 && isContinueScanWindowOpenning() && !m_scan.isMultiDevError() && m_iWindowType != 15) {
            uint32_t code = 0;
            // Sleep takes precedence and gives 128. An occupied scanner leaves the code at 0, so
            // the continue window stays open. Otherwise a USB loss gives 54, a Wi-Fi loss 65540,
            // and a Wi-Fi loss through an empty battery 12291.
            if (DeviceState() && DeviceState()->deviceNotConnectBySleep()) {
                code = 128;
            } else if (!occupied) {
                code = m_bDeviceWifiDisconnect ? (m_bIsBatteryLostDisconnect ? 12291 : 65540) : 54;
                if (code == 65540)
                    m_bDeviceWifiDisconnect = false;
            }
            if (code != 0) {
                closeContinueScanWindow();
                // The code is stored before 'soer' is queued, so it is in place when that event is
                // handled.
                m_scan.setLastQVReturn(code);
                SendNotificationQueueToMonitor(FourCC("soer"));
            }
        } else if (m_MonitorStatus == 6) {
            // A sleeping scanner gets its own window, and the cancelling steps below are skipped.
            if (DeviceState() && DeviceState()->deviceSleep()) {
                openErrorWindowWhenSleepOrPowerOff();
            } else {
                closeScanWindow();
                m_scan.setScanCanceled(true);
                setMonitorStatus(7);
                m_scan.flushScanPapeNumber();
                if (!m_scan.isMultiDevError() && !occupied) {
                    int shown;
                    // The battery case is tested first because it is also a Wi-Fi loss; in the
                    // other order it would be shown as a plain dropped link, 35 with 65540.
                    if (m_bDeviceWifiDisconnect && m_bIsBatteryLostDisconnect)
                        shown = openErrorWindow(12291, 0, false);
                    else if (m_bDeviceWifiDisconnect)
                        shown = openErrorWindow(35, 65540, false);
                    else
                        shown = openErrorWindow(54, 0, false);
                    // The loss ends the job: what its thread fails afterwards is told as it.
                    if (!m_bDeviceWifiDisconnect)
                        m_lastJobError = JobError{54, 0};
                    // Without an error window nobody could stop the scan from it: end it here
                    // as its Stop would, keeping the pages done.
                    if (shown != 0)
                        doCropBySetting(false, false, true);
                }
            }
        }
    } else if (isContinueScanWindowOpenning()) {
        // The scan's own scanner is gone but another slot may be open, so the active device moves
        // to the first open one, slot 1 before slot 2.
        if (!isCurrentDeviceConnecting(getCurrentDeviceType()) && DeviceState()) {
            for (int slot : {1, 2})
                if (DeviceState()->slotOpen(slot)) {
                    m_scan.changeActiveDevice(DeviceState()->slotHardwareType(slot));
                    break;
                }
        }
        if (!createCurrentDeviceList().empty())
            if (auto* a = dynamic_cast<DeviceChangeAwareWindow*>(m_w->continueScan))
                a->updateForDeviceChange();
    }
    // Taken again before the menu and dock calls, so that they work from the current devices.
    RefreshConnectedDevices();
    if (m_pMenuController)
        m_pMenuController->updateDockMenuItemsForDevices();
    updateDockMenu();
    updateDockIcon();
}

// Sets the quick-menu value and resets the resolutions on the first connection. Any failure to
// open a configuration returns before the mark is written, so the next device change tries again.
void QVUIController::ResetResolutions()
{
    // Done once: a stored "First Connect" marks it done whatever its value, since a scanner
    // of hardware type 0 stores 0 there.
    {
        settings::QVMainConfig config;
        if (config.openConfig(m_scan.hardWareType()) != 0)
            return;
        // Only the presence of the object is tested, and the settings are closed before the second
        // configuration is opened.
        const bool done = config.readObjectValueForKey(kFirstConnect) != nullptr;
        config.closeConfig();
        if (done)
            return;
    }
    // Remembers whether the configuration was already open, so that one opened by someone else is
    // saved here but not closed under them.
    const bool openedHere = !settings::NConfigMethods::IsOpen();
    const int active = m_scan.hardWareType();
    if (openedHere && settings::NConfigMethods::OpenConfig(uint8_t(active), false) != 0) {
        Log("ResetResolutions", kQVErrGeneral,
            "NConfigMethods::OpenConfig in ResetResolutions of QVUIController.m failed");
        return;
    }
    const int combined = getDeviceTypeForDeviceList(createCurrentDeviceList());
    // Types 14 to 19 and 30 to 255 give 2, the rest 3: 16 and 40 give 2, while 20 and 256 give 3.
    m_iQuickMenu = ((combined >= 14 && combined <= 19) || (combined >= 30 && combined <= 255)) ? 2 : 3;
    settings::NConfigMethods::SetConfig(87, 1);
    settings::NConfigMethods::SetConfig(88, m_iQuickMenu);
    settings::NConfigMethods::ResetResolutions(uint8_t(active));
    settings::NConfigMethods::SaveConfig();
    if (openedHere)
        settings::NConfigMethods::CloseConfig();
    // Written last, after the reset has been saved, so the mark is not set for a reset that did
    // not get this far.
    saveIntValueForMainConfigValue(active, kFirstConnect);
}

void QVUIController::closeDeviceMessageWindow()
{
    if (m_w->devChangeMessage)
        m_w->devChangeMessage->close();
}

void QVUIController::deviceChangeWithInfo(const UserInfo& info)
{
    // 'dcoc': a scanner's occupancy changed after wake.
    if (info.empty())
        return;
    // Missing fields read as 0, so a record without the connect key is passed on as a disconnect.
    // The check for an empty record above keeps that from becoming a loss of type 0.
    deviceChange(int(IntIn(info, "DeviceChange_HardWareType").value_or(0)),
                 IntIn(info, "DeviceChange_IsDeviceConnect").value_or(0) != 0,
                 int(IntIn(info, "DeviceChange_Status").value_or(0)));
}

} // namespace qv::app
