// The end of a scan job on the controller, driven the way page intake leaves a job: result
// lists, page files of the sheets and the job's temporary folders, made here.
#include "scan/ScanControllerFixture.h"

#include "core/Localization.h"
#include "core/files/DeleteFileMode.h"
#include "core/files/TempFolders.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/crop/QVCropProcess.h"
#include "scan/output/PdfPageLayer.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "support/PdfTools.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using settings::NConfigMethods;

// The UI coordinator's side of the finish, recorded.
class FinishUI : public RecordingUI {
public:
    bool quickMenuOn() override { return quickMenu; }
    int32_t showDoc(const std::vector<fs::path>& files) override
    {
        handedOver.push_back(files);
        return showDocResult;
    }
    uint32_t lauchQuickMenu(const std::vector<fs::path>& files) override
    {
        quickMenuFiles.push_back(files);
        return 0;
    }
    uint32_t openSavePanelAndRenameFiles(std::vector<fs::path>& files) override
    {
        ++renamePanels;
        return onRename ? onRename(files) : 0;
    }
    void msgNotify(const std::string&, const std::string& text) override { messages.push_back(text); }
    void openContinueScanWindow(uint32_t code, uint32_t) override { continueWindow.push_back(code); }
    void openEScanMessageWindow(int type) override { eScanNotices.push_back(type); }

    bool quickMenu = false;
    int32_t showDocResult = 0;
    std::function<uint32_t(std::vector<fs::path>&)> onRename;
    std::vector<std::vector<fs::path>> handedOver, quickMenuFiles;
    int renamePanels = 0;
    std::vector<std::string> messages;
    std::vector<uint32_t> continueWindow;
    std::vector<int> eScanNotices;
};

// A one-page result PDF that page intake left open at file, named in the result list.
void OpenResultPdf(QVScanController& c, fs::path file)
{
    QVPdfContext* context = nullptr;
    ASSERT_EQ(PDF_Start(&file, &context), 0);
    const uint8_t rows[2] = {0xF0, 0x0F};
    ASSERT_EQ(context->document->AddBitonalPage(rows, 8, 2, 1, 72, 72), 0);
    c.m_pdfContext = context;
    c.m_ArrayFilesURL.push_back(file);
    ++c.m_u32PageCnt;
}

class FinishTest : public ScanControllerTest {
protected:
    FinishUI finishUI;
    fs::path saveFolder;

    void SetUp() override
    {
        g_pUIController = &finishUI;
        Start();
        controller->m_pUIController = &finishUI;
        saveFolder = home.path() / "Documents" / "Scans";
        fs::create_directories(saveFolder);
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        NConfigMethods::SetConfig(settings::kSaveFolder, saveFolder.string());
        NConfigMethods::SetConfig(settings::kFileFormat, 1);
        finishUI.monitorStatus = 6;
        controller->m_ucHardWareType = 16; // a sheet-fed scanner without the portable models' rules
    }
    void TearDown() override
    {
        DELETE_FILE_MODE = 0;
        NConfigMethods::CloseConfig();
        ScanControllerTest::TearDown();
    }

