// The in-memory pair for the oldest systems: pages go through memory one at a time,
// without page files or sheet records, and a failed page ends the job.
#include "ScanJobTestBase.h"

namespace qv::test {
namespace {

using Codes = std::vector<std::string>;

class ExclusiveTest : public ScanJobTest {
protected:
    void SetUp() override
    {
        ScanJobTest::SetUp();
        dev.entry = ScanTestDevice::Entry::Exclusive;
    }
};

TEST_F(ExclusiveTest, ThreeSheetsGoThroughMemoryInOrder)
{
    dev.sheets = DuplexSheets(3);
    RunJob();
    EXPECT_EQ(dev.Processed(), (Codes{"first F1|B1", "F2|B2", "F3|B3"}));
    EXPECT_EQ(ctl.Reports(), Concat(Repeat("page", 6), {"last"}));
    EXPECT_EQ(monitor.CodeTexts(), (Codes{"sssc", "ssih", "ssih"}));
    EXPECT_TRUE(PageFiles().empty());
    EXPECT_EQ(ctl.sheetImageCount(), 0);
}

TEST_F(ExclusiveTest, AFailedPageEndsTheJobWithItsCode)
{
    dev.sheets = DuplexSheets(3);
    dev.processFault[1] = 0xD0040028;
    RunJob();
    const Codes reports = ctl.Reports();
    EXPECT_EQ(reports, Concat(Repeat("page", 2), {"error d0040028"}));
    const Codes events = dev.Events();
    EXPECT_EQ(events.back(), "clear after error");
}

TEST_F(ExclusiveTest, AStopDropsTheSheetInHandAndEndsWell)
{
    dev.sheets = DuplexSheets(3);
    dev.stopWhileReading = 1;
    RunJob();
    EXPECT_EQ(dev.Processed(), (Codes{"first F1|B1"}));
    EXPECT_EQ(ctl.Reports(), Concat(Repeat("page", 2), {"last"}));
}

} // namespace
} // namespace qv::test
