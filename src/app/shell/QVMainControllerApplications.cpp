// The applications the manager launches itself: an extension application started with the
// scan results is waited for from its start (when its information file says "Wait") to
// its end; at its end the settings it wrote are taken over into the profile.
#include "app/shell/QVMainController.h"

#include <QMetaObject>

#include "app/coordinator/QVUIController.h"
#include "app/shell/SettingsApplicationWatch.h"
#include "core/files/FileDelete.h"
#include "core/log/ConsoleLog.h"
#include "core/services/MonitorBridge.h"
#include "platform/launch/ProcessLauncher.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppSettingFiles.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/lists/AppLists.h"

namespace qv::app {
namespace fs = std::filesystem;
namespace {

// Every line logged through this helper carries result code 0, so a caller has to put what failed
// into the text.
void Log(uint16_t line, const char* function, const char* text)
{
    ConsoleLogPrint(line, __FILE__, function, 0, text);
}

// The sizes are compared first because std::equal gets no end for b and would read past a shorter
// one. The lambda takes unsigned char because std::tolower is undefined for negative values, which
// a byte above 127 can be as a plain char.
bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The record number of the profile's application in the extension-application list; -1
// when the profile names no extension application.
long ProfileExtAppRecord()
{
    long command = 0;
    // The settings store must be open by now; both callers see to that. The result is not checked,
    // so a failed read leaves whatever command holds, 0 at the start.
    settings::NConfigMethods::GetConfig(1, &command); // "Application ID"
    // Extension applications follow the other entries in the list, so taking off the count gives
    // the record number: index 12 with a count of 10 is record 2, and index 9 gives -1.
    return settings::GetAppListPopupButtonIndex(command) - settings::GetAppListCount(true);
}

// The information file of record n: the location joined with the information file's place.
std::optional<fs::path> ExtAppInfoFile(long n)
{
    auto location = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldLocation);
    // Without a location the record has no information file at all, even when an install location
    // is stored.
    if (!location || location->empty())
        return std::nullopt;
    // The two strings are put together as plain text, not as path parts, so the second must bring
    // its own separator: "/opt/A" and "/info.plist" give "/opt/A/info.plist".
    if (auto plist = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistLocation);
        plist && !plist->empty())
        return fs::path(*location + *plist);
    auto install = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistInstallLocation);
    if (!install || install->empty())
        return std::nullopt;
    return fs::path(*install);
}

// The settings window a setting application belongs to: the scan-settings window, else the
// eScan settings window; null when neither exists.
SettingsWindowPort* SettingsWindowOfApplication(QVUIController& u)
{
    // The cast gives null both for a window that does not exist and for one that is no
    // SettingsWindowPort; in either case window 27 is tried next.
    if (auto* w = dynamic_cast<SettingsWindowPort*>(u.getWindowController(19)))
        return w;
    return dynamic_cast<SettingsWindowPort*>(u.getWindowController(27));
}

// Takes the settings file of the setting application of extension record n into the open
// store and removes the file.
void ImportSettingApplicationFile(long record)
{
    std::optional<std::string> settingFile;
    // An extension configuration that is already loaded is used as it is. Otherwise a reader of
    // its own opens the file, so the shared configuration is neither loaded nor closed here.
    if (settings::NExtAppConfigMethods::Loaded()) {
        settingFile = settings::NExtAppConfigMethods::GetConfig(59);
    } else if (const auto info = ExtAppInfoFile(record)) {
        settings::QVExtAppConfigController reader;
        if (reader.openConfig(*info) == 0)
            settingFile = reader.getStringConfig(59);
    }
    const auto bundle = settings::GetExtensionAppListConfigString(record, settings::kExtAppFieldBundle);
    if (!settingFile || !bundle)
        return;
    // Reading comes before deleting, since the file is the source of the settings taken over.
    settings::ReadExtAppSettingList(&*settingFile, &*bundle);
    deleteExtAppSettingFiles(settingFile->c_str());
}

} // namespace

void QVMainController::watchLaunchedApplications(bool on)
{
    if (!on) {
        platform::SetChildObserver(nullptr);
        return;
    }
    // The observer only posts the event to this object's thread, so the maps and pids below are
    // touched there alone. It captures this, so it has to be switched off with
    // watchLaunchedApplications(false) before the controller goes.
    platform::SetChildObserver([this](const platform::ChildEvent& e) {
        QMetaObject::invokeMethod(
            this,
            [this, e] {
                if (e.launched) {
                    // The id is kept by pid because the end of the child is matched with its id
                    // through this map.
                    m_childIds[e.pid] = e.id;
                    noteApplicationDidLaunch(e.pid, e.path);
                } else {
                    // A helper that reports its end by an event alone: its pid goes with it, so a
                    // process that takes the pid later is never taken for it.
                    if (m_taskWelcomeToSetup == e.pid)
                        m_taskWelcomeToSetup = 0;
                    auto it = m_childIds.find(e.pid);
                    EndedApplication ended{e.pid, it != m_childIds.end() ? it->second : std::string()};
                    if (it != m_childIds.end())
                        m_childIds.erase(it);
                    noteApplicationDidTermainal(ended);
                }
            },
            Qt::QueuedConnection);
    });
}

