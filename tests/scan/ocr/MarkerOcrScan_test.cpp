// Marker OCR through a whole scan of the simulated first-generation scanner: the words a
// reader marked with a highlighter become the keywords of the result file, and no other
// words do, with a searchable text layer and without one.
#include <gtest/gtest.h>

#include "scan/SimulatedJobFixture.h"
#include "platform/events/PrivateBus.h"
#include "scan/ocr/QVOCRProcess.h"
#include "settings/NConfigMethods.h"
#include "support/PdfTools.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::vector<std::string>> kLines = {{"Apple harvest", "autumn"}, {"Orange river", "bridge"}};
const std::vector<std::vector<std::string>> kMarked = {{"harvest"}, {"bridge"}};

class MarkerOcrScan : public SimulatedJobIntake {
protected:
    void SetUp() override
    {
        SimulatedJobIntake::SetUp();
        if (HasFatalFailure())
            return;
        ui.monitorStatus = 6;
        auto& s = controller->m_ScanningSettingForQVCrop;
        s.iIsDoMarkerOCR = 1;
        s.iOCRLanguageID = 1002; // English
    }
    void RunMarkedPages()
    {
        std::vector<sim::PageLayout> pages;
        for (size_t i = 0; i < kLines.size(); ++i) {
            sim::PageLayout page = sim::PageRenderer::OneTextLine(100);
            page.seed = uint32_t(i + 1);
            page.documents[0].printedLines = kLines[i];
            page.documents[0].printedPt = 26;
            page.documents[0].textLines = 0;
            page.documents[0].highlightedWords = kMarked[i];
            page.noiseSigma = 0;
            pages.push_back(page);
        }
        RunSheets(pages);
    }
    // The finish as the dispatcher runs it: held while the thread works, then again.
    fs::path Finish()
    {
        controller->doScanFinish();
        QVOCRProcess& ocr = *controller->m_ocrProcess;
        EXPECT_TRUE(ServeUntil([&] { return !ocr.getOCRProcessThreadActive(); }, 240000));
        EXPECT_EQ(ocr.getOCRProcessErrorCode(), 0u);
        const fs::path result = controller->m_ArrayFilesURL.at(0);
        ScanFinish();
        return result;
    }
    static std::string Text(const fs::path& pdf)
    {
        std::string text;
        RunTool("pdftotext " + ShellQuote(pdf) + " -", &text);
        return text;
    }

    PrivateBus privateBus;
};

TEST_F(MarkerOcrScan, MarkedWordsBecomeTheKeywordsOfASearchableFile)
{
    controller->m_ScanningSettingForQVCrop.iIsDoSearchablePDF = 1;
    settings::NConfigMethods::SetConfig(23, 1L); // "PDFSearchable"
    ASSERT_TRUE(controller->startOCRForScan(2));
    RunMarkedPages();
    const fs::path result = Finish();
    EXPECT_EQ(platform::PdfPageCount(result), 2);
    EXPECT_EQ(PdfInfo(result)["Keywords"], "harvest, bridge");
    // The text layer holds the marked words as well as those around them.
    const std::string text = Text(result);
    for (const char* word : {"Apple", "river", "harvest", "bridge"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
}

TEST_F(MarkerOcrScan, AMarkerOnlyScanHasTheKeywordsAndNoTextLayer)
{
    ASSERT_TRUE(controller->startOCRForScan(2));
    RunMarkedPages();
    const fs::path result = Finish();
    EXPECT_EQ(platform::PdfPageCount(result), 2);
    EXPECT_EQ(PdfInfo(result)["Keywords"], "harvest, bridge");
    EXPECT_EQ(Text(result).find("harvest"), std::string::npos);
}

} // namespace
} // namespace qv::test
