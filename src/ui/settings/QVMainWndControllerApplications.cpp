// The scan-settings window's side of the application choice: the list the application tab
// offers (registry entries whose application is gone leave it), the command id of a
// position, opening the chosen extension application's settings through its setting
// plug-in or its setting application, and the list of listed applications that the Quick
// Menu plug-in edits. The plug-ins' notifications arrive on the process's notification
// centre and are handled on the main thread.
#include <QMetaObject>
#include <QWidget>

#include <filesystem>

#include "core/apps/Applications.h"
#include "core/files/FileDelete.h"
#include "core/files/TempFolders.h"
#include "core/files/TrustedCommand.h"
#include "core/files/TrustedPath.h"
#include "core/log/ConsoleLog.h"
#include "core/services/LocalNotificationCenter.h"
#include "platform/launch/ApplicationFinder.h"
#include "platform/launch/RunningPrograms.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppInfoLoader.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/ExtAppSettingFiles.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/lists/AppLists.h"
#include "ui/settings/AppSettingView.h"
#include "ui/settings/QVMainWindow.h"
#include "ui/settings/QVMainWndController.h"

namespace qv::ui {
namespace {

namespace fs = std::filesystem;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;
using settings::NConfigMethods;

constexpr uint32_t kNoSettingApplication = 0xC0000001;
constexpr int kExtKeySettingExe = 57;
constexpr int kExtKeySettingFile = 59;
constexpr int kExtKeyUseAppSetting = 60;
constexpr int kExtKeyBundle = 68;
constexpr int kExtKeyBundleSetting = 69;
constexpr int kExtKeyOCRValidity = 75;
// Numbers in this group go to the extension application's own information reader; the kKey
// constants below go to NConfigMethods::SaveConfig. The value 78 occurs in both groups and is no
// link between them.
constexpr int kExtKeyNeedManagerPlist = 78;
constexpr uint32_t kKeyApplicationList = 78;
constexpr uint32_t kKeyExtensionAppList = 81;

void Log(uint16_t line, const char* function, const char* text)
{
    ConsoleLogPrint(line, __FILE__, function, 0, text);
}

// The result points into d, so it is usable only while that dictionary lives unchanged.
const PlistValue* Field(const PlistDictionary& d, const char* key)
{
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// The information file of extension record n, as location + "Application Plist Location"
// or the absolute "Application Plist Install Location"; nullopt when a part is missing.
struct InfoFile {
    std::string location, path;
    bool absolute = false;
    // The two parts are joined as plain strings, so path must bring its own separator: "/opt/Scan"
    // and "/info.plist" give "/opt/Scan/info.plist". The / operator would drop the location before
    // a path that starts with a slash.
    fs::path full() const { return absolute ? fs::path(path) : fs::path(location + path); }
};
// The location is required even for the absolute form, because callers pass it on for the label.
// When both forms are recorded, the one relative to the location wins.
std::optional<InfoFile> ExtAppInfoFile(long n)
{
    auto location = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldLocation);
    if (!location)
        return std::nullopt;
    if (auto plist = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistLocation))
        return InfoFile{*location, *plist, false};
    if (auto install = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistInstallLocation))
        return InfoFile{*location, *install, true};
    return std::nullopt;
}

