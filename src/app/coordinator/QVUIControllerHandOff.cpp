// The hand-off of finished scans to the profile's application (showDoc): a pre-installed
// viewer, a listed application or an extension application, which receives the result
// files or, when it asks for it ("ResultFileType" 1), one scan-result file; the viewer's
// pre-launch while a scan runs; the scan-result file itself; and the end of an extension
// application that the hand-off waits for. Applications are started from their bundle
// folder or desktop entry with the files as arguments, never through a shell. Main thread.
#include "app/coordinator/QVUIController.h"

#include <dirent.h>
#include <syslog.h>
#include <unistd.h>

#include <filesystem>

#include "app/coordinator/ScanJobPort.h"
#include "core/Localization.h"
#include "core/apps/ScanResultFile.h"
#include "core/files/TempFolders.h"
#include "core/services/ScanControllerServices.h"
#include "platform/launch/FrontmostApplication.h"
#include "platform/launch/ProcessLauncher.h"
#include "core/log/ConsoleLog.h"
#include "scan/extapp/ExtAppLookup.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/ExtAppSettingFiles.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;
using platform::PlistValue;
using settings::NConfigMethods;

constexpr int32_t kHandOffFailed = int32_t(0xF0000001);
constexpr int32_t kParamErr = -50;
constexpr int32_t kNoSpace = -34;
constexpr int32_t kAppRunning = 144;
constexpr int32_t kResultFileFailed = 152;
constexpr int32_t kNoMemory = 4097;
constexpr const char* kCardModeFiles = "CardModeFiles";

void Log(const std::string& text) { ConsoleLogPrint(0, __FILE__, "events", 0, ("hand-off: " + text).c_str()); }

// isAppLaunched: a process of this user runs the application's program.
bool IsApplicationRunning(const std::string& location)
{
    // The program of each numbered /proc entry is compared with the application's location. If
    // /proc cannot be opened, the answer is that nothing runs.
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Only names that are whole positive numbers are processes: "self" parses to 0 and "12ab"
        // leaves text behind the number. This process is left out too, so it never counts as the
        // application sought.
        if (pid <= 0 || *end != '\0' || pid == ::getpid())
            continue;
        // A process whose program cannot be determined is compared as an empty path, so it does
        // not stop the search.
        if (ExecutableBelongsTo(platform::ExecutableOfProcess(pid_t(pid)).value_or(fs::path()).string(), location)) {
            found = true;
            // Leaving by break rather than by return lets the directory handle be closed below in
            // both cases.
            break;
        }
    }
    ::closedir(proc);
    return found;
}

// Keys of an extension application's information file.
enum InfoKey : int {
    kAppSetting = 56,
    kWait = 58,
    kSettingFile = 59,
    kUseAppSetting = 60,
    kWithoutLaunch = 67,
    kResultFileType = 73,
    kOCRValidity = 75,
    kCardMode = 17,
};

// A key that cannot be read counts as 0, so callers cannot tell an absent key from one set to 0.
// They test for the value that switches something on.
long IntOf(const settings::QVExtAppConfigController& info, int key)
{
    int v = 0;
    return info.getIntConfig(key, &v) == 0 ? v : 0;
}

} // namespace

