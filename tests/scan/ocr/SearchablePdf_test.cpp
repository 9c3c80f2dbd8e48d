// Searchable scans of the simulated first-generation scanner: pages with printed words go
// through page intake to the OCR helper (our program on Tesseract, on a bus of the test's
// own), and the PDF-for-OCR thread lays each page's text over its image; the finish runs
// as the dispatcher runs it, held while the thread works and again after it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "scan/SimulatedJobFixture.h"
#include "scan/PlantedNames.h"
#include "platform/events/PrivateBus.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "scan/ocr/QVOCRProcess.h"
#include "settings/NConfigMethods.h"
#include "support/OwnTime.h"
#include "support/RunQueueWaits.h"
#include "support/PdfTools.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Records the OCR error boxes the finish shows, answering OK.
class OcrRecordingUI : public RecordingUI {
public:
    int msgNotifyOKOrCancel(const std::string&, const std::string& text, const std::string&) override
    {
        boxes.push_back(text);
        return 1;
    }
    void msgNotify(const std::string&, const std::string& text) override { boxes.push_back(text); }
    std::vector<std::string> boxes;
};

const std::vector<std::vector<std::string>> kWords = {
    {"Apple harvest", "autumn"}, {"Orange river", "bridge"}, {"Purple mountain", "summit"}};

class SearchablePdf : public SimulatedJobIntake {
protected:
    void SetUp() override
    {
        SimulatedJobIntake::SetUp();
        if (HasFatalFailure())
            return;
        controller->m_pUIController = &ocrUi;
        ocrUi.monitorStatus = 6;
        auto& s = controller->m_ScanningSettingForQVCrop;
        s.iIsDoSearchablePDF = 1;
        s.iOCRLanguageID = 1002; // English
        settings::NConfigMethods::SetConfig(23, 1L); // "PDFSearchable"
    }
    void TearDown() override
    {
        controller->m_pUIController = &ui;
        SimulatedJobIntake::TearDown();
    }
    std::vector<sim::PageLayout> Pages(size_t n)
    {
        std::vector<sim::PageLayout> pages;
        for (size_t i = 0; i < n; ++i) {
            sim::PageLayout page = sim::PageRenderer::OneTextLine(100);
            page.seed = uint32_t(i + 1);
            page.documents[0].printedLines = kWords[i];
            page.documents[0].printedPt = 26;
            page.documents[0].textLines = 0;
            page.noiseSigma = 0;
            page.specks = 0;
            pages.push_back(page);
        }
        return pages;
    }
    QVOCRProcess& Ocr() { return *controller->m_ocrProcess; }
    // The finish as the dispatcher runs it: held while the thread works, then again on
    // the thread's 'vosf'. The result names as the thread left them.
    std::vector<fs::path> Finish()
    {
        controller->doScanFinish();
        // The thread lowers its flag, then posts its end: the dispatcher acts on the post.
        const auto posted = [&] {
            const auto codes = Codes();
            return std::find(codes.begin(), codes.end(), "vosf") != codes.end();
        };
        EXPECT_TRUE(ServeUntil([&] { return !Ocr().getOCRProcessThreadActive() && posted(); }, 240000));
        std::vector<fs::path> names = controller->m_ArrayFilesURL;
        ScanFinish();
        return names;
    }
    // Without the helper: the finish leaves the pages one image PDF in the save folder,
    // written once under the name the job gave it.
    void ExpectOneImagePdfUnderItsName(int pages)
    {
        const std::vector<fs::path> named = controller->m_ArrayFilesURL;
        ASSERT_EQ(named.size(), 1u);
        ScanFinish();
        Drain();
        std::vector<fs::path> pdfs;
        for (const auto& entry : fs::directory_iterator(save))
            pdfs.push_back(entry.path());
        ASSERT_EQ(pdfs.size(), 1u) << pdfs.back();
        EXPECT_EQ(pdfs[0], named[0]);
        EXPECT_EQ(platform::PdfPageCount(pdfs[0]), pages);
    }
    static std::string Text(const fs::path& pdf, int page)
    {
        std::string text;
        RunTool("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + ShellQuote(pdf) + " -",
                &text);
        return text;
    }
    static void ExpectWords(const fs::path& pdf, int page, const std::vector<std::string>& lines)
    {
        const std::string text = Text(pdf, page);
        for (const std::string& line : lines)
            for (size_t at = 0, end; at < line.size(); at = end + 1) {
                end = std::min(line.find(' ', at), line.size());
                EXPECT_NE(text.find(line.substr(at, end - at)), std::string::npos)
                    << line.substr(at, end - at) << " on page " << page << " of " << pdf << ": " << text;
            }
    }

    PrivateBus privateBus;
    OcrRecordingUI ocrUi;
};