void QVMainController::noteApplicationDidLaunch(pid_t pid, const fs::path& path)
{
    if (!m_road)
        return;
    QVUIController& u = ui();
    if (u.monitorStatus() == 1)
        return;
    // Remembers whether this call opened the store, so that a store somebody else holds open stays
    // open afterwards.
    bool opened = false;
    if (!u.m_bQMLaunched) {
        if (!settings::NConfigMethods::IsOpen()) {
            if (settings::NConfigMethods::OpenConfig(scan().m_ucHardWareType, scan().m_bIsEScanModeScan) != 0) {
                Log(__LINE__, "noteApplicationDidLaunch",
                    "NConfigMethods::OpenConfig in noteApplicationDidLaunch of QVMainController failed");
                return;
            }
            opened = true;
        }
        // Once the store is open, each way out of this branch has to pass through done, or a store
        // opened here would stay open.
        auto done = [&] {
            if (opened)
                settings::NConfigMethods::CloseConfig();
        };
        const long n = ProfileExtAppRecord();
        auto location = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldLocation);
        // Only the application named in the profile is waited for. The comparison is exact text: a
        // stored location "/opt/A/" does not match a started path "/opt/A".
        if (!location || *location != path.string()) {
            done();
            return;
        }
        const auto info = ExtAppInfoFile(n);
        if (!info) {
            done();
            return;
        }
        long wait = 0;
        // A configuration loaded elsewhere is read and left loaded; one opened here just for this
        // value is closed again at once.
        if (settings::NExtAppConfigMethods::Loaded()) {
            settings::NExtAppConfigMethods::GetConfig(58, &wait);
        } else if (settings::NExtAppConfigMethods::OpenConfig(*info, scan().m_bIsEScanModeScan) == 0) {
            settings::NExtAppConfigMethods::GetConfig(58, &wait);
            settings::NExtAppConfigMethods::CloseConfig();
        } else {
            Log(__LINE__, "noteApplicationDidLaunch",
                "NExtAppConfigMethods::OpenConfig in noteApplicationDidLaunch of QVMainController failed");
            done();
            return;
        }
        // Any value but 0 makes the manager wait: noteApplicationDidTermainal later compares the
        // ended pid with this one. It is set before the refresh, so the refresh already finds it.
        if (wait != 0)
            u.m_psnLaunching = pid;
        u.updateMonitorStatus();
        u.updateDockMenu();
        done();
        return;
    }
    u.updateMonitorStatus();
    u.updateDockMenu();
}

