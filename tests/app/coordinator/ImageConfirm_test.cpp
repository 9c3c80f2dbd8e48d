// The UI coordinator after an overhead-scanner scan, offscreen on virtual time: the image-
// confirmation helper (a stand-in program of the test, or a process the test plays) and its
// answers, the combining of the crop process (a recording fake with chosen codes), the
// crop-mode choice, the rename panel and the occupancy error.
#include "app/coordinator/QVUIController.h"

#include <QMessageBox>

#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "app/windows/SavePanelPort.h"
#include "app/windows/WindowFactory.h"
#include "app/windows/WindowTypeCode.h"
#include "app/support/FakeDeviceState.h"
#include "app/support/FakeWindows.h"
#include "app/support/RecordingScanJobPort.h"
#include "core/ResultCodes.h"
#include "core/files/TempFolders.h"
#include "core/services/MonitorBridge.h"
#include "support/RecordingMonitorBridge.h"
#include "core/services/ShellGlobals.h"
#include "devicectl/imageproc/SvcImageParams.h"
#include "platform/clock/VirtualClock.h"
#include "platform/launch/ProcessLauncher.h"
#include "scan/output/ResultFileNaming.h"
#include "scan/VirtualTimers.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::app;
using namespace std::chrono_literals;
using test::Log;

bool Has(const Log& log, const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); }
long Count(const Log& log, const std::string& entry) { return std::count(log.begin(), log.end(), entry); }

// The scan job with the crop process: every call is logged, the answers are the test's.
class CropScanJob : public test::RecordingScanJobPort {
public:
    using RecordingScanJobPort::RecordingScanJobPort;
    bool hasSheets() override { return sheets; }
    uint32_t scannedSheetCount() override { return scanned; }
    QV_SCANNING_SETTING scanningSetting() override { return setting; }
    bool doBatchStarting() override { return batch; }
    void setDoBatchStarting(bool on) override
    {
        Note(on ? "setDoBatchStarting 1" : "setDoBatchStarting 0");
        batch = on;
    }
    void sentJobEndCommandForW730() override { Note("sentJobEndCommandForW730"); }
    void sentDoBatchCommandForW730(bool on) override { Note(on ? "batch on" : "batch off"); }
    void setCropWndOpenStatus(bool on) override { Note(on ? "setCropWndOpenStatus 1" : "setCropWndOpenStatus 0"); }
    uint32_t setPlistByModeForCrop(int mode) override
    {
        Note("setPlistByModeForCrop " + std::to_string(mode));
        return plistResult;
    }
    int32_t startCombineCropFiles(bool read) override
    {
        Note(read ? "startCombineCropFiles 1" : "startCombineCropFiles 0");
        return combineResult;
    }
    int32_t combinePDFForCrop() override
    {
        Note("combinePDFForCrop");
        return pdfResult;
    }
    RenameNaming renameNaming() override { return naming; }
    uint32_t savePanelDidEnd(const std::optional<fs::path>& path, const std::optional<std::string>& name, bool,
                             int rc, int digits, std::vector<fs::path>& files, bool) override
    {
        Note("savePanelDidEnd " + std::to_string(rc) + " " + name.value_or("-") + " " + std::to_string(digits) + " " +
             std::to_string(files.size()) + " " + (path ? path->filename().string() : "-"));
        const uint32_t answer = panelAnswers.empty() ? 0 : panelAnswers.front();
        if (!panelAnswers.empty())
            panelAnswers.erase(panelAnswers.begin());
        return answer;
    }

    bool sheets = true;
    uint32_t scanned = 1;
    QV_SCANNING_SETTING setting;
    bool batch = false;
    uint32_t plistResult = 0;
    int32_t combineResult = 0;
    int32_t pdfResult = 0;
    RenameNaming naming;
    std::vector<uint32_t> panelAnswers;
    test::Log* notes = nullptr;

private:
    void Note(const std::string& s) { notes->push_back(s); }
};

using PostedCodes = test::RecordingMonitorBridge;

class ImageConfirmTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        WindowFactory::Clear();
        SetMonitorBridge(&posted);
        scan.notes = &log;
        scan.hwType = 40;
        scan.setting.iPaperType = 1;         // documents
        scan.setting.iMultiPreCorrection = 1; // to be confirmed
        env.Set("QV_RESOURCES_DIR", (home.path() / "res").string());
        // A stand-in of the helper: it notes its arguments, then quits a little later.
        program = home.path() / "res/QVImgConfirm.app/Contents/MacOS/QVImgConfirm";
        args = home.path() / "args.txt";
        test::WriteFile(program, "#!/bin/sh\necho \"$*\" > '" + args.string() + "'\nsleep 0.3\n");
        fs::permissions(program, fs::perms::owner_all);
        std::string temp;
        ASSERT_EQ(GetTempFolder(&temp, "CropInfo"), 0);
        cropInfo = temp;
        for (const char* name : {"CropInfo_10.plist", "CropInfo_2.plist", "CropInfo_1.plist"})
            test::WriteFile(cropInfo / name, "<plist/>");
        ui = std::make_unique<QVUIController>(scan);
        ASSERT_EQ(ui->construct(), 0u);
        ui->m_makeRepeatingTimer = timers.Factory();
        log.clear();
    }
    void TearDown() override
    {
        ui.reset();
        SetMonitorBridge(nullptr);
        WindowFactory::Clear();
    }

    // The test plays the helper: started with the arguments logged, running until it quits.
    void PlayTheHelper()
    {
        ui->m_imageConfirmOps.spawn = [this](const std::vector<std::string>& argv, pid_t* pid) {
            launches.emplace_back(argv.begin() + 1, argv.end());
            *pid = 4242;
            helperRuns = true;
            return 0;
        };
        ui->m_imageConfirmOps.running = [this](pid_t pid) { return pid == 4242 && helperRuns; };
    }
    // The helper quits with its answer (as its quit event delivers it); the watch notices.
    void HelperQuits(uint32_t code, int modified)
    {
        ui->setCropErrorCode(code);
        ui->setCropModifiedStatus(modified);
        helperRuns = false;
        timers.RunFor(2100ms);
    }
    std::string TypeOfLaunch(size_t i) const
    {
        const auto& a = launches.at(i);
        return a.size() >= 4 ? a[a.size() - 4] : "";
    }

    platform::ScopedVirtualClock clock;
    test::VirtualTimers timers{*clock};
    test::ScopedEnv env;
    Log log;
    CropScanJob scan{log};
    PostedCodes posted{PostedCodes::Install::No};
    fs::path cropInfo, program, args;
    std::unique_ptr<QVUIController> ui;
    std::vector<std::vector<std::string>> launches;
    bool helperRuns = false;
};