int QVUIController::createScanResultFile(std::optional<std::string>* slot, const std::vector<fs::path>& files,
                                         const std::optional<std::string>& settingFile, bool bookHosei)
{
    (void)bookHosei; // the file does not depend on it
    if (!slot)
        return kScanResultFileFailed;
    // The slot is emptied before the work starts, so after a failure it holds no path from an
    // earlier scan. It is filled only when the file has been created.
    slot->reset();
    QVScanControllerServices* sc = g_pScanControllerServices;
    ScanResultFileInput in;
    in.files = files;
    in.appSettingFile = settingFile;
    // Type 0 is a model too: the active device says whether there is a scanner.
    if (m_scan.activeDevice()) {
        std::string name = creatDeviceNameByNameFormat(m_scan.hardWareType());
        if (!name.empty())
            in.scannerName = name;
    }
    in.quickMenuMode = m_bQuickMenu != 0;
    // Without the controller services these fields keep the defaults of ScanResultFileInput, and
    // the file is still created.
    if (sc) {
        in.colorMode = int(sc->scanSettingValueForExtApp(11));
        in.quality = int(sc->scanSettingValueForExtApp(10));
        in.scanSide = int(sc->scanSettingValueForExtApp(9));
        in.paperSize = int(sc->scanSettingValueForExtApp(12));
        in.fileNamingMethod = int(sc->scanSettingValueForExtApp(17));
        in.fileName = sc->scanSettingStringForExtApp(18).value_or("");
        in.fileCounterDigits = int(sc->scanSettingValueForExtApp(19));
    }
    // The custom name counts only after a successful rename. It is cleared below whether used or
    // not, so it cannot reach the next result file.
    if (m_bSuccessRenameFileName && m_strCustomFileName)
        in.userFileName = m_strCustomFileName;
    m_strCustomFileName.reset();
    // The crop-information files of the temporary folder, sorted.
    std::string cropFolder;
    if (GetTempFolder(&cropFolder, "CropInfo") == 0) {
        std::error_code ec;
        // With the error code passed in, a folder that cannot be opened gives an empty loop
        // instead of an exception. Directory order is unspecified, which is why the list is sorted
        // afterwards.
        for (const auto& e : fs::directory_iterator(cropFolder, ec))
            if (e.path().extension() == ".plist")
                in.cropInfoFiles.push_back(e.path());
        std::sort(in.cropInfoFiles.begin(), in.cropInfoFiles.end());
    }
    in.keepFilesAfterFailure = [this](const std::string& title, const std::string& text, const std::string& help) {
        (void)help;
        // Only the answer 1 keeps the files. The help text is not shown, since this question has
        // no place for it.
        return msgNotifyYesOrNo(title, text) == 1;
    };
    fs::path url;
    int rc = CreateScanResultFile(in, &url);
    if (rc == 0)
        *slot = url.string();
    return rc;
}

