// A sheet's image processing through the device-control class: simplex and duplex sheets,
// carrier sheets by their setting, multi-fed sheets, the controller's answers and failures.
#include <cmath>
#include <filesystem>
#include "support/Regex.h"

#include "ImageProcFixture.h"
#include "core/log/ConsoleLog.h"
#include "core/services/LogMode.h"
#include "platform/imaging/QvImgErrors.h"
#include "sim/render/PageRenderer.h"

using namespace qv;
using namespace qv::test;
using qv::sim::PageRenderer;
using qv::sim::PageLayout;

namespace {

// The skew defaults to 0 and the scan area is fixed at 230 by 320 mm. The document starts at 10,
// 12 mm, so the largest one used here, 200 by 280, ends at 210, 292 and keeps a border on all
// sides.
PageLayout Document(double widthMm, double heightMm, double skew = 0)
{
    PageLayout layout;
    layout.areaWidthMm = 230;
    layout.areaHeightMm = 320;
    // Overwrites the first entry rather than adding one, so it relies on a default PageLayout
    // already holding a document.
    layout.documents[0] = {widthMm, heightMm, 10, 12, skew, 8, 1, 0};
    return layout;
}

// Holds for 300 dpi pages, the resolution the fixture sets: 2126 px * 25.4 / 300 gives 180 mm.
double Mm(uint32_t px) { return px * 25.4 / 300.0; }

} // namespace

TEST_F(ImageProcTest, SimplexSheetGivesOneCroppedPageAndCountsTheSheet)
{
    QV_SHEET_IMG* sheet = AddSheet();
    QV_IMAGE_PARAMS p = Params(PageRenderer::RenderJpeg(Document(180, 250, 3.0)), false);
    ASSERT_EQ(0u, dev.DoImageProcess(&p, true));
    // The call must clear the pointer, so that the malloc'd block can't be read or freed through
    // the parameters afterwards.
    EXPECT_EQ(nullptr, p.pFaceData);
    ASSERT_EQ(1u, controller.pages.size());
    EXPECT_TRUE(controller.pages[0].front);
    // The 0.5 mm tolerance also proves the deskew: a box around the 180 by 250 sheet still turned
    // by 3 degrees would be about 193 mm wide.
    EXPECT_NEAR(180, Mm(controller.pages[0].width), 0.5);
    EXPECT_NEAR(250, Mm(controller.pages[0].height), 0.5);
    EXPECT_EQ(24u, controller.pages[0].depth);
    EXPECT_EQ(1u, dev.m_ulSheetImgIndex);
    EXPECT_EQ(1u, controller.sheets.ScannedPaperCount());
    EXPECT_EQ(1, controller.sheets.LatestScanCount());
    EXPECT_EQ(0, sheet->bFaceBlank);
    EXPECT_EQ(0, sheet->bFaceCropFailed);
    ASSERT_NE(nullptr, sheet->pFaceCropPos);
    EXPECT_TRUE(std::filesystem::exists(sheet->urlFaceIMFRImage));
    // Whole lists are compared here and for the previews, so an extra, missing or reordered
    // message fails the test.
    EXPECT_EQ((std::vector<uint32_t>{FourCC("ssih"), FourCC("ussc")}), bridge.Codes());
    EXPECT_EQ((std::vector<int>{-4, 1}), bridge.PreviewTypes());
    // Called because the second argument of DoImageProcess is true; the duplex test passes false
    // and expects no such call.
    EXPECT_EQ(1, std::count(dev.calls.begin(), dev.calls.end(), "DoStartImageProcessing"));
}

TEST_F(ImageProcTest, DuplexSheetInOneJpegGivesFrontThenBack)
{
    dev.m_stProp.SCAN_FACE = 3;
    QV_SHEET_IMG* sheet = AddSheet();
    // The faces differ in size so that a swap of front and back would show in the widths.
    const auto jpeg = PageRenderer::RenderDuplexJpeg(Document(200, 280), Document(120, 160));
    QV_IMAGE_PARAMS p = Params(jpeg, true);
    ASSERT_EQ(0u, dev.DoImageProcess(&p, false));
    ASSERT_EQ(2u, controller.pages.size());
    EXPECT_TRUE(controller.pages[0].front);
    EXPECT_NEAR(200, Mm(controller.pages[0].width), 0.5);
    EXPECT_FALSE(controller.pages[1].front);
    EXPECT_NEAR(120, Mm(controller.pages[1].width), 0.5);
    EXPECT_TRUE(controller.sheets.m_bLastDoubleScan);
    // Each face is kept as a page file of its own, and decodes.
    for (const auto& file : {sheet->urlFaceScanFile, sheet->urlBackScanFile}) {
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        const std::string bytes = ReadFile(file);
        // FF D8 are the two bytes that open a JPEG stream.
        EXPECT_EQ(std::string("\xFF\xD8", 2), bytes.substr(0, 2));
    }
    EXPECT_EQ(0, std::count(dev.calls.begin(), dev.calls.end(), "DoStartImageProcessing"));
    // The preprocessing step runs once for each face, not once for the sheet.
    EXPECT_EQ(2, std::count(dev.calls.begin(), dev.calls.end(), "DoSingleFacePreProcess"));
}