// The paths of a setting plug-in and a setting application come from a file the extension
// application installed: only a file that no one but the user or root could have put there
// is loaded or run, by its canonical path. What would run must pass as well: a bundle
// folder's program, and what a desktop entry's Exec finally runs (through env, a shell or an
// interpreter), which is refused when it names nothing that can be checked.
std::optional<fs::path> TrustedSettingPath(const std::string& path, TrustedKind kind, const char* what)
{
    std::string why;
    std::optional<fs::path> trusted = TrustedPath(path, kind, &why);
    std::error_code ec;
    // Judged on the path that TrustedPath returned, not on the string passed in. A folder whose
    // name ends in .desktop is no entry and is handled as a bundle folder.
    const bool entry = trusted && trusted->extension() == ".desktop" && fs::is_regular_file(*trusted, ec);
    if (trusted && (entry || fs::is_directory(*trusted, ec))) {
        platform::ApplicationRecord app;
        if (platform::ApplicationAtPath(*trusted, app) == 0 && !app.exec.empty()) {
            if (!TrustedCommand(app.exec, &why))
                trusted.reset();
        } else if (entry) {
            why = "the desktop entry names no program that can be checked";
            trusted.reset();
        }
    }
    // The reason comes from whichever check failed last: the path, the command, or the missing
    // program of a desktop entry.
    if (!trusted)
        Log(__LINE__, "openAppSetting", (std::string(what) + " refused: " + why).c_str());
    return trusted;
}

} // namespace

// ---- the list

void QVMainWndController::updateAppListPopupButton(long v)
{
    // Position v is 1-based over three groups in a row: viewers, extension applications, listed
    // applications; 0 is no choice. With 3 viewers and 2 extension applications, 4 is the first
    // extension application and 6 the first listed one. The loops below keep v on the same
    // application while entries before it disappear. The flag is kept in r because it is lowered
    // further down.
    const bool r = m_bReadConfigEnd;
    const int L = settings::GetAppListCount(true);
    const int E = settings::GetExtensionAppListCount();
    PlistArray list;
    bool chosenRemoved = false;

    // Viewers: one that is no longer installed leaves the list.
    PRE_APP_CNT = L;
    // There is no step in the loop head: i advances only past an entry that stays. After a
    // deletion the next entry has taken number i, so advancing would skip it.
    for (long i = 1; i <= PRE_APP_CNT;) {
        const auto name = settings::GetAppListConfigString(i, settings::kAppFieldName, true);
        const auto location = settings::GetAppListConfigString(i, settings::kAppFieldLocation, true);
        // An unreadable entry ends the whole refresh before the view is given anything, so the
        // popup keeps its former list.
        if (!name || !location)
            return;
        // Gone when its file is: an installed application may lack an icon in the
        // desktop's theme.
        std::error_code ec;
        if (fs::exists(*location, ec)) {
            list.push_back(PlistDictionary{{"Application Name", PlistValue(fs::path(*name).stem().string())},
                                           {"Application Location", PlistValue(*location)}});
            ++i;
            continue;
        }
        settings::DeleteAppListItem(i, true);
        --PRE_APP_CNT;
        // With v at 3, removing entry 2 makes v 2. When the chosen entry itself goes, v is left as
        // it is, since chosenRemoved overrides it at the end.
        if (i < v)
            --v;
        else if (i == v)
            chosenRemoved = true;
        Log(__LINE__, "updateAppListPopupButton", ("Get Label for [" + *location + "] failed!").c_str());
    }

    // Extension applications: one whose label cannot be read leaves the registry at once.
    EX_APP_CNT = E;
    for (long j = 1; j <= EX_APP_CNT;) {
        if (!settings::GetExtensionAppListConfigString(j, settings::kExtAppFieldLocation))
            return;
        const std::optional<InfoFile> info = ExtAppInfoFile(j);
        if (!info)
            return;
        std::string label;
        bool readable = settings::NExtAppConfigMethods::GetLabel(info->location, info->path, &label, info->absolute) == 0;
        // Without a preferred language (a "C" locale) no label is read: only an information
        // file that cannot be read takes the application off the registry.
        PlistValue root;
        // The fallback name is the last folder of the location without its extension, so
        // "/opt/Scan.app" gives "Scan". An empty name still counts as unreadable and the
        // application is removed.
        if (!readable && settings::ReadOutsidePlist(info->full(), root) == 0 && root.isDictionary()) {
            label = fs::path(info->location).filename().replace_extension().string();
            readable = !label.empty();
        }
        if (readable) {
            list.push_back(PlistDictionary{{"Application Plist Path", PlistValue("file://" + info->full().string())},
                                           {"Application Name", PlistValue(label)},
                                           {"Application Location", PlistValue(info->location)}});
            ++j;
            continue;
        }
        settings::DeleteExAppListItem(j);
        // Saved here and not left to Apply, so the removal lasts even if the window is closed
        // without saving.
        NConfigMethods::SaveConfig(kKeyExtensionAppList);
        --EX_APP_CNT;
        // Record j stands at popup position j + PRE_APP_CNT, and both PRE_APP_CNT and v already
        // reflect the viewers removed above. With 3 viewers left, removing record 1 empties
        // position 4, so a v of 5 becomes 4.
        if (j + PRE_APP_CNT < v)
            --v;
        else if (j + PRE_APP_CNT == v)
            chosenRemoved = true;
        Log(__LINE__, "updateAppListPopupButton", ("Get Label for [" + info->location + "] failed!").c_str());
    }

    // Listed applications.
    const int U = settings::GetAppListCount(false);
    // Listed applications are only copied to the popup; this loop does not check that their files
    // exist and removes none.
    for (long k = 1; k <= U; ++k) {
        const auto name = settings::GetAppListConfigString(k, settings::kAppFieldName, false);
        const auto location = settings::GetAppListConfigString(k, settings::kAppFieldLocation, false);
        if (!name || !location)
            return;
        list.push_back(PlistDictionary{{"Application Name", PlistValue(*name)},
                                       {"Application Location", PlistValue(*location)}});
    }

    // A position past the end also falls back to no choice: with 3 viewers, 1 extension
    // application and 2 listed ones, a v of 7 becomes 0.
    const long c = v > U + PRE_APP_CNT + EX_APP_CNT || chosenRemoved ? 0 : v;
    m_iCurrentAppID = int(c);
    AppSettingView& app = *m_viewAppSetting;
    app.setApplicationToMenu(list);
    // While the flag is down, refilling the popup and setting its choice do not count as edits by
    // the user.
    if (r)
        m_bReadConfigEnd = false;
    app.setApplicationID(0);
    // A choice that went away is the user's change to apply.
    if (chosenRemoved && r)
        m_bReadConfigEnd = true;
    app.setApplicationID(int(c));
    // Still under the lowered flag unless the choice was removed, so a file format that merely
    // follows from the refreshed list is not taken for an edit.
    updateListedAppFileFormat();
    // Raised again only if it was up on entry; a call made while the settings are still being read
    // must leave it down.
    if (r)
        m_bReadConfigEnd = true;
}

