// The overhead scanner's page into the crop list through the scan job controller: a page of
// the simulated HW400, read by the W730 class and processed on automatic paper type,
// becomes the crop-info file of its sheet with its document and its book pages, and the
// book model of the first book page reaches the file the entries name.
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "scan/IntakeFixture.h"

#include "core/apps/BundlePaths.h"
#include "core/services/ShellGlobals.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/overhead/QVDevCtlW730.h"
#include "scan/crop/BookModelData.h"
#include "scan/crop/CropInfoPlist.h"
#include "scan/crop/MutilCropImageInfo.h"
#include "scan/crop/QVCropProcess.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"
#include "sim/cmdblock/SimW730Model.h"

namespace qv::test {
namespace {

// A small open book on the dark table, so a page of a few hundred lines holds all of it:
// two pages of text lines either side of a shaded gutter at x 2800.
uint8_t SmallBook(uint32_t x, uint32_t y, int c)
{
    if (x < 1800 || x > 3800 || y < 60 || y > 600)
        return uint8_t(40 + c * 2);
    const int gutter = std::abs(int(x) - 2800);
    if (gutter < 30)
        return uint8_t(110 + gutter * 4);
    if (y > 120 && y < 560 && (y / 24) % 2 == 0 && (x / 40) % 5 != 4 && gutter > 120 && x > 1900 && x < 3700)
        return uint8_t(35 + c * 5);
    return uint8_t(242 - c * 4);
}

class W730CropListTest : public PageIntakeTest {
protected:
    void SetUp() override
    {
        PageIntakeTest::SetUp();
        if (!gIPPDylib_MiniDriver)
            gIPPDylib_MiniDriver = ::dlopen(BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so").c_str(), RTLD_NOW);
        ASSERT_NE(gIPPDylib_MiniDriver, nullptr);
        controller->m_ucHardWareType = 40;
        crop = controller->m_cropProcess;
        ASSERT_NE(crop, nullptr);
        crop->resetForScan();

        scanner = std::make_shared<sim::SimCmdBlockScanner>(sim::SimW730Model::kProductId,
                                                            std::make_unique<sim::SimW730Model>());
        const uint32_t location = scanner->PlugInto(bus, 1, {2});
        driver = std::make_unique<QVUSBDriver>(0, &bus);
        driver->m_usProductID = sim::SimW730Model::kProductId;
        driver->m_ulLocationID = location;
        dev = std::make_unique<QVDevCtlW730>();
        dev->m_pobjQVUSBDriver = driver.get();
        dev->m_ucHardWareType = 40;
        dev->m_pQueueMutex = std::make_unique<std::mutex>();
        dev->m_pImageMutex = std::make_unique<std::mutex>();
        ASSERT_EQ(dev->CreateDevice(), 0u);
        Model().SetDocument(SmallBook);
        Model().SetPageLines(660);
    }
    void TearDown() override
    {
        if (dev && dev->m_bDeviceCreated)
            dev->ReleaseDevice();
        dev.reset();
        for (const auto& e : scanner->Model().ProtocolErrors())
            ADD_FAILURE() << "scanner refused: " << e;
        PageIntakeTest::TearDown();
    }
    sim::SimW730Model& Model() { return dynamic_cast<sim::SimW730Model&>(scanner->Model()); }

    // Automatic paper type: the book and the document crop of the same page.
    void Automatic(uint8_t divideType)
    {
        QV_PROP_BLOCK& p = dev->m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 300;
        p.PAGES_SIZE_CODE = 0x8041;
        p.COLOR_MODE = 1;
        p.PAPER_TYPE = 0;
        p.BOOK_DIVIDE_TYPE = divideType;
        QV_SCANNING_SETTING& s = controller->m_ScanningSettingForQVCrop;
        s.iPaperType = 0;
        s.iCropModeForPlist = 3;
        s.iBookDivideType = divideType;
    }
    // One page read from the scanner and processed as the image thread does it.
    QVResult ScanAndProcess(bool firstPage)
    {
        EXPECT_EQ(dev->DoScanModeSetting(), 0u);
        EXPECT_EQ(dev->DoSetWindowInfo(), 0u);
        EXPECT_EQ(dev->DoStartScan(), 0u);
        char* front = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(dev->DoGetImageData(&front, &size, nullptr, nullptr), 0u);
        if (!front)
            return kQVErrGeneral;
        auto sheet = std::make_shared<QV_SHEET_IMG>();
        sheet->ulHardWareType = 40;
        sheet->ulStatus = 1;
        controller->m_arrSheetImage.SetLatestScanCount(int32_t(controller->m_arrSheetImage.Append(sheet)));
        sheets.push_back(sheet);
        QV_IMAGE_PARAMS params;
        params.pFaceData = front;
        params.ulFaceSize = size;
        params.uiXRes = params.uiYRes = 300;
        params.ulPaperLength = dev->m_ulImgLength[0];
        params.ucColorMode = 1;
        return dev->DoImageProcess(&params, firstPage);
    }

    QVCropProcess* crop = nullptr;
    std::shared_ptr<sim::SimCmdBlockScanner> scanner;
    std::unique_ptr<QVUSBDriver> driver;
    std::unique_ptr<QVDevCtlW730> dev;
};

TEST_F(W730CropListTest, AnAutomaticPageBecomesItsCropInfoFileWithTheBookModelBesideIt)
{
    Automatic(1);
    ASSERT_EQ(ScanAndProcess(true), 0u);
    ASSERT_EQ(crop->m_arrCropPlist.size(), 1u);
    EXPECT_EQ(crop->m_arrCropPlist[0].filename(), "CropInfo_0.plist");
    EXPECT_EQ(dev->m_ulSheetImgIndex, 1u);
    const auto file = CropInfoPlist::ReadFile(crop->m_arrCropPlist[0]);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->u32ScannedIndex, 1u);
    EXPECT_EQ(file->u32DeviceType, 40u);
    EXPECT_EQ(file->u32CropMode, 3u);
    EXPECT_EQ(file->bFace, 1);
    // The document crop and both halves of the book, each naming its files.
    ASSERT_EQ(file->arrCropImageInfo.size(), 1u);
    ASSERT_EQ(file->arrBookImageInfo.size(), 2u);
    for (const auto& book : file->arrBookImageInfo) {
        EXPECT_TRUE(fs::is_regular_file(book->strPreviewImagePath)) << book->strPreviewImagePath;
        EXPECT_EQ(book->strBookModelInfoPath, file->arrBookImageInfo[0]->strBookModelInfoPath);
    }
    EXPECT_EQ(file->arrBookImageInfo[0]->u8ImagePositionType, 1);
    EXPECT_EQ(file->arrBookImageInfo[1]->u8ImagePositionType, 2);

