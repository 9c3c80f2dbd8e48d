// The application's lifecycle: the quit question, the tray-icon click, hiding and
// activation, the shutdown steps, and registration files opened with the application.
#include "app/shell/QVMainController.h"

#include <dlfcn.h>

#include <map>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/RegistrationFile.h"
#include "core/apps/Applications.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/log/ConsoleLog.h"
#include "core/services/ShellGlobals.h"
#include "core/util/LocaleNumbers.h"
#include "platform/events/EventReceiver.h"
#include "platform/ocr/OcrLanguages.h"
#include "settings/NConfigMethods.h"
#include "settings/QVMainConfig.h"
#include "settings/lists/QuickMenuSettings.h"

namespace qv::app {

// Quitting, reopening, hiding and terminating return early while m_road is unset, and otherwise
// work through ui() and scan(). The monitor status is the shared gate: it is refreshed and then
// read, and a nonzero value refuses a quit unless appExitError() holds, and limits which pop-up a
// tray click may open. requestQuit() asks that question before it ends the event loop.
// applicationWillTerminate() does its work once, guarded by m_bTerminated, ending scans before its
// numbered steps release what scans use.
bool QVMainController::applicationShouldTerminate()
{
    if (!m_road)
        return true;
    // The click menu goes before the status is refreshed, so the status read below is taken with
    // the menu already told to close.
    ui().closeClickMenu();
    ui().updateMonitorStatus();
    // Status 0 allows the quit. With status 3, say, the answer depends on appExitError(): true
    // still allows it, false refuses and logs the 3.
    const bool allowed = ui().monitorStatus() == 0 || ui().appExitError();
    if (!allowed)
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "applicationShouldTerminate", ui().monitorStatus(),
                        "Quit refused: a window, a scan or an error is up");
    return allowed;
}

bool QVMainController::requestQuit()
{
    if (!applicationShouldTerminate())
        return false;
    // quit() only asks the event loop to end, so true means the quit was requested, not that the
    // shutdown steps have run.
    QCoreApplication::quit();
    return true;
}

bool QVMainController::applicationShouldHandleReopen()
{
    // The tray icon is clicked only while the desktop gives us the input: no front check.
    if (!m_road)
        return true;
    QVUIController& u = ui();
    u.updateMonitorStatus();
    auto quickMenuMode = [](long family) {
        long mode = 0;
        // A nonzero return counts as mode 0, so a failed read never selects the Quick Menu by
        // itself.
        return settings::GetQuickMenuModeWithSelectDevice(&mode, family) == 0 ? mode : 0;
    };
    bool quickMenu = false;
    bool decided = false;
    if (u.getScanIntValueWithType(4) == 2) {
        // Here both families must be in mode 1 exactly; modes 1 and 2 leave the choice undecided.
        // The other branch looks at one family and accepts any nonzero mode.
        if (quickMenuMode(0) == 1 && quickMenuMode(1) == 1) {
            quickMenu = true;
            decided = true;
        }
    } else {
        // Only the low byte is compared: a stored 296 (0x128) gives 40 and so family 1, while 39
        // gives family 0.
        const long family = (u.readIntValueFromMainConfigWithKey(102) & 0xFF) >= 40 ? 1 : 0;
        if (quickMenuMode(family) != 0) {
            quickMenu = true;
            decided = true;
        }
    }
    // Modes that did not choose the Quick Menu can still be overruled by an external registration
    // or, failing that, by the optional callback.
    if (!decided)
        quickMenu = u.isRegisterByExtApp() || (m_calls.isLeftPopShowEscanModeMSG && m_calls.isLeftPopShowEscanModeMSG());
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray a second start is the one way to the commands in every mode: neither
        // the Quick Menu's pop-up nor the profile choice offers them, so the tray's menu opens
        // at the pointer instead.
        u.popUpDockMenu();
    } else if (quickMenu) {
        // With a nonzero status only this same window may be replaced, by closing and reopening
        // it. If something else is up, the click opens nothing.
        if (u.monitorStatus() == 0) {
            u.openQMPopWindow();
        } else if (u.isQMPopWindowOpening()) {
            u.closeQMPopWindow();
            u.openQMPopWindow();
        }
    } else {
        if (u.monitorStatus() == 0) {
            u.openClickMenu();
        } else if (u.isClickMenuOpening()) {
            u.closeClickMenu();
            u.openClickMenu();
        }
    }
    u.updateDockMenu();
    u.updateDockIcon();
    return true;
}

void QVMainController::applicationDidHide()
{
    if (!m_road)
        return;
    ui().closeClickMenu();
    ui().closeQMPopWindow();
}

// Passing this as the timer's context drops the delayed call if the controller is destroyed within
// the 300 ms.
void QVMainController::applicationWillBecomeActive()
{
    // The helpers come forward once the activation has settled.
    QTimer::singleShot(300, this, [this] { activate(); });
}

void QVMainController::activate()
{
    // Each hook is optional and tested separately, so an unset one does not hold back those after
    // it.
    if (m_calls.setQuickMenuActive)
        m_calls.setQuickMenuActive();
    if (m_calls.setExtAppActive)
        m_calls.setExtAppActive();
    if (m_calls.setImageConfirmActive)
        m_calls.setImageConfirmActive();
}

bool QVMainController::openFile(const std::filesystem::path& file)
{
    return StoreRegistrationFile(file);
}

