// The generic reading loop end to end on the test device: order of sheets, pages and
// codes, the page files, the queue limit, the pause for a large PDF, and how each
// failure ends the job.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>

#include "ScanJobTestBase.h"
#include "core/log/LogPaths.h"
#include "core/services/LogMode.h"
#include "devicectl/scanjob/ScanJobSupport.h"

namespace qv::test {
namespace {

using Codes = std::vector<std::string>;

TEST_F(ScanJobTest, ThreeDuplexSheetsGoThroughInOrderAndEndWithTheLastPage)
{
    // Each sheet has two faces, so the three sheets give six page reports, but the device
    // processes both faces of a sheet in one call, which is why only three entries show up as
    // processed.
    dev.sheets = DuplexSheets(3);
    RunJob();

    EXPECT_EQ(monitor.CodeTexts(), (Codes{"sssc", "LoPa", "LoPa", "LoPa", "ssih", "ssih", "ssso"}));
    EXPECT_EQ(ctl.Reports(), Concat(Repeat("page", 6), {"last"}));
    EXPECT_EQ(dev.Processed(), (Codes{"first F1|B1", "F2|B2", "F3|B3"}));
    // The image thread runs beside the reader, so only the earliest place of its event is certain.
    // It is checked against that bound and then erased, because the exact comparison of the
    // reading order below would otherwise depend on scheduling.
    Codes events = dev.Events();
    // The image thread starts once the first sheet's page is queued, after the next load.
    const auto imageThread = std::find(events.begin(), events.end(), "image thread");
    ASSERT_NE(imageThread, events.end());
    EXPECT_GT(imageThread - events.begin(), std::find(events.begin(), events.end(), "start 1") - events.begin());
    events.erase(imageThread);
    // Each sheet is loaded before the one ahead of it is finished with, and load 3 is the attempt
    // past the last sheet: there the test device sets paperEnd, which is how the reader learns
    // that the stack is empty.
    const Codes reading(events.begin(), events.begin() + 10);
    EXPECT_EQ(reading, (Codes{"load 0", "start 0", "read 0", "load 1", "start 1", "read 1", "load 2", "start 2",
                              "read 2", "load 3"}));
    // The test device logs a clear after a failure under a different text, so this count covers
    // only the clear of a job that ended normally.
    EXPECT_EQ(std::count(events.begin(), events.end(), "clear"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "finish images"), 1);

    const auto sheets = ctl.Sheets();
    ASSERT_EQ(sheets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sheets[i].status, 1u);
        EXPECT_EQ(sheets[i].hardwareType, 14u);
        EXPECT_EQ(sheets[i].carrierKind, 1u);
        EXPECT_EQ(sheets[i].face.parent_path(), platform::TempFolder() / "ScanFiles");
        EXPECT_EQ(sheets[i].face.filename().string().rfind(".stemp", 0), 0u);
        EXPECT_EQ(sheets[i].face.extension(), ".jpg");
        EXPECT_EQ(ReadFile(sheets[i].face), "F" + std::to_string(i + 1));
        EXPECT_EQ(ReadFile(sheets[i].back), "B" + std::to_string(i + 1));
    }
    EXPECT_EQ(PageFiles().size(), 6u);
}

// The controller and monitor keep their lists across both jobs, so the second expectation holds
// the first job's codes as a prefix. The second job posts ssih for its only page, which shows that
// the mark for the first page belongs to the device and is not reset with each job.
TEST_F(ScanJobTest, OnlyTheFirstPageADeviceEverQueuesGoesUnannounced)
{
    dev.sheets = {{"F1", ""}};
    RunJob();
    EXPECT_EQ(monitor.CodeTexts(), (Codes{"sssc", "LoPa", "ssso"}));
    RunJob();
    EXPECT_EQ(monitor.CodeTexts(), (Codes{"sssc", "LoPa", "ssso", "sssc", "LoPa", "ssih", "ssso"}));
    EXPECT_EQ(ctl.Reports(), (Codes{"page", "last", "page", "last"}));
    EXPECT_EQ(ctl.Sheets()[0].back, std::filesystem::path());
}

TEST_F(ScanJobTest, TheQueueHoldsAtMostOneHundredPagesAndTheReaderWaits)
{
    for (int i = 0; i < 130; ++i)
        dev.sheets.push_back({"F" + std::to_string(i), ""});
    // Must be set before the start; otherwise the image thread could take pages off the queue and
    // the limit might never be reached.
    dev.holdImages = true;
    const size_t threads = ThreadCount();
    ASSERT_EQ(dev.Start(), 0u);

    auto reads = [&] {
        const Codes e = dev.Events();
        return std::count_if(e.begin(), e.end(), [](const std::string& s) { return s.rfind("read", 0) == 0; });
    };
    // The image thread holds page 1 (left in the queue while processed); the reader
    // queues 99 more, reads the 101st sheet and waits.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Both conditions are needed: a full queue alone would not show that the reader went on to
    // read sheet 101 before it blocked. The deadline uses the real clock, so a reader that never
    // gets this far fails the checks below instead of hanging the test.
    while ((dev.PageQueueCount() < 100 || reads() < 101) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    // Reaching 100 once does not prove a limit, so the queue is watched for a while longer to give
    // a reader that fails to wait the chance to push page 101.
    for (int spin = 0; spin < 2000; ++spin) {
        ASSERT_LE(dev.PageQueueCount(), 100u);
        std::this_thread::yield();
    }
    EXPECT_EQ(dev.PageQueueCount(), 100u);
    EXPECT_EQ(reads(), 101);

    dev.holdImages = false;
    WaitForJob(threads);
    EXPECT_EQ(dev.Processed().size(), 130u);
    EXPECT_EQ(ctl.Reports(), Concat(Repeat("page", 130), {"last"}));
}

TEST_F(ScanJobTest, TheReaderPausesTwoSecondsASheetOnlyWhileALargePDFIsNotHeldBack)
{
    struct Case {
        uint32_t pdfSize;
        bool pdfLock;
        int64_t sleptMs;
    };
    // The threshold is inclusive: 536870912 pauses and one less does not. Three sheets at 2000 ms
    // each make 6000 ms, and the lock cancels the pause even at the full size.
    const Case cases[] = {
        {536870912, false, 3 * 2000},
        {536870911, false, 0},
        {536870912, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pdfSize);
        dev.sheets = DuplexSheets(3);
        ctl.pdfSize = c.pdfSize;
        ctl.pdfLock = c.pdfLock;
        // Slept() adds up over all cases, so only the difference belongs to this job. The
        // comparison is exact, so any other sleep on this clock during the job would fail the case
        // too.
        const auto before = clock->Slept();
        RunJob();
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock->Slept() - before).count(), c.sleptMs);
        EXPECT_EQ(ctl.Reports().back(), "last");
    }
}