// The result is reported through done, not returned. The early exits call it before this function
// returns, while a real launch calls it later, once the worker has answered. A caller must
// therefore be ready for both.
void QVUIController::showDocThen(const std::vector<fs::path>& files, std::function<void(int32_t)> done)
{
    // Nothing to hand over when every result file has gone since.
    bool anyFile = false;
    // The search runs from the last file and stops at the first that exists, so files before that
    // one are not looked at. An empty path met on the way is a parameter error.
    for (auto it = files.rbegin(); it != files.rend() && !anyFile; ++it) {
        if (it->empty())
            return done(kParamErr);
        std::error_code ec;
        anyFile = fs::exists(*it, ec);
    }
    if (!anyFile)
        return done(0);
    QVScanControllerServices* sc = g_pScanControllerServices;
    const QVScanControllerServices::HandOffJob job = sc ? sc->handOffJob() : QVScanControllerServices::HandOffJob{};
    // Positions form one numbering over three lists: 1 to P pre-installed viewers, then X
    // extension applications, then L listed ones. With P=2, X=3 and L=4, position 4 is extension
    // entry 2 (4-2) and position 7 is listed entry 2 (7-2-3).
    const long P = settings::GetAppListCount(true);
    const long X = settings::GetExtensionAppListCount();
    const long L = settings::GetAppListCount(false);
    settings::AddExtAppList(job.eScanModeScan);
    long position = 0, nonViewer = 0, applicationId = 0;
    int32_t rc = 0;
    // A scan started for an extension application carries that application's order in the combined
    // numbering, so P is subtracted to index the extension list. Its command then gives the
    // position, and the profile's application setting is not consulted.
    if (job.extAppScan) {
        long command = 0;
        settings::GetExtensionAppListConfig(job.extAppOrder - P, settings::kExtAppFieldCommand, &command);
        position = settings::GetAppListPopupButtonIndex(command);
    } else {
        NConfigMethods::GetConfig(settings::kApplicationID, &applicationId);
        position = settings::GetAppListPopupButtonIndex(applicationId);
        // A set application that is no longer in the lists is an error. An ID of 0 is none: the
        // position stays 0, no path is found and the hand-off ends with 0 further down.
        if (position == 0 && applicationId != 0)
            rc = kParamErr;
        if (job.extAppIndex == 0)
            NConfigMethods::GetConfig(settings::kNonViewer, &nonViewer);
    }
    std::optional<std::string> appPath, bundleId;
    std::optional<ExtAppEntry> ext;
    settings::QVExtAppConfigController info;
    long wait = 0;
    std::optional<std::string> settingsPath;
    // The profile wants no application: the usage record is still written, without a name, and the
    // hand-off counts as successful.
    if (rc == 0 && nonViewer == 1) {
        writeUsageRecord(std::nullopt);
        return done(0);
    }
    if (rc == 0 && position >= 1 && position <= P) {
        appPath = settings::GetAppListConfigString(position, settings::kAppFieldLocation, true);
    } else if (rc == 0 && position > P && position <= P + X) {
        std::optional<std::string> id = settings::GetExtensionAppListConfigString(position - P, settings::kExtAppFieldBundle);
        ext = id ? FindExtApp(*id) : std::nullopt;
        if (ext) {
            info.setApplicationType(int(ext->type));
            if (std::optional<std::string> file = ext->infoFile())
                info.openConfig(*file);
            // An application that asks not to be launched ends the hand-off as a success here,
            // before its settings files are written and without a usage record.
            if (IntOf(info, kWithoutLaunch) == 1)
                return done(0);
            appPath = ext->location;
            bundleId = ext->bundleId;
            // This only informs the user about the large page. The hand-off goes on afterwards.
            if (IntOf(info, kCardMode) == 1 && job.cardBigPage) {
                setFrontProcess();
                msgNotify(LocalizedString("KyrQvMon"), LocalizedString("TallovexHasLargeImg"));
            }
            wait = IntOf(info, kWait);
            // The settings file's name comes from the application: a plain name only.
            if (std::optional<std::string> settingFile = info.getStringConfig(kSettingFile)) {
                if (settings::ExtAppSettingFilePath(*settingFile)) {
                    PlistValue ocr = PlistValue::MakeDictionary();
                    ocr.set("OCRValidity", int64_t(IntOf(info, kOCRValidity)));
                    settings::WriteExtAppSettingList(&*settingFile, &ext->bundleId, &ocr, ext->type != 1);
                } else {
                    Log("\"SettingFile\" of " + ext->bundleId + " is no plain file name; not used");
                }
            }
            // The path is put together only when both the prefix and a non-empty folder name are
            // known. It is used further down only if the application asks for a result file and
            // has both kUseAppSetting and kAppSetting at 1.
            long settingIndex = 0;
            NConfigMethods::GetConfig(settings::kSettingIndex, &settingIndex);
            std::optional<std::string> folder;
            NConfigMethods::GetConfigAtIndex(settingIndex, settings::kAppSettingsFolder, &folder);
            if (auto prefix = settings::getAppSettingsFolderPrefix(); prefix && folder && !folder->empty())
                settingsPath = (*prefix / *folder / (ext->bundleId + ".AppSettings.plst")).string();
        }
    } else if (rc == 0 && position > P + X && position <= P + X + L) {
        appPath = settings::GetAppListConfigString(position - P - X, settings::kAppFieldLocation, false);
    }
    // Having no application to start is not an error, so the result is 0. A path that is known but
    // no longer exists is one, and is caught next.
    if (rc == 0 && !appPath) {
        writeUsageRecord(std::nullopt);
        return done(0);
    }
    std::error_code ec;
    if (rc == 0 && !fs::exists(*appPath, ec))
        rc = kParamErr;
    // Only a wait value of exactly 1 refuses a second start, and neither a registered application
    // nor a scan it started is refused. The walk through /proc comes last, so it is skipped when
    // an earlier condition already decides.
    if (rc == 0 && wait == 1 && !m_bRegisterByExtApp && !job.extAppScan && IsApplicationRunning(*appPath))
        rc = kAppRunning;
    std::vector<std::string> list;
    if (rc == 0) {
        // With type 1 the application receives a single path, that of the scan-result file, in
        // place of the scanned files. If that file cannot be created, nothing is launched.
        if (IntOf(info, kResultFileType) == 1) {
            const bool withSettings = IntOf(info, kUseAppSetting) == 1 && IntOf(info, kAppSetting) == 1;
            if (createScanResultFile(&m_urlScanResultFilePath, files, withSettings ? settingsPath : std::nullopt,
                                     false) != 0)
                rc = kResultFileFailed;
            else
                list.push_back(*m_urlScanResultFilePath);
        } else {
            // Files that have gone since the scan are left out without a message, so the
            // application may receive fewer than were scanned.
            for (const fs::path& f : files)
                if (fs::exists(f, ec))
                    list.push_back(f.string());
        }
    }
    // All that endShowDoc needs is copied into this record, because the launch answer arrives
    // after the local variables here are gone.
    HandOffLaunch launch;
    launch.appPath = appPath;
    launch.bundleId = bundleId;
    launch.position = position;
    launch.wait = wait;
    launch.activeScan = job.activeScan;
    // The label matters only for an application that will be waited for. If it cannot be read,
    // launch.label stays empty and m_strExtAppName is left unchanged later.
    if (rc == 0 && wait != 0 && ext && ext->infoFile()) {
        std::string label;
        if (settings::NExtAppConfigMethods::GetLabel(ext->location, ext->plistPath.value_or(*ext->infoFile()), &label,
                                                     !ext->plistPath) == 0)
            launch.label = label;
    }
    platform::ApplicationRecord app;
    if (rc == 0 && platform::ApplicationAtPath(*appPath, app) != 0)
        rc = kParamErr;
    // Errors found before the launch take the same path as a failed launch, with process ID 0, so
    // messages and cleanup are in one place.
    if (rc != 0)
        return done(endShowDoc(launch, rc, 0));
    // Starting a program can take a while on a busy machine: it runs on the worker, and the
    // hand-off goes on when its answer is back here. A coordinator gone by then (the
    // application quit meanwhile) drops the answer: the worker ends before the members go.
    if (!m_launchWorker)
        m_launchWorker = std::make_unique<SerialWorker>(
            [this](std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); });
    // The worker writes this pair and the completion reads it after the launcher has returned.
    // Shared ownership keeps it alive for both. The launcher is captured as a copy, so the worker
    // does not reach into this object.
    auto result = std::make_shared<std::pair<int, pid_t>>(0, 0);
    m_launchWorker->Run(
        [launcher = m_launchApplication, app = std::move(app), list = std::move(list), result] {
            result->first = launcher(app, list, &result->second);
        },
        [this, launch = std::move(launch), result, done = std::move(done)] {
            done(endShowDoc(launch, result->first, result->second));
        });
}

