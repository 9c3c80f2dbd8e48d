// Whole jobs on the simulated escape-code scanners of the four models: device creation, the
// job's preparation, the per-sheet start with calibration, the page threads, the hand-off
// and the page processing, through Start and the job's threads. Each page that reaches the
// scan job controller is compared with the sheet the scanner rendered (through the tone
// table the job sent). The scenarios of the command-block families' conformance suite run
// on the four models too: a stop, a jam, a double feed, an open cover, an empty feeder, a
// short reply and an unplug mid-page. Also: one-sided jobs, an automatic size and a release
// in the middle of a page.
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "../cmdblock/A4JobController.h"
#include "EscapeFixture.h"
#include "EscapeJpegSupport.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "platform/imaging/QvJpeg.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {
namespace {

constexpr uint16_t kDpi = 150;
constexpr uint32_t kSensorPixels = 1296; // one face at 150 dpi, 8.64 in

struct Model {
    const char* name;
    uint16_t productId;
    const char* firmwareFile;
};
constexpr Model kModels[] = {
    {"J620", 0x1156, "620MJ_0B01.nal"},
    {"J620M", 0x117F, "620M_0B01.nal"},
    {"J2460", 0x11ED, "2460_0B01.nal"},
    {"J2460i", 0x128D, "2460i_0B01.nal"},
};

// The pages the job hands to the scan job controller, decoded.
class PageCollector : public A4JobController {
public:
    explicit PageCollector(uint8_t hardware) : m_hardware(hardware) {}
    uint8_t hardWareType() override { return m_hardware; }
    uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
    {
        if (page) {
            cv::Mat rgb;
            if (page->theQVIMG && *page->theQVIMG) {
                rgb = ToMat(**page->theQVIMG);
            } else if (page->pJpegData && *page->pJpegData && page->hDesc && *page->hDesc) {
                ImageDescriptionHandle d = nullptr;
                QVIMG* img = nullptr;
                if (QvSvcReadJPEG(page->pJpegData->get(), (**page->hDesc)->dataSize, &d, &img, 0) == 0)
                    rgb = ToMat(*img);
                QvImgPtr ownedImage(img);
                QvDescPtr ownedDesc(d);
            }
            std::lock_guard lock(m_mutex);
            m_pages.push_back(rgb);
        }
        return FakeScanJobController::scanComplete(page, last);
    }
    std::vector<cv::Mat> Pages()
    {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }

private:
    static cv::Mat ToMat(const QVIMG& img)
    {
        if (img.uiBitsPerPixel != 24)
            return {};
        cv::Mat m(int(img.uiHeight), int(img.uiWidth), CV_8UC3);
        for (uint32_t y = 0; y < img.uiHeight; ++y)
            std::memcpy(m.ptr(int(y)), img.pPixels + size_t(y) * img.uiRowBytes, size_t(img.uiWidth) * 3);
        return m;
    }