    static fs::path Temp(const char* folder)
    {
        std::string path;
        EXPECT_EQ(GetTempFolder(&path, folder), 0);
        return path;
    }
    // A one-page PDF at file.
    static void MakePdf(const fs::path& file, int pages = 1, const std::string& creator = {})
    {
        std::unique_ptr<platform::PdfDocument> pdf;
        fs::remove(file); // a document never replaces a file
        ASSERT_EQ(platform::PdfDocument::CreateEmptyFile(file, &pdf), 0);
        if (!creator.empty()) {
            ASSERT_EQ(pdf->SetInfo("Creator", creator), 0);
        }
        const uint8_t rows[2] = {0xF0, 0x0F};
        for (int i = 0; i < pages; ++i)
            ASSERT_EQ(pdf->AddBitonalPage(rows, 8, 2, 1, 72, 72), 0);
        ASSERT_EQ(pdf->Save(), 0);
    }
    // A sheet of the job with its page temporary file and review image.
    std::shared_ptr<QV_SHEET_IMG> AddSheet(const std::string& tag)
    {
        auto sheet = std::make_shared<QV_SHEET_IMG>();
        sheet->urlFaceScanFile = Temp("ScanFiles") / (tag + ".stemp.jpg");
        sheet->urlFaceIMFRImage = Temp("IMFRFiles") / (tag + ".imfr.jpg");
        WriteFile(sheet->urlFaceScanFile, "page");
        WriteFile(sheet->urlFaceIMFRImage, "review");
        controller->m_arrSheetImage.Append(sheet);
        return sheet;
    }
    // A result PDF that page intake wrote into the save folder.
    fs::path AddResult(const std::string& name)
    {
        const fs::path file = saveFolder / name;
        MakePdf(file);
        controller->m_ArrayFilesURL.push_back(file);
        ++controller->m_u32PageCnt;
        return file;
    }
    bool Posted(uint32_t code)
    {
        for (const auto& post : bridge.Posts())
            if (post.code == FourCC("soer") && controller->m_lastQVReturn == code)
                return true;
        return false;
    }
    // Once the save's result is back: the written one-page PDF handed on, the sheets gone,
    // no error posted.
    void ExpectTheSavedPdfHandedOn(const fs::path& file)
    {
        EXPECT_FALSE(controller->isSavingResult());
        ASSERT_EQ(finishUI.handedOver.size(), 1u);
        EXPECT_EQ(finishUI.handedOver[0], std::vector<fs::path>{file});
        EXPECT_EQ(platform::PdfPageCount(file), 1);
        EXPECT_EQ(controller->m_arrSheetImage.Count(), 0u);
        EXPECT_TRUE(bridge.Posts().empty());
    }
    // An open result PDF whose folder went, beside a result already written: the finish
    // reports 38 and still hands on what was written.
    void ExpectAFailedSaveKeptElsewhereAndHandedOn(const std::function<void()>& finish)
    {
        AddSheet("a");
        const fs::path kept = AddResult("kept.pdf");
        const fs::path gone = saveFolder / "gone";
        fs::create_directories(gone);
        OpenResultPdf(*controller, gone / "open.pdf");
        fs::remove_all(gone);

        finish();

        // Its pages went into the default save folder, and the user is told where and why.
        const fs::path elsewhere = home.path() / "Pictures" / "open.pdf";
        EXPECT_FALSE(Posted(38)) << controller->m_lastQVReturn;
        ASSERT_EQ(finishUI.handedOver.size(), 1u);
        EXPECT_EQ(finishUI.handedOver[0], (std::vector<fs::path>{kept, elsewhere}));
        EXPECT_TRUE(fs::is_regular_file(elsewhere));
        ASSERT_EQ(finishUI.messages.size(), 1u);
        EXPECT_NE(finishUI.messages[0].find(gone.string() + "\": the folder no longer exists"), std::string::npos)
            << finishUI.messages[0];
        EXPECT_NE(finishUI.messages[0].find(elsewhere.string()), std::string::npos) << finishUI.messages[0];
        EXPECT_FALSE(controller->isSavingResult());
    }
};

TEST_F(FinishTest, ResultsAreHandedOverAndTheWorkingFilesGo)
{
    const auto sheet = AddSheet("a");
    const fs::path scanFile = sheet->urlFaceScanFile;
    const fs::path one = AddResult("20261214101010.pdf"), two = AddResult("20261214101011.pdf");

    controller->doScanFinish();

    ASSERT_EQ(finishUI.handedOver.size(), 1u);
    EXPECT_EQ(finishUI.handedOver[0], (std::vector<fs::path>{one, two}));
    EXPECT_TRUE(fs::exists(one) && fs::exists(two));
    EXPECT_FALSE(fs::exists(scanFile));
    EXPECT_FALSE(fs::exists(scanFile.parent_path())); // the job's temporary folders go too
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 0u);
    EXPECT_TRUE(controller->m_ArrayFilesURL.empty());
    EXPECT_EQ(controller->m_u32PageCnt, 0u);
    EXPECT_TRUE(bridge.Posts().empty());
}

