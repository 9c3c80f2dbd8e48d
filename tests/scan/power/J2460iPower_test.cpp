// The scan job controller's power bridges with a J2460i attached: the power-off setting
// reaches the device, and a restart of its power-off timer reads the feeder information
// first, arms the sleep notice and frames the batch mode, keeping a job start in progress.
#include <gtest/gtest.h>

#include "drivers/escape/QVDevCtlJ2460i.h"
#include "scan/ScanControllerFixture.h"
#include "sim/escape/SimEscapeScanner.h"

namespace qv::test {
namespace {

class J2460iPowerTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        Start(false);
        scanner = std::make_shared<sim::SimEscapeScanner>(0x128D);
        scanner->Model().SetMainFirmware(true);
        scanner->PlugInto(bus, 1, {4});
        Drain();
        device = dynamic_cast<QVDevCtlJ2460i*>(controller->m_J2460iDevCtl.get());
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->m_bDeviceCreated);
    }
    void TearDown() override
    {
        for (const auto& e : scanner->Model().ProtocolErrors())
            ADD_FAILURE() << "scanner refused: " << e;
        ScanControllerTest::TearDown();
    }
    // The operation bytes the host sent since the transcript was cleared.
    std::vector<uint8_t> Ops()
    {
        std::vector<uint8_t> ops;
        for (const auto& t : scanner->Model().Transcript())
            if (t.toDevice && t.bytes.size() == 2 && t.bytes[0] == 0x1B)
                ops.push_back(t.bytes[1]);
        return ops;
    }

    std::shared_ptr<sim::SimEscapeScanner> scanner;
    QVDevCtlJ2460i* device = nullptr;
};

TEST_F(J2460iPowerTest, ThePowerOffSettingReachesTheDevice)
{
    // The user's flag says "never switch off"; the device is told the inverse.
    EXPECT_EQ(controller->setDeviceShouldSleep(false, 30, 0), 0u);
    EXPECT_EQ(scanner->Model().PowerOff(), (std::array<uint8_t, 2>{0x82, 30}));
    EXPECT_EQ(controller->setDeviceShouldSleep(true, 1890, 23), 0u);
    EXPECT_EQ(scanner->Model().PowerOff(), (std::array<uint8_t, 2>{126, 30}));
}

TEST_F(J2460iPowerTest, ATimerRestartReadsTheFeederFirstAndArmsTheSleepNotice)
{
    scanner->Model().ClearTranscript();
    EXPECT_FALSE(device->m_bAutoSleepArmed);
    EXPECT_EQ(controller->ResetPowerOffTimer(23), 0u);
    EXPECT_EQ(Ops(), (std::vector<uint8_t>{0x33, 0xD8, 0xD8}));
    EXPECT_EQ(scanner->Model().Batches(), (std::vector<uint8_t>{0, 1}));
    EXPECT_TRUE(device->m_bAutoSleepArmed);

    // A job start under way on this device keeps its batch mode on.
    controller->setDoBatchStarting(true);
    EXPECT_EQ(controller->ResetPowerOffTimer(23), 0u);
    EXPECT_EQ(scanner->Model().Batches(), (std::vector<uint8_t>{0, 1, 0}));
    controller->setDoBatchStarting(false);

    // A feeder that does not answer: no batch command, and the notice is armed all the same.
    device->m_bAutoSleepArmed = false;
    scanner->Model().ScriptFault({sim::SimEscapeFault::Kind::kShortReply, 0x33, 0, sim::SimEscapeFault::At::kReply, 0, 0, 2});
    EXPECT_EQ(controller->ResetPowerOffTimer(23), 0xD0020008u);
    EXPECT_EQ(scanner->Model().Batches().size(), 3u);
    EXPECT_TRUE(device->m_bAutoSleepArmed);
}

} // namespace
} // namespace qv::test