    // The model of the corrected book: its corners on the scanned page are where the
    // document crop of the same page found the book, the gutter halfway between them (the
    // simulated book's pages are equally wide), and the book as wide against its height as
    // the simulated one (2000 by 540 pixels, give or take the class's distortion correction).
    const fs::path modelFile = file->arrBookImageInfo[0]->strBookModelInfoPath;
    ASSERT_TRUE(fs::is_regular_file(modelFile)) << modelFile;
    std::ifstream in(modelFile, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto model = BookModelData::bookModelWithData(bytes.data(), bytes.size());
    ASSERT_NE(model, nullptr);
    const MutilCropImageInfo& doc = *file->arrCropImageInfo[0];
    const int32_t* x = model->nControlPointX;
    const int32_t* y = model->nControlPointY;
    EXPECT_NEAR(x[0], int(doc.u32LeftUpperX), 6);
    EXPECT_NEAR(y[0], int(doc.u32LeftUpperY), 6);
    EXPECT_NEAR(x[2], int(doc.u32RightUpperX), 6);
    EXPECT_NEAR(x[3], int(doc.u32LeftBottomX), 6);
    EXPECT_NEAR(y[5], int(doc.u32RightBottomY), 6);
    EXPECT_NEAR(double(x[1] - x[0]) / (x[2] - x[0]), 0.5, 0.03);
    EXPECT_NEAR(double(x[4] - x[3]) / (x[5] - x[3]), 0.5, 0.03);
    EXPECT_NEAR(double(x[2] - x[0]) / (y[3] - y[0]), 2000.0 / 540, 0.4);
    // The curves run along the upper and lower edge from one control point to the next.
    const int ends[4][2] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}};
    for (int k = 0; k < 4; ++k) {
        const int n = model->nCurvePoints[k];
        EXPECT_EQ(model->bCurveFlag[k], 1) << k;
        EXPECT_NEAR(n, x[ends[k][1]] - x[ends[k][0]], 3) << k;
        ASSERT_GT(n, 1) << k;
        EXPECT_NEAR(model->pdCurveX[k][0], x[ends[k][0]], 1) << k;
        EXPECT_NEAR(model->pdCurveY[k][size_t(n - 1)], y[ends[k][1]], 1) << k;
    }
    // The crop process let the model go once it was saved.
    ASSERT_EQ(sheets[0]->arrBackPageImg.size(), 2u);
    EXPECT_EQ(sheets[0]->arrBackPageImg[0]->pBookModel, nullptr);
}

} // namespace
} // namespace qv::test