// Maps a popup position to the command id stored with its record, using the same group order as
// updateAppListPopupButton. With 3 viewers and 2 extension applications, position 4 reads
// extension record 1 and position 6 listed record 1. Position 0 or below gives 0.
long QVMainWndController::getAppIDFromListPopupButtonIndex(long p) const
{
    const long L = settings::GetAppListCount(true), E = settings::GetExtensionAppListCount();
    long id = 0;
    if (p <= 0)
        return 0;
    if (p <= L)
        settings::GetAppListConfig(p, settings::kAppFieldCommand, &id, true);
    else if (p > L + E)
        settings::GetAppListConfig(p - L - E, settings::kAppFieldCommand, &id, false);
    else
        settings::GetExtensionAppListConfig(p - L, settings::kExtAppFieldCommand, &id);
    return id;
}

// With 3 viewers, an m_applicationID of 5 gives record 1, while 4 or less gives 0 or a negative
// number. The result is a record number only while an extension application is chosen, and nothing
// here checks that.
long QVMainWndController::chosenExtAppRecord() const
{
    return m_viewAppSetting->m_applicationID - 1 - settings::GetAppListCount(true);
}

// ---- an extension application's settings

bool QVMainWndController::isSettingFileExistWithSettingInfo(const PlistDictionary& record) const
{
    const PlistValue* file = Field(record, "SettingFile");
    if (!file || !file->string())
        return false;
    // The record holds a file name, not a full path. A name that cannot be turned into a path
    // counts as no file.
    const std::optional<fs::path> path = settings::ExtAppSettingFilePath(*file->string());
    std::error_code ec;
    return path && fs::exists(*path, ec);
}

