// The J620's job threads, short enough to run under ThreadSanitizer too: a one-sheet duplex
// job to its two pages, and the device released from another thread in the middle of a page.
#include <thread>

#include "J620JobFixture.h"

namespace qv::test {
namespace {

TEST_F(J620ScanJob, OneDuplexSheetGivesItsTwoFaces)
{
    Create();
    LoadSheets(120, 1);
    RunJob();
    EXPECT_EQ(ctl->Reports(), (std::vector<std::string>{"page", "page", "last"}));
    const auto pages = ctl->Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_LT(MeanDifference(pages[0], sheets[0].first), 4.0);
    EXPECT_LT(MeanDifference(pages[1], sheets[0].second), 4.0);
}

TEST_F(J620ScanJob, ReleasingTheDeviceMidPageLeavesNoThread)
{
    Create();
    LoadSheets(120, 2);
    QVDevCtlJ620* device = dev.get();
    sim::SimEscapeModel* scanner = &Model();
    // Released from another thread once the first sheet's page is a few hundred lines in.
    std::thread release;
    Model().SetFeedHook([&](int sheet) {
        if (sheet == 0)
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
