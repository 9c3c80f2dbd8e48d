// The quick menu's launch after a scan: a scan-result file and the quick menu's settings
// file, handed to the quick-menu program as its two arguments, and the 2-second watch
// that notices its end. Only the process started here may later speak for the quick menu.
// Main thread.
#include "app/coordinator/QVUIController.h"

#include <signal.h>
#include <syslog.h>

#include <QTimer>

#include "app/events/QuickMenuSettingFile.h"
#include "app/coordinator/ScanJobPort.h"
#include "core/Localization.h"
#include "core/apps/Applications.h"
#include "core/apps/BundlePaths.h"
#include "core/files/FileDelete.h"
#include "core/files/TempFolders.h"
#include "scan/controller/QVScanController.h"
#include "core/services/ScanControllerServices.h"
#include "platform/clock/Clock.h"
#include "platform/launch/FrontmostApplication.h"
#include "platform/launch/ProcessLauncher.h"
#include "core/log/ConsoleLog.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppRegistry.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;
using platform::PlistValue;

constexpr uint32_t kFailed = 0xF0000001;
constexpr const char* kQuickMenuProgram = "Contents/Resources/QuickMenu.app/Contents/MacOS/QuickMenu";

void Log(const std::string& text) { ConsoleLogPrint(0, __FILE__, "events", 0, (text).c_str()); }

} // namespace

uint32_t QVUIController::lauchQuickMenu(const std::vector<fs::path>& files)
{
    if (!settings::NConfigMethods::IsPreferenceFolderAccessible()) {
        showMessageWithHelp("KyrQvMon", "FailToGetDataFile", 0xC0000003, "AlertFailToGetDataFileURL");
        m_bAppExitError = true;
        QVTerminateAppWithEngine();
        return kFailed;
    }
    QVScanControllerServices* sc = g_pScanControllerServices;
    const QVScanControllerServices::HandOffJob job = sc ? sc->handOffJob() : QVScanControllerServices::HandOffJob{};
    long resolution = 0;
    settings::NConfigMethods::GetConfig(settings::kResolutions, &resolution);
    settings::AddExtAppList(job.eScanModeScan);
    if (m_pidQuickMenu != 0 && platform::IsProcessRunning(pid_t(m_pidQuickMenu))) {
        Log("Quick menu task is Running");
        return kFailed;
    }
    if (createScanResultFile(&m_urlScanResultFilePath, files, std::nullopt, false) != 0)
        return kFailed;
    // The quick menu's parameter record: made once, its card files replaced each launch.
    if (!m_pQMParam)
        m_pQMParam = std::make_unique<QVQuickMenuParam>();
    m_pQMParam->bDeleteFiles = 0;
    m_pQMParam->bShowQMNextTime = 1;
    m_pQMParam->ucHardWareType = uint8_t(job.hardwareType);
    m_pQMParam->bSizeLagerThanBiz = job.cardBigPage;
    m_pQMParam->bDoubleScan = job.lastDoubleScan;
    m_pQMParam->iResolution = int32_t(resolution);
    m_pQMParam->arrBizTempFile = job.bizTempFiles;
    std::optional<std::string> settingFile = createScanSettingFileToQuickMenu();
    if (!settingFile)
        return kFailed;
    m_arrScanFilesToQM = {*m_urlScanResultFilePath, *settingFile};
    const fs::path program = BundleFile(kQuickMenuProgram);
    pid_t pid = 0;
    // The two files were written for the quick menu alone: without it they would only pile up.
    auto dropFilesForQuickMenu = [this] {
        DeleteQuickMenuSettingFile(m_arrScanFilesToQM[1]);
        DeleteFileAsURL(m_arrScanFilesToQM[0]);
        m_arrScanFilesToQM.clear();
        m_urlScanResultFilePath.reset();
    };
    if (platform::SpawnProcess({program.string(), m_arrScanFilesToQM[0], m_arrScanFilesToQM[1]}, &pid) != 0) {
        Log("Fail to launch QuickMenu.app");
        dropFilesForQuickMenu();
        return kFailed;
    }
    // The spawned child runs from the spawn's return: one that is gone already does not come
    // back, and the main thread waits for nothing.
    if (platform::IsProcessRunning(pid)) {
        m_pidQuickMenu = pid;
        m_bQMLaunched = true;
        m_MonitorStatus = 12;
        if (!m_timerCheckQMRunning) {
            m_timerCheckQMRunning = std::make_unique<QTimer>();
            QObject::connect(m_timerCheckQMRunning.get(), &QTimer::timeout, [this] { handleCheckQuickMenuRunning(); });
        }
        m_timerCheckQMRunning->start(2000);
        setFrontProcess();
        return 0;
    }
    Log("Fail to launch QuickMenu.app");
    dropFilesForQuickMenu();
    return kFailed;
}