int32_t QVUIController::endShowDoc(const HandOffLaunch& launch, int32_t rc, pid_t pid)
{
    QVScanControllerServices* sc = g_pScanControllerServices;
    // The waiting state is set only after a successful start, and noteExtAppEnded takes it back.
    // With a wait of 0 nothing is remembered about the process.
    if (rc == 0 && launch.wait != 0) {
        m_iExtAppWaiting = int(launch.wait);
        m_psnLaunching = pid;
        if (sc && launch.bundleId)
            sc->setLaunchedAppBundleID(*launch.bundleId);
        if (launch.label)
            m_strExtAppName = *launch.label;
    }
    if (rc == 0) {
        // The record holds the last path component without its extension, plus ".app":
        // "/usr/share/applications/viewer.desktop" is recorded as "viewer.app".
        writeUsageRecord(fs::path(*launch.appPath).stem().string() + ".app");
        return 0;
    }
    // The failure path.
    Log("the files could not be handed to " +
        launch.appPath.value_or("the application at position " + std::to_string(launch.position)) + ": " +
        std::to_string(rc));
    // These three codes skip the invalid-application message. Any other one, such as kParamErr
    // from a missing path, shows it with the absolute error set for as long as the call lasts.
    if (rc != kNoSpace && rc != kAppRunning && rc != kResultFileFailed) {
        if (sc)
            sc->setAbsoluteError(true);
        setFrontProcess();
        showMessageWithHelp("KyrQvMon", "LaunchInvalidApp", 0, "AlertLaunchInvalidAppURL");
        // The profile's application is reset to 0 and saved, so the next scan does not fail on the
        // same entry. While a scan is active the setting is left alone.
        if (!launch.activeScan) {
            NConfigMethods::SetConfig(settings::kApplicationID, 0L);
            settings::SaveApplicationID();
        }
        DeleteTempFolder(kCardModeFiles);
        if (sc)
            sc->setAbsoluteError(false);
    }
    // Both codes go back to the caller unchanged and without a message here, and the card-mode
    // folder is kept. After the message above, other failures are reported as kHandOffFailed
    // instead of their own code.
    if (rc == kNoSpace || rc == kResultFileFailed)
        return rc;
    if (rc == kAppRunning) {
        setFrontProcess();
        DeleteTempFolder(kCardModeFiles);
        return kAppRunning;
    }
    (void)kNoMemory;
    return kHandOffFailed;
}

