// The quick menu's launch after a scan: a scan-result file and the quick menu's settings
// file, handed to the quick-menu program as its two arguments, and the 2-second watch
// that notices its end. Only the process started here may later speak for the quick menu.
// Main thread.
#include "app/QVUIController.h"

#include <syslog.h>

#include <QTimer>

#include "app/ScanJobPort.h"
#include "core/Localization.h"
#include "core/apps/Applications.h"
#include "core/apps/BundlePaths.h"
#include "core/files/TempFolders.h"
#include "core/services/ScanControllerServices.h"
#include "platform/clock/Clock.h"
#include "platform/launch/ProcessLauncher.h"
#include "core/log/ConsoleLog.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppRegistry.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;
using platform::PlistArray;
using platform::PlistValue;

// Returned for each refusal that comes before the program is started.
constexpr uint32_t kFailed = 0xF0000001;
constexpr const char* kQuickMenuSettingFile = "QuickMenuSettingFileFromQVInfo.plist";
constexpr const char* kQuickMenuProgram = "Contents/Resources/QuickMenu.app/Contents/MacOS/QuickMenu";

void Log(const std::string& text) { ConsoleLogPrint(0, __FILE__, "events", 0, (text).c_str()); }

} // namespace

// Writes the two files, starts the program with their paths and then waits until the process is
// seen running. A result of 0 does not prove that it runs: a failed spawn or five failed checks
// are only logged, and m_pidQuickMenu is set only once the process has been seen.
uint32_t QVUIController::lauchQuickMenu(const std::vector<fs::path>& files)
{
    if (!settings::NConfigMethods::IsPreferenceFolderAccessible()) {
        showMessageWithHelp("KyrQvMon", "FailToGetDataFile", 0xC0000003, "AlertFailToGetDataFileURL");
        // The exit-error flag is set before termination is requested, so code that runs during the
        // shutdown can already see it.
        m_bAppExitError = true;
        QVTerminateAppWithEngine();
        return kFailed;
    }
    QVScanControllerServices* sc = g_pScanControllerServices;
    const QVScanControllerServices::HandOffJob job = sc ? sc->handOffJob() : QVScanControllerServices::HandOffJob{};
    long resolution = 0;
    settings::NConfigMethods::GetConfig(settings::kResolutions, &resolution);
    settings::AddExtAppList(job.eScanModeScan);
    // One quick menu at a time. The check comes before either file is written, so a refused launch
    // does not replace the files the running one was given.
    if (m_pidQuickMenu != 0 && platform::IsProcessRunning(pid_t(m_pidQuickMenu))) {
        Log("Quick menu task is Running");
        return kFailed;
    }
    // This call fills in m_urlScanResultFilePath, which is dereferenced further down, so a failure
    // has to leave here.
    if (createScanResultFile(&m_urlScanResultFilePath, files, std::nullopt, false) != 0)
        return kFailed;
    // The quick menu's settings: the parameter record of this launch.
    PlistValue record = PlistValue::MakeDictionary();
    record.set("bDeleteFiles", false);
    record.set("bShowQMNextTime", true);
    record.set("DeviceNumber", int64_t(job.hardwareType));
    record.set("bSizeLagerThanBiz", job.cardBigPage);
    record.set("bDoubleScan", job.lastDoubleScan);
    record.set("nResolution", int64_t(resolution));
    PlistArray cards;
    // The nesting is kept, one inner array of paths per card: two files for the first card and one
    // for the second give [[a, b], [c]].
    for (const auto& card : job.bizTempFiles) {
        PlistArray paths;
        for (const std::string& p : card)
            paths.emplace_back(p);
        cards.emplace_back(std::move(paths));
    }
    record.set("arrBizTempFile", std::move(cards));
    std::string folder;
    if (GetTempFolder(&folder, kExtAppTempFolder) != 0)
        return kFailed;
    const fs::path settingFile = fs::path(folder) / kQuickMenuSettingFile;
    if (platform::WritePlistFileAtomic(settingFile, record) != platform::PlistFileError::None)
        return kFailed;
    // The order is the argument order: the scan-result file first, the settings file second.
    m_arrScanFilesToQM = {*m_urlScanResultFilePath, settingFile.string()};
    const fs::path program = BundleFile(kQuickMenuProgram);
    pid_t pid = 0;
    if (platform::SpawnProcess({program.string(), m_arrScanFilesToQM[0], m_arrScanFilesToQM[1]}, &pid) != 0) {
        Log("Fail to launch QuickMenu.app");
        return 0;
    }
    // The first check is immediate and each failed one is followed by a second's sleep, so a
    // process that never shows up holds the caller for about 5 seconds.
    for (int check = 0; check < 5; ++check) {
        if (platform::IsProcessRunning(pid)) {
            m_pidQuickMenu = pid;
            m_bQMLaunched = true;
            m_MonitorStatus = 12;
            // The timer is made and connected once and then reused. Connecting on every launch
            // would run the handler several times per tick.
            if (!m_timerCheckQMRunning) {
                m_timerCheckQMRunning = std::make_unique<QTimer>();
                QObject::connect(m_timerCheckQMRunning.get(), &QTimer::timeout, [this] { handleCheckQuickMenuRunning(); });
            }
            m_timerCheckQMRunning->start(2000);
            setFrontProcess();
            return 0;
        }
        platform::SleepMs(1000);
    }
    Log("Fail to launch QuickMenu.app");
    return 0;
}

// Runs on each 2-second tick and does nothing while the process lives. Once it has ended, either
// the m_onQuickMenuEnded hook or the default clean-up below runs, not both.
void QVUIController::handleCheckQuickMenuRunning()
{
    if (m_pidQuickMenu != 0 && platform::IsProcessRunning(pid_t(m_pidQuickMenu)))
        return;
    // The watch stops before the hook is called, so later ticks cannot report the same end again.
    stopQuickMenuWatch();
    if (m_onQuickMenuEnded) {
        // With a hook set, m_bQMLaunched and the monitor and Dock updates are left to it.
        m_onQuickMenuEnded();
        return;
    }
    m_bQMLaunched = false;
    updateMonitorStatus();
    updateDockMenu();
    updateDockIcon();
}

// Ends only the watch, not the process. With the pid cleared, the running check in lauchQuickMenu
// no longer holds back a new launch. It can be called before a timer exists.
void QVUIController::stopQuickMenuWatch()
{
    if (m_timerCheckQMRunning)
        m_timerCheckQMRunning->stop();
    m_pidQuickMenu = 0;
}

} // namespace qv::app
