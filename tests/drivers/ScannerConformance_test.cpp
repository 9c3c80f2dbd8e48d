// One suite of scenarios run by the same code on every scanner model's device class and its
// simulated scanner, whatever protocol the two speak: creation, a short reply and the scanner
// pulled out; on the sheet-fed models with a scan road also a whole duplex job to corrected
// pages, a stop by the user, a jam, a multi-feed, an open cover and an empty feeder. A model
// joins by its row in ConformanceRows().
#include <algorithm>

#include "ConformanceFamilies.h"
#include "PageCollector.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/scanjob/ScanJobFakes.h"
#include "drivers/escape/EscapeJpegSupport.h"

namespace qv::test {
namespace {

class Conformance : public ::testing::TestWithParam<ConformanceRow> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingPlugIn()) << ::dlerror(); }

    void SetUp() override
    {
        binding = std::make_unique<ConformanceBinding>(GetParam(), home.path());
        ctl = std::make_unique<PageCollector>(GetParam().hardwareType);
        Dev().m_pQueueMutex = std::make_unique<std::mutex>();
        Dev().m_pImageMutex = std::make_unique<std::mutex>();
    }
    void TearDown() override
    {
        binding.reset();
        ctl.reset();
    }

    QVDevCtl& Dev() { return *binding->dev; }
    ConformanceScanner& Scanner() { return *binding->scanner; }
    void Create() { ASSERT_EQ(Dev().CreateDevice(), 0u); }

    void RunJob()
    {
        ASSERT_EQ(Dev().Start(), 0u);
        Dev().m_ScanJobThread.Join();
        EXPECT_FALSE(Dev().m_bScanning);
        QVDeviceLock lock;
        EXPECT_EQ(QVDeviceLock::TryLock(binding->driver.get(), &lock), 0u) << "the device lock was not given back";
    }

    // The reports of the job, and that the sheets read before a failure kept their pages.
    void ExpectEndsWith(const std::string& last, size_t pagesBefore)
    {
        const auto reports = ctl->Reports();
        ASSERT_EQ(reports.size(), pagesBefore + 1) << (reports.empty() ? "" : reports.back());
        for (size_t i = 0; i < pagesBefore; ++i)
            EXPECT_EQ(reports[i], "page") << i;
        EXPECT_EQ(reports.back(), last);
    }

    TempHome home;
    platform::ScopedVirtualClock clock;
    RecordingMonitor monitor;
    std::unique_ptr<ConformanceBinding> binding;
    std::unique_ptr<PageCollector> ctl;
};

TEST_P(Conformance, Create)
{
    Create();
    EXPECT_TRUE(Dev().m_bDeviceCreated);
    EXPECT_EQ(std::string(Dev().m_stProp.FIRMWARE_REVISION, 4), GetParam().revision);
    EXPECT_NE(Dev().m_stProp.DEVICE_SERIAL_NO[0], '\0');
    Scanner().ExpectCreated(Dev());
    bool pressed = false;
    EXPECT_EQ(Dev().DoButtonDectect(&pressed), 0u);
    EXPECT_FALSE(pressed);
}

TEST_P(Conformance, AShortReplyFailsItsExchangeAndTheNextCreationSucceeds)
{
    Scanner().ScriptShortIdentityReply();
    EXPECT_EQ(Dev().CreateDevice(), kQVErrCmdDataIn);
    EXPECT_FALSE(Dev().m_bDeviceCreated);
    Create();
}

TEST_P(Conformance, UnpluggedTheJobOrCreationEndsWithAnError)
{
    if (GetParam().unplugMidPage) {
        Create();
        if (GetParam().sheetJobs)
            Scanner().LoadThreeSheets(SheetLength::kShort);
        const size_t pagesBefore = Scanner().ScriptUnplugMidPage();
        RunJob();
        const auto reports = ctl->Reports();
        ASSERT_EQ(reports.size(), pagesBefore + 1);
        EXPECT_EQ(size_t(std::count(reports.begin(), reports.end(), "page")), pagesBefore);
        EXPECT_EQ(reports.back().rfind("error ", 0), 0u) << reports.back();
    } else {
        Scanner().ScriptUnplugInCreation();
        EXPECT_NE(Dev().CreateDevice(), 0u);
        EXPECT_FALSE(Dev().m_bDeviceCreated);
    }
    // The button poll finds no scanner and no press.
    bool pressed = false;
    EXPECT_NE(Dev().DoButtonDectect(&pressed), 0u);
    EXPECT_FALSE(pressed);
    Scanner().ForgiveCutExchange();
}