    uint8_t m_hardware;
    std::mutex m_mutex;
    std::vector<cv::Mat> m_pages; // guarded by m_mutex
};

// One face of a sheet on the plate: a document heightMm long, centred across the sensor.
cv::Mat RenderFace(double heightMm, uint32_t seed, double widthMm = 210)
{
    sim::PageLayout l;
    l.dpi = kDpi;
    l.areaWidthMm = kSensorPixels * 25.4 / kDpi - 0.5; // rounded up to the sensor's pixels
    l.areaHeightMm = heightMm;
    l.documents[0].widthMm = widthMm;
    l.documents[0].heightMm = heightMm;
    l.documents[0].leftMm = (kSensorPixels * 25.4 / kDpi - widthMm) / 2;
    l.documents[0].topMm = 0;
    l.documents[0].textLines = 20;
    l.documents[0].photos = seed % 2 ? 1 : 0;
    l.seed = seed;
    return sim::PageRenderer::Render(l).pixels;
}

// The level the device sends for a rendered level through the job's tone table (gamma 1.8).
uint8_t ThroughToneTable(uint8_t v) { return uint8_t(std::min(255.0, std::floor(std::pow(v / 255.0, 1 / 1.8) * 255 + 0.5))); }

// Mean absolute difference between a page and the centre of the rendered face it came
// from, at the best of the placements within a pixel of the centre (the host places the
// paper in whole 1/1200 in, the per-face step finds the paper's edge to a pixel).
double MeanDifference(const cv::Mat& page, const cv::Mat& face)
{
    const int centre = (face.cols - page.cols) / 2;
    if (page.empty() || centre < 0 || page.rows > face.rows)
        return 1e9;
    double best = 1e9;
    for (int dy = -1; dy <= 1; ++dy)
        for (int left = std::max(0, centre - 1); left <= std::min(face.cols - page.cols, centre + 1); ++left) {
            double total = 0;
            size_t count = 0;
            // A margin of a few pixels where the sensor's edge and the JPEG blocks blur the border.
            for (int y = 4; y + 4 < page.rows && y + dy < face.rows; ++y)
                for (int x = 4; x + 4 < page.cols; ++x)
                    for (int c = 0; c < 3; ++c) {
                        total += std::abs(int(page.ptr<uint8_t>(y)[3 * x + c]) -
                                          int(ThroughToneTable(face.ptr<uint8_t>(y + dy)[3 * (x + left) + c])));
                        ++count;
                    }
            best = std::min(best, total / double(count));
        }
    return best;
}

class EscapeScanJob : public EscapeTestT, public ::testing::WithParamInterface<Model> {
protected:
    EscapeScanJob() : EscapeTestT(GetParam().productId) {}
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingPlugIn()) << ::dlerror(); }

    void SetUp() override
    {
        EscapeTestT::SetUp();
        ctl = std::make_unique<PageCollector>(HardwareType(GetParam().productId));
        WriteFirmwareFile(firmware / GetParam().firmwareFile, "0B01");
        Model().SetUsbBits(true, true);
        dev->m_pQueueMutex = std::make_unique<std::mutex>();
        dev->m_pImageMutex = std::make_unique<std::mutex>();
        QV_PROP_BLOCK& p = dev->m_stProp;
        p.SCAN_FACE = 3;
        p.SCAN_RES_X = p.SCAN_RES_Y = kDpi;
        p.PAGES_SIZE_CODE = 1;
        p.COLOR_MODE = 1;
        p.COMPRESS_TYPE = 1;
        p.COMPRESS_LEVEL = 3;
    }
    void TearDown() override
    {
        if (dev->m_bDeviceCreated)
            dev->ReleaseDevice();
        ctl.reset();
        EscapeTestT::TearDown();
    }

    void Create() { ASSERT_EQ(dev->CreateDevice(), 0u); }

    // Three sheets, each face rendered once per process.
    void LoadSheets(double heightMm = 297, int count = 3)
    {
        static std::mutex mutex;
        static std::map<int, std::vector<std::pair<cv::Mat, cv::Mat>>> rendered;
        std::lock_guard lock(mutex);
        auto& cached = rendered[int(heightMm * 10) * 10 + count];
        if (cached.empty())
            for (int i = 0; i < count; ++i)
                cached.emplace_back(RenderFace(heightMm, uint32_t(2 * i + 1)), RenderFace(heightMm, uint32_t(2 * i + 2)));
        sheets = cached;
        Model().LoadPages(sheets);
    }

    void RunJob()
    {
        ASSERT_EQ(dev->Start(), 0u);
        dev->m_ScanJobThread.Join();
        EXPECT_FALSE(dev->m_bScanning);
        QVDeviceLock lock;
        EXPECT_EQ(QVDeviceLock::TryLock(driver.get(), &lock), 0u) << "the device lock was not given back";
    }

    std::unique_ptr<PageCollector> ctl;
    std::vector<std::pair<cv::Mat, cv::Mat>> sheets;
};

