// The fixture of the scan job tests: a test device bound to a transport on a virtual bus,
// the recording controller and main-thread bridge, a fresh home and the virtual clock.
#pragma once

#include <dirent.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "ScanJobFakes.h"
#include "ScanTestDevice.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/QVUSBDriver.h"
#include "core/files/ScanTempFile.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "platform/usb/VirtualUsbBus.h"
#include "support/TempHome.h"

namespace qv::test {

inline size_t ThreadCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The thread count once it is no higher than before: a joined thread (of this test or
// of the one before it) may still be listed for a moment while the kernel reaps it.
// Gives up after two seconds of real time.
inline size_t SettledThreadCount(size_t before)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    size_t n = ThreadCount();
    while (n > before && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
        n = ThreadCount();
    }
    return n;
}

inline std::vector<TestSheet> DuplexSheets(int n)
{
    std::vector<TestSheet> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({"F" + std::to_string(i), "B" + std::to_string(i)});
    return out;
}

inline std::vector<std::string> Repeat(const std::string& s, size_t n) { return std::vector<std::string>(n, s); }

inline std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ScanJobTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // A sanitizer starts its own helper thread with the first thread; let it be there
        // before threads are counted.
        std::thread([] {}).join();
        dev.m_pQueueMutex = std::make_unique<std::mutex>();
        dev.m_pImageMutex = std::make_unique<std::mutex>();
        dev.m_pobjQVUSBDriver = &driver;
        dev.m_ucHardWareType = 14;
        dev.m_stProp.SCAN_FACE = 3;
        dev.m_stProp.SCAN_RES_X = 300;
        dev.m_stProp.SCAN_RES_Y = 300;
    }
    void TearDown() override { SetScanTempWriteForTest(nullptr); }

    // Starts a job and waits for its end: no job thread is left and the device lock is free.
    void RunJob()
    {
        const size_t threads = ThreadCount();
        ASSERT_EQ(dev.Start(), 0u);
        WaitForJob(threads);
    }
    void WaitForJob(size_t threadsBefore)
    {
        dev.m_ScanJobThread.Join();
        EXPECT_LE(SettledThreadCount(threadsBefore), threadsBefore) << "a job thread is still running";
        EXPECT_FALSE(dev.m_bScanning);
        QVDeviceLock lock;
        EXPECT_EQ(QVDeviceLock::TryLock(&driver, &lock), 0u) << "the device lock was not given back";
        EXPECT_EQ(dev.PageQueueCount(), 0u);
    }
    std::vector<std::filesystem::path> PageFiles()
    {
        std::vector<std::filesystem::path> out;
        const auto folder = platform::TempFolder() / "ScanFiles";
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder))
                out.push_back(e.path());
        return out;
    }

    platform::ScopedVirtualClock clock;
    platform::usb::VirtualUsbBus bus;
    QVUSBDriver driver{14, &bus};
    RecordingMonitor monitor;
    FakeScanJobController ctl;
    ScanTestDevice dev;
};

} // namespace qv::test