// write(2) of the page files for the full-disk case: the third file finds the disk full.
std::atomic<int> g_writes{0};
// Stands in for write(2) and keeps its contract of returning -1 with errno set. With duplex
// sheets, files one and two are the faces of the first sheet, so the third call is the front of
// the second sheet. Only that call fails; later ones reach the real write.
long WriteWithFullDisk(int fd, const void* buf, unsigned long count)
{
    if (++g_writes == 3) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, buf, count);
}

// The largest size_t, which no real page count reaches, so it can mark the cases where the number
// of pages handed over depends on thread timing.
constexpr size_t kPagesRace = size_t(-1);

// One way for a job to end: setUp injects the fault, and the remaining fields are what the
// controller and the monitor must have seen afterwards.
struct EndCase {
    const char* name;
    std::function<void(ScanTestDevice&)> setUp;
    std::string report;    // the job's end
    size_t pagesBefore;    // pages handed over before it (kPagesRace: as far as the image thread got)
    size_t sheetsKept;
    Codes codes;           // posted to the main thread
};

// GoogleTest finds this overload by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ScanJobEndTest : public ScanJobTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ScanJobEndTest, EndsWithItsCodeKeepsFinishedPagesAndLeavesNoThread)
{
    const EndCase& c = GetParam();
    dev.sheets = DuplexSheets(3);
    // The counter is global to the process. Without the reset, a repeated run would start beyond 3
    // and the write would never fail.
    g_writes = 0;
    // Runs after the default stack is in place, so a case may replace the sheets as well as add
    // faults, as NoPaper does by clearing them.
    c.setUp(dev);
    RunJob();

    const Codes reports = ctl.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), c.report);
    // For the racing cases only the last report is certain; for the others the whole sequence must
    // match, which also rules out a second end report.
    if (c.pagesBefore != kPagesRace) {
        EXPECT_EQ(reports, Concat(Repeat("page", c.pagesBefore), {c.report}));
    }
    const auto sheets = ctl.Sheets();
    ASSERT_EQ(sheets.size(), c.sheetsKept);
    for (const auto& s : sheets)
        EXPECT_TRUE(std::filesystem::exists(s.face) && std::filesystem::exists(s.back));
    EXPECT_EQ(monitor.CodeTexts(), c.codes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanJobEndTest,
    ::testing::Values(
        EndCase{"NoPaper", [](ScanTestDevice& d) { d.sheets.clear(); }, "error d0040006", 0, 0, {"sssc", "ssso"}},
        EndCase{"CoverOpenAtTheFirstLoad", [](ScanTestDevice& d) { d.loadFault[0] = 0xD0040005; }, "error d0040005",
                0, 0, {"sssc", "ssso"}},
        EndCase{"CoverOpenAfterTheFirstSheet", [](ScanTestDevice& d) { d.imageDataFault[1] = 0xD0040005; },
                "error d0040027", 2, 1, {"sssc", "LoPa", "LoPa", "ssso"}},
        EndCase{"StopByTheUser", [](ScanTestDevice& d) { d.stopWhileReading = 1; }, "last", 2, 1,
                {"sssc", "LoPa", "LoPa", "ssso"}},
        EndCase{"FullDisk", [](ScanTestDevice&) { SetScanTempWriteForTest(&WriteWithFullDisk); }, "error 00000026",
                2, 1, {"sssc", "LoPa", "LoPa", "LoPa", "ssso"}},
        EndCase{"NextLoadFails", [](ScanTestDevice& d) { d.loadFault[2] = 0xD0040004; }, "error d0040004", 2, 1,
                {"sssc", "LoPa", "LoPa", "LoPa", "ssso"}},
        // A failure the device class would not report still ends the job with its code.
        EndCase{"FailureTheClassMapsToZero",
                [](ScanTestDevice& d) {
                    d.imageDataFault[1] = 0xD0020005;
                    // The mapping turns the failure into 0, the success value, so a job that
                    // trusted only the mapped result would carry on or report a normal end.
                    d.checkMap[0xD0020005] = 0;
                },
                "error d0020005", 2, 1, {"sssc", "LoPa", "LoPa", "ssso"}},
        // The kT900 on USB maps the failure once more before the join; it is still no success.
        EndCase{"FailureTheClassMapsToZeroOnTheKT900",
                [](ScanTestDevice& d) {
                    d.m_ucHardWareType = 16;
                    d.imageDataFault[1] = 0xD0020005;
                    d.checkMap[0xD0020005] = 0;
                },
                "error d0020005", 2, 1, {"sssc", "LoPa", "LoPa", "ssso"}},
        // What another device thread reports through the job error ends the job at the next check.
        EndCase{"ErrorOfTheDeviceImagingThread", [](ScanTestDevice& d) { d.imageErrorWhileRead[1] = 0xD0040041; },
                "error d0040041", kPagesRace, 2, {"sssc", "LoPa", "LoPa", "LoPa", "ssih", "ssso"}},
        // A save folder gone still takes pages: the sheet already started when the error
        // came is read too, and no further one is fed.
        EndCase{"SaveFolderGoneWhileTheNextSheetIsStarted",
                [](ScanTestDevice& d) {
                    // A fourth sheet is needed to see the feeding stop: the error comes while
                    // sheet index 1 is read, index 2 is still taken in, and index 3 must not be,
                    // which leaves three sheets.
                    d.sheets = DuplexSheets(4);
                    // The negative file error is converted to unsigned, so it wraps modulo 2^32
                    // and is reported as ffffffd5.
                    d.imageErrorWhileRead[1] = uint32_t(kFnfErr);
                },
                "error ffffffd5", kPagesRace, 3, {"sssc", "LoPa", "LoPa", "LoPa", "ssih", "ssih", "ssso"}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST_F(ScanJobTest, TheKT900CommandLogClosesEachJobWithItsPageCount)
{
    namespace fs = std::filesystem;
    struct Case {
        uint8_t hardwareType;
        int logMode;
        bool logged;
    };
    const fs::path file = ProductLogFolder() / "DeviceLog.log";
    // Logging needs both conditions, hardware type 16 and a log mode of 1; the second and third
    // cases each take one of them away.
    for (const Case& c : {Case{16, 1, true}, Case{16, 0, false}, Case{14, 1, false}}) {
        SCOPED_TRACE(int(c.hardwareType));
        // Without this, the line written by the first case would still be there when the later
        // cases expect an empty log.
        fs::remove(file);
        dev.sheets = DuplexSheets(1);
        dev.m_ucHardWareType = c.hardwareType;
        LOG_MODE = c.logMode;
        RunJob();
        // LOG_MODE is global, so it is put back as soon as the job is over and does not leak into
        // other tests.
        LOG_MODE = 0;
        EXPECT_EQ(ctl.Reports().back(), "last");
        const std::string log = fs::exists(file) ? ReadFile(file) : "";
        EXPECT_EQ(log, c.logged ? "===================== EndScan(0) =====================\n" : "");
    }
}

TEST_F(ScanJobTest, AMultiFedSheetEndsTheJobOnlyWithMixedPaperSizeSupport2)
{
    struct Case {
        uint8_t mixed;
        Codes reports;
        size_t sheets;
    };
    // The flag is raised by the load that follows sheet index 1. With support 2 the job stops
    // there, after two sheets and four pages; with 0 it runs on through all three sheets and six
    // pages.
    const Case cases[] = {
        {2, Concat(Repeat("page", 4), {"error d0040050"}), 2},
        {0, Concat(Repeat("page", 6), {"last"}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mixed));
        FakeScanJobController fresh;
        ScanTestDevice d;
        // This device is local to the loop and gets nothing from the fixture, so the mutexes, the
        // driver and the scan face have to be set here before Start.
        d.m_pQueueMutex = std::make_unique<std::mutex>();
        d.m_pImageMutex = std::make_unique<std::mutex>();
        d.m_pobjQVUSBDriver = &driver;
        d.m_stProp.SCAN_FACE = 3;
        d.m_stProp.MIXEDPAPERSIZE_SUPPORT = c.mixed;
        d.sheets = DuplexSheets(3);
        d.multiFeedAfter = 1;
        ASSERT_EQ(d.Start(), 0u);
        // The job thread works on d, so it must have ended before the results are read and before
        // d is destroyed at the end of the iteration.
        d.m_ScanJobThread.Join();
        EXPECT_EQ(fresh.Reports(), c.reports);
        const auto sheets = fresh.Sheets();
        ASSERT_EQ(sheets.size(), c.sheets);
        EXPECT_EQ(sheets[0].status, 1u);
        EXPECT_EQ(sheets[1].status, 2u); // the multi-fed sheet is kept for review
        EXPECT_EQ(sheets[1].carrier, 0);
    }
}

TEST_F(ScanJobTest, ALaterScanOfTheJobInsertsItsSheetsAfterTheEarlierOnes)
{
    ctl.sheetArray().Append(std::make_unique<QV_SHEET_IMG>());
    ctl.sheetArray().Append(std::make_unique<QV_SHEET_IMG>());
    ctl.scanCount = 1;
    // With two sheets already in the array, index 1 places the new sheet between them, so the
    // checks below look at sheets[1] and expect three sheets in total.
    ctl.startIndex = 1;
    dev.sheets = {{"F1", ""}};
    RunJob();
    const auto sheets = ctl.Sheets();
    ASSERT_EQ(sheets.size(), 3u);
    // The sheets of a first scan have status 1; a sheet inserted by a later scan is told apart by
    // status 3 and by its scan count.
    EXPECT_EQ(sheets[1].status, 3u);
    EXPECT_EQ(sheets[1].scanCount, 1u);
    EXPECT_EQ(ReadFile(sheets[1].face), "F1");
}

// Checks both sides of the boundary: 0x1028 still selects the exclusive loop, while 0x1030 already
// selects the generic one.
TEST(ScanThreadEntryTest, EscapeCodeClassesUseTheInMemoryLoopOnlyOnSystem10_2)
{
    EXPECT_EQ(EscapeCodeScanThreadEntry(0x1020), &QVDevCtl::ScanPapers_Exclusive);
    EXPECT_EQ(EscapeCodeScanThreadEntry(0x1028), &QVDevCtl::ScanPapers_Exclusive);
    EXPECT_EQ(EscapeCodeScanThreadEntry(0x1030), &QVDevCtl::ScanPapers);
    EXPECT_EQ(EscapeCodeScanThreadEntry(0x1070), &QVDevCtl::ScanPapers);
}

TEST_F(ScanJobTest, TheJobWaitsForADeviceLockHeldElsewhere)
{
    dev.sheets = {{"F1", ""}};
    QVDeviceLock other;
    // Takes the lock on the same driver object the job will use, and does so before Start, so the
    // job cannot get it first.
    ASSERT_EQ(QVDeviceLock::TryLock(&driver, &other), 0u);
    const size_t threads = ThreadCount();
    ASSERT_EQ(dev.Start(), 0u);
    // Sleep time on the test clock shows that the job is running and waiting. Without this step
    // the empty event list could simply mean that its thread had not begun yet.
    while (clock->Slept() < std::chrono::milliseconds(30))
        std::this_thread::yield();
    EXPECT_TRUE(dev.Events().empty()) << "nothing reaches the scanner without the lock";
    other.Unlock();
    WaitForJob(threads);
    EXPECT_EQ(ctl.Reports(), (Codes{"page", "last"}));
}

TEST_F(ScanJobTest, ALockThatCannotBeHadIsReportedAndNeverGivenBack)
{
    dev.sheets = {{"F1", ""}};
    // With no driver there is nothing to lock, so the job ends at its first step.
    dev.m_pobjQVUSBDriver = nullptr;
    RunJob();
    EXPECT_EQ(ctl.Reports(), (Codes{"error d0010003"}));
    EXPECT_TRUE(dev.Events().empty());
    // Even the opening and closing codes are absent, unlike a job that finds no paper, which still
    // posts sssc and ssso.
    EXPECT_TRUE(monitor.CodeTexts().empty());
}

} // namespace
} // namespace qv::test