TEST_F(SearchablePdf, EveryPageGetsItsWordsOverItsUnchangedImage)
{
    ASSERT_TRUE(controller->startOCRForScan(2));
    RunSheets(Pages(2));
    // The plain pages as page intake wrote them, before the finish removes them.
    ASSERT_EQ(PDF_End(&controller->m_pdfContext), 0);
    ASSERT_EQ(controller->m_aFileURL.size(), 1u);
    const fs::path plain = home.path() / "plain.pdf";
    fs::copy_file(controller->m_aFileURL[0], plain);

    const std::vector<fs::path> results = Finish();
    ASSERT_EQ(results.size(), 1u);
    const fs::path& result = results[0];
    EXPECT_EQ(result.parent_path(), save);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(result, &report)) << report;
    EXPECT_EQ(platform::PdfPageCount(result), 2);
    for (int page = 1; page <= 2; ++page)
        ExpectWords(result, page, kWords[size_t(page - 1)]);
    std::string fonts;
    ASSERT_EQ(RunTool("pdffonts " + ShellQuote(result), &fonts), 0);
    EXPECT_NE(fonts.find("GlyphLessFont"), std::string::npos) << fonts;
    // The image pages are the scanned JPEGs, byte for byte.
    const auto images = PdfImages(result);
    const auto before = PdfImages(plain);
    ASSERT_EQ(images.size(), before.size());
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].width, before[i].width);
        EXPECT_EQ(images[i].enc, "jpeg");
        EXPECT_EQ(PdfPageJpeg(result, int(i + 1)), PdfPageJpeg(plain, int(i + 1)));
    }
    EXPECT_EQ(PdfInfo(result)["Creator"], "Quorvane Manager #zk-7342RTW3M");
    EXPECT_TRUE(ocrUi.boxes.empty());
    // The working files and their folder are gone; the helper stays for the next scan.
    EXPECT_FALSE(fs::exists(plain.parent_path() / "SearchablePDFFiles"));
    EXPECT_NE(Ocr().findOCRController(), 0);
}

TEST_F(SearchablePdf, OnePagePerFileGivesAFileForEachPage)
{
    controller->m_ScanningSettingForQVCrop.iPageCntSplit = 1;
    controller->m_ScanningSettingForQVCrop.iPageSplitCnt = 1;
    ASSERT_TRUE(controller->startOCRForScan(2));
    RunSheets(Pages(3));
    const std::vector<fs::path> results = Finish();
    ASSERT_EQ(results.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(platform::PdfPageCount(results[i]), 1) << results[i];
        ExpectWords(results[i], 1, kWords[i]);
    }
}

TEST_F(SearchablePdf, AStopKeepsThePagesDoneInASearchableFile)
{
    ASSERT_TRUE(controller->startOCRForScan(2));
    RunSheets(Pages(3));
    // The user stops the job once the first page's result is in (its time counted).
    ASSERT_TRUE(ServeUntil([&] { return Ocr().ocrTotalTime() > 0; }, 240000));
    controller->DoCancelSearchablePDF();
    controller->m_iNotificationForOCR = 2;
    ASSERT_TRUE(ServeUntil([&] { return !Ocr().getOCRProcessThreadActive(); }, 240000));
    EXPECT_EQ(Ocr().getOCRProcessErrorCode(), 0u);
    EXPECT_EQ(Ocr().getOCRCanceledMode(), 1);
    const fs::path result = controller->m_ArrayFilesURL.at(0);
    const int64_t pages = platform::PdfPageCount(result);
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 3);
    for (int page = 1; page <= pages; ++page)
        ExpectWords(result, page, kWords[size_t(page - 1)]);
}

TEST_F(SearchablePdf, AHelperThatDiesEndsTheSearchablePartAndKeepsTheImagePdf)
{
    ASSERT_TRUE(controller->startOCRForScan(2));
    ASSERT_TRUE(ServeUntil([&] { return Ocr().helperOnBus(); }, 30000));
    const pid_t helper = Ocr().getProcessID();
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    RunSheets(Pages(2));
    controller->doScanFinish();
    ASSERT_TRUE(ServeUntil([&] { return !Ocr().getOCRProcessThreadActive(); }, 240000));
    EXPECT_EQ(Ocr().getOCRProcessErrorCode(), kOCRErrHelperLost);
    EXPECT_EQ(Ocr().getProcessID(), 0);
    const fs::path result = controller->m_ArrayFilesURL.at(0);
    ScanFinish();
    ASSERT_EQ(ocrUi.boxes.size(), 1u);
    EXPECT_EQ(Ocr().getOCRProcessErrorCode(), 0u);
    // Every scanned page is kept, as the image PDF.
    EXPECT_EQ(platform::PdfPageCount(result), 2);
    EXPECT_EQ(PdfImages(result).size(), 2u);
}

