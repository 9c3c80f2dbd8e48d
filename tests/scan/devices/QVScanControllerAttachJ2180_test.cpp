// A J2180 and a J2180i arriving on the virtual bus are served by their class: created with
// the factory calibration read, the active device of the right hardware type.
#include "scan/ScanControllerFixture.h"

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

} // namespace
} // namespace qv::test