TEST_F(ImageConfirmTest, TheHelperProgramGetsTheCropInfoFilesAndItsEndIsWatched)
{
    g_nOCROpenMode = 3;

    scan.batch = true;
    ui->doCropBySetting(false, false, true);
    ASSERT_NE(ui->imageConfirmPid(), 0);
    EXPECT_EQ(ui->windowType(), kWindowImageConfirmation);
    EXPECT_EQ(log, (Log{"setDoBatchStarting 0", "sentJobEndCommandForW730", "batch off", "setCropWndOpenStatus 1",
                        "setPlistByModeForCrop 0"}));
    const auto pid = pid_t(ui->imageConfirmPid());
    for (int i = 0; i < 500 && platform::IsProcessRunning(pid); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(platform::IsProcessRunning(pid));
    std::string line = test::ReadFile(args);
    const std::string files = (cropInfo / "CropInfo_1.plist").string() + " " + (cropInfo / "CropInfo_2.plist").string() +
                              " " + (cropInfo / "CropInfo_10.plist").string() + " 1 ";
    ASSERT_EQ(line.compare(0, files.size(), files), 0) << line;
    line.erase(0, files.size());
    const std::string sse2 = gHasSSE2 ? "1" : "0";
    EXPECT_EQ(line.substr(line.find(' ')), " 3 " + sse2 + "\n") << line; // language, open mode, SSE2

    // It ended without changes (its quit event said so): the cropped files are combined.
    log.clear();
    ui->setCropErrorCode(0);
    ui->setCropModifiedStatus(0);
    timers.RunFor(2100ms);
    EXPECT_EQ(ui->imageConfirmPid(), 0);
    EXPECT_EQ(ui->windowType(), kWindowNone);
    EXPECT_EQ(log, (Log{"startCombineCropFiles 0", "combinePDFForCrop"}));
    EXPECT_EQ(timers.Live(), 0);

    // Without crop-info files or without the program nothing starts, and the scan ends in error
    // (of its own when the program is not installed).
    fs::remove_all(cropInfo);
    ui->doCropBySetting(false, false, true);
    EXPECT_EQ(scan.lastReturn, 0xB001FFFFu);
    test::WriteFile(cropInfo / "CropInfo_0.plist", "<plist/>");
    fs::remove(program);
    scan.lastReturn = 0;
    EXPECT_EQ(ui->launchImgConfirm(ui->getCropInfoPlist(), "2"), 0xB001FFFEu);
    ui->doCropBySetting(false, false, true);
    EXPECT_EQ(scan.lastReturn, 0xB001FFFEu) << "the error names the program as missing";
    EXPECT_EQ(posted.Count("soer"), 2);
    EXPECT_EQ(ui->windowType(), kWindowNone);
}

TEST_F(ImageConfirmTest, AHelperGoneAtItsStartFailsWithoutHoldingTheMainThread)
{
    PlayTheHelper();
    ui->m_imageConfirmOps.running = [](pid_t) { return false; };
    const auto slept = clock->Slept();
    EXPECT_EQ(ui->launchImgConfirm(ui->getCropInfoPlist(), "1"), kQVErrGeneral);
    EXPECT_EQ(clock->Slept(), slept);
    EXPECT_EQ(ui->windowType(), kWindowNone);
    EXPECT_EQ(timers.Live(), 0);

    ui->doCropBySetting(false, false, true);
    EXPECT_EQ(scan.lastReturn, 0xB001FFFFu);
    EXPECT_EQ(posted.Count("soer"), 1);
}

TEST_F(ImageConfirmTest, HelperResultCodesBecomeTheScansError)
{
    PlayTheHelper();
    const std::pair<uint32_t, uint32_t> cases[] = {{7, 0xB0010007}, {8, 0xB0011008}, {0x1234, 0xB0011234}};
    for (auto [code, result] : cases) {
        log.clear();
        ASSERT_EQ(ui->launchImgConfirm(ui->getCropInfoPlist(), "1"), 0u);
        HelperQuits(code, 1);
        EXPECT_EQ(scan.lastReturn, result) << code;
        EXPECT_FALSE(Has(log, "startCombineCropFiles 1")) << code;
    }
    EXPECT_EQ(posted.Count("soer"), 3);
    EXPECT_EQ(ui->m_iCropModifiedStatus, 0);

    // A helper that ends without its quit event is an error, even after an earlier success.
    ASSERT_EQ(ui->launchImgConfirm(ui->getCropInfoPlist(), "1"), 0u);
    HelperQuits(0, 0);
    ASSERT_EQ(ui->launchImgConfirm(ui->getCropInfoPlist(), "1"), 0u);
    helperRuns = false;
    timers.RunFor(2100ms);
    EXPECT_EQ(scan.lastReturn, 0xB0011FFFu);
    EXPECT_EQ(posted.Count("soer"), 4);
}

TEST_F(ImageConfirmTest, ModifiedStatesRerunTheConfirmation)
{
    PlayTheHelper();
    std::vector<pid_t> raised;
    ui->m_imageConfirmOps.toFront = [&](pid_t pid) { raised.push_back(pid); };
    ui->setImageConfirmActive(); // no helper yet
    ui->doCropBySetting(false, false, true);
    ui->setImageConfirmActive(); // the application became active: the helper goes in front
    EXPECT_EQ(raised, std::vector<pid_t>{4242});
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(TypeOfLaunch(0), "1");
    ASSERT_EQ(launches[0].size(), 7u);
    EXPECT_EQ(fs::path(launches[0][0]).filename(), "CropInfo_1.plist");

    HelperQuits(0, 3); // book pages to correct: again as a book
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(TypeOfLaunch(1), "2");
    EXPECT_TRUE(ui->m_bDoYobikesiFromMultiCrop);
    EXPECT_EQ(ui->windowType(), kWindowImageConfirmation);

    HelperQuits(0, 2); // and once more after the multi-crop path
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(TypeOfLaunch(2), "3");
    EXPECT_FALSE(ui->m_bDoYobikesiFromMultiCrop);
    EXPECT_EQ(Count(log, "setPlistByModeForCrop 0"), 3);

    // A re-run that cannot start ends the scan with the launch error.
    scan.plistResult = kQVErrGeneral;
    HelperQuits(0, 3);
    EXPECT_EQ(launches.size(), 3u);
    EXPECT_EQ(scan.lastReturn, 0xB001FFFFu);
    EXPECT_FALSE(ui->m_bDoYobikesiFromMultiCrop);
    EXPECT_EQ(posted.Count("soer"), 1);
    EXPECT_EQ(timers.Live(), 0);
    ui->setImageConfirmActive();
    EXPECT_EQ(raised.size(), 1u);
}

TEST_F(ImageConfirmTest, CombiningAfterTheConfirmation)
{
    PlayTheHelper();
    // Too many pages: the message, then the combining goes on.
    ASSERT_EQ(ui->launchImgConfirm(ui->getCropInfoPlist(), "1"), 0u);
    log.clear();
    scan.combineResult = -50004;
    test::AnswerNextBox([](QMessageBox* box) { box->buttons().front()->click(); });
    HelperQuits(0, 1);
    EXPECT_EQ(log, (Log{"startCombineCropFiles 1", "combinePDFForCrop"}));
    EXPECT_EQ(posted.Count("soer"), 0);

    // Nothing to combine for this scan: it finishes.
    ASSERT_EQ(ui->launchImgConfirm(ui->getCropInfoPlist(), "1"), 0u);
    log.clear();
    scan.combineResult = -50005;
    HelperQuits(0, 0);
    EXPECT_EQ(log, (Log{"startCombineCropFiles 0", "finishScan 001"}));

    // A failure: the error, nothing more.
    log.clear();
    ASSERT_EQ(ui->launchImgConfirm(ui->getCropInfoPlist(), "1"), 0u);
    scan.combineResult = -50001;
    HelperQuits(0, 0);
    EXPECT_EQ(scan.lastReturn, 0xB0023CAFu);
    EXPECT_EQ(posted.Count("soer"), 1);
    EXPECT_EQ(log.back(), "setLastQVReturn " + std::to_string(0xB0023CAFu));

    // A combine that cannot start (no crop process) ends as its end would report it.
    log.clear();
    scan.pdfResult = -50010;
    ui->startImageCombine();
    EXPECT_EQ(scan.lastReturn, uint32_t(-50010));
    EXPECT_EQ(posted.Count("soer"), 2);

    // The end of combining.
    log.clear();
    ui->finishImageCombine({{"CombineFilesErrorCode", platform::PlistValue(int64_t(0))}});
    ui->finishImageCombine({});
    EXPECT_EQ(log, (Log{"finishScan 001", "finishScan 001"}));
    ui->finishImageCombine({{"CombineFilesErrorCode", platform::PlistValue(int64_t(-50007))}});
    EXPECT_EQ(scan.lastReturn, uint32_t(-50007));
    ui->finishImageCombine({{"CombineFilesErrorCode", platform::PlistValue(int64_t(12))}});
    EXPECT_EQ(scan.lastReturn, 0xB002000Cu);
    EXPECT_EQ(posted.Count("soer"), 4);
}

TEST_F(ImageConfirmTest, WhatTheScansSettingsAsk)
{
    // Pre-correction off: the files are rewritten and the scan finishes with the caller's flags.
    scan.setting.iMultiPreCorrection = 0;
    ui->doCropBySetting(true, false, false);
    EXPECT_EQ(log, (Log{"setPlistByModeForCrop 0", "finishScan 100"}));

    // The crop-mode choice: without its window the scan is not left waiting for it.
    log.clear();
    scan.setting.iPaperType = 0;
    ui->doCropBySetting(false, false, true);
    EXPECT_EQ(log.front(), "setCropWndOpenStatus 1");
    EXPECT_EQ(scan.lastReturn, 0xB001FFFFu);
    EXPECT_EQ(posted.Count("soer"), 1);
    test::FakeWindow* choice = nullptr;
    WindowFactory::Register(WindowKind::CropModeSelection, [&](const WindowMakeContext&) {
        auto w = std::make_unique<test::FakeWindow>(log, "choice");
        choice = w.get();
        return w;
    });
    EXPECT_EQ(ui->openMultiCropModeSelectionWnd(), 0u);
    ASSERT_TRUE(choice && choice->open);
    EXPECT_EQ(ui->windowType(), kWindowCropModeChoice);

    // Document unite of the portable models: the cropped files are combined.
    log.clear();
    scan.hwType = 32;
    scan.setting.iDocuniteMode = 1;
    ui->doCropBySetting(false, false, true);
    EXPECT_EQ(log, (Log{"startCombineCropFiles 0", "combinePDFForCrop"}));
    log.clear();
    scan.setting.iIsDoSearchablePDF = 1;
    ui->doCropBySetting(false, true, true);
    EXPECT_EQ(log, (Log{"finishScan 011"}));
}

// A rename panel the test answers: it notes its set-up, confirms the typed name at the
// chosen path through the delegate, and reports the outcome.
class FakeSavePanel : public test::Recorded<SavePanelPort> {
public:
    FakeSavePanel(Log& log, std::string typed, fs::path chosen, std::string* delegateAnswer)
        : Recorded(log, "panel"), m_typed(std::move(typed)), m_chosen(std::move(chosen)), m_answer(delegateAnswer)
    {
    }
    SavePanelOutcome runModal(const SavePanelSetup& setup, const NameDelegate& delegate) override
    {
        Note("run " + setup.extension + " " + setup.folder.filename().string() + " " + setup.proposedName);
        *m_answer = delegate(m_typed, m_chosen);
        return {1, m_chosen, m_typed, false};
    }
    std::string nameFieldText() const override { return m_typed; }

private:
    std::string m_typed;
    fs::path m_chosen;
    std::string* m_answer;
};

TEST_F(ImageConfirmTest, RenamePanelProposesTheStampAndRepeatsUntilTheNameIsTaken)
{
    const fs::path folder = home.path() / "Scans";
    std::string answer;
    std::string typed = "Report";
    WindowFactory::Register(WindowKind::SavePanel, [&](const WindowMakeContext&) {
        return std::make_unique<FakeSavePanel>(log, typed, folder / (typed + ".pdf"), &answer);
    });
    scan.naming = {2, "Ignored", 3};
    scan.panelAnswers = {kQVErrGeneral, 0}; // the first name is refused
    std::vector<fs::path> files{folder / "20261214202525_001.pdf", folder / "20261214202525_002.pdf"};
    EXPECT_EQ(ui->openSavePanelAndRenameFiles(files), 0u);
    EXPECT_EQ(log, (Log{"panel run pdf Scans 20261214202525", "savePanelDidEnd 1 Report 3 2 Report.pdf",
                        "panel run pdf Scans Report", "savePanelDidEnd 1 Report 3 2 Report.pdf"}));
    EXPECT_EQ(ui->windowType(), kWindowNone);

    // The custom name of the settings is proposed for several files.
    log.clear();
    scan.naming = {3, "Minutes", 0};
    EXPECT_EQ(ui->openSavePanelAndRenameFiles(files), 0u);
    EXPECT_EQ(log.front(), "panel run pdf Scans Minutes");

    // One file renamed to its own name: the delegate answers a generated stamp instead.
    std::vector<fs::path> one{folder / "Scan.pdf"};
    typed = "Scan";
    ui->openSavePanelAndRenameFiles(one);
    const std::string year = std::to_string(LocalTimeNow().tm_year + 1900);
    EXPECT_NE(answer, "Scan");
    EXPECT_EQ(answer.compare(0, year.size(), year), 0) << answer;
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; })) << answer;
    typed = "Other";
    ui->openSavePanelAndRenameFiles(one);
    EXPECT_EQ(answer, "Other");

    // No files: no panel.
    log.clear();
    std::vector<fs::path> none;
    EXPECT_EQ(ui->openSavePanelAndRenameFiles(none), 0u);
    EXPECT_TRUE(log.empty());
}

