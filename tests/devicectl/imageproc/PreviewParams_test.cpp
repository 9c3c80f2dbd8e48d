// The face preview, the carrier-sheet test of a page's top strip, the per-sheet parameter
// block and the JPEG quality of a compression level.
#include "ImageProcFixture.h"
#include "core/log/EventLog.h"
#include "core/services/ShellGlobals.h"
#include "devicectl/QVUSBDriver.h"
#include "devicectl/imageproc/SvcImageParams.h"
#include "platform/imaging/QvJpeg.h"
#include "settings/NConfigMethods.h"
#include "sim/render/PageRenderer.h"

using namespace qv;
using namespace qv::test;
using qv::sim::PageRenderer;

// The same decoded page is shown for each case; the calls get plain pointers, so ownership stays
// with the test.
TEST_F(ImageProcTest, PreviewOfACarrierFrontDependsOnTheProduct)
{
    QVUSBDriver driver;
    dev.m_pobjQVUSBDriver = &driver;
    struct {
        QvImgPtr image;
        QvDescPtr desc;
    } page;
    {
        ImageDescriptionHandle d = nullptr;
        QVIMG* i = nullptr;
        const auto jpeg = PageRenderer::RenderJpeg(PageRenderer::Blank(100));
        ASSERT_EQ(0, QvSvcReadJPEG(jpeg.data(), uint32_t(jpeg.size()), &d, &i, 512));
        page.image.reset(i);
        page.desc.reset(d);
    }
    // The first case is hidden: product 0x10FE, a carrier, faces not separated, front side. Each
    // later case changes just one of these four conditions, and that alone must bring the preview
    // back.
    struct Case {
        uint16_t productId;
        uint8_t carrier;
        uint32_t a3Separate;
        bool front;
        bool shown;
    } cases[] = {
        {0x10FE, 1, 0, true, false}, // J840: the united page shows instead
        {0x1200, 1, 0, true, true},  // J2180 keeps it
        {0x10FE, 1, 1, true, true},
        {0x10FE, 1, 0, false, true},
        {0x10FE, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        driver.m_usProductID = c.productId;
        QV_SHEET_IMG sheet;
        sheet.bCarrierSheet = c.carrier;
        sheet.ulA3Separate = c.a3Separate;
        // Forgets the previews of the case before, so that the list below belongs to this call
        // alone.
        bridge.Clear();
        ASSERT_EQ(0u, dev.DoProcessPreviewImage(page.image.get(), page.desc.get(), false, c.front, &sheet));
        EXPECT_EQ(c.shown ? std::vector<int>({-4, 1}) : std::vector<int>{}, bridge.PreviewTypes()) << c.productId;
        EXPECT_EQ(0, c.front ? sheet.bFaceBlank : sheet.bBackBlank);
    }
    QV_SHEET_IMG sheet;
    // A blank face needs neither image nor description: it succeeds and marks the sheet's front as
    // blank.
    EXPECT_EQ(0u, dev.DoProcessPreviewImage(nullptr, nullptr, true, true, &sheet));
    EXPECT_EQ(1, sheet.bFaceBlank);
    // Without a sheet record, or without an image for a face that is not blank, the call fails.
    EXPECT_EQ(kQVErrGeneral, dev.DoProcessPreviewImage(page.image.get(), page.desc.get(), false, true, nullptr));
    EXPECT_EQ(kQVErrGeneral, dev.DoProcessPreviewImage(nullptr, page.desc.get(), false, true, &sheet));
    // The driver is a local object, so the device must let go of it before the test returns.
    dev.m_pobjQVUSBDriver = nullptr;
}

TEST_F(ImageProcTest, CarrierSheetTestOfThePageTopStrip)
{
    struct Case {
        const char* name;
        uint8_t hardware;
        uint16_t dpi;
        bool notCarrierSize;
        bool carrierPage;
        bool expected;
    } cases[] = {
        {"J840 600 dpi", 10, 600, false, true, true},
        {"J840 300 dpi", 10, 300, false, true, true},
        {"kT300 600 dpi", 32, 600, false, true, true},
        {"kT300 300 dpi", 32, 300, false, true, true},
        {"plain page", 10, 300, false, false, false},
        {"size excludes carriers", 10, 300, true, true, false},
    };
    for (const Case& c : cases) {
        controller.hardware = c.hardware;
        // With procType 2 a recognised carrier must also set m_bA3Separate to 1, as checked below.
        controller.a3.procType = 2;
        dev.m_stProp.SCAN_RES_X = dev.m_stProp.SCAN_RES_Y = c.dpi;
        dev.m_bNotCarrierSheetSize = c.notCarrierSize;
        // Reset for each case, because a carrier found earlier leaves it at 1.
        dev.m_bA3Separate = 0;
        auto layout = c.carrierPage ? PageRenderer::Carrier(c.dpi, 3) : qv::sim::PageLayout{};
        layout.dpi = c.dpi;
        // 100 mm is enough, as the judgement looks at the top strip only.
        layout.areaHeightMm = 100;
        auto jpeg = PageRenderer::RenderJpeg(layout);
        // Starts as the opposite of the expected answer, so a call that never writes it fails the
        // check.
        bool isCarrier = !c.expected;
        int kind = 0;
        ASSERT_EQ(0u, dev.DoJudgeCarrierSheetForUSSensor(reinterpret_cast<char*>(jpeg.data()), long(jpeg.size()),
                                                         &isCarrier, &kind))
            << c.name;
        EXPECT_EQ(c.expected, isCarrier) << c.name;
        if (c.expected) {
            // 3 is the kind that was given to PageRenderer::Carrier above.
            EXPECT_EQ(3, kind) << c.name;
            EXPECT_EQ(1, dev.m_bA3Separate.load()) << c.name;
        }
    }
    bool isCarrier = true;
    char byte = 0;
    // Null data and a size of 0 are both refused. The kind pointer is null in these calls, as that
    // output is optional.
    EXPECT_EQ(kQVErrGeneral, dev.DoJudgeCarrierSheetForUSSensor(nullptr, 10, &isCarrier, nullptr));
    EXPECT_EQ(kQVErrGeneral, dev.DoJudgeCarrierSheetForUSSensor(&byte, 0, &isCarrier, nullptr));
    std::vector<char> garbage(200, 7);
    dev.m_stProp.SCAN_RES_X = 300;
    // Bytes that are no JPEG give an error rather than the answer "no carrier", even though
    // m_bNotCarrierSheetSize is still true from the last case.
    EXPECT_NE(0u, dev.DoJudgeCarrierSheetForUSSensor(garbage.data(), long(garbage.size()), &isCarrier, nullptr));
}

TEST_F(ImageProcTest, PerSheetBlockFromTheProperties)
{
    struct Case {
        uint8_t resoMode;
        uint16_t resX;
        uint8_t expected;
    } reso[] = {{1, 300, 5}, {0, 150, 1}, {0, 200, 2}, {0, 300, 3}, {0, 600, 4}, {0, 240, 0}, {2, 300, 0}};
    QV_SHEET_IMG sheet;
    sheet.bCarrierSheet = 1;
    sheet.ulHardWareType = 10;
    for (const auto& c : reso) {
        dev.m_stProp.RESO_MODE = c.resoMode;
        dev.m_stProp.SCAN_RES_X = c.resX;
        QVSVC_IMAGE_PARAMS svc;
        dev.CreateSvcImgGParams(QV_IMAGE_PARAMS{}, &sheet, &svc);
        EXPECT_EQ(c.expected, svc.uiResoMode) << int(c.resoMode) << "/" << c.resX;
    }
    QV_IMAGE_PARAMS p;
    p.bDoubleFace = true;
    p.ulPaperLength = 0x12345;
    p.bKatamuki = true;
    p.bMukihosei = false;
    p.ucCompressLevel = 0x33;
    dev.m_stProp.MUKIHOSEI_MODE = 3;
    dev.m_stProp.FILE_FORMAT = 2;
    dev.m_stProp.PAGES_SIZE_CODE = 1;
    dev.m_stProp.ESCAN_MODE = 1;
    dev.m_stProp.DARK_MODE = 1;
    QVSVC_IMAGE_PARAMS svc;
    dev.CreateSvcImgGParams(p, &sheet, &svc);
    EXPECT_EQ(1, svc.bDoubleFace);
    EXPECT_EQ(0x12345u, svc.ulPaperLength);
    EXPECT_EQ(1, svc.bKatamuki);
    EXPECT_EQ(0, svc.bMukihosei);
    // The mode follows bKatamuki and not bMukihosei: it arrives as 3 although bMukihosei is off.
    EXPECT_EQ(3, svc.ucMukihoseiMode);
    // The block numbers formats in its own way: FILE_FORMAT 2 becomes 1 here.
    EXPECT_EQ(1, svc.uiFileFormat);
    EXPECT_EQ(1, svc.bUniteImage);
    EXPECT_EQ(7, svc.iOCRLang);
    EXPECT_EQ(1, svc.bOCRRun);
    // The controller's height of 297 becomes the length and its width of 210 the width.
    EXPECT_EQ(297.0, svc.dPaperSizeLength);
    EXPECT_EQ(210.0, svc.dPaperSizeWidth);
    EXPECT_EQ(788u, svc.ucCompressQTbl); // no store open: the level's default
    EXPECT_EQ(1, svc.u8ScanMode);
    EXPECT_EQ(1, svc.bDarkMode);
    // Without deskew the turn is not asked for; fixed sizes the controller does not know stay 0.
    p.bKatamuki = false;
    dev.m_stProp.PAGES_SIZE_CODE = 0x8040;
    dev.CreateSvcImgGParams(p, &sheet, &svc);
    // The block is reused from the call above, so these zeros also prove that the old 3 and 297
    // were overwritten.
    EXPECT_EQ(0, svc.ucMukihoseiMode);
    EXPECT_EQ(0.0, svc.dPaperSizeLength);
    dev.CreateSvcImgGParams(p, &sheet, nullptr); // nothing to fill, nothing done

    QVSVC_IMAGE_GLOBAL_PARAMS global;
    dev.m_stProp.ESCAN_MODE = 0;
    ASSERT_EQ(0u, dev.CreateSvcImgGlobalParams(&global));
    EXPECT_EQ(10, global.ucHardWareType);
    // Compares only the 16 characters of the name; more text may follow it.
    EXPECT_EQ(0, std::strncmp(global.szComment, "Quorvane Manager", 16));
    EXPECT_EQ(nullptr, std::strstr(global.szComment, "e-Scan"));
    EXPECT_EQ(dev.m_cmWorld, global.cmWorld);
    // A null block counts as success, unlike the null arguments of the preview call.
    EXPECT_EQ(0u, dev.CreateSvcImgGlobalParams(nullptr));
}

// The job block names the edition the application was installed as, not the language
// it shows.
TEST_F(ImageProcTest, JobBlockCarriesTheEnglishEdition)
{
    // LANG_ID is shared by the whole process, so its value is saved here and put back at the end.
    const int language = LANG_ID;
    for (const bool english : {false, true}) {
        g_bIsEnglishLanguageVersion = english;
        LANG_ID = english ? 11 : 0;
        QVSVC_IMAGE_GLOBAL_PARAMS global;
        ASSERT_EQ(0u, dev.CreateSvcImgGlobalParams(&global));
        EXPECT_EQ(english ? 1 : 0, global.bIsEnglishVersion);
        // The language number is copied as it stands, while bIsEnglishVersion comes from the
        // separate edition flag.
        EXPECT_EQ(LANG_ID.load(), global.iLangID);
    }
    LANG_ID = language;
}

TEST_F(ImageProcTest, QualityOfACompressionLevelFromTheSharedSettings)
{
    using settings::NConfigMethods;
    // SetConfig and the lookup below work on this open store; the last check shows the result
    // without it.
    ASSERT_EQ(0u, NConfigMethods::OpenConfig(10, false));
    struct Case {
        uint8_t level;
        // The setting that belongs to the level: 0x33, 0x66, 0x99, 0xCC and 0xFF use 67 to 71 in
        // that order, and an unlisted level such as 0x42 falls back to 69.
        uint32_t key;
        long stored;
        // A stored value up to 1024 is used as it is, so 1024 stays 1024. Above that the level's
        // default applies: 1025 for 0x33 gives 788, and 2000 for 0x99 gives 389.
        uint32_t expected;
    } cases[] = {
        {0x99, 69, 2000, 389}, {0x99, 69, 500, 500}, {0x33, 67, 1025, 788}, {0x66, 68, 1024, 1024},
        {0xCC, 70, 3000, 286}, {0xFF, 71, 5000, 0},  {0x42, 69, 300, 300},
    };
    for (const Case& c : cases) {
        NConfigMethods::SetConfig(c.key, c.stored);
        EXPECT_EQ(c.expected, JpegQualityForCompressLevel(c.level)) << int(c.level) << " " << c.stored;
    }
    NConfigMethods::CloseConfig();
    // The last case stored 300 under key 69. With the store closed that value is out of reach, and
    // the default of 389 returns.
    EXPECT_EQ(389u, JpegQualityForCompressLevel(0x99));
}
