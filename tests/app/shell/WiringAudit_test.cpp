// The application's wiring, built as start-up builds it, audited: every seam the layers below
// call is filled by the application, so no real call is dropped or answered by a default.
#include <QGuiApplication>
#include <QScreen>

#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "app/bridge/MainThreadBridge.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/shell/QVMainController.h"
#include "core/services/MonitorBridge.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/UIControllerServices.h"
#include "devicectl/QVDeviceScanServices.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "platform/usb/VirtualUsbBus.h"
#include "settings/ConfigEnvironment.h"
#include "support/TempHome.h"

namespace qv::app {
namespace {

// Whether Derived declares f itself: an inherited member's pointer has the base's class type.
#define QV_OVERRIDES(Derived, Base, f) (!std::is_same_v<decltype(&Derived::f), decltype(&Base::f)>)

// Builds a main controller over a virtual USB bus, attaches it to the wiring before each test and
// takes both down afterwards. The tests then look from the side of the lower layers: they read the
// global service pointers, the settings environment and the controller's topic calls, and compare
// them with the attached objects. Member function types are compared as well, which shows whether
// a call is answered by the controller class or merely inherited. The remaining tests send real
// calls through those globals, so they depend on the attach done in the set-up.
class WiringAudit : public ::testing::Test {
protected:
    // The order matters: the controller takes the wiring's queue when it is made, gets its
    // start-up environment before construct(), and is attached only once construct() has
    // succeeded.
    void SetUp() override
    {
        QVScanControllerEnvironment env;
        // The environment keeps a plain pointer to the fixture's bus, so the bus has to outlive
        // the controller.
        env.bus = &bus;
        // The session and network watch and the start button detector stay off, so the machine
        // running the test has no say through them.
        env.watchSessionAndNetwork = false;
        env.startButtonDetector = false;
        controller = std::make_unique<QVMainController>(wiring.queue(), env);
        auto start = QVMainController::DefaultStartupEnvironment();
        // An empty list stands in for the running commands, so start-up gets the same answer
        // whatever else is running on the machine.
        start.runningCommands = [] { return std::vector<std::string>{}; };
        controller->setStartupEnvironment(start);
        // A failure here leaves SetUp before attach(). GoogleTest then skips the test body but
        // still runs TearDown, so detach() can be called without an attach before it.
        ASSERT_EQ(controller->construct(), 0u);
        wiring.attach(*controller);
    }
    void TearDown() override
    {
        // The controller is torn down while the wiring is still attached, then detached, and
        // destroyed last, so the wiring lets go of it while the object still exists.
        controller->teardown();
        wiring.detach();
        controller.reset();
    }

