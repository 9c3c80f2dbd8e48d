// Marker OCR in the helper: highlighted words of a rendered page, in the pens' usual
// colours, are found and read, and nothing else is; pages that hold no colour give no
// words, pages that cannot be read give an error.
#include <gtest/gtest.h>

#include <fstream>

#include "ocrhelper/MarkerFinder.h"
#include "ocrhelper/OcrWorkerPool.h"
#include "platform/ocr/OcrEngine.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "platform/ocr/OcrLanguages.h"
#include "platform/pdf/PdfDocument.h"
#include "sim/render/PageRenderer.h"
#include "ocrhelper/OcrTestPages.h"
#include "support/TempHome.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace proto = platform::ocrhelper;
using ocrhelper::OcrPageTask;

// Renders a two-line card with chosen words highlighted, saves it as a one-page PDF and reads the
// marked words back through the helper's own functions. Layout sets the words and pen colour,
// PagePdf writes the file, and Marked runs the search on the fixture's engine. Marked hands back
// words and error apart, because an empty list alone cannot tell a page without marker from one
// that could not be read. One test works on the page result dictionary instead, where marker words
// and searchable text share one reply.
constexpr uint32_t kDpi = kOcrPageDpi;
const std::vector<std::string> kLines = {"Quorvane searchable", "invoice 4711 paid"};

sim::PageLayout Layout(const std::vector<std::string>& marked, cv::Scalar colour)
{
    sim::PageLayout layout = PrintedCard(kLines);
    layout.documents[0].highlightedWords = marked;
    layout.documents[0].highlightColour = colour;
    return layout;
}

fs::path PagePdf(const fs::path& file, const sim::PageLayout& layout) { return PagePdfOf(file, layout); }

class MarkerOcr : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on an engine that has no language
    // loaded.
    void SetUp() override { ASSERT_EQ(engine.Init("eng", platform::TessdataFolder()), 0); }
    std::vector<std::string> Marked(const fs::path& pdf, int32_t* error)
    {
        std::vector<std::string> words;
        // The false leaves out the searchable text, so only the marker search is asked for.
        OcrPageTask task{1, pdf, "eng", false, 1};
        task.markerFlag = 1;
        *error = ocrhelper::RecogniseMarkedWords(engine, task, &words);
        return words;
    }
    TempHome home;
    platform::OcrEngine engine;
};

TEST_F(MarkerOcr, OnlyTheHighlightedWordsAreReadInEveryPenColour)
{
    const struct {
        const char* name;
        // Channels are in RGB order, so yellow is high red and green with little blue.
        cv::Scalar colour;
    } pens[] = {{"yellow", {250, 240, 60}}, {"green", {130, 245, 110}}, {"pink", {250, 120, 200}}};
    for (const auto& pen : pens) {
        const fs::path pdf = PagePdf(home.path() / (std::string(pen.name) + ".pdf"), Layout({"searchable", "4711"}, pen.colour));
        // Starts at -1 so that a 0 afterwards must have been written by the call.
        int32_t error = -1;
        // Comparing whole vectors also fixes the order, which follows the printed lines, and rules
        // out extra words.
        EXPECT_EQ(Marked(pdf, &error), (std::vector<std::string>{"searchable", "4711"})) << pen.name;
        EXPECT_EQ(error, 0) << pen.name;
    }
}

TEST_F(MarkerOcr, TheHelpersPageResultCarriesTheWordsBesideTheSearchableText)
{
    const fs::path pdf = PagePdf(home.path() / "page.pdf", Layout({"Quorvane", "paid"}, {250, 240, 60}));
    OcrPageTask task{3, pdf, "eng", true, 1};
    task.markerFlag = 2;
    platform::PlistDictionary r = ocrhelper::RecognisePagePdf(engine, task);
    // Adds its entries to the dictionary RecognisePagePdf filled; both error codes are then
    // checked to show that neither step disturbed the other.
    ocrhelper::AddMarkerResult(engine, task, &r);
    EXPECT_EQ(r[proto::kSearchableErr].integer(), 0);
    EXPECT_EQ(r[proto::kMarkerErr].integer(), 0);
    const platform::PlistArray* words = r[proto::kMarkerResult].array();
    ASSERT_TRUE(words);
    std::vector<std::string> texts;
    for (const auto& w : *words)
        texts.push_back(w.string() ? *w.string() : "(not a string)");
    EXPECT_EQ(texts, (std::vector<std::string>{"Quorvane", "paid"}));
}

TEST_F(MarkerOcr, PagesWithoutMarkerGiveNoWordsAndUnreadablePagesAnError)
{
    sim::PageLayout grey = Layout({"searchable"}, {250, 240, 60});
    // The highlight is still laid on the page, but rendering without colour leaves nothing for a
    // colour search to find.
    grey.colour = false;
    sim::PageLayout photo = Layout({}, {});
    photo.areaHeightMm = 200;
    // Keeps the 10 mm difference between area and document height that PrintedCard uses.
    photo.documents[0].heightMm = 190;
    photo.documents[0].photos = 1;
    std::ofstream(home.path() / "not.pdf") << "not a pdf";
    const struct {
        fs::path pdf;
        int32_t error;
    } cases[] = {{PagePdf(home.path() / "plain.pdf", Layout({}, {})), 0},
                 {PagePdf(home.path() / "grey.pdf", grey), 0},
                 {PagePdf(home.path() / "photo.pdf", photo), 0},
                 {home.path() / "not.pdf", ocrhelper::kMarkerErrUnreadable},
                 {home.path() / "missing.pdf", ocrhelper::kMarkerErrUnreadable}};
    for (const auto& c : cases) {
        int32_t error = -1;
        EXPECT_TRUE(Marked(c.pdf, &error).empty()) << c.pdf;
        EXPECT_EQ(error, c.error) << c.pdf;
    }
}

} // namespace
} // namespace qv::test