// A return of 0 covers both a started viewer and the cases where none is wanted. Only a missing
// program or a failed start gives 0xF0000001, and no message is shown here.
uint32_t QVUIController::launchAcrobat()
{
    long format = 0, nonViewer = 0, id = 0;
    NConfigMethods::GetConfig(settings::kFileFormat, &format);
    NConfigMethods::GetConfig(settings::kNonViewer, &nonViewer);
    if (nonViewer == 1)
        return 0;
    NConfigMethods::GetConfig(settings::kApplicationID, &id);
    const long position = settings::GetAppListPopupButtonIndex(id);
    // Only the pre-installed viewers, positions 1 to the first list's count, are started ahead.
    // Extension and listed applications wait for the hand-off.
    if (position < 1 || position > settings::GetAppListCount(true))
        return 0;
    std::optional<std::string> path = settings::GetAppListConfigString(position, settings::kAppFieldLocation, true);
    std::error_code ec;
    if (!path || !fs::exists(*path, ec))
        return 0xF0000001;
    // The viewer is started ahead for file format 1 only. For other formats both flags are set and
    // the call still succeeds.
    if (format != 1) {
        m_bAcrobatCannotLaunch = m_bAcrobatNeednotLaunch = true;
        return 0;
    }
    platform::ApplicationRecord app;
    // The empty list starts the viewer without a document, since the scan has not produced its
    // files yet.
    if (platform::ApplicationAtPath(*path, app) != 0 || platform::LaunchApplicationWithDocuments(app, {}) != 0)
        return 0xF0000001;
    m_bAppLaunched = true;
    m_bAppFrontSet = false;
    return 0;
}

void QVUIController::noteExtAppEnded()
{
    // The application the hand-off waited for has ended: the next hand-off may start it again.
    m_psnLaunching = 0;
    // The process ID, identifier and waiting value are cleared before the status and menu are
    // refreshed, so those calls already see the application as ended.
    if (QVScanControllerServices* sc = g_pScanControllerServices)
        sc->setLaunchedAppBundleID({});
    m_iExtAppWaiting = 0;
    updateMonitorStatus();
    updateDockMenu();
}

} // namespace qv::app