// Called before a step's work, so after an interrupted shutdown the last recorded line names the
// step that had begun, not one that finished.
void QVMainController::shutdownStep(int n, const char* what)
{
    std::string line = "Shutdown step " + std::to_string(n) + ": " + what;
    m_shutdownSteps.push_back(line);
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "applicationWillTerminate", 0, line.c_str());
}

void QVMainController::applicationWillTerminate()
{
    if (m_bTerminated || !m_road)
        return;
    // Set before any work, so a second call arriving during the shutdown returns at once. A call
    // made without m_road leaves it unset, and a later call can still do the work.
    m_bTerminated = true;
    QVUIController& u = ui();
    // A keychain prompt nobody answers holds nothing of the shutdown.
    StopKeychain();
    // A scan under way ends first, as Stop ends it, while the scanner's connection, the image
    // library and the OCR engine its pages go through are all still there.
    scan().endScanJobs();

    shutdownStep(1, "disconnect the Wi-Fi scanner");
    {
        settings::QVMainConfig config;
        // Nonzero means the open failed; that is logged and the shutdown goes on without the
        // disconnect.
        if (config.openConfig(u.getScanIntValueWithType(1)) != 0) {
            ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "applicationWillTerminate", 0,
                            "applicationWillTerminate_Failed to open QVMainConfig.");
        } else {
            // The value belongs to the open configuration, so it is used before closeConfig(). A
            // missing value or an unset callback skips the disconnect without a log line.
            if (const platform::PlistValue* wifi = config.readObjectValueForKey(110);
                wifi && m_calls.disconnectWithSpecialDevice && m_calls.disconnectWithSpecialDevice(*wifi) != 0)
                ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "applicationWillTerminate", 0,
                                "applicationWillTerminate_Failed to disconnect wifi scanner.");
            config.closeConfig();
        }
    }

    shutdownStep(2, "store the active device type");
    settings::NConfigMethods::SetDeviceType(uint8_t(u.getScanIntValueWithType(1)));

    shutdownStep(3, "store the latest used device");
    if (u.getScanIntValueWithType(4) == 2) {
        // Key 101 picks which scan value is kept under key 102, the key a tray click reads to find
        // the family. With key 101 at 0 and a type 2 value of 45, 45 is stored, which later reads
        // as family 1.
        const int type = u.readIntValueFromMainConfigWithKey(101) != 0 ? u.getScanIntValueWithType(3)
                                                                         : u.getScanIntValueWithType(2);
        u.saveIntValueForMainConfigValue(type, 102);
    }

    shutdownStep(4, "close the image plug-in library");
    if (gIPPDylib_MiniDriver) {
        ::dlclose(gIPPDylib_MiniDriver);
        // Clearing the shared handle keeps later code from using or closing a library that has
        // been released.
        gIPPDylib_MiniDriver = nullptr;
    }

    shutdownStep(5, "free the OCR engine");
    QVFreeEngine();
    if (m_calls.freeOCREngine)
        m_calls.freeOCREngine();

    shutdownStep(6, "close the device message and scan message windows");
    if (m_calls.closeDeviceMessageWindow)
        m_calls.closeDeviceMessageWindow();
    u.closeDeviceMessageWindow();
    u.closeCheckScanMessageWindow();

    shutdownStep(7, "stop the connection wizard and firmware watches");
    stopWatch(m_timerCheckWizardRunning);
    m_taskWizard = 0;
    stopWatch(m_timerCheckWizardRunningForFirmUp);
    stopWatch(m_timerCheckFirmUpRunningForWifi);
    // Cleared only after both firmware watches have been stopped.
    m_taskFirmUp = 0;

    shutdownStep(8, "remove the observers");
    watchLaunchedApplications(false);
    // This cuts the connections from the application object to this controller and leaves those to
    // other receivers in place.
    QObject::disconnect(qApp, nullptr, this, nullptr);
    if (QSystemTrayIcon* tray = u.trayIcon())
        QObject::disconnect(tray, nullptr, this, nullptr);

    shutdownStep(9, "remove the event handlers of the extension applications and the quick menu");
    for (const char* code : {"qvid", "sfid", "qvwt", "clcs", "cwnd", "QMRe", "QMCl", "cscl"}) {
        // at() throws for a code without an entry, so a code added to the loop needs its class
        // here too. For example, "cwnd" clears the handler registered under class "Qvdm".
        static const std::map<std::string, std::string> kClassOf{
            {"qvid", "qvec"}, {"sfid", "sfec"}, {"qvwt", "qvec"}, {"clcs", "qvcs"},
            {"cwnd", "Qvdm"}, {"QMRe", "QMAE"}, {"QMCl", "QMAE"}, {"cscl", "qvcs"}};
        m_events->SetHandler(kClassOf.at(code), code, nullptr);
    }

    shutdownStep(10, "leave the bus's instance events");
    m_events->SetHandler(kInstanceEventClass, kInstanceEventId, nullptr);

    shutdownStep(11, "remove the OCR helper and welcome event handlers");
    m_events->SetHandler("ocec", "ocrp", nullptr);
    m_events->SetHandler("ocec", "opsf", nullptr);
    m_events->SetHandler("welc", "welq", nullptr);

    shutdownStep(12, "release the scan observers and the devices");
    // The devices are released this late because the earlier steps still read scan values and
    // disconnect the scanner.
    scan().releaseScanObserver();

    shutdownStep(13, "release the locale, the scanner passwords and the OCR handler");
    g_strLocaleID.reset();
    ResetScannerPasswordCache();
    platform::releaseOCRHandle();
}

} // namespace qv::app