TEST_F(SearchablePdf, APageResultFromAnotherProcessIsIgnored)
{
    ASSERT_TRUE(controller->startOCRForScan(2));
    {
        std::lock_guard lock(*g_OCRResultLock);
        QV_PDF_OCR_INFO page;
        page.pageFile = home.path() / "page.pdf";
        page.iPageIndex = 1;
        controller->m_arrPDFInfoForOCR.push_back(page);
    }
    const platform::EventTarget link = platform::EventTargetForName(platform::ocrhelper::kManagerLinkBusName);
    CommandResult other = RunServing({"gdbus", "call", "--session", "--dest", link.busName, "--object-path",
                                      link.objectPath, "--method", "com.kyr.QuorvaneManager.ocec.ocrp",
                                      "{'ocpo': <{'FILEINDEX': <1>, 'SEARCHABLEERR': <0>, 'MARKERERR': <0>}>}"});
    EXPECT_EQ(other.status, 0) << other.output;
    std::lock_guard lock(*g_OCRResultLock);
    EXPECT_FALSE(controller->m_arrPDFInfoForOCR[0].finished);
    controller->m_bCreatePDFThreadCancel = true;
}

// The thread's end comes back to the finish while the coordinator shows the searchable-PDF
// progress, its status busy (12), not scanning: the job still ends with its file in place.
TEST_F(SearchablePdf, TheEndOfTheOcrWorkFinishesTheJobWhileTheStatusIsBusy)
{
    ASSERT_TRUE(controller->startOCRForScan(2));
    RunSheets(Pages(1));
    controller->doScanFinish();
    ocrUi.monitorStatus = 12;
    ASSERT_TRUE(ServeUntil(
        [&] {
            const auto codes = Codes();
            return !Ocr().getOCRProcessThreadActive() && std::find(codes.begin(), codes.end(), "vosf") != codes.end();
        },
        240000));
    const std::vector<fs::path> results = controller->m_ArrayFilesURL;
    ScanFinish();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].parent_path(), save);
    EXPECT_EQ(platform::PdfPageCount(results[0]), 1);
    ExpectWords(results[0], 1, kWords[0]);
    EXPECT_TRUE(controller->m_ArrayFilesURL.empty()) << "the job did not end";
}

// The helper cannot be started: the pages stay an image PDF, written once under its name.
TEST_F(SearchablePdf, AHelperThatDoesNotStartLeavesOneImagePdf)
{
    Ocr().setHelperPath(home.path() / "no-such-helper");
    EXPECT_FALSE(controller->startOCRForScan(2));
    RunSheets(Pages(2));
    ExpectOneImagePdfUnderItsName(2);
}

// A helper slow to come on the bus holds neither the main loop nor the pages sent meanwhile:
// the start returns at once and every page still gets its words.
TEST_F(SearchablePdf, AHelperSlowToComeHoldsNeitherTheStartNorThePages)
{
    // It comes when the test lets it: once the first page has been sent.
    const fs::path slow = home.path() / "slow-helper", go = home.path() / "go";
    WriteFile(slow, "#!/bin/sh\nwhile [ ! -e " + ShellQuote(go) + " ]; do sleep 0.05; done\nexec " +
                        ShellQuote(Ocr().helperPath()) + "\n");
    fs::permissions(slow, fs::perms::owner_all);
    Ocr().setHelperPath(slow);
    const test::OwnTime start; // a busy machine's wait for a free core left out
    ASSERT_TRUE(controller->startOCRForScan(2));
    EXPECT_LT(start.elapsed(), std::chrono::milliseconds(500));
    std::thread release([&] {
        bool sent = false;
        for (int i = 0; i < 6000 && !sent; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            std::lock_guard lock(*g_OCRResultLock);
            sent = !controller->m_arrPDFInfoForOCR.empty();
        }
        EXPECT_FALSE(Ocr().helperOnBus());
        WriteFile(go, "");
    });
    RunSheets(Pages(2));
    release.join();
    const std::vector<fs::path> results = Finish();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(platform::PdfPageCount(results[0]), 2);
    for (int page = 1; page <= 2; ++page)
        ExpectWords(results[0], page, kWords[size_t(page - 1)]);
    EXPECT_TRUE(ocrUi.boxes.empty());
}