TEST_F(ImageProcTest, DuplexCarrierSheetFollowsItsSetting)
{
    struct Case {
        int32_t procType;
        size_t pages;
        // With procType 1 both faces are joined into one page of 2 * 216 = 432 mm; with 2 each
        // face stays a page of 216 mm.
        double firstWidthMm;
    } cases[] = {{1, 1, 2 * 216.0}, {2, 2, 216.0}};
    for (const Case& c : cases) {
        controller.pages.clear();
        controller.a3.procType = c.procType;
        dev.m_stProp.SCAN_FACE = 3;
        // The carrier route needs a size that does not rule carriers out; a3Size is what the
        // fake's IsA3CarrierSheetSize answers.
        dev.m_bNotCarrierSheetSize = false;
        dev.a3Size = true;
        dev.m_stProp.INCLINATION_ADJUST = 0;
        // The sheet records are not cleared between cases. A processed sheet moves
        // m_ulSheetImgIndex on by one, so the record appended here is the next one to be used.
        QV_SHEET_IMG* sheet = AddSheet();
        // The second argument is the carrier kind, which has to come back as ulCarrierKind 2
        // below.
        PageLayout front = PageRenderer::Carrier(300, 2), back = PageRenderer::Carrier(300, 2);
        front.areaHeightMm = back.areaHeightMm = 300;
        back.documents[0].textLines = 5;
        QV_IMAGE_PARAMS p = Params(PageRenderer::RenderDuplexJpeg(front, back), true);
        // Params turns deskew on, so it is switched off here to match INCLINATION_ADJUST 0.
        p.bKatamuki = false;
        ASSERT_EQ(0u, dev.DoImageProcess(&p, false)) << c.procType;
        EXPECT_TRUE(dev.m_bCarrierSheet);
        EXPECT_EQ(1, sheet->bCarrierSheet);
        EXPECT_EQ(2u, sheet->ulCarrierKind);
        EXPECT_EQ(c.procType == 1 ? 0u : 1u, sheet->ulA3Separate);
        ASSERT_EQ(c.pages, controller.pages.size()) << c.procType;
        EXPECT_TRUE(controller.pages[0].front);
        EXPECT_NEAR(c.firstWidthMm, Mm(controller.pages[0].width), 1.5) << c.procType;
        if (c.pages == 2) {
            EXPECT_FALSE(controller.pages[1].front);
        }
        EXPECT_NE(0, bridge.Count("qvcs"));
    }
}

TEST_F(ImageProcTest, MultiFedSheetIsKeptByTheControllerAndNotCounted)
{
    dev.m_stProp.SCAN_FACE = 3;
    // Status 2 marks the sheet as multi-fed. It reaches the controller as the page's siIMFRStatus,
    // and there makes scanComplete keep the image.
    AddSheet(2);
    // The back is blank: the controller keeps it like any page of the sheet.
    PageLayout blank = PageRenderer::Blank(300);
    blank.areaWidthMm = 230;
    blank.areaHeightMm = 320;
    const auto jpeg = PageRenderer::RenderDuplexJpeg(Document(200, 280), blank);
    ASSERT_FALSE(jpeg.empty());
    QV_IMAGE_PARAMS p = Params(jpeg, true);
    ASSERT_EQ(0u, dev.DoImageProcess(&p, false));
    ASSERT_EQ(2u, controller.pages.size());
    EXPECT_TRUE(controller.pages[1].isWhite);
    ASSERT_EQ(2u, controller.kept.size());
    for (const auto& [image, desc] : controller.kept) {
        // The fake moves both owners out of the page, so an empty one would mean the page was
        // handed over without its image or description.
        EXPECT_TRUE(image);
        EXPECT_TRUE(desc);
    }
    // The index stays at 0, unlike after a normal sheet, and neither counter moves.
    EXPECT_EQ(0u, dev.m_ulSheetImgIndex);
    EXPECT_EQ(0u, controller.sheets.ScannedPaperCount());
    EXPECT_EQ(0, controller.sheets.LatestScanCount());
}

