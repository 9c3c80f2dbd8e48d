// The image thread: what a failed page does to its sheet and the job and to the pages read
// after it, a job error set before the first page, and a page file that has vanished.
#include <atomic>
#include <chrono>
#include <thread>

#include "ScanJobTestBase.h"

namespace qv::test {
namespace {

using Codes = std::vector<std::string>;

struct PageFailure {
    const char* name;
    QVResult code;
    uint8_t hardwareType;
    uint32_t pageSizeCode;
    bool cropValid;
    Codes reports;
    int sheetsLeft;      // of the job's sheets
    int faceOrBackErr;   // -1: left alone
};

void PrintTo(const PageFailure& c, std::ostream* os) { *os << c.name; }

class XferImageFailureTest : public ScanJobTest, public ::testing::WithParamInterface<PageFailure> {};

// The first page fails in the image processing. A dropped page lets the job go on, so it
// gets a second sheet; a failure ends the job, so one sheet keeps the outcome certain.
TEST_P(XferImageFailureTest, TheFailedPageDropsItsSheetUnlessTheCaseKeepsIt)
{
    const PageFailure& c = GetParam();
    dev.sheets = {{"F1", ""}};
    if (c.code == kQVErrNoDocumentOnCarrier)
        dev.sheets.push_back({"F2", ""});
    dev.m_ucHardWareType = c.hardwareType;
    dev.m_stProp.PAGES_SIZE_CODE = c.pageSizeCode;
    dev.processFault[0] = c.code;
    ctl.cropValid = c.cropValid;
    RunJob();

    EXPECT_EQ(ctl.Reports(), c.reports);
    EXPECT_EQ(ctl.sheetImageCount(), c.sheetsLeft);
    EXPECT_EQ(ctl.faceOrBackErr, c.faceOrBackErr);
    const Codes events = dev.Events();
    const bool finished = std::count(events.begin(), events.end(), "finish images") == 1;
    EXPECT_EQ(finished, c.code == kQVErrNoDocumentOnCarrier);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XferImageFailureTest,
    ::testing::Values(
        // A failure of the job: the sheet goes, the job ends with the code.
        PageFailure{"JobFailure", 0xD0040028, 14, 1, false, {"error d0040028"}, 0, -1},
        // The page limit of an output file: the sheet stays, the scan stops with 40.
        PageFailure{"PageLimit", kQVJobErrPageLimit, 14, 1, false, {"error 00000028"}, 1, -1},
        // The page was kept though its save folder went away or filled up: the sheet stays
        // whole, no face of it failed, and the scan stops with the folder's code.
        PageFailure{"SaveFolderGone", uint32_t(kFnfErr), 14, 1, false, {"error ffffffd5"}, 1, -1},
        PageFailure{"SaveFolderFull", uint32_t(kDskFulErr), 14, 1, false, {"error ffffffde"}, 1, -1},
        // A page that yields nothing: its sheet goes and the next page is processed.
        PageFailure{"PageDropped", kQVErrNoDocumentOnCarrier, 14, 1, false, {"page", "last"}, 1, -1},
        // An automatic-size page of a portable scanner that already has crop output keeps its sheet.
        PageFailure{"PortableWithValidCrop", 0xD0040028, 32, 0x8001, true, {"error d0040028"}, 1, 0},
        PageFailure{"PortableWithoutCrop", 0xD0040028, 32, 0x8001, false, {"error d0040028"}, 0, 0},
        // The overhead scanner marks the front when the crop output is valid.
        PageFailure{"OverheadWithValidCrop", 0xD0040028, 40, 1, true, {"error d0040028"}, 1, 1}),
    [](const ::testing::TestParamInfo<PageFailure>& info) { return info.param.name; });

// Three sheets are read while the first page is still being processed; that page then fails,
// kept (its save folder went) or dropped with its sheet, and so does the third. The pages read
// after the first are whole and go on to the controller, each sheet's record where its pages
// look for it; the job ends with the first code.
struct ReadAheadFailure {
    const char* name;
    QVResult code;
    int sheetsLeft;
};

void PrintTo(const ReadAheadFailure& c, std::ostream* os) { *os << c.name; }

class ReadAheadFailureTest : public ScanJobTest, public ::testing::WithParamInterface<ReadAheadFailure> {};

TEST_P(ReadAheadFailureTest, PagesReadBeforeTheFailedPageAreProcessedAllTheSame)
{
    const ReadAheadFailure& c = GetParam();
    dev.sheets = DuplexSheets(3);
    dev.processFault = {{0, c.code}, {2, 0xD0040041}};
    dev.holdImages = true;
    const size_t threads = ThreadCount();
    ASSERT_EQ(dev.Start(), 0u);
    // The three pages and the end of the job wait in the queue.
    for (int i = 0; i < 20000 && dev.PageQueueCount() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(dev.PageQueueCount(), 4u);
    dev.holdImages = false;
    WaitForJob(threads);

    EXPECT_EQ(dev.Processed(), (Codes{"first F1|B1", "F2|B2", "F3|B3"}));
    EXPECT_EQ(ctl.Reports(), (Codes{"page", "page", "error " + ResultCodeKey(c.code)}));
    EXPECT_EQ(dev.m_ulImageProcessError, c.code);
    ASSERT_EQ(ctl.sheetImageCount(), c.sheetsLeft);
    // The second sheet's record is the one kept whichever way the first went.
    EXPECT_EQ(ReadFile(ctl.Sheets()[size_t(c.sheetsLeft) - 1].face), "F2");
    const Codes events = dev.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "finish images"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAheadFailureTest,
                         ::testing::Values(ReadAheadFailure{"KeptPage", uint32_t(kFnfErr), 2},
                                           ReadAheadFailure{"DroppedPage", 0xD0040028, 1}),
                         [](const ::testing::TestParamInfo<ReadAheadFailure>& info) { return info.param.name; });

TEST_F(ScanJobTest, AJobErrorBeforeTheFirstPageEmptiesTheQueueWithoutFinishing)
{
    dev.sheets = DuplexSheets(2);
    dev.imageErrorWhileRead[0] = 0xD0040041;
    RunJob();

    EXPECT_EQ(ctl.Reports(), (Codes{"error d0040041"}));
    EXPECT_TRUE(dev.Processed().empty());
    const Codes events = dev.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "finish images"), 0);
    EXPECT_EQ(dev.m_ulImageProcessError, 0xD0040041u);
    // The page files and the sheet stay for the controller.
    ASSERT_EQ(ctl.Sheets().size(), 1u);
    EXPECT_EQ(ReadFile(ctl.Sheets()[0].face), "F1");
}

TEST_F(ScanJobTest, AMultiDocumentCropErrorStopsTheJobAfterItsPage)
{
    struct CropFailingDevice : ScanTestDevice {
        QVResult DoImageProcess(QV_IMAGE_PARAMS* p, bool firstPage) override
        {
            m_bMultiCropError = true;
            return ScanTestDevice::DoImageProcess(p, firstPage);
        }
    } d;
    d.m_pQueueMutex = std::make_unique<std::mutex>();
    d.m_pImageMutex = std::make_unique<std::mutex>();
    d.m_pobjQVUSBDriver = &driver;
    d.sheets = {{"F1", ""}};
    ASSERT_EQ(d.Start(), 0u);
    d.m_ScanJobThread.Join();
    EXPECT_EQ(ctl.Reports(), (Codes{"page", "error d00400c6"}));
}

TEST_F(ScanJobTest, AVanishedFrontFileLeavesOnlyTheBackToProcess)
{
    dev.sheets = DuplexSheets(2);
    dev.holdImageThreadStart = true;
    // While the second sheet is read, the first sheet's front file disappears; only then
    // may the image thread begin.
    dev.onRead = [&](int sheet) {
        if (sheet == 1) {
            std::filesystem::remove(ctl.Sheets()[0].face);
            clock->Advance(std::chrono::seconds(1)); // later files do not take the freed name
            dev.holdImageThreadStart = false;
        }
    };
    RunJob();
    EXPECT_EQ(dev.Processed(), (Codes{"first <none>|B1", "F2|B2"}));
    EXPECT_EQ(ctl.Reports(), Concat(Repeat("page", 3), {"last"}));
}

} // namespace
} // namespace qv::test