// A helper that runs but never takes its bus name: the start does not wait for it, it is
// ended after its five seconds, and the pages stay one image PDF, with no error shown.
TEST_F(SearchablePdf, AHelperThatNeverComesIsEndedAndLeavesOneImagePdf)
{
    const fs::path mute = home.path() / "mute-helper";
    WriteFile(mute, "#!/bin/sh\nexec sleep 60\n");
    fs::permissions(mute, fs::perms::owner_all);
    Ocr().setHelperPath(mute);
    const auto start = std::chrono::steady_clock::now();
    const test::OwnTime call; // a busy machine's wait for a free core left out
    ASSERT_TRUE(controller->startOCRForScan(2));
    EXPECT_LT(call.elapsed(), std::chrono::milliseconds(500));
    const pid_t helper = Ocr().getProcessID();
    ASSERT_GT(helper, 0);
    RunSheets(Pages(2));
    ASSERT_TRUE(ServeUntil([&] { return !Ocr().getOCRProcessThreadActive(); }, 30000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(::kill(helper, 0), 0) << "the helper was left running";
    EXPECT_FALSE(Ocr().getOCRProcessIsLaunch());
    EXPECT_EQ(Ocr().getOCRCanceledMode(), 1);
    ExpectOneImagePdfUnderItsName(2);
    EXPECT_TRUE(ocrUi.boxes.empty());
}

// A helper stopped before it reaches the bus does not end on SIGTERM: it is killed after a
// short grace, and the job ends as with a helper that never comes, the pages one image PDF.
TEST_F(SearchablePdf, AHelperStoppedBeforeTheBusIsKilledAndLeavesOneImagePdf)
{
    const fs::path stopped = home.path() / "stopped-helper";
    WriteFile(stopped, "#!/bin/sh\nkill -STOP $$\nexec sleep 60\n");
    fs::permissions(stopped, fs::perms::owner_all);
    Ocr().setHelperPath(stopped);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(controller->startOCRForScan(2));
    const pid_t helper = Ocr().getProcessID();
    ASSERT_GT(helper, 0);
    RunSheets(Pages(2));
    // The end is due at the helper's time-out, or once the sheets are in when a busy machine
    // took longer over them; it may take the kill's grace, not this thread's waits for a core
    // while it watches for the end.
    const auto due = std::max(start + std::chrono::seconds(5), std::chrono::steady_clock::now());
    test::RunQueueWaits waits;
    waits.addThisThread();
    const bool ended = ServeUntil([&] { return !Ocr().getOCRProcessThreadActive(); }, 15000);
    if (!ended)
        ::kill(helper, SIGKILL); // lets the held thread go, so that the test can end
    ASSERT_TRUE(ended) << "the PDF-for-OCR thread is held by the stopped helper";
    const auto late = std::chrono::steady_clock::now() - due;
    std::printf("ended %lld ms after it was due, %lld ms less the waits for a core\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(late).count(),
                (long long)waits.less(late).count());
    EXPECT_LT(waits.less(late), std::chrono::seconds(5));
    EXPECT_NE(::kill(helper, 0), 0) << "the helper was left";
    EXPECT_EQ(Ocr().getOCRCanceledMode(), 1);
    ExpectOneImagePdfUnderItsName(2);
}

// In a save folder shared with others, sticky or not, another user takes the searchable
// file's name (and the first numbered one after it) while the words are laid over its pages:
// the searchable PDF goes under a free name with every page's words, the job's list names it,
// and their files are left as they were.
class SharedSearchableFolder : public SearchablePdf, public ::testing::WithParamInterface<mode_t> {};

TEST_P(SharedSearchableFolder, TheSearchableFileTakesTheNextFreeNameAndLeavesTheirsAlone)
{
    ASSERT_EQ(chmod(save.c_str(), GetParam()), 0);
    PlantedNames other(save, [&]() -> std::vector<fs::path> {
        std::unique_lock lock(*g_OCRResultLock, std::try_to_lock);
        return lock.owns_lock() ? controller->m_ArrayFilesURL : std::vector<fs::path>{};
    });
    ASSERT_TRUE(controller->startOCRForScan(2));
    RunSheets(Pages(2));
    const std::vector<fs::path> results = Finish();
    const std::set<fs::path> planted = other.Planted();
    ASSERT_FALSE(planted.empty()) << "nothing was planted at the name";
    ASSERT_EQ(results.size(), 1u);
    const fs::path& result = results[0];
    EXPECT_EQ(planted.count(result), 0u) << result;
    EXPECT_EQ(result.parent_path(), save);
    ASSERT_EQ(platform::PdfPageCount(result), 2) << result;
    for (int page = 1; page <= 2; ++page)
        ExpectWords(result, page, kWords[size_t(page - 1)]);
    for (const fs::path& theirs : planted) {
        struct stat st {};
        ASSERT_EQ(lstat(theirs.c_str(), &st), 0) << theirs;
        EXPECT_EQ(st.st_uid, 65534u) << theirs;
        EXPECT_EQ(ReadFile(theirs), PlantedNames::kTheirs) << theirs;
    }
}
INSTANTIATE_TEST_SUITE_P(StickyOrNot, SharedSearchableFolder, ::testing::Values(mode_t(01777), mode_t(0777)));

} // namespace
} // namespace qv::test