void QVUIController::handleCheckQuickMenuRunning()
{
    if (m_pidQuickMenu != 0 && platform::IsProcessRunning(pid_t(m_pidQuickMenu)))
        return;
    stopQuickMenuWatch();
    Log("[- (void)handleCheckQuickMenuRunning:(id)sender] is invoked, QuickMenu may be crashed or force quit");
    restoreHelpMenuOfOS();
    // "QMCLOSE" without "QMREOPENERROR" reads as {"QMREOPENERROR": 0}.
    if (m_onQuickMenuEnded) {
        m_onQuickMenuEnded();
        return;
    }
    m_bQMLaunched = false;
    updateMonitorStatus();
    updateDockMenu();
    updateDockIcon();
}

void QVUIController::stopQuickMenuWatch()
{
    if (m_timerCheckQMRunning)
        m_timerCheckQMRunning->stop();
    m_pidQuickMenu = 0;
}

// --- quick menu and ocr set-up ---
namespace {

// What the settings file says of the scan, from the scan job controller; nullopt without one.
std::optional<QuickMenuScanFacts> ScanFacts(int32_t detectDocTypeInfo, bool eScanMode, uint8_t hardwareType)
{
    QVScanController* c = g_pScanController.load();
    if (!c)
        return std::nullopt;
    QuickMenuScanFacts f;
    f.detectDocTypeInfo = detectDocTypeInfo;
    f.eScanMode = eScanMode;
    const bool openedHere = !settings::NConfigMethods::IsOpen();
    if (openedHere && settings::NConfigMethods::OpenConfig(hardwareType, eScanMode) != 0)
        return std::nullopt;
    settings::NConfigMethods::GetConfig(settings::kCSProcessMode, &f.csProcessMode);
    settings::NConfigMethods::GetConfig(settings::kCSPageSizeCode, &f.csPageSizeCode);
    settings::NConfigMethods::GetConfig(settings::kCSSepaPageSizeCode, &f.csSepaPageSizeCode);
    if (openedHere)
        settings::NConfigMethods::CloseConfig();
    f.a3Scanned = SheetsCarryA3Mark(c->m_arrSheetImage);
    const QV_SCANNING_SETTING& s = c->m_ScanningSettingForQVCrop;
    f.paperType = s.iPaperType;
    f.multiPreCorrection = s.iMultiPreCorrection;
    f.bookPreCorrection = s.iBookPreCorrection;
    return f;
}

} // namespace

std::optional<std::string> QVUIController::createScanSettingFileToQuickMenu()
{
    QVScanControllerServices* sc = g_pScanControllerServices;
    const QVScanControllerServices::HandOffJob job = sc ? sc->handOffJob() : QVScanControllerServices::HandOffJob{};
    std::optional<QuickMenuScanFacts> facts =
        m_quickMenuScanFacts ? m_quickMenuScanFacts()
                             : ScanFacts(m_iDetectDocTypeInfo, job.eScanModeScan, uint8_t(m_scan.hardWareType()));
    if (!facts) {
        Log("createScanSettingFileToQuickMenu: no scan to describe");
        return std::nullopt;
    }
    if (m_makeUsageRecord)
        facts->collectToolInfo = m_makeUsageRecord();
    std::optional<PlistValue> settings = QuickMenuSettings(m_pQMParam.get(), *facts);
    if (!settings)
        return std::nullopt;
    std::optional<fs::path> file = WriteQuickMenuSettingFile(*settings);
    if (!file)
        return std::nullopt;
    return file->string();
}

void QVUIController::makeQuickMenuTaskTerminate()
{
    m_bQMLaunched = false;
    if (m_timerCheckQMRunning)
        m_timerCheckQMRunning->stop();
    const pid_t pid = pid_t(m_pidQuickMenu);
    m_pidQuickMenu = 0;
    // Only the quick menu this process started is signalled: a number of our own child's.
    if (pid > 0 && platform::IsChildOfThisProcess(pid) && platform::IsProcessRunning(pid)) {
        ::kill(pid, SIGTERM);
        if (!platform::WaitForProcessExit(pid, 5000)) {
            ::kill(pid, SIGKILL);
            platform::WaitForProcessExit(pid, 5000);
        }
        restoreHelpMenuOfOS();
    }
    // The settings file goes with the quick menu; nothing to delete before a hand-off.
    if (m_arrScanFilesToQM.size() >= 2)
        DeleteQuickMenuSettingFile(m_arrScanFilesToQM[1]);
}

void QVUIController::setQuickMenuActive()
{
    const pid_t pid = pid_t(m_pidQuickMenu);
    if (!m_bQMLaunched || pid <= 0 || !platform::IsProcessRunning(pid))
        return;
    platform::ActivateWindowOfProcess(pid);
}

void QVUIController::setExtAppActive()
{
    const pid_t pid = pid_t(m_psnLaunching);
    if (pid <= 0 || !platform::IsProcessRunning(pid))
        return;
    platform::ActivateWindowOfProcess(pid);
}
// --- end quick menu and ocr set-up ---

} // namespace qv::app
