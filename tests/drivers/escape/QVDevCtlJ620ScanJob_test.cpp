// Whole jobs on the simulated J620 beyond the scenarios every model answers (those run in
// tests/drivers/ScannerConformance_test.cpp): one-sided jobs, an automatic size and a release
// in the middle of a page, through Start and the job's threads.
#include <map>
#include <mutex>
#include <thread>

#include "EscapeFixture.h"
#include "EscapeJpegSupport.h"
#include "EscapeSheets.h"
#include "devicectl/QVDeviceLock.h"
#include "drivers/PageCollector.h"

namespace qv::test {
namespace {

class J620ScanJob : public EscapeTestT {
protected:
    J620ScanJob() : EscapeTestT(0x1156) {}
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingPlugIn()) << ::dlerror(); }

    void SetUp() override
    {
        EscapeTestT::SetUp();
        ctl = std::make_unique<PageCollector>(HardwareType(0x1156));
        WriteFirmwareFile(firmware / "620MJ_0B01.nal", "0B01");
        Model().SetUsbBits(true, true);
        dev->m_pQueueMutex = std::make_unique<std::mutex>();
        dev->m_pImageMutex = std::make_unique<std::mutex>();
        SetEscapeJobProperties(dev->m_stProp);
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
                cached.emplace_back(RenderEscapeFace(heightMm, uint32_t(2 * i + 1)), RenderEscapeFace(heightMm, uint32_t(2 * i + 2)));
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

TEST_F(J620ScanJob, OneSidedJobsHandOverTheSideScanned)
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

TEST_F(J620ScanJob, AnAutomaticSizeEndsEachPageAtItsMeasuredLength)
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

TEST_F(J620ScanJob, ReleasingTheDeviceMidPageLeavesNoThread)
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

} // namespace
} // namespace qv::test
