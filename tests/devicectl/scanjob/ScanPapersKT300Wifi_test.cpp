// The kT300's reading loops over Wi-Fi, on a test device that fills the Wi-Fi class's
// side: the scanner's own lock and job, a continued scan that reads at once, the immediate
// stop posted after the end of reading, the pipelined loop that starts a waiting sheet in
// the same job, and the verdict on a jam at its end.
#include "ScanJobTestBase.h"
#include "devicectl/scanjob/ScanJobSupport.h"

namespace qv::test {
namespace {

using Events = std::vector<std::string>;

// Sheets wait at the slot; each start takes the next one.
class KT300WifiDevice : public ScanTestDevice, public QVWifiScanOps, public QVkT300ScanOps, public QVkT300WifiScanOps {
public:
    bool multi = false;
    QVResult jamStatus = 0;
    int32_t battery = 80, detail = 0;

    QVResult CreateMainScanThread() override { return m_ScanJobThread.Start(&QVDevCtl::ScanPapers_kT900Wifi, this); }
    QVResult LockDevice() override { return Log("wifi lock"), 0; }
    QVResult UnlockDevice() override { return Log("wifi unlock"), 0; }
    QVResult CloseConnection() override { return Log("close connection"), 0; }
    QVResult DoLoadPaperEx(bool*, char*, long, bool*, int*) override { return Log("load"), 0; }
    QVResult DoBatch(bool on) override { return Log(on ? "job start" : "job end"), 0; }
    QVResult DoStartScan() override
    {
        const int next = m_current + 1;
        if (next >= int(sheets.size()))
            return Log("start " + std::to_string(next) + " failed"), kNoPaper;
        m_current = next;
        return Log("start " + std::to_string(next)), 0;
    }

    bool isMultiScan() override { return multi; }
    QVResult DoEndPaperCheck(bool*) override { return Log("paper end check"), 0; }
    QVResult ReadSlot(bool* sheetReady, bool* button) override
    {
        *sheetReady = m_current + 1 < int(sheets.size());
        *button = false;
        return 0;
    }
    bool A3Flag() const override { return false; }
    void SetA3Flag(bool) override {}
    void DeleteLastScannedA3SheetImage() override { Log("drop half"); }
    void DeleteLastScannedA3SheetImageWhenStopScan() override { Log("drop half at stop"); }

    QVResult NeedLoadPaper(bool* waiting, bool* button) override
    {
        bool ready = false;
        ReadSlot(&ready, button);
        *waiting = ready;
        return 0;
    }
    QVResult JamStatus(int32_t* level, int32_t* code) override
    {
        *level = battery;
        *code = detail;
        return jamStatus;
    }
};

class KT300WifiTest : public ScanJobTest {
protected:
    void SetUp() override
    {
        ScanJobTest::SetUp();
        wifi.m_pQueueMutex = std::make_unique<std::mutex>();
        wifi.m_pImageMutex = std::make_unique<std::mutex>();
        wifi.m_ucHardWareType = 32;
        wifi.m_stProp.SCAN_FACE = 1;
        wifi.m_bDeviceCreated = true;
        wifi.sheets = {{"F1", ""}, {"F2", ""}};
    }
    void RunWifiJob()
    {
        ASSERT_EQ(wifi.Start(), 0u);
        wifi.m_ScanJobThread.Join();
        EXPECT_FALSE(wifi.m_bScanning);
    }
    size_t Count(const Events& e, const std::string& what) { return size_t(std::count(e.begin(), e.end(), what)); }
    KT300WifiDevice wifi;
};

TEST_F(KT300WifiTest, OneSheetUnderTheScannersLockAndJob)
{
    RunWifiJob();
    // The reading thread's steps; the image thread's own interleave with them.
    Events reading;
    for (const std::string& e : wifi.Events())
        if (e != "image thread" && e != "finish images")
            reading.push_back(e);
    EXPECT_EQ(reading, (Events{"wifi lock", "clear after error", "job start", "start 0", "read 0", "clear",
                               "close connection", "wifi unlock"}));
    EXPECT_EQ(ctl.Reports(), (Events{"page", "last"}));

    // A continued scan whose scanner job is still open reads at once.
    ctl.continued = true;
    wifi.m_ulSheetImgIndex = 5;
    RunWifiJob();
    const Events e = wifi.Events();
    EXPECT_EQ(Count(e, "job start"), 1u);
    EXPECT_EQ(Count(e, "start 1"), 1u);
    EXPECT_EQ(wifi.m_ulSheetImgIndex, 1u); // restarted at 0, then one sheet processed
}

TEST_F(KT300WifiTest, AnImmediateStopIsPostedAfterTheEndOfReading)
{
    wifi.imageDataFault[0] = 0xD0040060;
    RunWifiJob();
    const auto codes = monitor.CodeTexts();
    const auto ssso = std::find(codes.begin(), codes.end(), "ssso");
    ASSERT_NE(ssso, codes.end());
    EXPECT_NE(std::find(ssso, codes.end(), "bapo"), codes.end());
    EXPECT_EQ(std::find(codes.begin(), ssso, "bapo"), ssso);
    EXPECT_EQ(ctl.Reports(), (Events{"error d0040060"}));
    EXPECT_EQ(Count(wifi.Events(), "wifi unlock"), 1u);
}

TEST_F(KT300WifiTest, PipelinedLoopStartsAWaitingSheetInTheSameJob)
{
    wifi.multi = true;
    RunWifiJob();
    const Events e = wifi.Events();
    EXPECT_EQ(Count(e, "start 0"), 1u);
    EXPECT_EQ(Count(e, "start 1"), 1u);
    EXPECT_EQ(Count(e, "read 1"), 1u);
    EXPECT_EQ(Count(e, "paper end check"), 0u);
    EXPECT_EQ(ctl.Reports(), (Events{"page", "page", "last"}));
}

TEST_F(KT300WifiTest, AJamAtTheEndOfAPipelinedJobIsJudgedByTheStatus)
{
    struct Case {
        QVResult status;
        int32_t battery, detail;
        const char* report;
    };
    const Case cases[] = {
        {0x10002, 80, 0, "error d00400d0"}, // the connection broke
        {0, 2, 0, "error d00400d0"},        // the battery gave out
        {0, 80, 0x50, "error d0040080"},    // no document edge
        {0, 80, 0, "error d0040004"},
        {0xD0020004, 0, 0, "error d0040004"}, // an unread status says nothing of the battery
    };
    for (const Case& c : cases) {
        KT300WifiDevice dev;
        dev.m_pQueueMutex = std::make_unique<std::mutex>();
        dev.m_pImageMutex = std::make_unique<std::mutex>();
        dev.m_ucHardWareType = 32;
        dev.m_stProp.SCAN_FACE = 1;
        dev.m_bDeviceCreated = true;
        dev.sheets = {{"F1", ""}, {"F2", ""}};
        dev.multi = true;
        dev.imageDataFault[1] = kQVErrPaperJam;
        dev.jamStatus = c.status;
        dev.battery = c.battery;
        dev.detail = c.detail;
        const size_t before = ctl.Reports().size();
        ASSERT_EQ(dev.Start(), 0u);
        dev.m_ScanJobThread.Join();
        const Events reports = ctl.Reports();
        ASSERT_GT(reports.size(), before);
        EXPECT_EQ(reports.back(), c.report) << std::hex << c.status << " " << c.battery;
        EXPECT_EQ(Count(Events(reports.begin() + long(before), reports.end()), "page"), 1u);
    }
}

} // namespace
} // namespace qv::test