TEST_F(FinishTest, SearchablePdfsMoveToTheirFinalNamesBeforeTheirFolderGoes)
{
    NConfigMethods::SetConfig(23, 1); // "PDFSearchable"
    AddSheet("a");
    const fs::path work = Temp("SearchablePDFFiles");
    std::vector<fs::path> finals;
    for (const char* name : {"Scan1.pdf", "Scan2.pdf"}) {
        MakePdf(work / name, 2);
        controller->m_aFileURL.push_back(work / name);
        finals.push_back(saveFolder / name);
    }
    controller->m_ArrayFilesURL = finals;
    controller->m_u32PageCnt = 4;

    controller->doScanFinish();

    ASSERT_EQ(finishUI.handedOver.size(), 1u);
    EXPECT_EQ(finishUI.handedOver[0], finals);
    for (const fs::path& f : finals)
        EXPECT_EQ(PdfInfo(f)["Pages"], "2") << f;
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(FinishTest, EmptyResultFileIsDroppedFromBothLists)
{
    // Searchable pairs: the working PDF is what exists before the move.
    const fs::path work = Temp("SearchablePDFFiles");
    WriteFile(work / "w-empty.pdf", "");
    MakePdf(work / "w-good.pdf");
    controller->m_ArrayFilesURL = {saveFolder / "empty.pdf", saveFolder / "good.pdf"};
    controller->m_aFileURL = {work / "w-empty.pdf", work / "w-good.pdf"};
    ASSERT_TRUE(controller->dropEmptyResultFiles());
    EXPECT_EQ(controller->m_ArrayFilesURL, std::vector<fs::path>{saveFolder / "good.pdf"});
    EXPECT_EQ(controller->m_aFileURL, std::vector<fs::path>{work / "w-good.pdf"});
    EXPECT_FALSE(fs::exists(work / "w-empty.pdf"));
    controller->m_ArrayFilesURL.push_back({});
    EXPECT_FALSE(controller->dropEmptyResultFiles()); // a null entry ends the job

    // Plain results, through the whole finish.
    controller->m_ArrayFilesURL.clear();
    controller->m_aFileURL.clear();
    AddSheet("a");
    const fs::path empty = saveFolder / "empty.pdf";
    WriteFile(empty, "");
    controller->m_ArrayFilesURL.push_back(empty);
    const fs::path good = AddResult("good.pdf");
    controller->doScanFinish();
    ASSERT_EQ(finishUI.handedOver.size(), 1u);
    EXPECT_EQ(finishUI.handedOver[0], std::vector<fs::path>{good});
    EXPECT_FALSE(fs::exists(empty));
}

// The open result PDF is written on the save worker: the finish returns at once, and the
// hand-off comes only with the save's result, through the main thread's queue.
TEST_F(FinishTest, TheOpenResultPdfIsWrittenOnTheWorkerAndTheHandOffFollowsIt)
{
    AddSheet("a");
    const fs::path file = saveFolder / "open.pdf";
    OpenResultPdf(*controller, file);

    controller->doScanFinish();
    EXPECT_EQ(controller->m_pdfContext, nullptr);
    EXPECT_TRUE(controller->isSavingResult());
    controller->doScanFinish(); // an end that arrives again meanwhile starts nothing
    controller->waitForResultSave();
    EXPECT_TRUE(finishUI.handedOver.empty());
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 1u);
    ASSERT_EQ(PendingTasks(), 1u);
    Drain();

    ExpectTheSavedPdfHandedOn(file);
    EXPECT_TRUE(controller->m_ArrayFilesURL.empty());
}

// A result PDF that cannot be written where it belongs (its folder went) is written into
// the default save folder once the save's result is back, and handed on with the others.
TEST_F(FinishTest, AnOpenPdfWhoseFolderWentIsKeptInTheDefaultSaveFolderAndHandedOn)
{
    ExpectAFailedSaveKeptElsewhereAndHandedOn([&] { ScanFinish(); });
}

// The finish of a window that held the job writes the open result PDF on the save worker
// too: it returns at once, a second finish meanwhile (another window's) does nothing, and
// the hand-off comes only with the save's result.
TEST_F(FinishTest, AWindowsFinishWritesTheOpenPdfOnTheWorkerAndTheHandOffFollowsIt)
{
    AddSheet("a");
    const fs::path file = saveFolder / "open.pdf";
    OpenResultPdf(*controller, file);

    controller->finishScan(false, false, true);
    EXPECT_EQ(controller->m_pdfContext, nullptr);
    EXPECT_TRUE(controller->isSavingResult());
    controller->finishScan(false, false, true);
    controller->doScanFinish();
    controller->waitForResultSave();
    EXPECT_TRUE(finishUI.handedOver.empty());
    ASSERT_EQ(PendingTasks(), 1u);
    Drain();

    ExpectTheSavedPdfHandedOn(file);
}

