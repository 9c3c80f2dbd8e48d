#include "sim/demo/SimulatedRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "platform/camera/CameraSource.h"
#include "platform/usb/UsbBus.h"
#include "sim/cmdblock/SimCmdBlockModel.h"
#include "sim/escape/SimEscapeModel.h"

namespace qv::sim {
namespace {

using platform::usb::GetUsbBus;
using platform::usb::UsbDeviceInfo;

TEST(SimulatedRun, UnknownModelIsRefusedWithTheChoices)
{
    std::string error;
    EXPECT_EQ(SimulatedRun::Create("zk-9999", &error), nullptr);
    EXPECT_NE(error.find("zk-9999"), std::string::npos);
    EXPECT_NE(error.find(SimulatedRun::ModelNames()), std::string::npos);
}

TEST(SimulatedRun, PlugsItsScannerIntoTheProcessBusAndGivesTheRealBusBack)
{
    platform::usb::UsbBus* real = &GetUsbBus();
    {
        std::string error;
        auto run = SimulatedRun::Create("zk-7342w3", &error, {.count = 2, .dpi = 50});
        ASSERT_NE(run, nullptr) << error;
        EXPECT_EQ(run->SheetsLeft(), 2);
        run->Install();
        EXPECT_NE(&GetUsbBus(), real);
        std::vector<UsbDeviceInfo> devices;
        ASSERT_EQ(GetUsbBus().Enumerate(&devices), 0u);
        EXPECT_TRUE(devices.empty());
        run->Plug();
        run->Plug();
        ASSERT_EQ(GetUsbBus().Enumerate(&devices), 0u);
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].vendorId, 0x04C5);
        EXPECT_EQ(devices[0].productId, SimCmdBlockModel::ProductIdOf(1));
    }
    EXPECT_EQ(&GetUsbBus(), real);
}

// Every model the run command offers plugs in a scanner of its own product, with sheets.
TEST(SimulatedRun, EveryOfferedModelPlugsInItsOwnScanner)
{
    std::set<uint16_t> products;
    for (const std::string& model : SimulatedRun::Models()) {
        std::string error;
        auto run = SimulatedRun::Create(model, &error, {.count = 1, .dpi = 50});
        ASSERT_NE(run, nullptr) << error;
        EXPECT_NE(SimulatedRun::ModelNames().find(model), std::string::npos);
        EXPECT_EQ(run->SheetsLeft(), 1) << model;
        if (const SimWifiIdentity* wifi = run->Wifi()) {
            // On the network, never on USB: only loopback, and a password of its own.
            EXPECT_EQ(wifi->address.rfind("127.", 0), 0u) << model;
            EXPECT_GE(wifi->password.size(), 16u) << model;
            EXPECT_NE(wifi->password, SimulatedRun::Create(model, &error)->Wifi()->password) << model;
            continue;
        }
        run->Install();
        run->Plug();
        std::vector<UsbDeviceInfo> devices;
        ASSERT_EQ(GetUsbBus().Enumerate(&devices), 0u);
        ASSERT_EQ(devices.size(), 1u) << model;
        EXPECT_TRUE(products.insert(devices[0].productId).second) << model << " repeats a product";
    }
    EXPECT_GE(products.size(), 10u);
}

// The run's escape-code scanner keeps no log of the transfers (a scan's images would pile
// up in the application's process); a scanner of its own keeps it for the tests.
TEST(SimulatedRun, TheEscapeCodeScannerOfARunKeepsNoTransferLog)
{
    std::string error;
    auto run = SimulatedRun::Create("j620", &error, {.count = 1, .dpi = 50});
    ASSERT_NE(run, nullptr) << error;
    SimEscapeModel alone(0x1156);
    for (SimEscapeModel* model : {run->EscapeScanner(), &alone}) {
        ASSERT_NE(model, nullptr);
        const uint8_t status[2] = {0x1B, 0x03};
        model->OnHostWrite(status);
        EXPECT_EQ(model->OnHostRead(2).bytes.size(), 2u); // the hardware status
    }
    EXPECT_TRUE(run->EscapeScanner()->Transcript().empty());
    EXPECT_EQ(alone.Transcript().size(), 2u);
    EXPECT_TRUE(alone.ProtocolErrors().empty());
    EXPECT_TRUE(run->ProtocolErrors().empty());
}