TEST_F(ImageProcTest, ControllerAnswersAreKeptOrMapped)
{
    struct Case {
        // 40 and 152 come back unchanged, while 7, standing for the other failures, turns into
        // 0xD0040028.
        uint32_t answer, expected;
    } cases[] = {{40, 40}, {152, 152}, {7, 0xD0040028}, {0, 0}};
    for (const Case& c : cases) {
        controller.answer = c.answer;
        controller.pages.clear();
        // The index and the records go back together, since the index must point at the sheet
        // added next.
        dev.m_ulSheetImgIndex = 0;
        controller.sheets.Clear();
        AddSheet();
        QV_IMAGE_PARAMS p = Params(PageRenderer::RenderJpeg(Document(100, 100)), false);
        EXPECT_EQ(c.expected, dev.DoImageProcess(&p, false)) << c.answer;
        // The page is handed over in every case, because the fake records it before answering;
        // only the answer 0 lets the sheet index advance.
        EXPECT_EQ(1u, controller.pages.size());
        EXPECT_EQ(c.expected == 0 ? 1u : 0u, dev.m_ulSheetImgIndex) << c.answer;
    }
}

TEST_F(ImageProcTest, FailuresEndTheSheetWithTheirCode)
{
    AddSheet();
    // 400 bytes of 0x33 lack the JPEG start marker, so the simplex and the duplex decode must both
    // refuse them.
    std::vector<uint8_t> garbage(400, 0x33);
    QV_IMAGE_PARAMS p = Params(garbage, false);
    EXPECT_EQ(uint32_t(kImgErrBadJpeg), dev.DoImageProcess(&p, true));
    QV_IMAGE_PARAMS d = Params(garbage, true);
    EXPECT_EQ(uint32_t(kImgErrBadJpeg), dev.DoImageProcess(&d, false));
    // The fake device returns this code from the named step, and DoImageProcess must pass it on
    // unchanged.
    dev.results["DoDistortion"] = 0x1234;
    QV_IMAGE_PARAMS q = Params(PageRenderer::RenderJpeg(Document(100, 100)), false);
    EXPECT_EQ(0x1234u, dev.DoImageProcess(&q, false));
    // Drops the DoDistortion failure so that the next code can only come from
    // DoStartImageProcessing.
    dev.results.clear();
    dev.results["DoStartImageProcessing"] = 0x55;
    QV_IMAGE_PARAMS r = Params(PageRenderer::RenderJpeg(Document(100, 100)), false);
    // The second argument has to be true here, or the failing step would not be called at all.
    EXPECT_EQ(0x55u, dev.DoImageProcess(&r, true));
    EXPECT_TRUE(controller.pages.empty());
    // None of the four failures advanced the index, which is why one sheet record serves them all.
    EXPECT_EQ(0u, dev.m_ulSheetImgIndex);
}

TEST_F(ImageProcTest, WithTheCommandLogOnEachDecodeIsTimedInTheTextLog)
{
    char path[1024] = {};
    ASSERT_TRUE(GetQuorvaneLogPath("/Log.txt", path));
    // In the raw string the escapes belong to the regular expression; the time must have exactly
    // six decimals.
    const std::string time = R"( Decompress time is \d+\.\d{6}s\.\n)";
    LOG_MODE = 1;
    AddSheet();
    QV_IMAGE_PARAMS simplex = Params(PageRenderer::RenderJpeg(Document(100, 100)), false);
    EXPECT_EQ(0u, dev.DoImageProcess(&simplex, true));
    dev.m_stProp.SCAN_FACE = 3;
    AddSheet();
    QV_IMAGE_PARAMS duplex = Params(PageRenderer::RenderDuplexJpeg(Document(200, 280), Document(120, 160)), true);
    EXPECT_EQ(0u, dev.DoImageProcess(&duplex, false));
    // Switches the log off before the third sheet, whose decode must leave no line.
    LOG_MODE = 0;
    AddSheet();
    QV_IMAGE_PARAMS quiet = Params(PageRenderer::RenderJpeg(Document(100, 100)), false);
    EXPECT_EQ(0u, dev.DoImageProcess(&quiet, false));
    const std::string log = ReadFile(path);
    // regex_match has to cover the whole file, so any text from the third sheet would fail it. The
    // page numbers count sheets from 0, and only the duplex sheet has a Back line.
    EXPECT_TRUE(std::regex_match(log, qv::test::Regex("Page 0:\n     Front:" + time + "Page 1:\n     Front:" + time +
                                                 "     Back :" + time)))
        << log;
}