// The user chose to delete the pages (Stop, then Yes) while the job's own end was writing
// its result: once written, the result goes with the pages, and nothing is handed on.
TEST_F(FinishTest, ADeleteChosenWhileTheResultIsWrittenLeavesNothingOfTheJob)
{
    const auto sheet = AddSheet("a");
    const fs::path file = saveFolder / "open.pdf";
    OpenResultPdf(*controller, file);

    controller->doScanFinish();
    ASSERT_TRUE(controller->isSavingResult());
    controller->finishScan(true, false, true);
    controller->waitForResultSave();
    Drain();

    EXPECT_FALSE(controller->isSavingResult());
    EXPECT_TRUE(finishUI.handedOver.empty());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(sheet->urlFaceScanFile));
    EXPECT_FALSE(fs::exists(sheet->urlFaceIMFRImage));
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 0u);
}

// Stop, then Yes to deleting the pages, with the job's PDF still open: it is never written,
// so an application ended right after leaves nothing in the save folder; a file another
// program put at its name meanwhile is not ours and stays.
TEST_F(FinishTest, ADeleteChosenWithTheResultStillOpenWritesNothing)
{
    const auto sheet = AddSheet("a");
    const fs::path file = saveFolder / "open.pdf";
    OpenResultPdf(*controller, file);
    WriteFile(file, "another program's");

    controller->finishScan(true, false, true);

    EXPECT_FALSE(controller->isSavingResult());
    EXPECT_EQ(ReadFile(file), "another program's");
    EXPECT_TRUE(finishUI.handedOver.empty());
    EXPECT_FALSE(fs::exists(sheet->urlFaceScanFile));
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 0u);
}

// A window's finish whose result PDF cannot be written where it belongs keeps it in the
// default save folder, and hands it on with the results that were written.
TEST_F(FinishTest, AWindowsFinishKeepsAnOpenPdfWhoseFolderWentAndHandsItOn)
{
    ExpectAFailedSaveKeptElsewhereAndHandedOn([&] {
        controller->finishScan(false, false, true);
        controller->waitForResultSave();
        Drain();
    });
}

// Document unite holds the job's last page back until the end: both finishes put it into
// the result PDF before the PDF is written.
TEST_F(FinishTest, TheHeldUnitePageGoesIntoTheResultPdfBeforeItIsWritten)
{
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"doScanFinish", [&] { controller->doScanFinish(); }},
        {"finishScan", [&] { controller->finishScan(false, false, true); }},
    };
    for (const auto& [name, finish] : entries) {
        SCOPED_TRACE(name);
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        NConfigMethods::SetConfig(settings::kSaveFolder, saveFolder.string());
        finishUI.monitorStatus = 6;
        AddSheet(name);
        const fs::path file = saveFolder / (std::string(name) + ".pdf");
        OpenResultPdf(*controller, file);
        const fs::path held = Temp("ResultFiles") / (std::string(name) + "-held.pdf");
        MakePdf(held);
        controller->m_ScanningSettingForQVCrop.iDocuniteMode = 1;
        controller->m_PreOnePDFInfo.urlPreOnePage = held;
        ++controller->m_u32PageCnt;
        // The page is added to the file in its volume: the result's own folder here.
        controller->m_aFileURL = {file};

        finish();
        controller->waitForResultSave();
        EXPECT_EQ(platform::PdfPageCount(file), 2);
        Drain();
        EXPECT_FALSE(controller->isSavingResult());
        controller->m_ScanningSettingForQVCrop.iDocuniteMode = 0;
    }
}

// The overhead scanner's crop combine made the result files anew from the cropped pages,
// under the names page intake had taken: the PDF intake left open is not written over them,
// and the combined result goes on with no error.
TEST_F(FinishTest, TheCombinedResultIsHandedOnAndNotReportedAsUnwritten)
{
    AddSheet("c");
    const fs::path file = saveFolder / "combined.pdf";
    OpenResultPdf(*controller, file);
    MakePdf(file, 3); // what the combine wrote
    controller->m_u32PageCnt = 3;
    controller->m_cropProcess->m_bCropCombined = true;

    controller->finishScan(false, false, true);
    controller->waitForResultSave();
    Drain();

    EXPECT_FALSE(Posted(38)) << controller->m_lastQVReturn;
    EXPECT_FALSE(controller->m_bCombineIMFRFileErr);
    ASSERT_EQ(finishUI.handedOver.size(), 1u);
    EXPECT_EQ(finishUI.handedOver[0], std::vector<fs::path>{file});
    EXPECT_EQ(platform::PdfPageCount(file), 3);
}

