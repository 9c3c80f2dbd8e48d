// Whole kT300 jobs on USB through the real class, its reading loops, the image thread and
// the page processing, on the simulated scanner: one sheet per job with its command log,
// the pipelined loop's feed failure that keeps the page in hand, and continuous feeding
// with the scan button pressed while the loop waits for a further sheet.
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "A4JobController.h"
#include "CmdBlockFamilies.h"
#include "core/services/LogMode.h"
#include "devicectl/QVDevCtlCommandLog.h"
#include "devicectl/QVDeviceLock.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {
namespace {

using sim::PageRenderer;

// The kT300's controller. A hook may hold a page's hand-off back (it runs on the image
// thread), so that a test acts while the reading loop waits for a further sheet.
class KT300JobController : public A4JobController {
public:
    uint8_t hardWareType() override { return 32; }
    uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
    {
        if (page && onPage)
            onPage();
        return FakeScanJobController::scanComplete(page, last);
    }
    std::function<void()> onPage;
};

class KT300JobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        binding = std::make_unique<FamilyBinding>(FamilyNamed("kT300"));
        // Published after the binding's services, so the job reports here.
        controller = std::make_unique<KT300JobController>();
        QVDevCtl7342& dev = *binding->dev;
        dev.m_pQueueMutex = std::make_unique<std::mutex>();
        dev.m_pImageMutex = std::make_unique<std::mutex>();
        QV_PROP_BLOCK& p = dev.m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 300;
        p.PAGES_SIZE_CODE = 1;
        p.COLOR_MODE = 1;
        p.COMPRESS_LEVEL = 3;
        ASSERT_EQ(dev.CreateDevice(), 0u);
    }
    void TearDown() override
    {
        controller.reset();
        binding.reset();
        LOG_MODE = 0;
    }

    // A4 sheets at 300 dpi centred in the scan width, one face each, as the kT300 sends them.
    void LoadSheets(size_t n)
    {
        static const sim::PageLayout layout = [] {
            sim::PageLayout l = PageRenderer::OneTextLine(300);
            l.areaWidthMm = 10368 / 1200.0 * 25.4;
            l.documents[0].leftMm = (l.areaWidthMm - 210) / 2;
            return l;
        }();
        static const std::vector<uint8_t> jpeg = PageRenderer::RenderJpeg(layout);
        for (size_t i = 0; i < n; ++i)
            binding->Model().LoadSheets({{jpeg, {}, uint32_t(layout.areaHeightMm / 25.4 * 300)}});
    }
    void RunJob()
    {
        QVDevCtl7342& dev = *binding->dev;
        ASSERT_EQ(dev.Start(), 0u);
        dev.m_ScanJobThread.Join();
        EXPECT_FALSE(dev.m_bScanning);
        QVDeviceLock lock;
        EXPECT_EQ(QVDeviceLock::TryLock(binding->driver.get(), &lock), 0u) << "the device lock was not given back";
    }
    std::vector<std::string> Reports() { return controller->Reports(); }
    size_t Count(const std::vector<std::string>& v, const char* what) { return size_t(std::count(v.begin(), v.end(), what)); }

    TempHome home;
    platform::ScopedVirtualClock clock;
    RecordingMonitor monitor;
    std::unique_ptr<FamilyBinding> binding;
    std::unique_ptr<KT300JobController> controller;
};

TEST_F(KT300JobTest, OneSheetPerJobToACorrectedPageWithItsCommandLog)
{
    LoadSheets(2);
    LOG_MODE = 1;
    RunJob();
    LOG_MODE = 0;
    EXPECT_EQ(Reports(), (std::vector<std::string>{"page", "last"}));
    EXPECT_EQ(binding->Model().SheetsLeft(), 1u); // one sheet per job without continuous feeding
    const auto codes = monitor.CodeTexts();
    EXPECT_EQ(Count(codes, "sssc"), 1u);
    EXPECT_EQ(Count(codes, "LoPa"), 1u);
    EXPECT_EQ(Count(codes, "ssso"), 1u);

    std::ifstream in(QVDevCtlCommandLog::GetLogFilePath());
    std::stringstream log;
    log << in.rdbuf();
    for (const char* line : {"[Command] :  Set PreRead Mode\n", "[Command] :  Paper Control\n",
                             "[Command] :  Get Hardware Status\n", "[Command] :  Paper End Check\n",
                             "BeginScan(1)", "EndScan(1)"})
        EXPECT_NE(log.str().find(line), std::string::npos) << line;
}

TEST_F(KT300JobTest, PipelinedFeedFailureKeepsThePageInHand)
{
    binding->dev->m_stProp.PAGES_SIZE_CODE = 0x8001;
    LoadSheets(2);
    // The second sheet jams as it is fed, while the first one's page is still in memory.
    binding->Model().ScriptCheckCondition(0x31, {0x03, 0x80, 0x01}, 1);
    RunJob();
    const auto reports = Reports();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_GE(Count(reports, "page"), 1u);
    EXPECT_EQ(reports.back(), "error d0040004");
    EXPECT_EQ(binding->dev->m_ulLoadPaperResult, kQVErrPaperJam);
}

TEST_F(KT300JobTest, ContinuousFeedingWithTheButtonDuringTheWait)
{
    for (const uint32_t size : {1u, 0x8001u}) {
        SCOPED_TRACE(size);
        TearDown();
        SetUp();
        binding->dev->m_stProp.PAGES_SIZE_CODE = size;
        controller->continueFeed = 1;
        LoadSheets(1);
        const size_t before = Count(monitor.CodeTexts(), "baip");
        // While the page is processed the loop polls the slot; the button goes down then.
        sim::SimCmdBlockModel& model = binding->Model();
        controller->onPage = [&] {
            model.PressButton(1000);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (Count(monitor.CodeTexts(), "baip") == before && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        RunJob();
        EXPECT_EQ(Count(monitor.CodeTexts(), "baip") - before, 1u);
        EXPECT_EQ(Reports().back(), "last");
        EXPECT_GE(Count(Reports(), "page"), 1u);
    }
}

TEST_F(KT300JobTest, ASheetSetWhileThePageIsProcessedIsReadInTheSameJob)
{
    controller->continueFeed = 1;
    LoadSheets(1);
    int pages = 0;
    // The first page's hand-off waits until the loop has fed the sheet set meanwhile.
    controller->onPage = [&] {
        if (++pages != 1)
            return;
        LoadSheets(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (binding->Model().SheetsLeft() != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    RunJob();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"page", "page", "last"}));
    EXPECT_EQ(binding->Model().SheetsLeft(), 0u);
}

} // namespace
} // namespace qv::test
