// The command dispatcher: its table of codes, the message-box gate through the bridge's
// queue, the overhead scanner's cancel wait, the device-creation errors and the quick menu's
// clean-up.
#include "app/coordinator/CommandDispatcher.h"

#include <QMessageBox>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/bridge/CommandCodes.h"
#include "app/bridge/MainThreadBridge.h"
#include "app/windows/ModalFrame.h"
#include "app/QtLoop.h"
#include "app/support/RecordingCoordinator.h"
#include "app/support/RecordingScanJobPort.h"
#include "core/files/TempFolders.h"
#include "core/services/UIControllerServices.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"

namespace {

using namespace qv;
using namespace qv::app;
using Log = std::vector<std::string>;

UserInfo Info(const char* key, int64_t v)
{
    UserInfo info;
    info.emplace(key, platform::PlistValue(v));
    return info;
}

// The lookup result is dereferenced unchecked, so the code must be one that FindCommandCode knows.
std::string NameOf(uint32_t code) { return std::string(FindCommandCode(code)->name); }

// Packs four characters with the first in the highest byte, so "sclk" becomes 0x73636C6B. It does
// at run time for the table's strings what FourCC does for literals. The casts to uint8_t stop a
// negative char from spreading sign bits over the other bytes, and the string needs at least four
// characters.
uint32_t Code(const char* s)
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

// The window type the message boxes set, shared with the recording coordinator.
class WindowTypeServices : public QVUIControllerServices {
public:
    // Registers itself as the process-wide UI controller for its lifetime. The destructor clears
    // that pointer whoever set it last, so two instances must not overlap.
    explicit WindowTypeServices(int& type) : m_type(type) { g_pUIController = this; }
    ~WindowTypeServices() override { g_pUIController = nullptr; }
    // Kind 11 is the window type. It is read through the reference, so a type that a test writes
    // straight into ui.winType is seen here at once.
    int getScanIntValueWithType(int kind) override { return kind == 11 ? m_type : -1; }
    void setWindowTypeWhenWindowOpen(int type) override { m_type = type; }
    int readIntValueFromMainConfigWithKey(int) override { return -1; }
    void saveIntValueForMainConfigValue(int, int) override {}
    bool isRegisterByExtApp() override { return false; }
    long checkAppWhetherSupportEScan(long) override { return 0; }
    int getQvCloudMode() override { return 0; }
    bool quickMenuOn() override { return false; }
    int quickMenuPreset() override { return 0; }
    void setAppExitError(bool) override {}
    int32_t latestCustomPageID(bool) override { return 0; }
    void setLatestCustomPageID(bool, int32_t) override {}

private:
    int& m_type;
};

// Commands can take two routes. The Send functions go through bridge and queue to the handler,
// which records the name and passes it on only if dispatchPosted is set. Dispatch and direct calls
// skip the queue and enter the dispatcher at once.
class DispatcherTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        SetMonitorBridge(&bridge);
        // The probe tells the queue whether a message box is up, and the hook below wakes it when
        // the box closes. Without the hook, entries held back under a box would have nothing here
        // to release them.
        queue.SetModalProbe(&ModalFrame::MessageBoxUp);
        ModalFrame::SetAfterClose([this] { queue.ResumeAfterModal(); });
        queue.SetHandler([this](const QVNotification& n) {
            posted.push_back(n.name);
            if (dispatchPosted)
                dispatcher.Observe(n);
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture and is kept outside it, so a box closed by a later test
        // would otherwise call into a destroyed object.
        ModalFrame::SetAfterClose(nullptr);
        SetMonitorBridge(nullptr);
    }
    void Dispatch(uint32_t code, std::optional<UserInfo> info = std::nullopt)
    {
        dispatcher.QueueNotification(QVNotification{NameOf(code), nullptr, std::move(info)});
    }

    // Waits advance this clock instead of taking real time, which lets the cancel test compare a
    // pause with an exact number of milliseconds.
    platform::ScopedVirtualClock clock;
    // The order of these members matters. The log comes before the two recorders that write to it,
    // ui before the services that bind to its winType, and the queue before the bridge and
    // dispatcher built on it.
    Log log;
    test::RecordingCoordinator ui{log};
    test::RecordingScanJobPort scan{log};
    WindowTypeServices services{ui.winType};
    MainThreadQueue queue;
    int sender = 0;
    MainThreadBridge bridge{queue, &sender};
    CommandDispatcher dispatcher{ui, scan, queue};
    std::vector<std::string> posted;
    // Off by default, so that notifications coming back through the queue are recorded without
    // being carried out.
    bool dispatchPosted = false;
};

// One case of the command table: setup puts the fresh recorders into the state that selects a
// branch, and the two lists say what must follow. A code has several rows where state or the
// presence of info changes the outcome.
struct Row {
    const char* code;
    bool withInfo;
    std::function<void(test::RecordingCoordinator&, test::RecordingScanJobPort&)> setup;
    Log calls;              // before the tray refresh
    Log reposted = {};      // notifications that come back through the queue
};

// Each row runs one command on fresh recorders and compares the complete log, so an extra call
// fails as surely as a missing one. The refresh pair is expected even for rows whose command does
// nothing.
TEST_F(DispatcherTest, EveryCodeOfTheTableMakesItsCallAndRefreshesTheTray)
{
    using UI = test::RecordingCoordinator;
    using Scan = test::RecordingScanJobPort;
    auto none = [](UI&, Scan&) {};
    const Row rows[] = {
        {"Adbc", false, [](UI&, Scan& s) { s.canAdd = true; }, {"needAddDeviceByController"}},
        {"Adbc", false, none, {}},
        {"Comp", false, none, {"DoSearchablePDFFinish"}},
        {"InEr", false, none, {"DoSearchablePDFError"}},
        {"ThEr", false, none, {"DoCreatThreadError"}},
        {"Stop", false, none, {"setFinishSearchablePDF 0", "DoCancelSearchablePDF"}},
        {"LoPa", false, [](UI&, Scan& s) { s.lastScanType = 2; }, {"startFeedingWithScanningSide 1"}},
        {"LoPa", false, [](UI&, Scan& s) { s.lastScanType = 1; }, {"startFeedingWithScanningSide 2"}},
        {"OnCS", true, none, {"changeActiveDevice 0", "continueScanWhenCropIsOpenning"}},
        {"bacs", false, none, {"doScanFinishForJ2180"}},
        {"bacs", false, [](UI&, Scan& s) { s.timerScan = true; }, {}},
        {"baip", false, none, {"DoScanCancelForJ2180"}},
        {"cbfe", true, none, {"finishImageCombine"}},
        {"dbas", true, none, {"openDeviceSleepMessage 6 0", "setBatteryDevDisconnectMsgCanShow 0"}},
        {"dbas", true, [](UI& u, Scan&) { u.sleepMessageResult = 2; }, {"openDeviceSleepMessage 6 0"}},
        {"dbas", false, none, {}},
        {"deas", true, none, {"openDeviceSleepMessage 5 0"}},
        {"deas", false, none, {}},
        {"dcoc", true, none, {"deviceChangeWithInfo"}},
        {"dvcg", false, none, {"doDeviceChange"}},
        {"dvcg", false, [](UI&, Scan& s) { s.scanningClosed = true; }, {}, {"DevChange"}},
        {"ktbt", true, none, {"setBatteryInfo", "openBatteryMessage"}},
        {"ktbt", false, none, {}},
        {"oerr", false, none, {"openOccupyErrWindow"}},
        {"rewi", false, none, {"refreshWifiItem"}},
        {"rspw", true, none, {"refreshSearchablePDFWindow"}},
        {"rspw", true, [](UI& u, Scan&) { u.ocrAlert = 1; }, {}},
        {"sccl", false, none, {"doScanCancel"}},
        {"sccs", true, none, {"doScanClick"}},
        {"sccs", false, none, {}},
        {"sclk", true, none, {"doScanClick"}},
        {"sclk", true, [](UI& u, Scan&) { u.registered = u.ignoreButton = true; }, {}},
        {"sclk", true, [](UI& u, Scan&) { u.registered = true; }, {"doScanClick"}},
        {"sclk", false, none, {}},
        {"scfn", false, none, {"doScanFinish"}, {"AddDeviceByController"}},
        {"soer", false, none, {"doScanError"}},
        {"soer", false, [](UI&, Scan& s) { s.canAdd = true; }, {"doScanError"}, {"AddDeviceByController"}},
        {"ssas", false, none, {"doUpdateScanStatus ssas"}},
        {"qvcs", false, none, {"doUpdateScanStatus qvcs"}},
        {"ssih", false, none, {"doUpdateScanStatus ssih"}},
        {"sssc", false, none, {"doUpdateScanStatus sssc"}},
        {"ssso", false, none, {"doUpdateScanStatus ssso"}},
        {"udss", false, none, {"doUpdateScanStatus udss"}},
        {"ussc", false, none, {"doUpdateScanStatus ussc"}},
        {"ssbc", false, [](UI&, Scan& s) { s.hwType = 40; }, {"doHW400StopButtonClick"}},
        {"ssbc", false, none, {}},
        {"sude", false, none, {"terminateAppWhenUSBDriverError"}},
        {"hwmc", true, [](UI& u, Scan&) { u.winType = 14; }, {"doScanClick"}},
        {"hwmc", true, none, {}},
        {"hwws", false, none, {"class1WaitStart"}},
        {"tscd", false, none, {"timerScanCountdownStart"}},
        {"tscp", false, [](UI&, Scan& s) { s.timerScan = true; }, {"cancelTimerScan"}},
        {"tscp", false, none, {}},
        {"vcdc", false, [](UI&, Scan& s) { s.timerScan = true; }, {"cancelTimerScan"}},
        {"ulpm", false, none, {"openUserLogInPopMessage"}},
        {"vcds", false, none, {"W730ScanCountdownStart"}},
        {"vofs", false, none, {"finishScan 000"}},
        // The finish that waited goes on with the arguments it kept.
        {"vofs", false, [](UI&, Scan& s) { s.ocrFinish = {false, true, true}; }, {"finishScan 011"}},
        {"vofs", false, [](UI&, Scan& s) { s.ocrFinish = {true, false, false}; }, {"finishScan 100"}},
        {"vofs", false, [](UI& u, Scan&) { u.ocrAlert = 1; }, {"resetOCRAlertReturnCode"}, {"Scan Finish For OCR"}},
        {"vosf", false, none, {"doScanFinish"}},
        {"vosf", false, [](UI& u, Scan&) { u.ocrAlert = 1; }, {"resetOCRAlertReturnCode"}, {"Do Scan Finish For OCR"}},
        {"wiac", true, none, {"doWifiAutoConnected"}},
        {"wiac", false, none, {}},
        {"bapo", false, none, {}},
        {"upde", false, none, {}},
    };
    std::set<uint32_t> covered;
    for (const Row& r : rows) {
        log.clear();
        posted.clear();
        // Assigning to the existing objects resets their state but keeps their addresses, so the
        // reference that services holds to ui.winType stays valid.
        ui = test::RecordingCoordinator(log);
        scan = test::RecordingScanJobPort(log);
        r.setup(ui, scan);
        const uint32_t code = Code(r.code);
        covered.insert(code);
        const std::string name = NameOf(code);
        // A row with info passes an empty dictionary, not a missing one, and the difference
        // counts: sccs with an empty dictionary starts a scan click, while sccs without any does
        // nothing.
        dispatcher.QueueNotification(
            QVNotification{name, nullptr, r.withInfo ? std::optional<UserInfo>(UserInfo{}) : std::nullopt});
        Log expected = r.calls;
        expected.push_back("updateDockMenu");
        expected.push_back("updateDockIcon");
        EXPECT_EQ(log, expected) << r.code;
        // Posted notifications arrive only now, after the log was compared. For scfn, the log
        // holds doScanFinish and this turn then delivers AddDeviceByController.
        test::TurnLoop();
        EXPECT_EQ(posted, r.reposted) << r.code;
    }
    // Guards the other direction: a code added to the dispatcher's table without a row above fails
    // here by name.
    for (uint32_t code : CommandDispatcher::TableCodes())
        EXPECT_TRUE(covered.count(code)) << "no row for " << NameOf(code);

    // A name outside the table only refreshes the tray.
    log.clear();
    dispatcher.QueueNotification(QVNotification{"NoSuchCommand", nullptr, std::nullopt});
    EXPECT_EQ(log, (Log{"updateDockMenu", "updateDockIcon"}));
}

// Of the five codes posted under the box, sclk is dropped, ktbt passes at once, and udss, soer and
// dvcg wait. The handler feeds the dispatcher in this test, so the log shows what was really
// carried out and when.
TEST_F(DispatcherTest, CodesDuringAMessageBoxComeBackOnceAfterItAndScanClicksAreLost)
{
    dispatchPosted = true;
    {
        ModalFrame box; // window type 20 while it lives
        ASSERT_EQ(ui.winType, 20);
        std::thread worker([] {
            const UserInfo press = Info("Device Pointer", 7);
            const UserInfo battery = Info("Battery", 5);
            SendNotificationQueueToMonitorToUSerInfo(FourCC("sclk"), 2, &press);
            SendNotificationQueueToMonitor(FourCC("udss"));
            SendNotificationQueueToMonitor(FourCC("soer"));
            SendNotificationQueueToMonitorToUSerInfo(FourCC("ktbt"), 2, &battery);
            SendNotificationQueueToMonitor(FourCC("dvcg"));
        });
        worker.join();
        test::TurnLoop();
        SendNotificationQueueToMonitor(FourCC("udss")); // again while held back: still once
        test::TurnLoop();
        // Only the battery report went through, at once.
        EXPECT_EQ(log, (Log{"setBatteryInfo", "openBatteryMessage", "updateDockMenu", "updateDockIcon"}));
        // A code that reaches the dispatcher itself under the box waits the same way.
        log.clear();
        Dispatch(FourCC("oerr"));
        test::TurnLoop();
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(ui.winType, 0);
    // The log is cleared after the box has closed and before the loop turns. Held codes must
    // therefore run from the loop and not inside the closing of the box, or their calls would be
    // wiped here.
    log.clear();
    test::TurnLoop();
    const Log refresh{"updateDockMenu", "updateDockIcon"};
    Log expected;
    // The order is that of the first posts, with oerr last because it was dispatched later. The
    // second udss adds no entry and does not move the first one back.
    for (const char* call : {"doUpdateScanStatus udss", "doScanError", "doDeviceChange", "openOccupyErrWindow"}) {
        expected.push_back(call);
        expected.insert(expected.end(), refresh.begin(), refresh.end());
    }
    EXPECT_EQ(log, expected);
    test::TurnLoop();
    EXPECT_EQ(log.size(), expected.size()); // nothing comes twice
}

// With hardware type 40 a cancel is not carried out at once. While the preview is incomplete the
// command puts itself back into the queue, and the time it waits passes on the virtual clock.
TEST_F(DispatcherTest, OverheadCancelWaitsForThePreviewThenOnePause)
{
    dispatchPosted = true;
    scan.hwType = 40;
    ui.previewComplete = false;
    const auto t0 = platform::Now();
    Dispatch(FourCC("sccl"));
    test::TurnLoop(); // keeps coming back while the preview is incomplete
    EXPECT_EQ(std::count(log.begin(), log.end(), "doScanCancel"), 0);
    EXPECT_GE(platform::ElapsedMs(t0, platform::Now()), 400);

    ui.previewComplete = true;
    log.clear();
    test::TurnLoop();
    // First complete pass sets the flag and comes back once; the next one cancels.
    EXPECT_EQ(std::count(log.begin(), log.end(), "doScanCancel"), 1);
    // The flag set by the first cancel is still in force, so this one completes inside Dispatch
    // without a turn of the loop. It costs exactly 200 virtual milliseconds.
    log.clear();
    const auto t1 = platform::Now();
    Dispatch(FourCC("sccl"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "doScanCancel"), 1); // later cancels: one pause
    EXPECT_EQ(platform::ElapsedMs(t1, platform::Now()), 200);
}

TEST_F(DispatcherTest, DeviceCreationErrors)
{
    // Calls the error handler directly, past the queue and its message-box gate. The notification
    // name stays the same throughout, so only the code in the info and the recorders' state vary.
    auto error = [&](uint32_t code) {
        dispatcher.handleErrorQueue(QVNotification{"DeviceIsUsed", nullptr, Info("Error Code Keystring", code)});
    };
    // A second scanner while the continue-scan window is up: error window 24 instead.
    scan.multiDevError = true;
    ui.continueOpen = true;
    error(0xD00400A1);
    EXPECT_EQ(log, (Log{"closeContinueScanWindow", "openErrorWindow 24 0 0"}));
    // With the error window up, or during the multi-feed review, nothing more is shown.
    log.clear();
    ui.continueOpen = false;
    ui.errorOpen = true;
    error(0xD00400A1);
    // The first condition is taken back before the second is set, so each is shown to suppress the
    // error by itself.
    ui.errorOpen = false;
    ui.status = 11;
    error(0xD00400A1);
    EXPECT_TRUE(log.empty());

    // The device name fills both places of the text; the box is framed by the absolute error.
    scan.multiDevError = false;
    ui.status = 0;
    QString shown;
    // Has to be arranged before the error is raised, because the box is answered while
    // handleErrorQueue is still running. The log is checked right after that call and already
    // contains the step that follows the box.
    test::AnswerNextBox([&](QMessageBox* box) {
        shown = box->text() + "\n" + box->informativeText();
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::AcceptRole) {
                b->click();
                return;
            }
    });
    error(0xD00400A3);
    EXPECT_EQ(shown.count("Model16"), 2) << shown.toStdString();
    EXPECT_EQ(log, (Log{"setAbsoluteErr 1", "setFrontProcess", "setAbsoluteErr 0"}));

    // Under another message box the error is dropped.
    log.clear();
    // Setting the type by hand imitates an open message box without creating one.
    ui.winType = 20;
    error(0xD00400A0);
    EXPECT_TRUE(log.empty());
}

// What may be deleted is decided by the scan port's own file list and the application's own
// temporary folder, not by anything the notice carries. The four files in the scan folder cover a
// listed file, an unlisted one and a listed link to the unlisted one.
TEST_F(DispatcherTest, QuickMenuCloseDeletesOnlyTheJobsOwnFiles)
{
    namespace fs = std::filesystem;
    const fs::path dir = home.path() / "scans";
    fs::create_directories(dir);
    auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
    const fs::path a = dir / "a.pdf", b = dir / "b.pdf", other = dir / "not-ours.pdf", link = dir / "link.pdf";
    touch(a);
    touch(b);
    touch(other);
    fs::create_symlink(other, link);
    // The link is listed but its target is not. Following it during the clean-up would remove
    // not-ours.pdf, which the check below would notice.
    scan.files = {a.string(), b.string(), link.string()};

    std::string tempFolder;
    ASSERT_EQ(GetTempFolder(&tempFolder, kExtAppTempFolder), 0);
    const fs::path resultFile = fs::path(tempFolder) / "ScanResult_1.plist";
    touch(resultFile);
    ui.resultFile = "/elsewhere/ScanResult_1.plist"; // only its name is used, in our own folder

    UserInfo info = Info("QMReturnCode", 65544);
    info.emplace("FILES", platform::PlistValue(other.string())); // paths with the notice are never read
    dispatcher.QMNotification(QVNotification{"QMCLOSE", nullptr, info});
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_FALSE(fs::exists(resultFile));
    EXPECT_EQ(log, (Log{"makeQuickMenuTaskTerminate", "clearResultFiles", "releaseSheetArray 1", "clearBizTempFiles",
                        "setQMLaunched 0", "updateMonitorStatus", "updateDockIcon", "updateDockMenu"}));

    // A reopen failure deletes nothing, whatever code comes with it.
    touch(a);
    touch(resultFile);
    log.clear();
    // Code 17 is also used in the next test, where it opens a window. Here the QMREOPENERROR entry
    // takes precedence, so the files stay and the main window is not opened.
    UserInfo reopen = Info("QMReturnCode", 17);
    reopen.emplace("QMREOPENERROR", platform::PlistValue(int64_t(0x10000001)));
    dispatcher.QMNotification(QVNotification{"QMCLOSE", nullptr, reopen});
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(resultFile));
    EXPECT_EQ(std::count(log.begin(), log.end(), "openMainWindow"), 0);
}

// The return code selects the window: 34 opens the main window, and 17 together with bEscanMode
// set to 1 opens the e-scan one.
TEST_F(DispatcherTest, QuickMenuCloseWithSettingsCodeOpensTheSettingsWindow)
{
    scan.canAdd = true;
    dispatchPosted = false;
    dispatcher.QMNotification(QVNotification{"QMCLOSE", nullptr, Info("QMReturnCode", 34)});
    // Stops the test on a short log, since size() - 3 is unsigned and would wrap round to a huge
    // index.
    ASSERT_GE(log.size(), 3u);
    // Third from the end, because two more entries are logged after the window has been opened.
    EXPECT_EQ(log[log.size() - 3], "openMainWindow");
    EXPECT_EQ(posted, (std::vector<std::string>{"AddDeviceByController"})); // posted at once
    log.clear();
    UserInfo eScan = Info("QMReturnCode", 17);
    eScan.emplace("bEscanMode", platform::PlistValue(int64_t(1)));
    dispatcher.QMNotification(QVNotification{"QMCLOSE", nullptr, eScan});
    EXPECT_EQ(std::count(log.begin(), log.end(), "openEscanMainWindow"), 1);
}

} // namespace