TEST_F(FinishTest, AllBlankScanEndsWith97AndNoFile)
{
    auto sheet = AddSheet("blank");
    sheet->bFaceBlank = 1;
    controller->doScanFinish();
    EXPECT_TRUE(Posted(97));
    EXPECT_TRUE(controller->m_bAllWhitePageErr);
    EXPECT_TRUE(finishUI.handedOver.empty());
    EXPECT_TRUE(fs::is_empty(saveFolder));
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 0u);
}

// The ending entered from a window: a job is all blank only when no page was saved. Pages
// kept one to a file for later combining (the portable model's cut pages) have no result
// file yet and are not blank.
TEST_F(FinishTest, KeptPagesWithoutAResultFileAreNotAnAllBlankJob)
{
    for (const uint32_t kept : {0u, 2u}) {
        SCOPED_TRACE(kept);
        bridge.Clear();
        controller->m_bAllWhitePageErr = false;
        controller->m_lastQVReturn = 0;
        AddSheet("kept" + std::to_string(kept));
        controller->m_u32PageCnt = kept;
        controller->m_ulScannedPaperCount = 1;
        controller->finishScan(false, false, true);
        EXPECT_EQ(controller->m_bAllWhitePageErr, kept == 0);
        EXPECT_EQ(Posted(97), kept == 0);
        EXPECT_TRUE(finishUI.handedOver.empty());
    }
}

// The ending entered from the error window: the "DiskFull" box is for pages that were saved
// and whose file is gone. A job whose first page could not be saved has none to miss; its
// error window has said why.
TEST_F(FinishTest, TheDiskFullBoxIsOnlyForSavedPagesWhoseFileIsGone)
{
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        finishUI.messages.clear();
        bridge.Clear();
        if (saved) {
            controller->m_ArrayFilesURL = {saveFolder / "gone.pdf"};
            controller->m_u32PageCnt = 1;
        }
        controller->finishScan(false, false, true);
        EXPECT_EQ(finishUI.messages, saved ? std::vector<std::string>{LocalizedString("DiskFull")}
                                           : std::vector<std::string>{});
        EXPECT_TRUE(finishUI.handedOver.empty());
        EXPECT_TRUE(bridge.Posts().empty());
        EXPECT_FALSE(controller->m_bScanOrProcessing.load());
    }
}

TEST_F(FinishTest, ContinueScanHoldsTheJob)
{
    NConfigMethods::SetConfig(37, 1); // "Continue Scan"
    AddSheet("a");
    AddResult("a.pdf");
    controller->doScanFinish();
    EXPECT_EQ(finishUI.continueWindow, std::vector<uint32_t>{39});
    EXPECT_EQ(finishUI.monitorStatus, 7);
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 1u);
    EXPECT_EQ(controller->m_ArrayFilesURL.size(), 1u);
    EXPECT_TRUE(finishUI.handedOver.empty());
}

TEST_F(FinishTest, QuickMenuUnlessAnExtensionApplicationAskedForTheScan)
{
    for (bool extAppScan : {false, true}) {
        SCOPED_TRACE(extAppScan);
        finishUI.handedOver.clear();
        finishUI.quickMenuFiles.clear();
        finishUI.quickMenu = true;
        finishUI.monitorStatus = 6;
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        NConfigMethods::SetConfig(settings::kSaveFolder, saveFolder.string());
        AddSheet("q");
        const fs::path file = AddResult(extAppScan ? "e.pdf" : "q.pdf");
        controller->m_bExtAppScan = extAppScan;
        controller->doScanFinish();
        EXPECT_EQ(finishUI.quickMenuFiles.size(), extAppScan ? 0u : 1u);
        EXPECT_EQ(finishUI.handedOver.size(), extAppScan ? 1u : 0u);
        if (!extAppScan) { // the quick menu holds the job with its files
            EXPECT_EQ(controller->m_ArrayFilesURL, std::vector<fs::path>{file});
        }
        controller->m_ArrayFilesURL.clear();
        controller->m_arrSheetImage.Clear();
    }
}