// Tries the setting plug-in first, then the setting application, and without one launches the
// extension application itself. A result of 0 does not prove that anything opened: it is also
// returned when the registry record is incomplete or the program already runs. Only
// m_bExtAppSettingDlg tells that settings were opened.
uint32_t QVMainWndController::openAppSetting()
{
    const long n = chosenExtAppRecord();
    m_bExtAppSettingDlg = false;
    bool isNew = true;
    // An application opened earlier since the last save, whose setting file still exists, is not
    // new. For the plug-in this means its file is not written again, which would overwrite what
    // was set there before.
    for (const PlistValue& r : m_arrExtAppSettingIndex) {
        const PlistValue* index = r.find("Extern App Index");
        if (index && index->integer() == n && r.dictionary() && isSettingFileExistWithSettingInfo(*r.dictionary()))
            isNew = false;
    }
    // The bundle identifier names files of ours: one plain name only.
    const auto bundle = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldBundle);
    if (!bundle || !settings::IsPlainFileName(*bundle)) {
        Log(__LINE__, "openAppSetting", "Get current extension application config failed!");
        return 0;
    }
    if (!settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldLocation)) {
        Log(__LINE__, "openAppSetting", "Get current exApplocation failed!");
        return 0;
    }
    const std::optional<InfoFile> info = ExtAppInfoFile(n);
    if (!info) {
        Log(__LINE__, "openAppSetting", "Get current exAppPlistlocation failed!");
        return 0;
    }
    settings::QVExtAppConfigController reader;
    long type = 0;
    settings::GetExtensionAppListConfig(n, settings::kExtAppFieldType, &type);
    reader.setApplicationType(int(type));
    int needManagerPlist = 0;
    std::optional<std::string> settingFile, settingExe, plugIn, entry;
    int useAppSetting = 0, ocrValidity = 0;
    // An unreadable information file does not end the attempt: the strings stay empty and the
    // numbers 0, so the plug-in is passed over and the application's own location is used below.
    if (reader.openConfig(info->full()) == 0) {
        std::string label;
        if (reader.getLabel(info->location, info->path, &label) == 0)
            m_strExtAppName = label;
        reader.getIntConfig(kExtKeyNeedManagerPlist, &needManagerPlist);
        settingFile = reader.getStringConfig(kExtKeySettingFile);
        settingExe = reader.getStringConfig(kExtKeySettingExe);
        plugIn = reader.getStringConfig(kExtKeyBundle);
        entry = reader.getStringConfig(kExtKeyBundleSetting);
        reader.getIntConfig(kExtKeyUseAppSetting, &useAppSetting);
        reader.getIntConfig(kExtKeyOCRValidity, &ocrValidity);
        reader.closeConfig();
    } else {
        Log(__LINE__, "openAppSetting", "ExtAppConfig openConfig failed!");
    }
    const PlistValue ocr(PlistDictionary{{"OCRValidity", PlistValue(int64_t(ocrValidity))}});
    // A record added for the plug-in is not added again for the setting application.
    auto addRecord = [&] {
        // Cleared even when there is no setting file to record, so that a plug-in that fails to
        // open does not lead to a second record further down.
        isNew = false;
        if (!settingFile)
            return;
        m_arrExtAppSettingIndex.push_back(PlistDictionary{{"Extern App Index", PlistValue(int64_t(n))},
                                                          {"Application Bundle", PlistValue(*bundle)},
                                                          {"SettingFile", PlistValue(*settingFile)}});
    };

    // The setting plug-in, loaded into this process.
    const std::optional<fs::path> trustedPlugIn =
        plugIn && entry ? TrustedSettingPath(*plugIn, TrustedKind::File, "Setting plug-in") : std::nullopt;
    // A plug-in needs both its path and the name of its entry function. One that is missing,
    // refused or fails to load or start leads on to the setting application, whereas a refused
    // setting application ends the attempt.
    if (trustedPlugIn) {
        PlugInLibrary library{*trustedPlugIn};
        if (library.loaded()) {
            if (needManagerPlist == 1) {
                std::string temp;
                if (GetTempFolder(&temp, nullptr) != 0) {
                    Log(__LINE__, "openAppSetting", "Get user temp folder failed!");
                } else {
                    const fs::path copy = fs::path(temp) / (*bundle + ".plist");
                    // The copy is named after the bundle identifier, one reason why that must be a
                    // plain file name. A failed write is only logged and the plug-in still opens;
                    // what was written is removed so that no partial copy stays behind.
                    if (NConfigMethods::WriteGPropertyListToFile(copy) != 0) {
                        std::error_code ec;
                        // remove also returns false when there was no file, so the exists test
                        // tells that harmless case from a file that could not be deleted.
                        Log(__LINE__, "openAppSetting",
                            fs::remove(copy, ec) || !fs::exists(copy, ec)
                                ? "WriteGPropertyListToFile failed! Remove manager's temp plist successed!"
                                : "Remove manager's temp plist failed!");
                    }
                }
            }
            if (isNew) {
                // Written before the entry function runs, so that the plug-in finds its settings
                // when it starts.
                if (settingFile)
                    settings::WriteExtAppSettingList(&*settingFile, &*bundle, &ocr, true);
                addRecord();
            }
            auto run = reinterpret_cast<QVExtAppSettingEntry>(library.symbol(*entry));
            QVPlugInWindow* window = nullptr;
            if (run && run(&window, LocalCenterPlugInHost()) == 0) {
                // The former window must be closed before the new library is stored. Afterwards
                // the old plug-in's code could be gone when its close function is called, and the
                // close would also drop the new library.
                CloseExtAppSettingWindow();
                // The library moves into the member because the window runs code from it; the
                // local one ends with this block.
                m_extAppSettingPlugIn = std::move(library);
                m_pExtAppSettingWindow = window;
                // The settings window stays disabled while the plug-in's window is up;
                // extAppSettingCallBack enables it again.
                setEnable(false);
                m_bExtAppSettingDlg = true;
                return 0;
            }
        }
    }

    // The setting application.
    std::optional<std::string> program = settingExe;
    if (program) {
        // A setting application that may not run counts as none.
        const std::optional<fs::path> trusted =
            TrustedSettingPath(*program, TrustedKind::FileOrFolder, "Setting application");
        if (!trusted) {
            m_bExtAppSettingDlg = false;
            return kNoSettingApplication;
        }
        program = trusted->string();
    }
    if (!program)
        program = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldLocation);
    if (!program) {
        m_bExtAppSettingDlg = false;
        return kNoSettingApplication;
    }
    std::optional<std::string> argument;
    // Only an application that asks for it gets a record to read back at the next save. The
    // argument is narrower still: it needs type 1 and a usable settings folder, and otherwise the
    // program is launched without one.
    if (useAppSetting == 1) {
        if (type == 1) {
            if (settingFile)
                settings::WriteExtAppSettingList(&*settingFile, &*bundle, &ocr, false);
            std::optional<std::string> folder;
            NConfigMethods::GetConfig(settings::kAppSettingsFolder, &folder);
            // The file name is the bundle identifier with a fixed ending and no separator:
            // "com.example.scan" gives "com.example.scanAppSettings.plst".
            if (std::optional<fs::path> at = folder ? settings::AppSettingsFolderOf(*folder) : std::nullopt)
                argument = (*at / (*bundle + "AppSettings.plst")).string();
        }
        if (isNew)
            addRecord();
    }
    const fs::path app(*program);
    // A second instance is not started. The record added above stays, so the settings are still
    // read back at the next save.
    if (platform::IsProgramRunning(app)) {
        m_bExtAppSettingDlg = false;
        return 0;
    }
    const short result = LauchAppSetting(&app, true, argument ? &*argument : nullptr);
    if (result == 0)
        m_bExtAppSettingDlg = true;
    // The sign is kept: a result of -50 comes back as 0xFFFFFFCE. Negative results lie at
    // 0xFFFF8000 or above, so none can equal kNoSettingApplication.
    return uint32_t(int32_t(result));
}

