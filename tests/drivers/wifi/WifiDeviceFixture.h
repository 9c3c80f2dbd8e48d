// A Wi-Fi kT900 or kT300 device object beside a simulated Wi-Fi scanner on loopback, with
// the recording scan job controller and monitor of the landed device tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "../cmdblock/A4JobController.h"
#include "core/services/ShellGlobals.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/QVDevCtlkT900Wifi.h"
#include "platform/clock/VirtualClock.h"
#include "sim/render/PageRenderer.h"
#include "sim/wifi/SimWifiScanner.h"
#include "support/TempHome.h"

namespace qv::test {

inline constexpr uint64_t kTestHostId = 0x0BADC0FFEE0DDF00ull;
inline constexpr char kPassword[] = "scanner-pass";

// The monitor with the user information and the virtual time of every post.
using TimedMonitor = RecordingMonitorBridge;

// The scan job controller, also counting scan-button clicks.
class WifiJobController : public A4JobController {
public:
    uint32_t scanClick(QVDevCtl*) override { return ++clicks, 0; }
    std::atomic<int> clicks{0};
};

class WifiDeviceTest : public ::testing::Test {
protected:
    // Each test process numbers its semaphores apart from the others running beside it.
    static void SetUpTestSuite() { g_uiWifiLockID = uint32_t(getpid()) * 64; }

    void SetUp() override { g_uiHostID = kTestHostId; }
    void TearDown() override
    {
        if (dev && dev->m_bDeviceCreated)
            dev->ReleaseDevice(true);
        dev.reset();
        finder.reset();
        if (scanner) {
            for (const auto& e : scanner->ProtocolErrors())
                ADD_FAILURE() << "the scanner refused: " << e;
        }
        scanner.reset();
    }

    // The scanner and the device object of a model: 16 kT900, 32 kT300.
    void Make(uint8_t type, sim::SimWifiOptions options = {})
    {
        options.productId = type == 32 ? 0x13F4 : 0x132B;
        options.ownerHostId = kTestHostId;
        scanner = std::make_unique<sim::SimWifiScanner>(options);
        ASSERT_TRUE(scanner->Start());
        platform::QvWifiSettings s;
        s.broadcastAddress = s.localAddress = "127.0.0.1";
        s.discoveryPort = scanner->DiscoveryPort();
        // Generous: the handshake stretches the password, slow on a loaded machine under sanitizers.
        s.exchangeTimeout = std::chrono::milliseconds(8000);
        s.shortTimeout = std::chrono::milliseconds(1000);
        finder = std::make_unique<platform::QvSvcPCWIFIDeviceFinder>(s);
        dev = std::make_unique<QVDevCtlkT900Wifi>(finder.get());
        dev->setDevCtlType(type);
        dev->setProductID(type == 32 ? 0x13F4 : 0x132B);
        dev->m_pobjQVUSBDriver = &driver;
        dev->m_pQueueMutex = std::make_unique<std::mutex>();
        dev->m_pImageMutex = std::make_unique<std::mutex>();
    }

    // The scanner as the broadcast found it: a bounded look of at most 2 s.
    platform::PlistValue Find()
    {
        EXPECT_EQ(finder->searchScanner(0, "", 0.05, 3, true), 0u);
        platform::PlistArray list;
        for (int i = 0; i < 200 && list.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            finder->getSearchScanner(&list);
        }
        return list.empty() ? platform::PlistValue() : list.front();
    }

    QVResult Open(const std::string& password = kPassword)
    {
        return dev->CreateDevice(Find(), password, 30, [this](const platform::PlistValue&, int32_t event) {
            if (event == platform::kQvWifiEventScanButton && dev)
                dev->CheckButtonClick();
        });
    }

    // Sheets of separate front and back JPEGs at `dpi` in the kT900's scan width.
    void LoadSheets(size_t n, uint16_t dpi)
    {
        static std::map<uint16_t, sim::SimSheet> rendered;
        if (!rendered.count(dpi)) {
            sim::PageLayout front = sim::PageRenderer::OneTextLine(dpi);
            sim::PageLayout back = sim::PageRenderer::OneTextLine(dpi);
            for (sim::PageLayout* l : {&front, &back}) {
                l->areaWidthMm = 10448 / 1200.0 * 25.4;
                l->documents[0].leftMm = (l->areaWidthMm - 210) / 2;
                l->seed = (l == &back) + 1;
            }
            rendered[dpi] = {sim::PageRenderer::RenderJpeg(front), sim::PageRenderer::RenderJpeg(back),
                             uint32_t(front.areaHeightMm / 25.4 * dpi)};
        }
        scanner->Model().LoadSheets(std::vector<sim::SimSheet>(n, rendered[dpi]));
    }

    void RunJob()
    {
        ASSERT_EQ(dev->Start(), 0u);
        dev->m_ScanJobThread.Join();
        EXPECT_FALSE(dev->m_bScanning);
        // The job gave the device semaphore back.
        EXPECT_EQ(dev->LockDevice(), 0u);
        dev->UnlockDevice();
    }

    // Takes the device semaphore as the scan job controller does around a device call,
    // waiting (bounded) while a polling thread has it.
    bool Hold()
    {
        for (int i = 0; i < 5000; ++i) {
            const QVResult r = dev->LockDevice();
            if (r != kQVErrLockBusy)
                return r == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::vector<uint8_t> RequestsOf(uint8_t type)
    {
        std::vector<uint8_t> out;
        for (uint8_t t : scanner->RequestTypes())
            if (t == type)
                out.push_back(t);
        return out;
    }

    TempHome home;
    platform::ScopedVirtualClock clock;
    TimedMonitor monitor;
    WifiJobController controller;
    QVUSBDriver driver{0, nullptr};
    std::unique_ptr<sim::SimWifiScanner> scanner;
    std::unique_ptr<platform::QvSvcPCWIFIDeviceFinder> finder;
    std::unique_ptr<QVDevCtlkT900Wifi> dev;
};

} // namespace qv::test