TEST_F(FinishTest, HandOffFailuresBecomeScanErrors)
{
    struct Case {
        int32_t showDoc;
        uint32_t error; // 0: none
    } cases[] = {{-34, 81}, {144, 144}, {int32_t(0xF0000001), 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        NConfigMethods::SetConfig(settings::kSaveFolder, saveFolder.string());
        finishUI.monitorStatus = 6;
        finishUI.showDocResult = c.showDoc;
        controller->m_lastQVReturn = 0;
        controller->m_bCombineIMFRFileErr = false;
        AddSheet("h");
        AddResult("h.pdf");
        controller->doScanFinish();
        EXPECT_EQ(controller->m_lastQVReturn, c.error) << c.showDoc;
        EXPECT_EQ(controller->m_bCombineIMFRFileErr, c.error != 0);
    }
}

TEST_F(FinishTest, RenameAfterTheScanSkipsAnotherFilesName)
{
    NConfigMethods::SetConfig(45, 1); // "Rename"
    WriteFile(saveFolder / "Report002.pdf", "another scan's");
    AddSheet("r");
    for (const char* name : {"s1.pdf", "s2.pdf", "s3.pdf"})
        AddResult(name);
    finishUI.onRename = [&](std::vector<fs::path>& files) {
        return controller->savePanelDidEnd(saveFolder / "Report.pdf", std::string("Report.pdf"), false, 1, 3, files);
    };
    controller->doScanFinish();
    EXPECT_EQ(finishUI.renamePanels, 1);
    ASSERT_EQ(finishUI.handedOver.size(), 1u);
    EXPECT_EQ(finishUI.handedOver[0], (std::vector<fs::path>{saveFolder / "Report001.pdf", saveFolder / "Report003.pdf",
                                                             saveFolder / "Report004.pdf"}));
    EXPECT_EQ(ReadFile(saveFolder / "Report002.pdf"), "another scan's");
    EXPECT_EQ(controller->m_ScanningSettingForQVCrop.iRename, 1);
}

// One result file renamed to the typed name: the format's extension always follows the
// name (a panel that took the date name's dots for an extension gave a path without it),
// and a file of that name goes only when the user said to replace it.
TEST_F(FinishTest, RenameOneFileKeepsTheFormatsExtensionAndReplacesOnlyWhenConfirmed)
{
    struct Case {
        const char* path; // the panel's chosen path in the save folder
        const char* typed;
        bool replaceConfirmed;
        const char* handed;
        const char* contract; // what Contract.pdf holds afterwards
    } cases[] = {
        {"2026-12-16 09.29.49 invoice", "2026-12-16 09.29.49 invoice", false, "2026-12-16 09.29.49 invoice.pdf",
         "last year's"},
        {"Contract.pdf", "Contract", true, "Contract.pdf", nullptr}, // nullptr: the scan
        {"Contract.pdf", "Contract.pdf", false, "Contract1.pdf", "last year's"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u); // the job's end closed it
        NConfigMethods::SetConfig(settings::kSaveFolder, saveFolder.string());
        NConfigMethods::SetConfig(45, 1); // "Rename"
        WriteFile(saveFolder / "Contract.pdf", "last year's");
        finishUI.handedOver.clear();
        AddSheet("r");
        const fs::path scanned = AddResult("scan.pdf");
        const std::string scan = ReadFile(scanned);
        finishUI.onRename = [&](std::vector<fs::path>& files) {
            return controller->savePanelDidEnd(saveFolder / c.path, std::string(c.typed), false, 1, 3, files,
                                               c.replaceConfirmed);
        };
        controller->doScanFinish();
        ASSERT_EQ(finishUI.handedOver.size(), 1u) << c.typed;
        EXPECT_EQ(finishUI.handedOver[0], std::vector<fs::path>{saveFolder / c.handed}) << c.typed;
        EXPECT_EQ(ReadFile(saveFolder / c.handed), scan) << c.typed;
        EXPECT_EQ(ReadFile(saveFolder / "Contract.pdf"), c.contract ? c.contract : scan) << c.typed;
        EXPECT_FALSE(fs::exists(scanned));
        for (const auto& e : fs::directory_iterator(saveFolder))
            fs::remove(e.path());
        controller->m_ArrayFilesURL.clear();
        controller->m_arrSheetImage.Clear();
    }
}

TEST_F(FinishTest, RenamePanelRefusalsAndCancel)
{
    std::vector<fs::path> files = {AddResult("a.pdf")};
    for (const char* bad : {"", ".x", "a/b", "a:b"})
        EXPECT_EQ(controller->savePanelDidEnd(saveFolder / "x.pdf", std::string(bad), true, 1, 0, files), 0xF0000001u);
    EXPECT_EQ(finishUI.messages.size(), 4u);
    EXPECT_EQ(controller->savePanelDidEnd(std::nullopt, std::string("n"), true, 1, 0, files), 0xF0000001u);
    // Cancel answered with No keeps the files.
    EXPECT_EQ(controller->savePanelDidEnd(std::nullopt, std::nullopt, false, 0, 0, files), 0u);
    EXPECT_EQ(files.size(), 1u);
    EXPECT_TRUE(fs::exists(files[0]));
}

TEST_F(FinishTest, DiscardDeletesResultsUnlessDeleteFileModeKeepsEverything)
{
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        DELETE_FILE_MODE = mode;
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        NConfigMethods::SetConfig(settings::kSaveFolder, saveFolder.string());
        const auto sheet = AddSheet("d");
        const fs::path scanFile = sheet->urlFaceScanFile;
        const fs::path result = AddResult("d.pdf");
        controller->finishScan(true, false, false);
        EXPECT_TRUE(finishUI.handedOver.empty());
        EXPECT_EQ(fs::exists(result), mode == 1);
        EXPECT_EQ(fs::exists(scanFile), mode == 1);
        EXPECT_EQ(fs::exists(Temp("IMFRFiles") / "d.imfr.jpg"), mode == 1);
        EXPECT_TRUE(controller->m_ArrayFilesURL.empty());
        EXPECT_EQ(controller->m_arrSheetImage.Count(), 0u);
    }
}