TEST_P(EscapeScanJob, ThreeDuplexSheetsGiveSixPagesMatchingTheRenderedSheets)
{
    Create();
    LoadSheets();
    RunJob();
    const auto reports = ctl->Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "last");
    const auto pages = ctl->Pages();
    ASSERT_EQ(pages.size(), 6u);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        // A4 at 150 dpi: 9921 x 14032 dots of 1/1200 in, rounded down to whole groups of 8.
        EXPECT_EQ(pages[i].cols, 1240);
        EXPECT_EQ(pages[i].rows, 1752);
        const cv::Mat& face = i % 2 ? sheets[i / 2].second : sheets[i / 2].first;
        // Within four levels on average (sensor noise, the host's correction, JPEG); the
        // other face of the same sheet is more than eight levels away.
        EXPECT_LT(MeanDifference(pages[i], face), 4.0);
        const cv::Mat& other = i % 2 ? sheets[i / 2].first : sheets[i / 2].second;
        EXPECT_GT(MeanDifference(pages[i], other), 8.0);
    }
    EXPECT_EQ(Model().SheetsLeft(), 0);
    EXPECT_EQ(Model().PageStarts(), 3);
    EXPECT_EQ(Model().Lamp(), 1);
}

// The scenarios every sheet-fed family answers alike: a stop, a jam, a double feed, an open
// cover, an empty feeder, a short reply and the scanner pulled out, on sheets of 120 mm.
TEST_P(EscapeScanJob, AStopKeepsTheSheetsRead)
{
    Create();
    LoadSheets(120);
    QVDevCtlJ620* device = dev.get();
    Model().SetFeedHook([device](int sheet) {
        if (sheet == 1)
            device->StopScan();
    });
    RunJob();
    EXPECT_EQ(ctl->Reports(), (std::vector<std::string>{"page", "page", "last"}));
}

TEST_P(EscapeScanJob, AJamOrADoubleFeedMidPageEndsTheJobWithItsCode)
{
    struct Case {
        uint8_t errorByte;
        const char* report;
    };
    for (const Case& c : {Case{0x41, "error d0040004"}, Case{0x45, "error d0040007"}}) {
        SCOPED_TRACE(c.report);
        if (!dev->m_bDeviceCreated)
            Create();
        LoadSheets(120);
        const size_t before = ctl->Reports().size();
        Model().ScriptPageError(1, 200, c.errorByte);
        RunJob();
        const auto reports = ctl->Reports();
        EXPECT_EQ(std::vector<std::string>(reports.begin() + long(before), reports.end()),
                  (std::vector<std::string>{"page", "page", c.report}));
        Model().SetDeviceError(0);
    }
}

TEST_P(EscapeScanJob, AnOpenCoverOrAnEmptyFeederStopsBeforeTheFirstSheet)
{
    Create();
    Model().SetAdf(true, false, false);
    LoadSheets(120);
    RunJob();
    EXPECT_EQ(ctl->Reports(), (std::vector<std::string>{"error d0040005"}));
    EXPECT_EQ(Model().SheetsLeft(), 3);
    Model().SetAdf(false, false, false);
    Model().LoadSheets(0);
    RunJob();
    EXPECT_EQ(ctl->Reports().back(), "error d0040006");
}

TEST_P(EscapeScanJob, AShortIdentityReplyFailsCreationAndTheNextCreationSucceeds)
{
    Model().ScriptFault({sim::SimEscapeFault::Kind::kShortReply, 0x13, 0, sim::SimEscapeFault::At::kReply, 0, 0, 20});
    EXPECT_NE(dev->CreateDevice(), 0u);
    EXPECT_FALSE(dev->m_bDeviceCreated);
    Create();
}

