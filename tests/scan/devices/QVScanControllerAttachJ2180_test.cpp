// A J2180 and a J2180i arriving on the virtual bus are served by their class: created with
// the factory calibration read, the active device of the right hardware type.
#include "scan/ScanControllerFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "drivers/j2180/QVDevCtlJ2180.h"
#include "sim/escape/SimEscapeScanner.h"

namespace qv::test {
namespace {

TEST_F(ScanControllerTest, J2180FamilyArrivalIsServed)
{
    Start();
    uint8_t port = 2;
    for (const auto& [productId, type] : {std::pair<uint16_t, int>{0x1200, 30}, {0x1447, 31}}) {
        auto scanner = std::make_shared<sim::SimEscapeScanner>(productId);
        scanner->Model().SetMainFirmware(true);
        scanner->Model().WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor& s) {
            j.SetFactory(2, sim::SimJ2180Part::Factory::kValid, s);
            j.SetFactory(3, sim::SimJ2180Part::Factory::kValid, s);
        });
        const uint32_t location = scanner->PlugInto(bus, 1, {port++});
        Drain();
        auto* dev = dynamic_cast<QVDevCtlJ2180*>(controller->m_DeviceCtl.load());
        ASSERT_NE(dev, nullptr) << productId;
        EXPECT_EQ(dev, controller->m_J2180DevCtl.get());
        EXPECT_TRUE(dev->m_bDeviceCreated);
        EXPECT_EQ(controller->m_ucHardWareType, type);
        dev->WaitCalibration(); // it follows the creation on the device's worker
        EXPECT_TRUE(dev->m_stEffectiveClb.bEnable[2]);
        EXPECT_TRUE(scanner->Model().ProtocolErrors().empty());
        bus.Unplug(location);
        Drain();
        EXPECT_FALSE(dev->m_bDeviceCreated);
    }
}

// A J2180 whose calibration images come slowly, as on a busy machine.
std::shared_ptr<sim::SimEscapeScanner> SlowJ2180()
{
    auto scanner = std::make_shared<sim::SimEscapeScanner>(0x1200);
    scanner->Model().SetMainFirmware(true);
    scanner->Model().WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor& s) {
        j.SetFactory(2, sim::SimJ2180Part::Factory::kValid, s);
        j.SetFactory(3, sim::SimJ2180Part::Factory::kValid, s);
    });
    scanner->Model().SetCommandHook([](uint8_t op) {
        if (op == 0xD2)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    return scanner;
}

bool Offered(const RecordingUI& ui)
{
    return std::any_of(ui.changes.begin(), ui.changes.end(), [](const RecordingUI::Change& c) { return c.connect; });
}

// The calibration needs the slot empty: the connect's is made before the scanner is offered,
// so a sheet put in at "ready" finds it done.
TEST_F(ScanControllerTest, AJ2180IsOfferedOnceItsConnectCalibrationIsMade)
{
    Start();
    auto scanner = SlowJ2180();
    scanner->PlugInto(bus, 1, {2});
    ASSERT_TRUE(WaitUntil([&] {
        Drain();
        return Offered(ui);
    }));
    auto* dev = dynamic_cast<QVDevCtlJ2180*>(controller->m_DeviceCtl.load());
    ASSERT_NE(dev, nullptr);
    EXPECT_TRUE(controller->isAnyDeviceConnecting());
    EXPECT_TRUE(dev->m_stEffectiveClb.bEnable[2]);
    EXPECT_TRUE(dev->m_stEffectiveClb.bEnable[3]);
    EXPECT_TRUE(scanner->Model().ProtocolErrors().empty());
}

// Pulled out while that calibration runs, the scanner is never offered.
TEST_F(ScanControllerTest, AJ2180PulledOutDuringItsConnectCalibrationIsNotOffered)
{
    Start();
    auto scanner = SlowJ2180();
    const uint32_t location = scanner->PlugInto(bus, 1, {2});
    Drain();
    bus.Unplug(location);
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Drain();
    EXPECT_FALSE(Offered(ui));
    EXPECT_FALSE(controller->isAnyDeviceConnecting());
}

} // namespace
} // namespace qv::test
