// The book-scan loop on the simulated HW400 with the virtual clock: one page and the end
// of the job, a stop before the first page, the continue wait that ends when the image
// thread has every page, a stop mid-page, the stop button during a countdown, the
// class-time countdown, a failing disarm after a page, and a finger caught.
#include <algorithm>

#include "../escape/EscapeJpegSupport.h"
#include "devicectl/scanjob/ScanJobFakes.h"
#include "drivers/cmdblock/CmdBlockFamilies.h"
#include "W730Connect.h"

namespace qv::test {
namespace {

using namespace overhead;
using sim::SimW730Model;

// The scan job controller with the book-scan loop's members; the test plays the scan
// window's countdown through the timer-scan flag.
class BookJobController : public FakeScanJobController {
public:
    int32_t scanMode() override { return mode; }
    int32_t timerScanFlag() override { return flag; }
    void clearTimerScanFlag(int32_t bits) override { flag &= ~bits; }
    int32_t timerScanStopFlag() override { return stopFlag; }
    bool checkTurnedPage() override { return turnedPage; }
    void setCheckTurnedPage(bool on) override { turnedPage = on; }
    bool checkReflection() override { return false; }
    int32_t continueScanSetting() override { return continueSetting; }
    uint8_t hardWareType() override { return 40; }