TEST_P(EscapeScanJob, UnpluggedMidPageTheJobEndsWithAnErrorAndKeepsTheSheetRead)
{
    Create();
    LoadSheets(120);
    sim::SimEscapeModel* scanner = &Model();
    Model().SetFeedHook([scanner](int sheet) {
        if (sheet == 1)
            scanner->ScriptFault({sim::SimEscapeFault::Kind::kUnplug, 0xD3, 0, sim::SimEscapeFault::At::kFirstStatus});
    });
    ASSERT_EQ(dev->Start(), 0u);
    dev->m_ScanJobThread.Join();
    const auto reports = ctl->Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], "page");
    EXPECT_EQ(reports[1], "page");
    EXPECT_EQ(reports[2].rfind("error ", 0), 0u) << reports[2];
    Model().ClearProtocolErrors(); // the host's last exchange was cut off
}

INSTANTIATE_TEST_SUITE_P(Models, EscapeScanJob, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

using J620ScanJob = EscapeScanJob;

TEST_P(J620ScanJob, OneSidedJobsHandOverTheSideScanned)
{
    for (uint8_t face : {1, 2}) {
        SCOPED_TRACE(int(face));
        if (!dev->m_bDeviceCreated)
            Create();
        dev->m_stProp.SCAN_FACE = face;
        LoadSheets(297, 2);
        const size_t before = ctl->Pages().size();
        RunJob();
        const auto pages = ctl->Pages();
        ASSERT_EQ(pages.size(), before + 2);
        for (size_t i = 0; i < 2; ++i) {
            const cv::Mat& scanned = face == 1 ? sheets[i].first : sheets[i].second;
            EXPECT_LT(MeanDifference(pages[before + i], scanned), 4.0) << i;
        }
    }
}

TEST_P(J620ScanJob, AnAutomaticSizeEndsEachPageAtItsMeasuredLength)
{
    Create();
    dev->m_stProp.PAGES_SIZE_CODE = 0x8001;
    dev->m_stProp.SCAN_FACE = 1;
    LoadSheets(180, 2);
    RunJob();
    const auto pages = ctl->Pages();
    ASSERT_EQ(pages.size(), 2u);
    for (const cv::Mat& page : pages) {
        // 180 mm at 150 dpi: 1063 lines; the page is cut to the paper found, 210 mm wide.
        EXPECT_NEAR(page.rows, 1063, 8);
        EXPECT_NEAR(page.cols, 1240, 4);
    }
    EXPECT_LT(MeanDifference(pages[0].rowRange(8, 1048), sheets[0].first.rowRange(8, 1056)), 4.0);
}

TEST_P(J620ScanJob, ReleasingTheDeviceMidPageLeavesNoThread)
{
    Create();
    LoadSheets();
    QVDevCtlJ620* device = dev.get();
    sim::SimEscapeModel* scanner = &Model();
    // Released from the main thread once the second sheet's page is a few hundred lines in.
    std::thread release;
    Model().SetFeedHook([&](int sheet) {
        if (sheet == 1)
            release = std::thread([device, scanner] {
                for (int i = 0; i < 20000 && scanner->PageLinesSent() < 300; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                device->ReleaseDevice();
            });
    });
    ASSERT_EQ(dev->Start(), 0u);
    dev->m_ScanJobThread.Join();
    if (release.joinable())
        release.join();
    EXPECT_FALSE(dev->m_bDeviceCreated);
    EXPECT_FALSE(dev->m_hScanningThread.joinable());
    EXPECT_FALSE(dev->m_hImagingThreadFront.joinable());
    EXPECT_FALSE(dev->m_hImagingThreadBack.joinable());
    const auto reports = ctl->Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back(), "last") << "a page cut off by the release is no success";
    Model().ClearProtocolErrors(); // the host stops talking mid-exchange
}

INSTANTIATE_TEST_SUITE_P(J620, J620ScanJob, ::testing::Values(kModels[0]),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::test
