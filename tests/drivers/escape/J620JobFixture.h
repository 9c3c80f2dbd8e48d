// A J620 on its simulated scanner with the job set up as the scan job controller leaves it
// (colour duplex A4 at 150 dpi, JPEG pages), rendered sheets to feed, and a job run through
// Start and the job's threads.
#pragma once

#include <map>
#include <mutex>

#include "EscapeFixture.h"
#include "EscapeJpegSupport.h"
#include "EscapeSheets.h"
#include "devicectl/QVDeviceLock.h"
#include "drivers/PageCollector.h"

namespace qv::test {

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

    // Sheets of a length, each face rendered once per process.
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

} // namespace qv::test
