// The conformance scenarios of the scanner families on the J2180 and J2180i, one row each,
// through the base's creation under the device lock: creation, a short reply, an unplug.
// (The shared family table binds the command-block classes only so far.)
#include <gtest/gtest.h>

#include "tests/drivers/j2180/J2180Fixture.h"

namespace qv::test {
namespace {

using Fault = sim::SimEscapeFault;

template <class Model>
class J2180Conformance : public Model {
protected:
    void SetUp() override
    {
        Model::SetUp();
        this->SetFactory(sim::SimJ2180Part::Factory::kValid, sim::SimJ2180Part::Factory::kValid);
        this->Model().SetMainFirmware(true);
        this->dev->m_pQueueMutex = std::make_unique<std::mutex>();
        this->dev->m_pImageMutex = std::make_unique<std::mutex>();
    }
};

using Models = ::testing::Types<J2180TestT<0x1200>, J2180TestT<0x1447>>;
TYPED_TEST_SUITE(J2180Conformance, Models);

TYPED_TEST(J2180Conformance, Create)
{
    ASSERT_EQ(this->dev->CreateDevice(), 0u);
    EXPECT_TRUE(this->dev->m_bDeviceCreated);
    EXPECT_EQ(std::string(this->dev->m_stProp.FIRMWARE_REVISION, 4), "0B01");
    EXPECT_NE(this->dev->m_stProp.DEVICE_SERIAL_NO[0], '\0');
    // The factory copy is read and both slots are ready before the first job.
    EXPECT_TRUE(this->dev->m_stEffectiveClb.bEnable[2]);
    EXPECT_TRUE(this->dev->m_stEffectiveClb.bEnable[3]);
    EXPECT_EQ(this->J2180([](sim::SimJ2180Part& j) { return j.jobEnds; }), 1);
    bool pressed = true;
    EXPECT_EQ(this->dev->DoButtonDectect(&pressed), 0u);
    EXPECT_FALSE(pressed);
}

TYPED_TEST(J2180Conformance, AShortReplyFailsCreationAndTheNextOneWorks)
{
    this->Model().ScriptFault({Fault::Kind::kShortReply, 0x13, 0, Fault::At::kReply, 0, 0, 20});
    EXPECT_EQ(this->dev->CreateDevice(), 0xD0020004u);
    EXPECT_FALSE(this->dev->m_bDeviceCreated);
    ASSERT_EQ(this->dev->CreateDevice(), 0u);
}

TYPED_TEST(J2180Conformance, UnplugDuringTheCalibrationFailsCreationCleanly)
{
    // Pulled out a few images into the calibration of the first slot.
    this->Model().ScriptFault({Fault::Kind::kUnplug, 0xD2, 5, Fault::At::kCommand});
    EXPECT_NE(this->dev->CreateDevice(), 0u);
    EXPECT_FALSE(this->dev->m_bDeviceCreated);
    bool pressed = true;
    EXPECT_NE(this->dev->DoButtonDectect(&pressed), 0u);
    EXPECT_FALSE(pressed);
}

} // namespace
} // namespace qv::test