    std::atomic<int32_t> mode{0}, flag{0}, stopFlag{0}, continueSetting{0};
    std::atomic<bool> turnedPage{false};
};

class ScanPapersW730 : public FamilyTest<kHW400, QVDevCtlW730> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingPlugIn()); }
    void SetUp() override
    {
        FamilyTest::SetUp();
        // Published over the binding's services while the test runs.
        ctl = std::make_unique<BookJobController>();
        QVDevCtlW730& dev = Dev();
        dev.m_pQueueMutex = std::make_unique<std::mutex>();
        dev.m_pImageMutex = std::make_unique<std::mutex>();
        QV_PROP_BLOCK& p = dev.m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 300;
        p.PAGES_SIZE_CODE = 1;
        p.COLOR_MODE = 1;
        p.COMPRESS_LEVEL = 3;
        ASSERT_NO_FATAL_FAILURE(CreateAndAwaitConnect(*binding->dev));
        // Shading only: the correction stages have suites of their own and take long here.
        std::memcpy(dev.m_FirmImage.m_byMiddleImgThread, "S     ", 7);
        Sim().SetPageLines(240);
    }
    void TearDown() override
    {
        // A job a failed check left running ends on the stop flag.
        Dev().StopScan();
        Dev().m_ScanJobThread.Join();
        ctl.reset();
        FamilyTest::TearDown();
    }
    SimW730Model& Sim() { return dynamic_cast<SimW730Model&>(Model()); }

    // Waits (real time, bounded) until the loop has posted code count times.
    bool WaitForPost(const char (&code)[5], size_t count = 1)
    {
        for (int i = 0; i < 20000; ++i) {
            if (Posted(code) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    size_t Posted(const char (&code)[5])
    {
        const auto posts = monitor.Posts();
        return size_t(std::count_if(posts.begin(), posts.end(), [&](const auto& p) { return p.code == FourCC(code); }));
    }
    std::optional<platform::Clock::TimePoint> PostTime(const char (&code)[5])
    {
        for (const auto& p : monitor.Posts())
            if (p.code == FourCC(code))
                return p.at;
        return std::nullopt;
    }
    void Start() { ASSERT_EQ(Dev().Start(), 0u); }
    // The scan window: its countdown ends, the scanner is armed, the page may be scanned.
    void CountdownEnds(const char (&after)[5], size_t count = 1)
    {
        ASSERT_TRUE(WaitForPost(after, count)) << after;
        ctl->flag |= 3;
    }
    std::vector<std::string> Finish()
    {
        Dev().m_ScanJobThread.Join();
        EXPECT_FALSE(Dev().m_bScanning);
        EXPECT_TRUE(Dev().m_pImageMutex->try_lock()) << "the image mutex was not given back";
        Dev().m_pImageMutex->unlock();
        return ctl->Reports();
    }
    std::vector<std::string> ScanTexts()
    {
        std::vector<std::string> out;
        for (const std::string& t : Sim().Texts())
            if (t.rfind("SET SCAN        ", 0) == 0)
                out.push_back(t.substr(17));
        return out;
    }

    RecordingMonitor monitor;
    std::unique_ptr<BookJobController> ctl;
};

TEST_F(ScanPapersW730, OnePageWithContinueZeroEndsTheJob)
{
    Start();
    CountdownEnds("vcds");
    EXPECT_EQ(Finish(), (std::vector<std::string>{"page", "last"}));
    EXPECT_EQ(ScanTexts(), (std::vector<std::string>{"0", "1", "2", "2"}));
    EXPECT_EQ(Posted("sssc"), 1u);
    EXPECT_EQ(Posted("ssso"), 1u);
    EXPECT_EQ(ctl->sheetImageCount(), 1);
}

TEST_F(ScanPapersW730, AStopBeforeTheFirstPageEndsWithoutAPage)
{
    Start();
    ASSERT_TRUE(WaitForPost("vcds"));
    Dev().StopScan();
    EXPECT_EQ(Finish(), std::vector<std::string>{"last"});
    EXPECT_EQ(ScanTexts(), (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(Posted("sssc"), 0u);
    EXPECT_EQ(ctl->sheetImageCount(), 0);
}

TEST_F(ScanPapersW730, AStopMidPageDropsThePageAndLeavesNoThread)
{
    // The stop arrives with the page's third transfer after SCAN: the page threads run it
    // out, the page is not queued and the job ends.
    std::atomic<bool> scanned{false};
    std::atomic<int> reads{0};
    Model().SetCommandHook([&](uint8_t opcode) {
        scanned = scanned || opcode == 0x1B;
        if (scanned && opcode == 0x28 && ++reads == 3)
            Dev().StopScan();
    });
    Start();
    CountdownEnds("vcds");
    EXPECT_EQ(Finish(), std::vector<std::string>{"last"});
    Model().SetCommandHook(nullptr);
    EXPECT_GE(reads.load(), 8); // the whole page was read out
    EXPECT_EQ(ctl->sheetImageCount(), 0);
    EXPECT_EQ(Posted("sssc"), 1u);
    QVDevCtlW730& dev = Dev();
    EXPECT_FALSE(dev.m_thScanningThread.joinable() || dev.m_thImagingThreadFront.joinable() ||
                 dev.m_thMiddleImgThread[0][0].joinable() || dev.m_thMiddleImgThread[1][0].joinable());
}

TEST_F(ScanPapersW730, TheContinueWaitEndsWhenTheImageThreadHasEveryPage)
{
    ctl->continueSetting = 1;
    Start();
    CountdownEnds("vcds");
    EXPECT_EQ(Finish(), (std::vector<std::string>{"page", "last"}));
    EXPECT_EQ(Posted("hwws"), 0u);
}

TEST_F(ScanPapersW730, TheStopButtonDuringACountdownIsPostedOnce)
{
    Sim().SetLampOff(0x01, 10);
    ASSERT_EQ(Dev().DoGetTimeFromLampOff(Dev().m_byLampOffTime), 0u);
    Sim().SetStopButton(true);
    Start();
    ASSERT_TRUE(WaitForPost("ssbc"));
    clock->Advance(std::chrono::seconds(10)); // the countdown no longer runs
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Dev().StopScan();
    EXPECT_EQ(Finish(), std::vector<std::string>{"last"});
    EXPECT_EQ(Posted("ssbc"), 1u);
    EXPECT_EQ(Posted("vcds"), 0u);
}

TEST_F(ScanPapersW730, TheClassTimeCountsFromTheLampGoingOff)
{
    // The lamp went off 1000 ms before the job: 3600 ms of the 4600 are left.
    Sim().SetLampOff(0x01, 10);
    ASSERT_EQ(Dev().DoGetTimeFromLampOff(Dev().m_byLampOffTime), 0u);
    const auto start = platform::Now();
    Start();
    CountdownEnds("vcds");
    EXPECT_EQ(Finish(), (std::vector<std::string>{"page", "last"}));
    const auto hwws = PostTime("hwws"), vcds = PostTime("vcds");
    ASSERT_TRUE(hwws && vcds);
    EXPECT_LT(platform::ElapsedMs(start, *hwws), 20);
    EXPECT_NEAR(double(platform::ElapsedMs(*hwws, *vcds)), 3600, 20);
}

TEST_F(ScanPapersW730, AFailingDisarmAfterAPageEndsTheJobWithoutThePage)
{
    Sim().ScriptRefusal("SET SCAN        ", 1, 2);
    Start();
    CountdownEnds("vcds");
    EXPECT_EQ(Finish(), std::vector<std::string>{"error f0000001"});
    EXPECT_EQ(ctl->sheetImageCount(), 0);
}

TEST_F(ScanPapersW730, AFingerCaughtEndsTheJob)
{
    Sim().SetFingerCaught(true);
    Start();
    EXPECT_EQ(Finish(), std::vector<std::string>{"error d00400c3"});
}

} // namespace
} // namespace qv::test