void QVMainController::noteApplicationDidTermainal(const std::optional<EndedApplication>& ended)
{
    if (!m_road)
        return;
    QVUIController& u = ui();
    if (u.monitorStatus() == 1)
        return;
    QVScanController& s = scan();
    const int64_t psn = ended ? ended->pid : 0;
    const bool byBundle = !s.m_bScanOrProcessing && !s.m_strAppBundleID.empty() && ended.has_value();
    // An end counts when it is the awaited pid, or when an idle scan controller holds a bundle id
    // to compare. With 4711 awaited, the end of 500 matches only by the second way. A call without
    // a notice has psn 0 and so matches when nothing is awaited.
    const bool match = psn == u.m_psnLaunching || byBundle;
    auto refresh = [&] {
        u.updateMonitorStatus();
        u.updateDockMenu();
    };
    // Ends the waiting: the launch record and the waiting count are cleared first, so that
    // checkCanDeviceAdd is asked after the change and the monitor is told only when a device may
    // be added.
    auto released = [&] {
        if (m_calls.clearLaunchedExtAppInfo)
            m_calls.clearLaunchedExtAppInfo();
        u.m_iExtAppWaiting = 0;
        if (s.checkCanDeviceAdd())
            SendNotificationQueueToMonitor(FourCC("Adbc"));
    };
    if (!match) {
        // A call without a notice while a pid is still awaited gives up the waiting, but takes no
        // settings over, as it does not say which application ended.
        if (!ended) {
            u.m_psnLaunching = 0;
            released();
        }
        refresh();
        return;
    }
    u.m_psnLaunching = 0;
    if (byBundle && psn != 0 && ended->bundleId.empty()) {
        Log(__LINE__, "noteApplicationDidTermainal", "strBundleID is NULL");
        refresh();
        return;
    }
    // In the match by bundle the application that ended may be an unrelated one; a different id
    // leaves the settings and the waiting count alone.
    if (byBundle && !EqualIgnoringCase(ended->bundleId, s.m_strAppBundleID)) {
        refresh();
        return;
    }
    released();

    // Take over what the application wrote into its settings file.
    if (settings::NConfigMethods::OpenConfig(s.m_ucHardWareType, s.m_bIsEScanModeScan) != 0) {
        Log(__LINE__, "noteApplicationDidTermainal",
            "NConfigMethods::OpenConfig in noteApplicationDidTerminal of QVMainController failed");
        refresh();
        return;
    }
    const long n = ProfileExtAppRecord();
    const auto info = ExtAppInfoFile(n);
    if (!info) {
        // From here on the store opened above has to be closed on every early return.
        settings::NConfigMethods::CloseConfig();
        refresh();
        return;
    }
    if (settings::NExtAppConfigMethods::OpenConfig(*info, s.m_bIsEScanModeScan) != 0) {
        Log(__LINE__, "noteApplicationDidTermainal",
            "NExtAppConfigMethods::OpenConfig in noteApplicationDidTerminal of QVMainController failed");
        settings::NConfigMethods::CloseConfig();
        refresh();
        return;
    }
    const std::optional<std::string> settingFile = settings::NExtAppConfigMethods::GetConfig(59);
    const auto bundle = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldBundle);
    if (settingFile && bundle) {
        settings::ReadExtAppSettingList(&*settingFile, &*bundle);
        deleteExtAppSettingFiles(settingFile->c_str());
    }
    // The type starts at -1, so that a value which could not be read is not taken for type 0
    // below.
    long wait = 0, type = -1;
    settings::NExtAppConfigMethods::GetConfig(58, &wait);
    settings::GetExtensionAppListConfig(n, settings::kExtAppFieldType, &type);
    // Only the file name is handed on, not the folder: "/tmp/out/a.pdf" becomes "a.pdf". All three
    // conditions must hold, and here wait must be exactly 1, while the launch accepts any value
    // but 0.
    if (u.m_urlScanResultFilePath && wait == 1 && type == 0)
        deleteExtAppSettingFiles(fs::path(*u.m_urlScanResultFilePath).filename().c_str());
    settings::NExtAppConfigMethods::CloseConfig();
    // Saved before closing, so that the settings read in above reach the profile.
    settings::NConfigMethods::SaveConfig();
    settings::NConfigMethods::CloseConfig();
    refresh();
}

void QVMainController::handleApplicationSettingDidLaunch(const std::optional<platform::PlistDictionary>& userInfo)
{
    if (!m_road)
        return;
    if (!userInfo) {
        Log(__LINE__, "handleApplicationSettingDidLaunch", "userInfo is null");
        return;
    }
    // Without a pid nothing is changed: the window is not disabled for a process whose end could
    // not be followed.
    const std::optional<pid_t> process = LaunchedProcessOf(&*userInfo);
    if (!process) {
        Log(__LINE__, "handleApplicationSettingDidLaunch", "the objects of userInfo is null");
        return;
    }
    // The window that started it stays covered while it runs (the eScan window when the
    // scan-settings window is not there). Raising another program is the window manager's.
    ui().m_bAppSetWndLaunched = true;
    if (SettingsWindowPort* w = SettingsWindowOfApplication(ui())) {
        // The pid is noted and the window disabled together; handleApplicationSettingDidTermainal
        // sets the pid back to 0 and enables the window again.
        w->setLaunchedAppSetting(*process);
        w->setEnable(false);
    }
}

void QVMainController::handleApplicationSettingDidTermainal(const std::optional<platform::PlistDictionary>& userInfo)
{
    // The notice's content is not needed: the window is found the same way as at the launch, and
    // the release below also runs when there is no window.
    if (!m_road)
        return;
    (void)userInfo;
    QVUIController& u = ui();
    SettingsWindowPort* w = SettingsWindowOfApplication(u);
    if (w)
        w->setLaunchedAppSetting(0);
    if (m_calls.clearLaunchedExtAppInfo)
        m_calls.clearLaunchedExtAppInfo();
    u.m_iExtAppWaiting = 0;
    if (scan().checkCanDeviceAdd())
        SendNotificationQueueToMonitor(FourCC("Adbc"));
    if (w) {
        w->setEnable(true);
        // What the setting application wrote goes into the window's open store.
        if (settings::NConfigMethods::IsOpen())
            ImportSettingApplicationFile(w->chosenExtAppRecord());
        // Comes after the import, so the window's store already holds the new settings when the
        // dialog state is dropped.
        w->setExtAppSettingDlg(false);
    }
    // Lowered before the status and the dock menu are refreshed, so that both are worked out
    // without the ended application.
    u.m_bAppSetWndLaunched = false;
    u.updateMonitorStatus();
    u.updateDockMenu();
}

} // namespace qv::app