INSTANTIATE_TEST_SUITE_P(Models, Conformance, ::testing::ValuesIn(ConformanceRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The scenarios of a sheet-fed job.
using SheetConformance = Conformance;

TEST_P(SheetConformance, ADuplexJobGivesSixCorrectedPagesFrontFirst)
{
    Create();
    Scanner().LoadThreeSheets(SheetLength::kA4);
    Scanner().BeforeDuplexJob();
    RunJob();
    EXPECT_EQ(ctl->Reports().back(), "last");
    const auto pages = ctl->Pages();
    ASSERT_EQ(pages.size(), 6u);
    const cv::Size size = Scanner().PageSize();
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NEAR(pages[i].cols, size.width, Scanner().PageSizeTolerance()) << i;
        EXPECT_NEAR(pages[i].rows, size.height, Scanner().PageSizeTolerance()) << i;
    }
    for (int sheet = 0; sheet < 3; ++sheet)
        Scanner().ExpectSheet(pages[size_t(2 * sheet)], pages[size_t(2 * sheet + 1)], sheet);
    Scanner().ExpectDuplexJobDone();
}

TEST_P(SheetConformance, StopByTheUserKeepsTheSheetsRead)
{
    Create();
    Scanner().LoadThreeSheets(SheetLength::kShort);
    QVDevCtl* dev = &Dev();
    // The user stops while the second sheet is fed.
    Scanner().SetFeedHook([dev](int sheet) {
        if (sheet == 1)
            dev->StopScan();
    });
    RunJob();
    ExpectEndsWith("last", 2);
}

TEST_P(SheetConformance, FaultsMidPageEndTheJobWithTheirCode)
{
    struct Case {
        PageFault fault;
        const char* report;
    };
    for (const Case& c : {Case{PageFault::kJam, "error d0040004"}, Case{PageFault::kMultiFeed, "error d0040007"}}) {
        SCOPED_TRACE(c.report);
        TearDown();
        SetUp();
        Create();
        Scanner().LoadThreeSheets(SheetLength::kShort);
        Scanner().ScriptPageFault(1, c.fault);
        RunJob();
        ExpectEndsWith(c.report, 2);
    }
}

TEST_P(SheetConformance, AnOpenCoverStopsTheFirstSheet)
{
    Create();
    Scanner().SetCoverOpen(true);
    Scanner().LoadThreeSheets(SheetLength::kShort);
    RunJob();
    ExpectEndsWith("error d0040005", 0);
    EXPECT_EQ(Scanner().SheetsLeft(), 3);
}

TEST_P(SheetConformance, AnEmptyFeederIsNoPaper)
{
    Create();
    RunJob();
    ExpectEndsWith("error d0040006", 0);
}

INSTANTIATE_TEST_SUITE_P(Models, SheetConformance, ::testing::ValuesIn(SheetJobRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// The J860 family's own verdict: in a mixed-size batch the scanner's multi-feed with its
// tolerated detail keeps the sheet read and ends the job with the multi-feed code.
using J860ScanJob = Conformance;

TEST_P(J860ScanJob, ToleratedMultiFeedGivesItsVerdictAndCode)
{
    Create();
    Scanner().LoadThreeSheets(SheetLength::kA4);
    Dev().m_stProp.MIXEDPAPERSIZE_SUPPORT = 2;
    auto& model = dynamic_cast<sim::SimJ860Model&>(dynamic_cast<CmdBlockConformanceScanner&>(Scanner()).Model());
    model.ScriptToleratedMultiFeed(0);
    RunJob();
    ExpectEndsWith("error d0040050", 2);
    EXPECT_EQ(Scanner().SheetsLeft(), 1); // the next sheet was fed, not scanned
}

INSTANTIATE_TEST_SUITE_P(J860, J860ScanJob, ::testing::Values(RowNamed(kJ860)),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::test