    // Members are destroyed in reverse order: the controller goes before the wiring and bus it was
    // built on, and the temporary home goes last.
    test::TempHome home;
    platform::usb::VirtualUsbBus bus;
    ApplicationWiring wiring;
    std::unique_ptr<QVMainController> controller;
};

TEST_F(WiringAudit, EverySeamOfTheLayersBelowIsFilledByTheApplication)
{
    // Comparing addresses proves more than a non-null check: another bridge or controller left in
    // the global would fail too.
    EXPECT_EQ(GetMonitorBridge(), &wiring.bridge());
    // The cast gives the address of the interface part of the object, the same kind of pointer the
    // global holds.
    EXPECT_EQ(g_pUIController, static_cast<QVUIControllerServices*>(&controller->ui()));
    EXPECT_EQ(g_pScanControllerServices, static_cast<QVScanControllerServices*>(&controller->scan()));
    EXPECT_EQ(GetDeviceScanServices(), static_cast<QVDeviceScanServices*>(&controller->scan()));
    // For the image and scan job services only presence is checked, not which object fills them.
    EXPECT_NE(GetImageScanServices(), nullptr);
    EXPECT_NE(GetScanJobServices(), nullptr);

    // The settings store's environment.
    const settings::NConfigEnvironment& env = settings::ConfigEnv();
// Tests that the entry holds something callable without calling it; #f puts the entry's name in
// the failure message.
#define QV_ENV(f) EXPECT_TRUE(bool(env.f)) << "settings environment: " #f;
    QV_ENV(getLangId) QV_ENV(setLangId) QV_ENV(isEnglishLanguageVersion) QV_ENV(defaultDeviceType)
    QV_ENV(defaultDeviceType2) QV_ENV(homeFolder) QV_ENV(resourceLanguageID) QV_ENV(ocrParamFlags)
    QV_ENV(getPredefApps) QV_ENV(setPredefQMListConfig) QV_ENV(createExtAppList)
    QV_ENV(getQuickMenuModeWithSelectDevice) QV_ENV(getEScanQuickMenuModeWithSelectDevice) QV_ENV(verifyFamilyLists)
    QV_ENV(saveQMConfig) QV_ENV(listedAppSupportFormat) QV_ENV(addAutomaticProfiles) QV_ENV(extAppLabel)
    QV_ENV(autoAddProfiles) QV_ENV(bundleListEntries) QV_ENV(findApplication) QV_ENV(isUsableAppAtPath)
    QV_ENV(appLabel) QV_ENV(addExtensionApp2Profile) QV_ENV(preferencesUnavailable) QV_ENV(console)
#undef QV_ENV

    // What the start-up and shutdown steps call of the other topics (the shutdown closes the
    // device message window itself).
    QVMainController::TopicCalls& calls = controller->calls();
#define QV_CALL(f) EXPECT_TRUE(bool(calls.f)) << "main controller: " #f;
    QV_CALL(setScannerCanConnectCallBackWithPort) QV_CALL(doTryAutoConnectWifiScanner) QV_CALL(setWifiLogInfo)
    QV_CALL(getAutoConnectInfo) QV_CALL(knowsWifiScanner) QV_CALL(setWifiToolScannerInfo)
    QV_CALL(disconnectWithSpecialDevice) QV_CALL(isLeftPopShowEscanModeMSG) QV_CALL(initOCREngin)
    QV_CALL(freeOCREngine) QV_CALL(setQuickMenuActive) QV_CALL(setExtAppActive) QV_CALL(setImageConfirmActive)
    QV_CALL(clearLaunchedExtAppInfo)
#undef QV_CALL

    // Each call the layers below make of the UI coordinator and the scan job controller is
    // answered by them, not by the interface's stand-in answer.
#define X(f) EXPECT_TRUE((QV_OVERRIDES(QVUIController, QVUIControllerServices, f))) << "UI coordinator: " #f;
    X(mainScreenSize) X(terminateApplication) X(checkApplicationSettingStatus) X(deviceChange) \
    X(setAutoSleepWhenDeviceConnect) X(getMonitorStatus) X(monitorStatus) X(setMonitorStatus) X(appExitError) \
    X(updateDockMenu) X(updateDockIcon) X(doUpdateScanStatus) X(doScanFinishForJ2180) \
    X(setScanWindowScanCancelStatus) X(isJ2180A3Half) X(statusEndNotify) X(updateRegisterStatusAfterScan) \
    X(resetTimerScanInterval) X(addScanPreviewImage) X(showMessageWithHelp) X(closeAllSheetWindow) \
    X(resetAppLaunchFlags) X(clearAcrobatFlags) X(resetForNewScanJob) X(setQuickMenu) X(registerApplicationID) \
    X(clearLaunchingProcess) X(getApplicationNameWithIndex) X(checkOCREngineExistWithExtAppConfig) \
    X(initOCREngin) X(isNeedOpenMultiFeedWindow) X(isExtAppCSSepaPageSizeEnabled) \
    X(getEScanModeFromExtAppSettingFileByCommandId) X(isPreCorrectionEnableForEScan) X(setExtAppConfigToCropWnd) \
    X(wifiDisconnected) X(wifiBatteryRanOut) X(clearWifiDisconnected) X(doWithError) X(setScanning) \
    X(openErrorWindow) X(openScanWindow) X(closeScanWindow) X(closeContinueScanWindow) X(setOCRSettingPageMode) \
    X(languageCheckPakage) X(isOCRLanguagePackageInstalled) X(isMarkerOCRLanguage) X(ocrEngineLanguageId) \
    X(isOCRProcessRunning) X(getOCRCanceledMode) X(checkIsDoOCR) X(launchOCRProcessForScan) X(cancelOCR) \
    X(startOCRTimerAction) X(msgAlert) X(msgAlertWithErrCode) X(timerScanStoped) X(openContinueScanWindow) \
    X(openEScanMessageWindow) X(openCropWindow) X(closeSearchablePDFWindow) X(setFrontProcess) \
    X(acrobatCannotLaunch) X(setAcrobatCannotLaunch) X(acrobatNeednotLaunch) X(getImageHandleMethodBySettings) \
    X(openMultiCropModeSelectionWnd) X(getDetectDocTypeInfoValue) \
    X(isAllPageWhiteForkT300AndJ2180i) X(openSavePanelAndRenameFiles) \
    X(setSuccessRenameFileName) X(setCustomFileName) X(showDocThen) X(lauchQuickMenu) X(timerScanStopTimer) \
    X(openWaitCombineImageWindow) X(msgNotify) X(msgNotifyYesOrNo) X(msgNotifyYesOrNoDefaultNo) X(registeredExtAppBundleID) \
    X(deviceNameOfType) X(openSearchablePDFWindow) X(msgNotifyOKOrCancel) X(getAutoConnectInfo) \
    X(getEnabledScannerList) X(getWifiToolScannerInfo) X(setWifiToolScannerInfo) X(deviceChangeWifi) \
    X(quickMenuLaunched) X(checkIsCurrentExtApp)
#undef X
#define X(f) EXPECT_TRUE((QV_OVERRIDES(QVScanController, QVScanControllerServices, f))) << "scan job controller: " #f;
    X(slot1ConnectType) X(ocrLibraryLoaded) X(freeOCRLibrary) X(addScanPreviewImage) X(scanClick) \
    X(scanClickFromPageMekuri) X(monitorStatusChanged) X(scanClickForAutoFeed) X(isMobileOccupy) \
    X(isDeviceQvCloudOccupied) X(isLaunchFirmupdateTool) X(launchFirmupdateTool) X(setDeviceConnected) \
    X(doBatchStarting) X(continueScanWndOpenning) X(activeDeviceCtl) X(deviceChangeForQvCloudOnMainThread) \
    X(eepromFixupTable) X(handOffJob) X(setLaunchedAppBundleID) X(setAbsoluteError) X(scanSettingValueForExtApp) \
    X(scanSettingStringForExtApp) X(wifiDeviceFinder) X(isNetWorkCutOff)
#undef X
}

// The flag serves as the probe: it is set beforehand, and the Stop event clears it when it
// arrives.
TEST_F(WiringAudit, ACommandEventPostedByAnyThreadReachesTheScanJobController)
{
    QVScanController& scan = controller->scan();
    scan.m_bFinishSearchablePDF = true;
    // Joining first makes sure the event has been posted before the loop is turned; otherwise the
    // check could run too early.
    std::thread([] { EXPECT_EQ(SendCommondToMonitor(FourCC("Stop"), 2), 0); }).join();
    test::TurnLoop();
    EXPECT_FALSE(scan.m_bFinishSearchablePDF);

    // Once detached (the controller about to go) a late command is dropped.
    wiring.detach();
    // Set again because the first event cleared it; if it is still true at the end, the second
    // event never arrived.
    scan.m_bFinishSearchablePDF = true;
    // The answer is 0 here as well, so the return value does not tell a sender whether the event
    // was delivered.
    EXPECT_EQ(SendCommondToMonitor(FourCC("Stop"), 2), 0);
    // The loop still has to turn, or an event merely waiting in the queue would look like a
    // dropped one.
    test::TurnLoop();
    EXPECT_TRUE(scan.m_bFinishSearchablePDF);
}

// Asks through the global pointer, the way a lower layer does.
TEST_F(WiringAudit, TheScreenSizeIsThatOfThePrimaryScreen)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Height comes first in the call: a 1920 by 1080 screen must give h = 1080 and w = 1920, and
    // swapped results would fail on any screen that is not square.
    short h = 0, w = 0;
    ASSERT_TRUE(g_pUIController->mainScreenSize(&h, &w));
    EXPECT_EQ(w, screen->geometry().width());
    EXPECT_EQ(h, screen->geometry().height());
}

} // namespace
} // namespace qv::app