// Business-card jobs: an extension application with card mode.
class CardFinishTest : public FinishTest {
protected:
    void SetUp() override
    {
        FinishTest::SetUp();
        ASSERT_EQ(controller->m_ctrlExtAppConfig.openConfig(CardInfo(true)), 0u);
        NConfigMethods::SetConfig(settings::kApplicationID, 200);
        controller->m_nExtAppIndex = 1;
    }
    // The information file of a card application, with or without a save folder of its own,
    // writing PDF (1) or JPEG (2) files.
    fs::path CardInfo(bool withSaveFolder, int format = 1)
    {
        const fs::path info = home.path() / ((withSaveFolder ? "CardApp" : "CardAppNoFolder") + std::to_string(format) + ".plist");
        platform::PlistValue scanning = platform::PlistValue::MakeDictionary();
        scanning.set("CardMode", 1);
        scanning.set("Format", format);
        if (withSaveFolder)
            scanning.set("SaveFolder", saveFolder.string());
        platform::PlistValue root = platform::PlistValue::MakeDictionary();
        root.set("Scanning", std::move(scanning));
        EXPECT_EQ(platform::WritePlistFileAtomic(info, root), platform::PlistFileError::None);
        return info;
    }
    // A duplex card: its front and back card images as one-page PDFs with the Creator of
    // the scanner that made each.
    std::shared_ptr<QV_SHEET_IMG> AddCard(const std::string& tag, const std::string& frontCreator = {},
                                          const std::string& backCreator = {})
    {
        auto sheet = AddSheet(tag);
        const fs::path cards = Temp("CardModeResultFiles");
        sheet->urlFaceCardImage = cards / (tag + "-front.pdf");
        sheet->urlBackCardImage = cards / (tag + "-back.pdf");
        sheet->urlBackScanFile = Temp("ScanFiles") / (tag + ".back.jpg");
        WriteFile(sheet->urlBackScanFile, "back");
        MakePdf(sheet->urlFaceCardImage, 1, frontCreator);
        MakePdf(sheet->urlBackCardImage, 1, backCreator);
        ++controller->m_u32PageCnt;
        return sheet;
    }
    // A duplex card of a JPEG job: its card images are JPEG files.
    std::shared_ptr<QV_SHEET_IMG> AddJpegCard(const std::string& tag)
    {
        auto sheet = AddSheet(tag);
        const fs::path cards = Temp("CardModeResultFiles");
        sheet->urlFaceCardImage = cards / (tag + "-front.jpg");
        sheet->urlBackCardImage = cards / (tag + "-back.jpg");
        sheet->urlBackScanFile = Temp("ScanFiles") / (tag + ".back.jpg");
        WriteFile(sheet->urlBackScanFile, "back");
        WriteFile(sheet->urlFaceCardImage, "\xFF\xD8 front of " + tag);
        WriteFile(sheet->urlBackCardImage, "\xFF\xD8 back of " + tag);
        ++controller->m_u32PageCnt;
        return sheet;
    }
};

