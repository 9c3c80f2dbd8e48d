// The scan job controller and the overhead scanner HW400: the power-off setting reaches it
// (and its answer wins), its camera comes back after a removal, and page-turn scanning
// switches its IR LED on.
#include <gtest/gtest.h>

#include "devicectl/QVDeviceLock.h"
#include "drivers/overhead/QVDevCtlW730.h"
#include "platform/camera/CameraSource.h"
#include "scan/ScanControllerFixture.h"
#include "sim/camera/SimCamera.h"
#include "sim/cmdblock/SimW730Model.h"

namespace qv::test {
namespace {

class OverheadScannerTest : public ScanControllerTest {
protected:
    void TearDown() override
    {
        ScanControllerTest::TearDown();
        platform::camera::SetCameraDevice(nullptr);
    }
    // Starts the controller and plugs an HW400 in; with a camera, the process's camera is
    // the simulated one.
    void PlugHW400(bool withCamera)
    {
        if (withCamera)
            platform::camera::SetCameraDevice(&camera);
        Start(false);
        scanner = std::make_shared<sim::SimCmdBlockScanner>(sim::SimW730Model::kProductId,
                                                            std::make_unique<sim::SimW730Model>());
        scanner->PlugInto(bus, 1, {3});
        Drain();
        device = dynamic_cast<QVDevCtlW730*>(controller->m_W730DevCtl.get());
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->m_bDeviceCreated);
    }
    sim::SimW730Model& Model() { return dynamic_cast<sim::SimW730Model&>(scanner->Model()); }

    sim::SimCamera camera;
    std::shared_ptr<sim::SimCmdBlockScanner> scanner;
    QVDevCtlW730* device = nullptr;
};

TEST_F(OverheadScannerTest, ThePowerOffSettingReachesTheOverheadScanner)
{
    ASSERT_NO_FATAL_FAILURE(PlugHW400(false));
    struct Case {
        bool shouldSleep;
        uint32_t minutes;
        uint8_t type;
        std::array<uint8_t, 2> sent;
    };
    // Never sleeping: the minutes stay, the device is told not to power off by itself.
    const Case cases[] = {{true, 1890, 40, {126, 30}}, {false, 3, 0, {0xFF, 30}}, {true, 3, 0, {127, 6}}};
    for (const Case& c : cases) {
        Model().SetPowerOff(0x88, 30);
        EXPECT_EQ(controller->setDeviceShouldSleep(c.shouldSleep, c.minutes, c.type), 0u);
        EXPECT_EQ(Model().PowerOff(), c.sent) << c.minutes;
    }
    // Another scanner's type: nothing is sent.
    Model().SetPowerOff(0x88, 30);
    EXPECT_EQ(controller->setDeviceShouldSleep(true, 1890, 16), 0u);
    EXPECT_EQ(Model().PowerOff(), (std::array<uint8_t, 2>{0x88, 30}));
    // 20 minutes keep the current code, here 0, which the scanner refuses: its answer is the bridge's.
    Model().SetPowerOff(0x00, 30);
    EXPECT_NE(controller->setDeviceShouldSleep(true, 20, 0), 0u);
}

TEST_F(OverheadScannerTest, TheCameraIsReopenedWhenItComesBack)
{
    ASSERT_NO_FATAL_FAILURE(PlugHW400(true));
    // Creation opened the process's camera for the scanner.
    EXPECT_TRUE(camera.IsOpen());
    EXPECT_TRUE(device->Camera_CheckStatusOK());

    camera.Unplug();
    Drain();
    EXPECT_FALSE(device->Camera_CheckStatusOK());
    camera.Plug();
    Drain();
    EXPECT_TRUE(camera.IsOpen());
    EXPECT_TRUE(device->Camera_CheckStatusOK());
}

TEST_F(OverheadScannerTest, PageTurnScanningSwitchesTheIRLedOn)
{
    ASSERT_NO_FATAL_FAILURE(PlugHW400(true));
    {
        QVDeviceLock lock;
        ASSERT_EQ(QVDeviceLock::TryLock(device->m_pobjQVUSBDriver, &lock), 0u);
        ASSERT_EQ(device->DoSendChangeIRLED(false), 0u);
    }
    ASSERT_FALSE(Model().IRLedOn());
    controller->startPageTurnCamera();
    EXPECT_TRUE(Model().IRLedOn());
    EXPECT_EQ(Model().Texts().back(), "CHANGE IRLED    :1");
}

} // namespace
} // namespace qv::test
