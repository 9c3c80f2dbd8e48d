// The device-change, battery and sleep messages of the UI coordinator (records handed to the
// device-message notifier), the link reply of a clicked message and the power-off settings
// applied when a scanner connects. Main thread.
#include "app/coordinator/CoordinatorWindows.h"
#include "app/coordinator/DeviceMessages.h"
#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/DevicePairCodes.h"
#include "app/coordinator/DeviceStatePort.h"
#include "app/windows/HelpPages.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ScanJobPort.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/log/ConsoleLog.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PlistValue.h"
#include "settings/QVMainConfig.h"
#include "settings/lists/MainBundleInfo.h"

#include <cstdio>
#include <optional>
#include <utility>

#include <QTimer>

namespace qv::app {
namespace {

// The power-off settings of a connecting scanner are tried every 50 ms while the scanner is
// busy, for up to a minute (no holder keeps the lock longer than its longest exchange).
constexpr int kPowerOffSettingRetryMs = 50;
// The first try runs at once and the other 1199 follow 50 ms apart, so the last one comes about
// 59.95 s after the connection.
constexpr int kPowerOffSettingTries = 1200;

enum Key : long {
    kPowerOff = 97,
    kPowerOffTime = 98,
    kBatteryPowerOffTime = 127,
    kQvCloudModeKey = 134,
    kUserLoginPopShow = 135,
};

void Log(const char* where, uint32_t code, const char* text) { ConsoleLogPrint(0, __FILE__, where, code, text); }

// An absent key and a value that is not an integer both give nullopt, so callers cannot tell the
// two apart.
std::optional<long> IntIn(const UserInfo& d, const char* key)
{
    auto it = d.find(key);
    if (it == d.end())
        return std::nullopt;
    auto v = it->second.integer();
    return v ? std::optional<long>(long(*v)) : std::nullopt;
}

// An integer of the application's information file; -1 when absent.
long InfoPlistInt(const char* key)
{
    platform::PlistValue info;
    // An unreadable file gives the same -1 as a missing key, and so does a stored -1.
    if (platform::ReadPlistFile(platform::ResourcesFolder() / "Info.plist", info) != platform::PlistFileError::None)
        return -1;
    const platform::PlistValue* v = info.find(key);
    if (!v)
        return -1;
    if (auto i = v->integer())
        return long(*i);
    // A number written as text counts if the whole string is digits strtol accepts: "240" gives
    // 240, while "240 min" stops at the space and gives -1.
    if (const std::string* s = v->string()) {
        char* end = nullptr;
        const long n = std::strtol(s->c_str(), &end, 10);
        // For an empty string strtol returns 0 with end at the terminator. Without the empty()
        // test that would read as a real 0, which setAutoSleepWhenDeviceConnect takes as power-off
        // disabled.
        if (end && *end == '\0' && !s->empty())
            return n;
    }
    return -1;
}

// Gate for openDeviceSleepMessage. The ranges have gaps: 16 and 20 pass, 17 to 19 do not, and 32
// passes while 33 to 39 do not.
bool AcceptedSleepType(int t)
{
    return (t >= 0 && t <= 2) || (t >= 10 && t <= 16) || (t >= 20 && t <= 23) || t == 30 || t == 31 || t == 32 ||
           t == 40;
}

} // namespace

// ---- names ----

std::string QVUIController::creatDeviceNameByNameFormat(int deviceType)
{
    if (deviceType < kPairBase) {
        if (auto name = CreateDeviceName(deviceType))
            return *name;
    } else {
        auto first = CreateDeviceName(GetDevice1TypeForDeviceType(deviceType));
        auto second = CreateDeviceName(GetDevice2TypeForDeviceType(deviceType));
        // A pair name needs both device names and the format text; if one is missing, the result
        // is the empty string, which the record builders treat as no message.
        auto format = FindLocalizedString("MultiDeviceNameFormat");
        if (first && second && format)
            return FillFormat(*format, {*first, *second});
    }
    Log("creatDeviceNameByNameFormat", uint32_t(deviceType), "getDeviceName device name failed");
    return std::string();
}

std::optional<std::string> QVUIController::createDeviceNetWorkName()
{
    // The name the Wi-Fi side reported with the last change of the auto-connected scanner.
    return m_strNetworkQuorvaneName;
}

int QVUIController::getQvCloudModeForMenu()
{
    const int v = readIntValueFromMainConfigWithKey(kQvCloudModeKey);
    // Stored 1 becomes 2 and stored 0 becomes 1; anything else, such as the -1 of a value not set,
    // becomes 0.
    return v == 1 ? 2 : v == 0 ? 1 : 0;
}

// ---- message records ----

namespace {

// Collects what the message choosers decide on, except the name, which the caller fills in
// afterwards. The state may be null: the connection kind is then 1 and the occupancy and slot
// facts keep their defaults.
DeviceMessageFacts FactsFor(QVUIController& ui, DeviceStatePort* state, ScanJobPort& scan, const UserInfo& battery)
{
    DeviceMessageFacts f;
    f.deviceCount = ui.getScanIntValueWithType(4);
    f.deviceConnected = scan.isDeviceConnected();
    f.connectKind = state ? state->slot1ConnectKind() : 1;
    f.occupyStatus = ui.m_iOccupyStatus;
    if (state) {
        // Read once, so that both occupancy flags come from the same moment.
        const DeviceOccupancy occ = state->occupancy();
        f.occupiedByWifi = occ.wifi;
        f.occupiedByTool = occ.tool;
        if (int s1 = state->slotHardwareType(1); s1 >= 0)
            f.slot1Name = CreateDeviceName(s1);
    }
    f.dockIconType = ui.getDockIconType();
    f.batteryStatus = IntIn(battery, "kt300_battery_status");
    f.networkName = ui.m_strNetworkQuorvaneName;
    f.firstDeviceName = CreateDeviceName(ui.getScanIntValueWithType(2));
    return f;
}

std::optional<UserInfo> MakeRecord(const DeviceMessageChoice& c, int linkID, bool linkTextShown)
{
    auto text = FindLocalizedString(c.textKey);
    auto link = FindLocalizedString(c.linkKey);
    // Both texts must exist even when the link text is not shown, otherwise no record is made.
    if (!text || !link)
        return std::nullopt;
    UserInfo r;
    r.emplace("bundleID", platform::PlistValue(settings::MainBundleIdentifier()));
    r.emplace("icon", platform::PlistValue(c.icon));
    r.emplace("title", platform::PlistValue("Quorvane Manager"));
    r.emplace("content", platform::PlistValue(FillFormat(*text, c.args)));
    // The entry is present in either case; a hidden link is an empty string, not a missing key.
    r.emplace("linkContent", platform::PlistValue(linkTextShown ? *link : std::string()));
    r.emplace("linkID", platform::PlistValue(linkID));
    return r;
}

} // namespace

// Without a name, the name of the device type from scan value 0 is used. A name that is given but
// empty is not replaced and yields no record.
std::optional<UserInfo> QVUIController::createDeviceChangeMessage(const std::optional<std::string>& name, int mode)
{
    DeviceMessageFacts f = FactsFor(*this, DeviceState(), m_scan, m_dicBatteryInfo);
    f.name = name ? *name : creatDeviceNameByNameFormat(getScanIntValueWithType(0));
    if (f.name.empty())
        return std::nullopt;
    auto choice = ChooseDeviceChangeMessage(mode, f);
    if (!choice)
        return std::nullopt;
    return MakeRecord(*choice, 0, false);
}

// Differs from the device-change record in three ways: the fallback type comes from scan value 1,
// the chooser always returns a choice, and the link is shown with the id openLinkOfDeviceMessage
// answers.
std::optional<UserInfo> QVUIController::createDeviceSleepMessage(const std::optional<std::string>& name, int mode)
{
    DeviceMessageFacts f = FactsFor(*this, DeviceState(), m_scan, m_dicBatteryInfo);
    f.name = name ? *name : creatDeviceNameByNameFormat(getScanIntValueWithType(1));
    if (f.name.empty())
        return std::nullopt;
    return MakeRecord(ChooseDeviceSleepMessage(mode, f), kSleepLinkID, true);
}

namespace {
// A missing record and a missing notifier both return kQVErrGeneral; otherwise the notifier's own
// result is passed through.
int Hand(MessageNotifierPort* notifier, const std::optional<UserInfo>& record)
{
    if (!record)
        return int(kQVErrGeneral);
    return notifier ? notifier->openWithRecievedData(*record) : int(kQVErrGeneral);
}
} // namespace

int QVUIController::openPSWMessage() { return Hand(m_w->devChangeMessage.get(), createDeviceChangeMessage(std::nullopt, 1)); }

void QVUIController::openUserLogInPopMessage()
{
    // The key reads -1 until it is first written, so the 1 saved below keeps later calls from
    // showing the message again.
    if (readIntValueFromMainConfigWithKey(kUserLoginPopShow) != -1)
        return;
    Hand(m_w->devChangeMessage.get(), createDeviceChangeMessage(std::nullopt, 11));
    saveIntValueForMainConfigValue(1, kUserLoginPopShow);
}

void QVUIController::openBatteryMessage(const UserInfo& info) { openBatteryMessageResult(&info); }

int QVUIController::openBatteryMessageResult(const UserInfo* report)
{
    if (!report)
        return 0;
    int rc = 0;
    const std::optional<long> level = IntIn(*report, "kt300_battery_power");
    // A report without an integer level, or with one above 100, is answered with 3. Levels from 10
    // to 100 return 0 and show nothing.
    if (!level || *level > 100) {
        rc = 3;
    } else if (*level < 10 && m_bBatteryMessageCanShow) {
        const int first = getScanIntValueWithType(2);
        // Types 32 to 39 keep their own name, the rest are named as 32: 35 stays 35, 16 becomes
        // 32.
        const int type = first >= 32 && first <= 39 ? first : 32;
        rc = Hand(m_w->devChangeMessage.get(), createDeviceChangeMessage(creatDeviceNameByNameFormat(type), 3));
        // The flag is cleared after a successful hand-over alone, so a failed one is tried again
        // with the next low report.
        if (rc == 0)
            m_bBatteryMessageCanShow = false;
    }
    if (rc != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%s,%d,%ld", "openBatteryMessage", __LINE__, long(rc));
        Log("openBatteryMessage", uint32_t(rc), text);
    }
    return rc;
}

void QVUIController::setBatteryInfo(const UserInfo& info)
{
    // While a mobile device or the cloud occupies the scanner, the battery data is dropped, and
    // FactsFor then finds no battery status.
    const bool occupied = DeviceState() && (DeviceState()->occupancy().mobile || DeviceState()->occupancy().cloud);
    if (occupied)
        m_dicBatteryInfo.clear();
    else
        m_dicBatteryInfo = info;
}

void QVUIController::setBatteryDevDisconnectMsgCanShow(bool canShow)
{
    // The permission is stored as a time: no time means the message may show, a time marks when it
    // was held back.
    if (canShow)
        m_dateSleepTime.reset();
    else
        m_dateSleepTime = platform::Now();
}

int QVUIController::openDeviceSleepMessage(int mode, int deviceType)
{
    std::optional<std::string> name;
    if (mode == 6) {
        // Mode 6 ignores deviceType. If no network name is known, name stays unset and
        // createDeviceSleepMessage falls back to scan value 1.
        name = createDeviceNetWorkName();
    } else {
        if (!AcceptedSleepType(deviceType)) {
            char text[64];
            std::snprintf(text, sizeof text, "%s,%d", "openDeviceSleepMessage", deviceType);
            Log("openDeviceSleepMessage", kQVErrGeneral, text);
            return int(kQVErrGeneral);
        }
        // This case is left silent on purpose and reports success, not an error.
        if (deviceType == 32 && DeviceState() && DeviceState()->slot1ConnectKind() == 2)
            return 0;
        const std::string n = creatDeviceNameByNameFormat(deviceType);
        // An empty name is left unset, because createDeviceSleepMessage would return no record for
        // it instead of using its fallback.
        if (!n.empty())
            name = n;
    }
    return Hand(m_w->devChangeMessage.get(), createDeviceSleepMessage(name, mode));
}

void QVUIController::openLinkOfDeviceMessage(int linkID)
{
    if (linkID == kPreferencesLinkID)
        openPreferencesWindowWithSelectTab(1);
    else if (linkID == kSleepLinkID)
    {
        const std::string page = LocalizedString("ClickDevMessageSleepLinkHelp");
        LocateHelpPage(&page, nullptr);
    }
}

// ---- power-off settings on connection ----

long QVUIController::getSleepWaitFlagFromInfoPlist() { return InfoPlistInt("PowerOff"); }

long QVUIController::getSleepWaitTimeFromInfoPlist() { return InfoPlistInt("AutoPowerOff"); }

// Reads the main settings, unlike the two getters above, which read the application's information
// file.
long QVUIController::getSleepWaitTimeFromV10L10Plist() { return readIntValueFromMainConfigWithKey(kPowerOffTime); }

void QVUIController::setAutoSleepWhenDeviceConnect(int hardwareType)
{
    if (!DeviceState())
        return;
    settings::QVMainConfig config;
    if (config.openConfig(getDeviceTypeForDeviceList(createCurrentDeviceList())) != 0) {
        Log("setAutoSleepWhenDeviceConnect", kQVErrGeneral,
            "[pMainConfig openConfig:] in setAutoSleepWhenDeviceConnect of QVUIController failed");
        return;
    }
    // A PowerOff entry in the information file overrides the main settings; -1 means there is
    // none, and both values then come from the settings.
    long flag = InfoPlistInt("PowerOff");
    long minutes;
    if (flag == -1) {
        flag = config.readIntValueForKey(kPowerOff);
        minutes = config.readIntValueForKey(kPowerOffTime);
        if (minutes == -1)
            minutes = 240;
    } else {
        // The default of 240 belongs to the other branch; here a missing time stays -1 and is
        // passed on as such.
        minutes = InfoPlistInt("AutoPowerOff");
        char text[96];
        if (flag == 0)
            std::snprintf(text, sizeof text, "Disable Auto Power Off.(ErP Lot6)");
        else if (minutes == -1)
            std::snprintf(text, sizeof text, "Enable Auto Power Off.(ErP Lot6)");
        else
            std::snprintf(text, sizeof text, "Enable Auto Power Off.(ErP Lot6) After %ld minutes.", minutes);
        Log("setAutoSleepWhenDeviceConnect", 0, text);
    }
    // Raising the chain number makes a retry still waiting from an earlier connection stop at its
    // next run, so old settings cannot overwrite these.
    PowerOffSettings settings{hardwareType, flag != 0, int(minutes), std::nullopt, 0, ++m_powerOffChain};
    if (IsBatteryType(hardwareType)) {
        const long battery = config.readIntValueForKey(kBatteryPowerOffTime);
        // A battery time not set (-1) means saving on after 5, 0 means off, and 20 means on with
        // 20.
        settings.batterySave = std::pair(battery != 0, battery == -1 ? 5 : int(battery));
    }
    // The values are already copied into settings, so the retries do not need the store open.
    config.closeConfig();
    SendPowerOffSettings(settings, kPowerOffSettingTries);
}

// The scanner takes the times under its lock, which its connect's own work or the button
// poll may hold for a while (the book scanner's poll waits for its camera's answers): the
// main thread does not wait for it but tries again on a timer until the scanner took them,
// or has gone (a gone scanner answers at once).
void QVUIController::SendPowerOffSettings(PowerOffSettings s, int triesLeft)
{
    DeviceStatePort* devices = DeviceState();
    if (!devices || s.chain != m_powerOffChain)
        return;
    // The step travels with the copied settings, so a retry resumes where the scanner was busy: if
    // step 0 went through and step 1 was busy, the next run starts at step 1. Without batterySave,
    // step 1 leaves rc at 0 and is passed over.
    for (; s.step < 3; ++s.step) {
        uint32_t rc = 0;
        if (s.step == 0)
            rc = devices->setDeviceShouldSleep(s.sleep, s.minutes, s.hardwareType, false);
        else if (s.step == 1 && s.batterySave)
            rc = devices->setBatteryShouldSave(s.batterySave->first, s.batterySave->second, s.hardwareType, false);
        else if (s.step == 2)
            rc = devices->resetPowerOffTimer(s.hardwareType, false);
        // Just the busy lock is retried; after another error the loop goes on to the next step.
        if (rc != kQVErrLockBusy)
            continue;
        // The tries are shared by the three steps and do not start afresh when one succeeds.
        if (triesLeft <= 1) {
            Log("setAutoSleepWhenDeviceConnect", rc, "The scanner stayed busy: its power-off settings were not sent");
            return;
        }
        // With this as the context object, Qt drops the pending call if the controller is
        // destroyed first.
        QTimer::singleShot(kPowerOffSettingRetryMs, this, [this, s, triesLeft] { SendPowerOffSettings(s, triesLeft - 1); });
        return;
    }
}

} // namespace qv::app