class SheetErrorWindow : public test::FakeErrorWindow {
public:
    using FakeErrorWindow::FakeErrorWindow;
    void endChildWindow() override
    {
        Note("endSheet");
        childOpen = false;
    }
};

TEST_F(ImageConfirmTest, OccupancyReplacesTheWindowOnShow)
{
    test::FakeDeviceState devices;
    ui->setDeviceStatePort(&devices);
    SheetErrorWindow* error = nullptr;
    WindowFactory::Register(WindowKind::Error, [&](const WindowMakeContext&) {
        auto w = std::make_unique<SheetErrorWindow>(log, "error");
        error = w.get();
        return w;
    });
    test::FakeMultiFeedWindow* multiFeed = nullptr;
    WindowFactory::Register(WindowKind::MultiFeed, [&](const WindowMakeContext&) {
        auto w = std::make_unique<test::FakeMultiFeedWindow>(log, "multiFeed");
        multiFeed = w.get();
        return w;
    });
    ASSERT_EQ(ui->openErrorWindow(5, 0, false), 0);
    error->childOpen = true;
    ui->m_MonitorStatus = 7;

    log.clear();
    ui->openOccupyErrWindow(); // nobody holds the scanner
    EXPECT_TRUE(log.empty());

    devices.occ.cloud = true;
    ui->openOccupyErrWindow();
    EXPECT_EQ(log, (Log{"error endSheet", "error close", "error members 57 0", "error openError"}));

    log.clear();
    devices.occ = {};
    devices.occ.mobile = true;
    ui->setOccupyStatus(0);
    ui->openMutiFeedWindow();
    ui->m_MonitorStatus = 11;
    log.clear();
    ui->openOccupyErrWindow();
    EXPECT_EQ(log, (Log{"multiFeed close", "error members 56 0", "error openError"}));
}

} // namespace

namespace {

TEST_F(ImageConfirmTest, OverheadStopButtonStopsTheOpenWindow)
{
    test::FakeScanWindow* scanWindow = nullptr;
    WindowFactory::Register(WindowKind::ScanWindow, [&](const WindowMakeContext&) {
        auto w = std::make_unique<test::FakeScanWindow>(log, "scan");
        scanWindow = w.get();
        return w;
    });
    QVUIController withScanWindow(scan);
    ASSERT_EQ(withScanWindow.construct(), 0u);
    withScanWindow.doHW400StopButtonClick(); // nothing open: only the flag
    ASSERT_EQ(withScanWindow.openScanWindow(0), 0);
    log.clear();
    withScanWindow.doHW400StopButtonClick();
    scanWindow->continueWindow.open = true;
    withScanWindow.doHW400StopButtonClick();
    EXPECT_EQ(log, (Log{"setStopButtonClicked", "scan cancelScanAction", "setStopButtonClicked", "continue stopAction"}));
}

} // namespace
