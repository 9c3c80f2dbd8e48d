// Finishing the launch: hot keys, reception port, first launch, host id, the start-up
// failure alert, the helper chain with its watch timers, Wi-Fi reconnection and the
// start-check plug-in; and the one-instance claim on the bus.
#include "app/shell/QVMainController.h"

#include <dlfcn.h>
#include <string.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/coordinator/DeviceStatePort.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/RunTimeSwitches.h"
#include "app/shell/SiblingApps.h"
#include "app/tray/QVMenuController.h"
#include "app/shell/WizardFile.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/apps/BundlePaths.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/log/ConsoleLog.h"
#include "core/product/HostId.h"
#include "core/services/ShellGlobals.h"
#include "platform/clock/Clock.h"
#include "platform/events/EventReceiver.h"
#include "platform/events/EventSend.h"
#include "platform/folders/Folders.h"
#include "platform/hotkeys/GlobalHotKeys.h"
#include "platform/launch/ProcessLauncher.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "settings/QVMainConfig.h"

namespace qv::app {
namespace fs = std::filesystem;
namespace {

void Log(uint16_t line, const char* function, uint32_t code, const std::string& text)
{
    ConsoleLogPrint(line, __FILE__, function, code, text.c_str());
}

// The helper applications, where the design looks for them inside the resources folder.
constexpr const char* kConnectionWizard = "KyrQvConnectionWizard.app/Contents/MacOS/KyrQvConnectionWizard";
constexpr const char* kFirmUpTool = "KyrQvFirmwareUpdate.app/Contents/MacOS/KyrQvFirmwareUpdate";
constexpr const char* kNewInformation = "KyrQvNewInformation.app/Contents/MacOS/KyrQvNewInformation";
constexpr const char* kWelcomeToWizard = kWelcomeToSetupProgram;
// Unlike the other helpers, this one is joined with appFolder, in launchWifiTool, and not with the
// resources folder.
constexpr const char* kWifiTool = "KyrQvWifiTool.app/Contents/MacOS/KyrQvWifiTool";
constexpr const char* kStartCheck = "QvStartChk.bundle/Contents/Linux/QvStartChk.so";

// A folder usually has the execute bit too, so access alone is not enough. The error_code form
// keeps a missing or unreadable path from throwing; it simply counts as not executable.
bool IsExecutable(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Hot-key modifiers by EXTERN_KEY (control, shift, alt for option, super for command).
uint16_t ModifiersOf(int32_t externKey)
{
    using namespace platform;
    switch (externKey) {
    case 1: return kModControl | kModShift;
    case 2: return kModAlt | kModShift;
    case 3: return kModControl | kModAlt;
    case 4: return kModSuper | kModAlt | kModShift;
    case 5: return kModSuper | kModShift;
    case 6: return kModSuper | kModAlt;
    // Covers 0 and every value outside 1 to 6: control, alt and shift together.
    default: return kModControl | kModAlt | kModShift;
    }
}

} // namespace

// ---- one instance ----

QVMainController::InstanceClaim QVMainController::claimInstance()
{
    // The handler is set before Start takes the name, so that another start which finds the name
    // taken also finds somebody to answer it.
    m_events->SetHandler(kInstanceEventClass, kInstanceEventId,
                         [this](const platform::ReceivedEvent& e, platform::PlistDictionary&) {
                             onInstanceActivation(e.event.params);
                         });
    const int rc = m_events->Start();
    if (rc == 0)
        return kInstanceOwned;
    // Only a name already owned means another instance. With any other failure, such as no bus,
    // the application runs on without the check.
    if (rc != platform::kEventNameOwned)
        return kInstanceNoBus;
    platform::AppEvent e{kInstanceEventClass, kInstanceEventId, {}};
    platform::PlistArray files;
    for (const fs::path& f : m_launch.files) {
        std::error_code ec;
        // The other instance may have a different working folder, so relative names are made
        // absolute here: "a.plist" given in /tmp/x is sent as "/tmp/x/a.plist".
        files.emplace_back(fs::absolute(f, ec).string());
    }
    if (!files.empty())
        e.params["file"] = std::move(files);
    if (!m_launch.menuCommand.empty())
        e.params["menu"] = m_launch.menuCommand;
    // The answer is waited for but not looked at: this process ends in favour of the other one
    // whether or not a reply came.
    platform::SendEventAwaitingReply(platform::EventTargetForName(kMainBusName), e, 5000, nullptr);
    return kInstanceOther;
}

void QVMainController::onInstanceActivation(const platform::PlistDictionary& params)
{
    Log(__LINE__, "onInstanceActivation", 0, "Activated by another start of the application");
    applicationWillBecomeActive();
    // A desktop action: its command, as a click on the tray menu's item. It runs once the
    // other start has its answer: a question it asks must not hold that start.
    if (auto menu = params.find("menu"); menu != params.end()) {
        // The name is copied into the timer's lambda because params belongs to the event and may
        // be gone when the lambda runs.
        if (const std::string* name = menu->second.string())
            QTimer::singleShot(0, this, [this, command = *name] { performMenuCommand(command); });
        // A menu command wins over files: with a "menu" entry present, "file" is not looked at.
        return;
    }
    auto it = params.find("file");
    // A plain second start is the click on the application's icon: without a tray it is the
    // one way to the menus.
    if (it == params.end() || !it->second.array()) {
        applicationShouldHandleReopen();
        return;
    }
    // The list comes from another process, so entries that are not text, or are 4096 bytes or
    // longer, are passed over while the rest are still opened.
    for (const platform::PlistValue& f : *it->second.array())
        if (const std::string* path = f.string(); path && path->size() < 4096)
            openFile(*path);
}

// ---- hot keys ----

void QVMainController::registerHotKeys()
{
    m_hotKeyIds.clear();
    m_hotKeys = std::make_unique<platform::GlobalHotKeys>();
    if (!m_hotKeys->connected()) {
        Log(__LINE__, "applicationDidFinishLaunching", 0, "No X11 display: the hot keys are off");
        // A null m_hotKeys is the mark that hot keys are off; onHotKeyInput checks for it.
        m_hotKeys.reset();
        return;
    }
    const uint16_t mods = ModifiersOf(EXTERN_KEY);
    // The order fixes the ids: position 0 becomes id 1 and so on, and PerformShortcutHandler
    // relies on 1 scan, 2 stop and 3 long press.
    const int32_t keys[3] = {SCAN_KEY, STOP_KEY, LONG_CLICK_KEY};
    for (int id = 1; id <= 3; ++id) {
        const int32_t sym = covertSettingCodeToKeyCode(keys[id - 1]);
        // A negative value means that the setting has no key to register. A key that fails is
        // logged and the others are still tried, so m_hotKeyIds may hold 1 and 3 without 2.
        if (sym >= 0 && m_hotKeys->Register({id, uint32_t(sym), mods}))
            m_hotKeyIds.push_back(id);
        else
            Log(__LINE__, "applicationDidFinishLaunching", 0, "Hot key " + std::to_string(id) + " could not be registered");
    }
    // The notifier watches a descriptor obtained from m_hotKeys. The header declares it after
    // m_hotKeys, so on destruction it goes first; keep that order.
    m_hotKeyNotifier = std::make_unique<QSocketNotifier>(m_hotKeys->fd(), QSocketNotifier::Read);
    connect(m_hotKeyNotifier.get(), &QSocketNotifier::activated, this, [this] { onHotKeyInput(); });
}

void QVMainController::onHotKeyInput()
{
    if (!m_hotKeys)
        return;
    for (int id : m_hotKeys->TakePresses())
        PerformShortcutHandler(id);
}

void QVMainController::PerformShortcutHandler(int id)
{
    if (!m_road)
        return;
    // An extension application that has registered itself can mute the scan and long-press keys.
    // Stop, id 2, still gets through.
    if (ui().isRegisterByExtApp() && ui().getExtAppIgnoreScannerBtn() && id != 2)
        return;
    switch (id) {
    case 1: shortcutForScan(); break;
    case 2: shortcutForStop(); break;
    case 3: shortcutForLongClick(); break;
    default: break;
    }
}

namespace {
// The hot keys act only while the overhead scanner (slot 2) is there and open.
bool OverheadOpen(QVScanController& scan)
{
    // The pointer is loaded once, so that the null test and the use below are about the same
    // device.
    QVDevCtl* d = scan.m_DeviceCtl2.load();
    return d && d->m_bDeviceCreated.load();
}
} // namespace

// The three shortcut methods start nothing themselves. Each leaves its number in
// g_iScanButtonMode, as a request for the code that reads it, and a later press replaces an
// earlier one.
void QVMainController::shortcutForScan()
{
    if (OverheadOpen(scan()))
        g_iScanButtonMode = 1;
}

void QVMainController::shortcutForStop()
{
    if (OverheadOpen(scan()))
        g_iScanButtonMode = 2;
}

void QVMainController::shortcutForLongClick()
{
    if (OverheadOpen(scan()))
        g_iScanButtonMode = 3;
}

// ---- finishing the launch ----

uint32_t QVMainController::registerReceptionPort(long port)
{
    // Without the Wi-Fi topic there is nothing to open, and that counts as success, not as a
    // failure to report.
    if (!m_calls.setScannerCanConnectCallBackWithPort)
        return 0;
    const uint32_t rc = m_calls.setScannerCanConnectCallBackWithPort(uint16_t(port));
    if (rc != 0) {
        // The user is told the port and what to do; the code is for the log.
        Log(__LINE__, "registerReceptionPort", rc, "The reception port " + std::to_string(port) + " could not be opened");
        if (m_startEnv.notify)
            m_startEnv.notify(LocalizedString("KyrQvMon"),
                              FillFormat(LocalizedString("PCWifiErrNetworkPort"), {std::to_string(port)}),
                              "PCWifiErrNetworkPortHelpUrl");
        // The alert names the Wi-Fi scanner list as the way still open: its OK opens it, when
        // the menu would (the status read afresh: the one noted while the alert was up is stale).
        if (m_road && !m_bTerminated) {
            DeviceStatePort* devices = ui().DeviceState();
            // No device port at all counts as not connected. The window opens only when slot 1 is
            // not connected in kind 1 and the fresh status is 0.
            if (!(devices && devices->slot1ConnectKind() == 1) && ui().getMonitorStatus() == 0)
                ui().openPCWifiWindow();
        }
    }
    return rc;
}

void QVMainController::registerReceptionPortOnceAnswered(std::optional<long> port, bool wizardScannerWithoutPassword)
{
    // The keychain may answer late (it can wait for the user): the port is opened then, not
    // skipped for an answer not in yet.
    auto answered = [self = QPointer<QVMainController>(this), port, wizardScannerWithoutPassword](bool exists) {
        // The answer can come after the controller is gone or has begun to end. The QPointer turns
        // null in the first case and the flag covers the second.
        if (!self || self->m_bTerminated)
            return;
        if (exists) {
            // port is empty when the main configuration could not be opened at launch; then
            // nothing is opened, even with a password kept.
            if (port)
                self->registerReceptionPort(*port);
            return;
        }
        // The set-up wizard's scanner: its port is opened although no password is kept yet.
        if (!wizardScannerWithoutPassword)
            return;
        settings::QVMainConfig config;
        if (config.openConfig(self->ui().getScanIntValueWithType(0)) == 0) {
            // The 1 under key 115 is saved before the port is opened, and the port number is read
            // afresh, as the answer may come long after the launch read it.
            config.saveConfigValue(1, 115);
            self->registerReceptionPort(ReceptionPort(config.readIntValueForKey(114)));
            config.closeConfig();
        }
    };
    // With no means of asking, the answer is taken as "no", so only the wizard's scanner can still
    // get its port.
    if (m_startEnv.askKeychainItem)
        m_startEnv.askKeychainItem(std::move(answered));
    else
        answered(false);
}

void QVMainController::applicationDidFinishLaunching()
{
    if (!m_road) {
        // Start-up stopped before the controllers were built: only the report is left.
        Log(__LINE__, "applicationDidFinishLaunching", m_errCode,
            "error occured when applicationDidFinishLaunching, m_errCode = " + std::to_string(long(int32_t(m_errCode))));
        if (m_errCode != 0 && m_startEnv.alertWithCode)
            m_startEnv.alertWithCode(LocalizedString("OpenConfigurationFailed").c_str(),
                                     LocalizedString("ProgramEnvironmentExceptionally").c_str(), int(m_errCode));
        return;
    }
    ui().saveHelpMenuOfOS();
    registerHotKeys();

    // Reception port (opened once the keychain has answered, below) and first launch.
    bool firstLaunch = true;
    // Stays empty when the configuration below cannot be opened, and then no port is opened from
    // it.
    std::optional<long> receptionPort;
    bool wizardScannerWithoutPassword = false;
    bool storing = false; // the wizard's password is on its way into the keychain
    {
        settings::QVMainConfig config;
        if (config.openConfig(ui().getScanIntValueWithType(0)) == 0) {
            receptionPort = ReceptionPort(config.readIntValueForKey(114));
            // A missing key 116 marks the first launch. It is written at once, so the next launch
            // finds it. If the configuration does not open, firstLaunch keeps its starting value,
            // true.
            firstLaunch = config.readObjectValueForKey(116) == nullptr;
            if (firstLaunch)
                config.saveConfigValue(1, 116);
            // Closed before the later steps, which open the main configuration for themselves.
            config.closeConfig();
        }
    }

    const std::optional<fs::path> wizardFile = getWizardPlistPath();
    // The folder has to be there before any of the wizard file writes below.
    if (!platform::EnsureFolder(WizardFolder()))
        Log(__LINE__, "applicationDidFinishLaunching", 0,
            "applicationDidFinishLaunching: Generate folder \"" + WizardFolder().string() + "\" failed");
    std::error_code ec;
    // On a first launch without a wizard file, "WiFiTool" is written as 1. wifiToolMayRun accepts
    // only a missing value or 2, so the welcome application is not started. A file that is already
    // there leaves the decision to its content.
    if (firstLaunch && wizardFile && !fs::exists(*wizardFile, ec)) {
        m_bNeedLaunchWifiTool = false;
        WriteWizardFile(*wizardFile, {{"WiFiTool", int64_t(1)}});
    } else {
        m_bNeedLaunchWifiTool = true;
    }

    // Host id.
    if (m_info.isDictionary()) {
        uint64_t id = 0;
        // The sources are tried in order: "HostID" of the information file, else "Wifi_ManagerID"
        // of the wizard file. An id of 0 means none was found. When "HostID" is text that yields
        // 0, the wizard file is not asked and getHostId supplies the id.
        if (const platform::PlistValue* h = m_info.find("HostID"); h && h->string())
            id = HostIdFromText(*h->string());
        else if (wizardFile)
            if (auto w = ReadWizardFile(*wizardFile))
                if (const std::string* t = WizardText(*w, "Wifi_ManagerID", 64))
                    id = HostIdFromText(*t);
        if (id == 0)
            id = getHostId();
        // The number and its text form are set together; the text is what goes into the wizard
        // file below.
        g_uiHostID = id;
        m_strHostID = HostIdText(id);
    } else {
        Log(__LINE__, "applicationDidFinishLaunching", 0, "Can not find QuorvaneManager info.plist");
    }

    // A failed start-up reaches the user here, unless the settings store already told why.
    if (m_errCode != 0) {
        Log(__LINE__, "applicationDidFinishLaunching", m_errCode,
            "error occured when applicationDidFinishLaunching, m_errCode = " + std::to_string(long(int32_t(m_errCode))));
        if (m_startEnv.alertWithCode && !ui().appExitError())
            m_startEnv.alertWithCode(LocalizedString("OpenConfigurationFailed").c_str(),
                                     LocalizedString("ProgramEnvironmentExceptionally").c_str(), int(m_errCode));
    } else if (m_calls.initOCREngin) {
        // The OCR engine is started only after a start-up without error. Its failure is shown to
        // the user, but the launch goes on.
        if (const uint32_t rc = m_calls.initOCREngin(); rc != 0) {
            Log(__LINE__, "applicationDidFinishLaunching", rc,
                "error occured when applicationDidFinishLaunching, errCode = " + std::to_string(long(int32_t(rc))));
            if (m_startEnv.alertWithCode)
                m_startEnv.alertWithCode(LocalizedString("OpenConfigurationFailed").c_str(),
                                         LocalizedString("ProgramEnvironmentExceptionally").c_str(), int(rc));
        }
    }

    int wizardMode = 0;
    // "-t", or a device in use elsewhere, skips the wizard file and the helpers altogether.
    // "-skip", tested further down, leaves out only the helpers: the ids and the password are
    // still dealt with.
    const bool skipAll = scan().getIsDevOtherUsedErrOccur() || m_launch.firstArgument == "-t";
    if (!skipAll) {
        if (!wizardFile) {
            Log(__LINE__, "applicationDidFinishLaunching", 0, "Failed to getWizardPlistPath");
        } else {
            std::optional<platform::PlistDictionary> wizard = ReadWizardFile(*wizardFile);
            const platform::PlistDictionary ids{{"Wifi_ManagerID", m_strHostID},
                                                {"Wifi_ManagerID_Additional", "0000000000000000"}};
            // With no readable wizard file there is nothing to decide from: the ids are written
            // for later and no helper is started in this launch.
            if (!wizard) {
                WriteWizardFile(*wizardFile, ids);
            } else {
                bool changed = false;
                // The two ids are treated as a pair: if either is missing, both are written anew.
                if (!wizard->count("Wifi_ManagerID") || !wizard->count("Wifi_ManagerID_Additional")) {
                    for (const auto& [k, v] : ids)
                        (*wizard)[k] = v;
                    changed = true;
                }
                // The wizard's password goes into the keychain and then out of the file. The
                // store runs on a worker: a new keyring waits for the desktop's prompt, and the
                // tray and the bus must answer meanwhile.
                bool passwordRemoved = false;
                std::optional<WizardPassword> taken = TakeWizardPassword(*wizard, &passwordRemoved);
                // Copied before the original is moved into the background store. autoConnect uses
                // this copy while the keychain does not hold the password yet.
                if (taken)
                    m_wizardPassword = taken->password;
                // One write covers both changes, the added ids and the removed password.
                if (changed || passwordRemoved)
                    WriteWizardFile(*wizardFile, *wizard);
                const bool knows = m_calls.knowsWifiScanner && m_calls.knowsWifiScanner();
                wizardMode = WizardConnectMode(*wizard, knows);
                const bool wizardScanner = wizardMode == 1 || wizardMode == 2;
                // The keychain entry is filed under the MAC address, so a password without one is
                // not stored. It then serves this launch only, from m_wizardPassword.
                storing = taken && !taken->mac.empty();
                if (storing)
                    StoreWizardPasswordInBackground(
                        this, std::move(*taken),
                        [](const std::string& password, const std::string& mac) {
                            // The MAC address is passed for both keys, just as autoConnect does
                            // with readPassword. A different pair here would not be found there.
                            return savePassword(&password, &mac, &mac);
                        },
                        [this, file = *wizardFile, receptionPort, wizardScanner](bool stored) {
                            if (!stored) {
                                Log(__LINE__, "applicationDidFinishLaunching", 0,
                                    "The keychain did not take the set-up wizard's Wi-Fi password: it stays in the file");
                            } else {
                                // The keychain's cache holds the password from now on: this
                                // launch's own copy goes.
                                ForgetWizardPassword();
                                // The file again: it may have been rewritten meanwhile.
                                std::optional<platform::PlistDictionary> now = ReadWizardFile(file);
                                // Only the password entry is taken out of the file as it reads
                                // now, so changes made by others in the meantime are kept.
                                if (now && now->erase("Wifi_Password"))
                                    WriteWizardFile(file, *now);
                            }
                            // The port waits for the store: a keychain asked while the password
                            // is on its way may answer "none", and the port would never open.
                            if (m_bTerminated)
                                return;
                            // A failed store leaves the usual way: ask the keychain and, if it has
                            // none, open the port for the wizard's scanner. After a successful
                            // store the question is not needed.
                            if (!stored)
                                registerReceptionPortOnceAnswered(receptionPort, wizardScanner);
                            else if (receptionPort)
                                registerReceptionPort(*receptionPort);
                        });
                wizardScannerWithoutPassword = wizardScanner;
                if (m_launch.firstArgument != "-skip")
                    finishHelpers(*wizard, wizardMode, *wizardFile);
            }
        }
    }

    // A wizard password being stored opens the port once it is in (above).
    if (!storing)
        registerReceptionPortOnceAnswered(receptionPort, wizardScannerWithoutPassword);
    // Runs after the wizard block, because it needs the mode worked out there and, through
    // autoConnect, the password kept in m_wizardPassword. When the block was skipped the mode is
    // 0, the ordinary reconnection.
    reconnectWifi(wizardMode);
    doAppStartCheck();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        Log(__LINE__, "applicationDidFinishLaunching", 0, "Launch finished: the tray icon is ready");
    } else {
        // Said once a launch: without a tray the commands are reached another way.
        Log(__LINE__, "applicationDidFinishLaunching", 0,
            "Launch finished without a system tray: the menu's commands are the actions of the application's "
            "menu entry, and starting the application again opens its menu");
        if (m_startEnv.notice)
            m_startEnv.notice(LocalizedString("KyrQvMon"), LocalizedString("NoTrayNotice"));
    }
    if (!m_launch.menuCommand.empty())
        performMenuCommand(m_launch.menuCommand);
    // The notifier helpers and the applications scan wait until the loop has shown the tray.
    QTimer::singleShot(0, this, [this] {
        // The call runs in a later turn of the loop, when a shutdown may already have taken the
        // road away.
        if (m_road)
            ui().afterLaunch();
    });
}

bool QVMainController::performMenuCommand(const std::string& name)
{
    const auto command = QVMenuController::Command(name);
    if (!command || !m_menuController) {
        // The name can come from the command line or from another process, so only its first 40
        // characters go into the log.
        Log(__LINE__, "performMenuCommand", 0, "The menu command \"" + name.substr(0, 40) + "\" is not known");
        return false;
    }
    const QVMenuController::CommandOutcome outcome = m_menuController->performCommand(*command);
    if (!outcome.done)
        Log(__LINE__, "performMenuCommand", 0, "The menu command \"" + name + "\" is not offered now");
    // Without a tray the desktop action is all the user sees of the command: the answer goes
    // to the desktop's notifications.
    if (!outcome.notice.empty() && m_startEnv.notice)
        m_startEnv.notice(LocalizedString("KyrQvMon"), outcome.notice);
    return outcome.done;
}

void QVMainController::finishHelpers(const platform::PlistDictionary& wizardRead, int, const fs::path& wizardFile)
{
    // Taken from the dictionary the caller read, while the firmware decision below works on the
    // file as it is now.
    const int64_t connectionWizard = WizardInt(wizardRead, "ConnectionWizard").value_or(0);
    // The file again: the steps above may have rewritten it.
    platform::PlistDictionary wizard = ReadWizardFile(wizardFile).value_or(wizardRead);
    platform::PlistDictionary state;
    // A missing or unreadable state file counts as an empty state, not as an error.
    if (auto s = ReadWizardFile(m_startEnv.firmwareStateFile))
        state = std::move(*s);
    const FirmwareDecision firm =
        DecideFirmwareUpdate(wizard, state, m_startEnv.now ? m_startEnv.now() : std::time(nullptr),
                             ui().getScanIntValueWithType(2), m_startEnv.isUpdateFirmVersion);
    // The force entry is removed before anything is launched, so one request does not force the
    // update again at the next launch, even if the tool fails to start.
    if (firm.removeForceKey) {
        wizard.erase("ForceFirmwareUpdate");
        WriteWizardFile(wizardFile, wizard);
    }
    const fs::path& res = m_startEnv.resourcesFolder;
    if (res.empty()) {
        Log(__LINE__, "applicationDidFinishLaunching", 0, "Failed to get resource path");
        return;
    }
    // With "ConnectionWizard" 2 the connection wizard runs alone. The rest of the chain is not
    // lost: the watch timer started below takes it up when the wizard has ended.
    if (connectionWizard == 2) {
        const fs::path program = res / kConnectionWizard;
        if (!IsExecutable(program)) {
            Log(__LINE__, "applicationDidFinishLaunching", 0, "KYRQvConnectionWizard does not exist");
            return;
        }
        m_taskWizard = launchAndWait(program, {}, "KyrQvConnectionWizard.app");
        if (!m_taskWizard)
            return;
        // Both watches are stopped first, so that just one of them carries the chain on.
        stopWatch(m_timerCheckWizardRunning);
        stopWatch(m_timerCheckWizardRunningForFirmUp);
        if (firm.due) {
            // firm ends with this method while the timer fires later, so the lambda keeps its own
            // copy of the argument.
            const std::string argument = firm.argument;
            startWatch(m_timerCheckWizardRunningForFirmUp,
                       [this, argument] { handleCheckWizardRunningForFirmUp(argument); });
        } else {
            startWatch(m_timerCheckWizardRunning, [this] { handleCheckWizardRunning(); });
        }
        refreshUI();
        return;
    }
    if (firm.due) {
        const fs::path tool = res / kFirmUpTool;
        if (!IsExecutable(tool)) {
            Log(__LINE__, "applicationDidFinishLaunching", 0, "FirmUpTool.app does not exist");
        } else if (launchFirmUpTool(tool, firm.argument) == 0) {
            platform::PlistDictionary s = std::move(state);
            // These two entries are dropped only after the tool has really started; a failed
            // launch leaves the state file as it was.
            s.erase("CheckedDate_FirmUp");
            s.erase("Err_Battery_FirmUp");
            WriteWizardFile(m_startEnv.firmwareStateFile, s);
            return;
        } else if (launchNewInformationApp() == 0) {
            return;
        }
    } else if (launchNewInformationApp() == 0) {
        return;
    }
    if (m_bNeedLaunchWifiTool && wifiToolMayRun(wizardRead))
        launchWelcomeToSetupApp();
}

// ---- helper launches and watch timers ----

pid_t QVMainController::launchAndWait(const fs::path& program, const std::vector<std::string>& args, const char* name)
{
    // By convention the first argument is the program's own path; the helper's arguments follow
    // it.
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = 0;
    if (const int rc = platform::SpawnProcess(argv, &pid); rc != 0) {
        Log(__LINE__, "launchAndWait", uint32_t(rc), std::string("Launching ") + name + " failed");
        return 0;
    }
    // The spawned child runs from the spawn's return: one that is gone already does not come
    // back, and the main thread waits for nothing.
    if (platform::IsProcessRunning(pid))
        return pid;
    Log(__LINE__, "launchAndWait", 0, std::string("Fail to launch ") + name);
    return 0;
}

bool QVMainController::isHelperRunning(pid_t pid) const
{
    // A pid of 0 means that no helper was started or that its end has been noted, so the system is
    // not asked about it.
    return pid > 0 && platform::IsProcessRunning(pid);
}

void QVMainController::startWatch(QTimer& timer, std::function<void()> onTick)
{
    // The old connection is cut first; otherwise each new start would add another handler and a
    // single tick would run onTick several times.
    timer.disconnect();
    connect(&timer, &QTimer::timeout, this, std::move(onTick));
    timer.start(1000);
}

void QVMainController::stopWatch(QTimer& timer)
{
    timer.stop();
    timer.disconnect();
}

void QVMainController::refreshUI()
{
    ui().updateMonitorStatus();
    ui().updateDockMenu();
    ui().updateDockIcon();
}

bool QVMainController::wifiToolMayRun(const platform::PlistDictionary& wizard)
{
    const auto wifiTool = WizardInt(wizard, "WiFiTool");
    // Two other values occur in this program and both say no: 1, written on a first launch without
    // a wizard file, and 3, written when the welcome application answers 3.
    return !wifiTool || *wifiTool == 2;
}

void QVMainController::handleCheckWizardRunning()
{
    if (isHelperRunning(m_taskWizard))
        return;
    // The watch is stopped before the next helper is launched, or the following tick would run
    // this part of the chain again.
    stopWatch(m_timerCheckWizardRunning);
    // Cleared before refreshUI, so that the status is worked out without the ended wizard.
    m_taskWizard = 0;
    refreshUI();
    // Read again here, because the wizard that has just ended may have changed the file.
    const auto path = getWizardPlistPath();
    const platform::PlistDictionary wizard = path ? ReadWizardFile(*path).value_or(platform::PlistDictionary{})
                                                  : platform::PlistDictionary{};
    const int64_t cw = WizardInt(wizard, "ConnectionWizard").value_or(0);
    // The order matters, because launchNewInformationApp has an effect of its own. Any result but
    // 0 means it had nothing to show or no program, and only then is the welcome application next.
    // After 0 that step is left to handleCheckNewInformationAppRunning.
    if ((cw == 1 || cw == 3) && wifiToolMayRun(wizard) && launchNewInformationApp() != 0 && m_bNeedLaunchWifiTool)
        launchWelcomeToSetupApp();
}

void QVMainController::handleCheckWizardRunningForFirmUp(const std::string& argument)
{
    if (isHelperRunning(m_taskWizard))
        return;
    stopWatch(m_timerCheckWizardRunningForFirmUp);
    m_taskWizard = 0;
    refreshUI();
    if (m_startEnv.resourcesFolder.empty()) {
        Log(__LINE__, "handleCheckWizardRunningForFirmUp", 0, "Failed to get resource path");
        return;
    }
    const fs::path tool = m_startEnv.resourcesFolder / kFirmUpTool;
    if (!IsExecutable(tool)) {
        Log(__LINE__, "handleCheckWizardRunningForFirmUp", 0, "FirmUpTool.app does not exist");
        return;
    }
    if (launchFirmUpTool(tool, argument) != 0) {
        Log(__LINE__, "handleCheckWizardRunningForFirmUp", 0, "Failed to FirmUpTool.app");
        return;
    }
    // The entries are removed only from a state file that can be read; none is created here.
    if (auto s = ReadWizardFile(m_startEnv.firmwareStateFile)) {
        s->erase("CheckedDate_FirmUp");
        s->erase("Err_Battery_FirmUp");
        WriteWizardFile(m_startEnv.firmwareStateFile, *s);
    }
}

void QVMainController::handleCheckFirmUpRunning()
{
    if (isHelperRunning(m_taskFirmUp))
        return;
    stopWatch(m_timerCheckFirmUpRunningForWifi);
    m_taskFirmUp = 0;
    refreshUI();
    const auto path = getWizardPlistPath();
    const platform::PlistDictionary wizard = path ? ReadWizardFile(*path).value_or(platform::PlistDictionary{})
                                                  : platform::PlistDictionary{};
    // The same continuation as after the connection wizard, but without looking at
    // "ConnectionWizard": new information first, the welcome application only when that was not
    // started.
    if (wifiToolMayRun(wizard) && launchNewInformationApp() != 0 && m_bNeedLaunchWifiTool)
        launchWelcomeToSetupApp();
}

void QVMainController::handleCheckNewInformationAppRunning()
{
    if (isHelperRunning(m_taskNewInfo))
        return;
    stopWatch(m_timerCheckNewInfoRunning);
    m_taskNewInfo = 0;
    refreshUI();
    const auto path = getWizardPlistPath();
    if (!path)
        return;
    platform::PlistDictionary wizard = ReadWizardFile(*path).value_or(platform::PlistDictionary{});
    // The entry has served its purpose once the application has ended. Without the removal the
    // same information would be shown again at the next launch. The file is written only when
    // there was something to remove.
    if (wizard.erase("NewInformation"))
        WriteWizardFile(*path, wizard);
    if (m_bNeedLaunchWifiTool && wifiToolMayRun(wizard))
        launchWelcomeToSetupApp();
}

uint32_t QVMainController::launchFirmUpTool(const fs::path& tool, const std::string& argument)
{
    if (tool.empty()) {
        Log(__LINE__, "launchFirmUpTool", 0, "strFirmUpToolPath is nil.");
        return kQVErrGeneral;
    }
    // An empty argument is replaced by "DeviceType16", so the tool is always started with exactly
    // one.
    m_taskFirmUp = launchAndWait(tool, {argument.empty() ? std::string("DeviceType16") : argument}, "FirmUpTool.app");
    if (!m_taskFirmUp)
        return kQVErrGeneral;
    stopWatch(m_timerCheckFirmUpRunningForWifi);
    startWatch(m_timerCheckFirmUpRunningForWifi, [this] { handleCheckFirmUpRunning(); });
    refreshUI();
    return 0;
}

uint32_t QVMainController::launchNewInformationApp()
{
    const auto path = getWizardPlistPath();
    if (!path)
        return kQVErrGeneral;
    const auto wizard = ReadWizardFile(*path);
    const std::string* value = wizard ? WizardText(*wizard, "NewInformation") : nullptr;
    // Accepted are "1" and anything beginning with a capital V: "V2" passes, while "2" and an
    // empty text do not. The empty test has to come before the first character is read. The value
    // itself goes to the application after "-v".
    if (!value || !(*value == "1" || (!value->empty() && (*value)[0] == 'V')))
        return kQVErrGeneral;
    const fs::path program = m_startEnv.resourcesFolder / kNewInformation;
    if (m_startEnv.resourcesFolder.empty() || !IsExecutable(program))
        return kQVErrGeneral;
    m_taskNewInfo = launchAndWait(program, {"-v", *value}, "KyrQvNewInformation.app");
    if (m_taskNewInfo) {
        startWatch(m_timerCheckNewInfoRunning, [this] { handleCheckNewInformationAppRunning(); });
        refreshUI();
    }
    return 0;
}

uint32_t QVMainController::launchWelcomeToSetupApp()
{
    if (m_startEnv.resourcesFolder.empty())
        return kQVErrGeneral;
    const fs::path program = m_startEnv.resourcesFolder / kWelcomeToWizard;
    if (!IsExecutable(program)) {
        Log(__LINE__, "launchWelcomeToSetupApp", 0, "KyrQvWelcomeToWizard does not exist");
        return 0;
    }
    // It reports its end by an event of its own: no watch timer.
    m_taskWelcomeToSetup = launchAndWait(program, {}, "KyrQvWelcomeToWizard.app");
    // The pid is set back to 0 by the child observer in watchLaunchedApplications, as no timer
    // watches this helper.
    if (m_taskWelcomeToSetup)
        refreshUI();
    return 0;
}

void QVMainController::launchWifiTool()
{
    const fs::path program = m_startEnv.appFolder / kWifiTool;
    pid_t pid = 0;
    // The pid is not kept, so this tool has no watch and nothing follows its end here; a failed
    // start is only logged.
    if (const int rc = platform::SpawnProcess({program.string(), "-w"}, &pid); rc != 0)
        Log(__LINE__, "launchWifiTool", uint32_t(rc),
            "applicationDidFinishLaunching_LSOpenApplication err = " + std::to_string(rc));
}

void QVMainController::reconnectWifi(int wizardMode)
{
    // Cleared first, since this call may itself be the repeat after the keychain's answer.
    // autoConnect sets it again if the answer is still not in.
    m_reconnectAfterKeychain.reset();
    if (wizardMode == 1 || wizardMode == 2)
        autoConnect(wizardMode);
    else if (scan().getScannnerConnectStatusUSBorWIFI() != 1 && ui().m_iOccupyStatus != 2)
        autoConnect(0);
}

void QVMainController::ForgetWizardPassword()
{
    // The bytes are overwritten with explicit_bzero, which the compiler may not drop, as it could
    // a memset on memory about to be released.
    if (m_wizardPassword)
        ::explicit_bzero(m_wizardPassword->data(), m_wizardPassword->size());
    m_wizardPassword.reset();
}

void QVMainController::autoConnect(int mode)
{
    if (!m_calls.doTryAutoConnectWifiScanner)
        return;
    if (mode == 1 || mode == 2) {
        const auto path = getWizardPlistPath();
        const auto wizard = path ? ReadWizardFile(*path) : std::nullopt;
        const std::string* name = wizard ? WizardText(*wizard, "Wifi_ScannerName") : nullptr;
        const std::string* mac = wizard ? WizardText(*wizard, "Wifi_MACaddr", 64) : nullptr;
        const std::string* ip = wizard ? WizardText(*wizard, "Wifi_IPaddr", 64) : nullptr;
        if (!name || !mac || (mode == 1 && !ip)) {
            Log(__LINE__, "autoConnect", 0, "The set-up wizard's scanner is incomplete");
            return;
        }
        std::string password;
        // This launch's own copy comes first, because the background store may not have reached
        // the keychain yet.
        if (m_wizardPassword) {
            password = *m_wizardPassword;
        } else if (const int rc = readPassword(&password, mac, mac); rc == kKeychainPending) {
            // Not with an empty password: the scanner would refuse it.
            m_reconnectAfterKeychain = mode;
            return;
        } else if (rc != 0) {
            // Any failure other than a pending answer drops whatever was read, and the attempt
            // goes on without a password.
            password.clear();
        }
        platform::PlistDictionary scanner{{"Name", *name}, {"MacAddress", *mac}, {"Ip", mode == 1 ? *ip : "0.0.0.0"}};
        platform::PlistDictionary record{{"AutoConnectInfo_ScannerInfo", std::move(scanner)},
                                         {"AutoConnectInfo_ScannerPSW", password},
                                         {"AutoConnectInfo_SpecifiedIP", int64_t(0)},
                                         {"AutoConnectInfo_AutoConnect", int64_t(1)}};
        // The scanner's record is handed over even when the connection attempt below is skipped
        // because a scanner is already connected or occupied.
        if (m_calls.setWifiToolScannerInfo)
            m_calls.setWifiToolScannerInfo(record);
        if (scan().getScannnerConnectStatusUSBorWIFI() != 1 && ui().m_iOccupyStatus != 2)
            m_calls.doTryAutoConnectWifiScanner(record, true, 2);
        ::explicit_bzero(password.data(), password.size());
        // The record holds its own copy of the password, so wiping the local string alone would
        // leave one behind.
        WipeRecordPasswords(record);
        return;
    }
    if (!m_calls.getAutoConnectInfo)
        return;
    const auto record = m_calls.getAutoConnectInfo();
    if (!record) {
        // None, or the keychain has not answered for its password yet.
        m_reconnectAfterKeychain = 0;
        return;
    }
    // Stricter than the wizard's modes: there only status 1 prevents the attempt, here any status
    // but 0 does.
    if (scan().getScannnerConnectStatusUSBorWIFI() != 0)
        return;
    auto it = record->find("AutoConnectInfo_AutoConnect");
    // A missing entry, one that is no integer, and 0 all mean that automatic connection is off.
    if (it == record->end() || it->second.integer().value_or(0) == 0)
        return;
    m_calls.doTryAutoConnectWifiScanner(*record, true, 0);
}

uint32_t QVMainController::doAppStartCheck()
{
    // The start-check plug-in: a shared library with one entry point.
    const fs::path lib = m_startEnv.resourcesFolder / kStartCheck;
    std::error_code ec;
    if (m_startEnv.resourcesFolder.empty() || !fs::exists(lib, ec)) {
        Log(__LINE__, "doAppStartCheck", 0, "doAppStartCheck:QvStartChk.bundle is not exist.");
        return kQVErrGeneral;
    }
    // RTLD_NOW resolves all symbols while loading, so a library with an unresolved one gives a
    // null handle here instead of failing inside the call. RTLD_LOCAL keeps its symbols from
    // libraries loaded later.
    void* handle = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    using CheckStartApp = int (*)(int, const char*, const char*);
    auto check = handle ? reinterpret_cast<CheckStartApp>(::dlsym(handle, "checkStartApp")) : nullptr;
    if (!check) {
        Log(__LINE__, "doAppStartCheck", 0, "doAppStartCheck:idBundleInstance is nil.");
    } else {
        // Stays empty when the information file gives no version text; the plug-in is called all
        // the same.
        std::string version;
        if (const platform::PlistValue* v = m_info.find("CFBundleShortVersionString"); v && v->string())
            version = *v->string();
        (void)check(4, version.c_str(), "Quorvane Manager");
    }
    // Also reached when the library loaded but has no "checkStartApp", so the handle is released
    // in that case too.
    if (handle)
        ::dlclose(handle);
    return 0;
}

} // namespace qv::app