// The book scanner's camera is the process's camera while the run is installed, and a
// hand sweeping across the book turns its page.
TEST(SimulatedRun, TheBookScannerBringsItsCameraAndTurnsPages)
{
    {
        std::string error;
        auto run = SimulatedRun::Create("hw400", &error, {.count = 3});
        ASSERT_NE(run, nullptr) << error;
        ASSERT_TRUE(run->IsBook());
        EXPECT_EQ(run->SheetsLeft(), 3);
        EXPECT_EQ(platform::camera::GetCameraDevice(), nullptr);
        run->Install();
        EXPECT_EQ(platform::camera::GetCameraDevice(), run->Camera());
        run->TurnPage();
        EXPECT_TRUE(run->Turning());
        for (int i = 0; i < 500 && run->Turning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(run->Turning());
        EXPECT_EQ(run->Camera()->World().Page(), 1);
        EXPECT_FALSE(run->Camera()->World().Scene().handIn);
        // Turning is not scanning: the three pages are still to be scanned.
        EXPECT_EQ(run->SheetsLeft(), 3);
    }
    EXPECT_EQ(platform::camera::GetCameraDevice(), nullptr);
    std::string error;
    EXPECT_FALSE(SimulatedRun::Create("zk-7342", &error, {.count = 1, .dpi = 50})->IsBook());
}

// A run that ends while its first sheets are still being drawn stops drawing them: its end
// is not held for the rest of the drawing. Timed against the same drawing beside it: a run
// with half as many of the same sheets, started just before, is still drawing when the
// ended run is gone (one that waited for all its sheets would end after it was ready).
TEST(SimulatedRun, ARunEndedWhileItsSheetsAreDrawnStopsDrawingThem)
{
    // A resolution no other run here draws at: the renderer keeps the pages it drew last.
    for (const char* model : {"zk-7342", "j620"}) {
        SCOPED_TRACE(model);
        std::string error;
        auto beside = SimulatedRun::Create(model, &error, {.count = 3, .dpi = 120});
        ASSERT_NE(beside, nullptr) << error;
        auto ended = SimulatedRun::Create(model, &error, {.count = 6, .dpi = 120});
        ASSERT_NE(ended, nullptr) << error;
        const auto start = std::chrono::steady_clock::now();
        ended.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        const bool besideReady = beside->SheetsReady();
        EXPECT_FALSE(besideReady) << "the ended run waited for its sheets";
        const int left = beside->SheetsLeft(); // waits for them
        std::printf("[ measure ] %s: a run ended while drawing 6 sheets in %lld ms; 3 of the same sheets drawn "
                    "beside it in %lld ms\n",
                    model, (long long)std::chrono::duration_cast<std::chrono::milliseconds>(took).count(),
                    (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                     start)
                        .count());
        EXPECT_EQ(left, 3) << "the run beside it lost sheets";
    }
}

} // namespace
} // namespace qv::sim

namespace qv::sim {
namespace {

// The first sheets are drawn beside the caller; whatever reads or feeds the hopper waits for
// them, and sheets loaded later join those drawn before.
TEST(SimulatedRun, SheetsDrawnOnTheRunsThreadReachTheHopperInOrder)
{
    for (const char* model : {"zk-7342", "j2180i"}) {
        SCOPED_TRACE(model);
        std::string error;
        auto run = SimulatedRun::Create(model, &error, {.count = 2, .dpi = 50});
        ASSERT_NE(run, nullptr) << error;
        run->LoadSheets({.count = 1, .dpi = 50});
        EXPECT_EQ(run->SheetsLeft(), 3);
        EXPECT_TRUE(run->SheetsReady());
    }
}

} // namespace
} // namespace qv::sim
