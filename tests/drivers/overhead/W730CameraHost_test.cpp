// The HW400 device class with this layer's camera thread and camera object on the simulated
// scanner and the simulated camera, whose IR LED is the scanner's: creation starts the
// thread and its first AGC, and the reflection test before a scan finds glare on a glossy
// page and nothing on a matt one.
#include "drivers/overhead/W730CameraHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "drivers/cmdblock/CmdBlockFamilies.h"
#include "drivers/overhead/QVDevCtl_Camera.h"
#include "sim/camera/SimCamera.h"
#include "sim/cmdblock/SimW730Model.h"
#include "W730Connect.h"

namespace qv::test {
namespace {

using namespace overhead;

class HW400WithCamera : public FamilyTest<kHW400, QVDevCtlW730> {
protected:
    void SetUp() override {
        FamilyTest::SetUp();
        InstallW730CameraThread();
        auto& model = dynamic_cast<sim::SimW730Model&>(Model());
        camera.World().FollowIrLed([&model] { return model.IRLedOn(); });
        // The scanner's stored camera calibration holds the patches and paper lines of this table.
        std::vector<uint8_t> memory = sim::SimW730Model::CalibratedShadingMemory();
        const uint8_t table[12] = {0x04, 1, 30, 0, 0xD8, 1, 40, 0, 82, 0, 0x90, 1};
        ASSERT_NE(std::search(memory.begin(), memory.end(), std::begin(table), std::end(table)), memory.end());
        Dev().SetCamera(std::make_unique<QVDevCtl_Camera>(camera));
    }
    void TearDown() override {
        Dev().ReleaseDevice();
        SetW730CameraThreadEntry(nullptr);
        FamilyTest::TearDown();
    }
    // Polls the status as the button poll does between jobs (which posts the AGC the camera
    // thread asks for) until the thread publishes an ended AGC. Real time: the camera thread
    // moves the virtual clock at its own pace.
    bool WaitForAgc() {
        for (int i = 0; i < 3000; ++i) {
            if (Dev().m_CameraMap.info.wAGCStatus.load() == (0x8000 | 100)) return true;
            W730_HARDWARE_STATUS status{};
            Dev().GetHardwareStatus(&status);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    sim::SimCamera camera;
};

TEST_F(HW400WithCamera, ReflectionTestFindsGlareOnlyOnAGlossyPage) {
    ASSERT_NO_FATAL_FAILURE(CreateAndAwaitConnect(Dev()));
    ASSERT_TRUE(WaitForAgc());
    EXPECT_EQ(Dev().Camera_ChkKavikCameraAGCStatus(nullptr), 0u);
    EXPECT_NE(camera.Exposure(), 0);
    EXPECT_EQ(Dev().doReflectionTest(true), 0u);
    auto scene = camera.World().Scene();
    scene.glare = true;
    camera.World().SetScene(scene);
    // The camera hands out the frame it rendered last until its next frame is due: the
    // glossy page shows from the next frame on.
    clock->Advance(std::chrono::milliseconds(100));
    EXPECT_EQ(Dev().doReflectionTest(true), kCameraReflectionFound);
    EXPECT_EQ(camera.Tunnel().SequenceErrors(), 0);
}

} // namespace
} // namespace qv::test