TEST_F(CardFinishTest, TwoDuplexCardsGiveTwoPdfsOfTwoPages)
{
    // Each file's Creator carries the models of its own pages, once each.
    AddCard("one", "Quorvane Manager #kT900", "Quorvane Manager #kT900");
    AddCard("two", "Quorvane Manager #kT300", "Another Application 2.0");
    controller->doScanFinish();
    ASSERT_EQ(finishUI.handedOver.size(), 1u) << controller->m_lastQVReturn;
    const auto& files = finishUI.handedOver[0];
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);
    for (const fs::path& f : files) {
        EXPECT_EQ(f.parent_path(), saveFolder);
        EXPECT_EQ(PdfInfo(f)["Pages"], "2") << f;
        EXPECT_TRUE(QpdfCheckClean(f));
    }
    EXPECT_EQ(PdfInfo(files[0])["Creator"], "Quorvane Manager #kT900");
    EXPECT_EQ(PdfInfo(files[1])["Creator"], "Quorvane Manager #kT300");
    EXPECT_FALSE(fs::exists(Temp("CardModeResultFiles") / "one-front.pdf"));
}

TEST_F(CardFinishTest, RedoCreatorAddsOnlyTheModelTextOfOurOwnFiles)
{
    const fs::path dir = Temp("CardModeResultFiles");
    MakePdf(dir / "a.pdf", 1, "Quorvane Manager #J2460");
    MakePdf(dir / "b.pdf", 1, "Quorvane Manager #kT300");
    MakePdf(dir / "c.pdf", 1, "Another Application");
    MakePdf(dir / "d.pdf");
    WriteFile(dir / "e.pdf", "not a PDF");
    std::string creator = "Quorvane Manager #kT900";
    platform::PlistDictionary dict;
    for (const char* f : {"a.pdf", "b.pdf", "a.pdf", "c.pdf", "d.pdf", "e.pdf", "missing.pdf"})
        controller->redoPDFCreator(dir / f, &dict, &creator);
    EXPECT_EQ(creator, "Quorvane Manager #kT900 #J2460 #kT300");
    ASSERT_TRUE(dict.count("Creator"));
    EXPECT_EQ(*dict["Creator"].string(), creator);
    controller->redoPDFCreator(dir / "a.pdf", nullptr, &creator); // logged, nothing changes
    controller->redoPDFCreator(dir / "a.pdf", &dict, nullptr);
    EXPECT_EQ(*dict["Creator"].string(), creator);
}

TEST_F(CardFinishTest, JpegCardsGiveOneFilePerFaceInTheSaveFolder)
{
    ASSERT_EQ(controller->m_ctrlExtAppConfig.openConfig(CardInfo(true, 2)), 0u);
    const auto one = AddJpegCard("one");
    const auto two = AddJpegCard("two");
    const std::vector<fs::path> cards = {one->urlFaceCardImage, one->urlBackCardImage, two->urlFaceCardImage,
                                         two->urlBackCardImage};
    std::vector<std::string> faces;
    for (const fs::path& card : cards)
        faces.push_back(ReadFile(card));
    controller->doScanFinish();
    ASSERT_EQ(finishUI.handedOver.size(), 1u) << controller->m_lastQVReturn;
    const auto& files = finishUI.handedOver[0];
    ASSERT_EQ(files.size(), 4u);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].parent_path(), saveFolder);
        EXPECT_EQ(files[i].extension(), ".jpg");
        EXPECT_EQ(ReadFile(files[i]), faces[i]) << files[i];
    }
    for (const fs::path& card : cards)
        EXPECT_FALSE(fs::exists(card)) << card;
    EXPECT_TRUE(bridge.Posts().empty());
}

TEST_F(CardFinishTest, MissingSaveFolderKeepsThePagesAndReportsTheFolder)
{
    const auto one = AddCard("one");
    const auto two = AddCard("two");
    fs::remove_all(saveFolder);
    controller->doScanFinish();
    EXPECT_TRUE(Posted(22)) << controller->m_lastQVReturn;
    EXPECT_TRUE(finishUI.handedOver.empty());
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 2u);
    for (const auto& sheet : {one, two}) {
        EXPECT_TRUE(fs::exists(sheet->urlFaceCardImage));
        EXPECT_TRUE(fs::exists(sheet->urlBackCardImage));
        EXPECT_TRUE(fs::exists(sheet->urlFaceScanFile));
    }
    // Without any save folder set the answer is 9, and the sheets stay as well.
    NConfigMethods::SetConfig(settings::kSaveFolder, "");
    ASSERT_EQ(controller->m_ctrlExtAppConfig.openConfig(CardInfo(false)), 0u);
    EXPECT_EQ(controller->combineScanResultFiles(), 9u);
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 2u);
}

} // namespace
} // namespace qv::test