// Does nothing harmful when no window is open, so it can be called before each new one. The
// library goes last because the close function is code inside it.
void QVMainWndController::CloseExtAppSettingWindow()
{
    if (m_pExtAppSettingWindow && m_pExtAppSettingWindow->close)
        m_pExtAppSettingWindow->close(m_pExtAppSettingWindow->context);
    m_pExtAppSettingWindow = nullptr;
    m_extAppSettingPlugIn = PlugInLibrary();
}

void QVMainWndController::extAppSettingCallBack(const PlistDictionary&)
{
    // Comes first, so the window is usable again whichever way the rest ends. The record is looked
    // up anew from the current choice, not taken from the notification.
    setEnable(true);
    const long n = chosenExtAppRecord();
    const auto bundle = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldBundle);
    std::optional<std::string> settingFile;
    if (const std::optional<InfoFile> info = ExtAppInfoFile(n)) {
        settings::QVExtAppConfigController reader;
        if (reader.openConfig(info->full()) == 0)
            settingFile = reader.getStringConfig(kExtKeySettingFile);
    }
    m_bExtAppSettingDlg = false;
    // Without a plug-in window there is nothing to close, and the setting files are left alone.
    if (!m_pExtAppSettingWindow)
        return;
    if (settingFile && deleteExtAppSettingFiles(settingFile->c_str()) != 0)
        Log(__LINE__, "extAppSettingCallBack",
            "Ext app setting files can not be deleted when ext app setting window closed.");
    CloseExtAppSettingWindow();
}

