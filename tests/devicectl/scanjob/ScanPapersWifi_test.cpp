// The Wi-Fi scanner's reading loop: its own lock and connection, the scanner's job start,
// a first sheet that the job holds already, and an empty feeder found when the next
// sheet is started.
#include "ScanJobTestBase.h"
#include "devicectl/scanjob/ScanJobSupport.h"

namespace qv::test {
namespace {

using Codes = std::vector<std::string>;

// Plays the scanner's side of the Wi-Fi job and logs its steps, so that a test can check their
// order against those of the base class. The overrides share m_current, the index of the sheet in
// hand: a job start sets it to 0 and each load moves it on by one.
class WifiTestDevice : public ScanTestDevice, public QVWifiScanOps {
public:
    int busyLocks = 0; // LockDevice answers busy this many times first

    QVResult LockDevice() override
    {
        // A busy answer is not logged, so the event list shows just the lock that succeeded.
        if (busyLocks > 0)
            return --busyLocks, kQVErrLockBusy;
        return Log("wifi lock"), 0;
    }
    QVResult UnlockDevice() override { return Log("wifi unlock"), 0; }
    QVResult CloseConnection() override { return Log("close connection"), 0; }
    QVResult DoLoadPaperEx(bool* paperEnd, char*, long, bool*, int*) override
    {
        const int next = m_current + 1;
        // With three sheets, loads 1 and 2 leave the flag as the caller set it, and load 3 sets it
        // while still returning 0.
        if (next >= int(sheets.size()))
            *paperEnd = true;
        Log("load " + std::to_string(next));
        m_current = next;
        return 0;
    }
    QVResult DoBatch(bool on) override
    {
        Log(on ? "job start" : "job end");
        if (on)
            m_current = 0; // the scanner's job holds the first sheet
        // The same result answers the start and the end of the scanner's job.
        return batchResult;
    }
    QVResult CreateMainScanThread() override { return m_ScanJobThread.Start(&QVDevCtl::ScanPapers_kT900Wifi, this); }

    QVResult batchResult = 0;
};

class WifiScanTest : public ScanJobTest {
protected:
    // The fixture's own dev is set up by the base class; wifi is a separate device and needs its
    // own mutexes before a job starts.
    void SetUp() override
    {
        ScanJobTest::SetUp();
        wifi.m_pQueueMutex = std::make_unique<std::mutex>();
        wifi.m_pImageMutex = std::make_unique<std::mutex>();
        wifi.m_stProp.SCAN_FACE = 3;
    }
    // The threads are counted before the start, so the job's own are not in the baseline. A failed
    // ASSERT here leaves this helper only, and the calling test goes on.
    void RunWifiJob()
    {
        const size_t threads = ThreadCount();
        ASSERT_EQ(wifi.Start(), 0u);
        wifi.m_ScanJobThread.Join();
        EXPECT_LE(SettledThreadCount(threads), threads) << "a job thread is still running";
        EXPECT_FALSE(wifi.m_bScanning);
    }
    WifiTestDevice wifi;
};

TEST_F(WifiScanTest, ThreeSheetsUnderTheScannersOwnLockAndJob)
{
    wifi.sheets = DuplexSheets(3);
    wifi.busyLocks = 2;
    RunWifiJob();
    EXPECT_EQ(ctl.Reports(), Concat(Repeat("page", 6), {"last"}));
    // LoPa comes once for each of the three sheets, ssih once fewer.
    EXPECT_EQ(monitor.CodeTexts(), (Codes{"sssc", "LoPa", "LoPa", "LoPa", "ssih", "ssih", "ssso"}));
    const Codes events = wifi.Events();
    const Codes start(events.begin(), events.begin() + 6);
    EXPECT_EQ(start, (Codes{"wifi lock", "clear after error", "job start", "start 0", "read 0", "load 1"}));
    const Codes end(events.end() - 2, events.end());
    EXPECT_EQ(end, (Codes{"close connection", "wifi unlock"}));
    // The count matches whole strings, so "clear after error" is not included.
    EXPECT_EQ(std::count(events.begin(), events.end(), "clear"), 1);
    EXPECT_EQ(clock->Slept(), std::chrono::milliseconds(6)); // two busy answers, 3 ms apart
}

TEST_F(WifiScanTest, AnEmptyFeederAtTheNextStartEndsTheJobWell)
{
    wifi.sheets = DuplexSheets(3);
    // Faults are keyed by the sheet's index from 0, so the third start finds no paper: two duplex
    // sheets give four pages, and the job still ends with "last" instead of an error.
    wifi.startFault[2] = kNoPaper;
    RunWifiJob();
    EXPECT_EQ(ctl.Reports(), Concat(Repeat("page", 4), {"last"}));
    EXPECT_EQ(monitor.CodeTexts(), (Codes{"sssc", "LoPa", "LoPa", "ssih", "ssso"}));
}

TEST_F(WifiScanTest, AJobThatCannotStartIsReportedAndTheConnectionClosed)
{
    wifi.sheets = DuplexSheets(1);
    // The job start itself fails, so no sheet is started or read, yet the connection is still
    // closed before the lock is given back.
    wifi.batchResult = 0xD0020005;
    RunWifiJob();
    EXPECT_EQ(ctl.Reports(), (Codes{"error d0020005"}));
    EXPECT_TRUE(monitor.CodeTexts().empty());
    const Codes events = wifi.Events();
    EXPECT_EQ(events, (Codes{"wifi lock", "clear after error", "job start", "close connection", "wifi unlock"}));
}

TEST_F(WifiScanTest, ACoverOpenedAfterTheFirstStartIsReportedAsOpenedMidJob)
{
    wifi.sheets = DuplexSheets(2);
    // The fault hits the first sheet's data, after its start: the code ending in 05 is reported as
    // the one ending in 27, and no page comes before it.
    wifi.imageDataFault[0] = 0xD0040005;
    RunWifiJob();
    EXPECT_EQ(ctl.Reports(), (Codes{"error d0040027"}));
}

} // namespace
} // namespace qv::test