void QVMainWndController::readBackExtAppSettings()
{
    for (const PlistValue& r : m_arrExtAppSettingIndex) {
        const PlistValue* file = r.find("SettingFile");
        const PlistValue* bundle = r.find("Application Bundle");
        if (file && file->string() && bundle && bundle->string())
            settings::ReadExtAppSettingList(file->string(), bundle->string());
    }
    // Emptied so that the next save does not read the same files again; an application opened
    // after this counts as new in openAppSetting.
    m_arrExtAppSettingIndex.clear();
}

// ---- the Quick Menu plug-in's list

void QVMainWndController::appListWndCallBack(const PlistDictionary& userInfo)
{
    const PlistValue* index = Field(userInfo, "appIndex");
    // Tested before the list is touched, so a notification without a position changes nothing. A
    // position of 0 passes, since only a missing or non-integer value is refused.
    if (!index || !index->integer()) {
        Log(__LINE__, "appListWndCallBack", "get Select application ID failed");
        return;
    }
    const PlistValue* apps = Field(userInfo, "appInfo");
    // A missing appInfo, or one that is no array, becomes an empty list, and updateConfig then
    // removes every listed application.
    PlistArray copy = apps && apps->array() ? *apps->array() : PlistArray{};
    updateConfig(&copy);
    // The new list is already in place when saving fails; only the popup and the choice are left
    // unrefreshed.
    if (NConfigMethods::SaveConfig(kKeyApplicationList) != 0) {
        Log(__LINE__, "appListWndCallBack", "Save Custom config Failed!");
        return;
    }
    const long p = long(*index->integer());
    m_iCurrentAppID = int(p);
    // Called after updateConfig so that the position is checked against the new list; it also sets
    // m_iCurrentAppID again, to 0 when the position is negative or too high.
    updateAppListPopupButton(p < 0 ? 0 : p);
}

// Replaces the list only. Unlike appListWndCallBack it neither saves it nor refreshes the popup.
void QVMainWndController::custSettingWndCallBack(const PlistDictionary& userInfo)
{
    const PlistValue* apps = Field(userInfo, "appInfo");
    PlistArray copy = apps && apps->array() ? *apps->array() : PlistArray{};
    updateConfig(&copy);
}

void QVMainWndController::updateConfig(const PlistArray* applications)
{
    if (!applications)
        return;
    // Deleted from the last to the first, so the numbers of the entries still to go do not shift.
    for (long k = settings::GetAppListCount(false); k >= 1; --k)
        settings::DeleteAppListItem(k, false);
    // Skipped entries leave no gap: the later ones move up.
    long stored = 0;
    // Name, location and command are required, and the limit counts stored entries, not skipped
    // ones. Of three entries where the second lacks a command, the first is stored as 1 and the
    // third as 2.
    for (const PlistValue& d : *applications) {
        if (stored >= settings::kMaxListedApps)
            break;
        if (!d.dictionary()) {
            Log(__LINE__, "updateConfig", "dictTemp is nil");
            continue;
        }
        const PlistValue* name = d.find("Application Name");
        const PlistValue* location = d.find("Application Location");
        const PlistValue* command = d.find("Application Command");
        if (!name || !name->string() || !location || !location->string()) {
            Log(__LINE__, "updateConfig", "strAppName or strAppLocation is NULL");
            continue;
        }
        if (!command || !command->integer()) {
            Log(__LINE__, "updateConfig", "numAppCommand is NULL");
            continue;
        }
        // Format and description are optional: a missing one is stored as 0 or as an empty text.
        const PlistValue* format = d.find("Support Format");
        const PlistValue* description = d.find("Application Description");
        const std::string text = description && description->string() ? *description->string() : std::string();
        settings::SetAppListConfig(++stored, name->string(), location->string(),
                                   format && format->integer() ? long(*format->integer()) : 0, &text,
                                   long(*command->integer()), false);
    }
}

// ---- notifications

void QVMainWndController::ObserveNotifications()
{
    // The window is the target of the queued calls below, so it has to exist before anything is
    // observed.
    if (!m_wnd)
        return;
    using Handler = void (QVMainWndController::*)(const PlistDictionary&);
    const std::pair<const char*, Handler> observed[] = {
        {"NotificationFromSetting", &QVMainWndController::extAppSettingCallBack},
        {"NotificationCloseAppListWnd", &QVMainWndController::appListWndCallBack},
        {"NotificationCloseCustomSettingWnd", &QVMainWndController::custSettingWndCallBack},
    };
    for (const auto& [name, handler] : observed) {
        // Plug-ins may post from any thread and from inside their own calls: the window
        // takes the notification on its thread once the current handler has returned.
        m_observers.push_back(LocalNotificationCenter::Default().addObserver(
            name, [this, handler = handler, alive = std::weak_ptr<bool>(m_alive), wnd = m_wnd](const PlistDictionary& info) {
                // info is captured by value because the poster's dictionary may be gone when the
                // call runs. Qt drops the call if wnd is destroyed first.
                QMetaObject::invokeMethod(
                    wnd,
                    [this, handler, alive, info] {
                        // The weak pointer is tested before this is used, since the controller may
                        // have ended between the post and the call. A shared pointer here would
                        // keep the flag alive and defeat the test.
                        if (alive.lock())
                            (this->*handler)(info);
                    },
                    Qt::QueuedConnection);
            }));
    }
}

// Removing the observers stops new posts, and resetting m_alive cancels those already queued.
// m_alive is not created again, so handlers registered after this would never run.
void QVMainWndController::StopObserving()
{
    for (uint64_t token : m_observers)
        LocalNotificationCenter::Default().removeObserver(token);
    m_observers.clear();
    m_alive.reset();
}

} // namespace qv::ui
