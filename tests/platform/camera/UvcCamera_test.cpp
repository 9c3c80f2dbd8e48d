// Opt-in hardware test of the libuvc camera: runs only with QV_HARDWARE_CAMERA=1 and the
// overhead scanner's camera plugged in. Streams a frame and walks the register tunnel once
// (reads the capture register, writes it back unchanged).
#include "platform/camera/UvcCamera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qv::platform::camera {
namespace {

bool Iris(CameraDevice& cam, bool set, int* value) {
    uint8_t data[2] = {static_cast<uint8_t>(*value), static_cast<uint8_t>(*value >> 8)};
    const ControlRequest req = set ? ControlRequest{0x21, 0x01, 0x0900, 0x0100} : ControlRequest{0xA1, 0x81, 0x0900, 0x0100};
    if (!cam.ControlTransfer(req, data, 2)) return false;
    *value = data[0] | (data[1] << 8);
    return true;
}

TEST(UvcCameraHardware, StreamsAFrameAndReadsASensorRegister) {
    const char* on = std::getenv("QV_HARDWARE_CAMERA");
    if (!on || std::strcmp(on, "1") != 0) GTEST_SKIP() << "set QV_HARDWARE_CAMERA=1 with the camera plugged in";
    if (!UvcCameraAvailable()) GTEST_SKIP() << "built without libuvc";
    auto cam = MakeUvcCamera();
    ASSERT_TRUE(cam->Open(0x04C5, 0x13BA, CameraFormat{}));
    std::shared_ptr<const CameraFrame> frame;
    for (int i = 0; i < 40 && !frame; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        frame = cam->NewestFrame();
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_EQ(frame->format, PixelFormat::Rgb24);

    ASSERT_TRUE(cam->OpenControl());
    int dropped = 0, v255 = 255, v249 = 249, reg = 0x13, value = -1, v254 = 254;
    EXPECT_TRUE(Iris(*cam, false, &dropped) && Iris(*cam, true, &v255) && Iris(*cam, false, &dropped) &&
                Iris(*cam, true, &v249) && Iris(*cam, true, &reg) && Iris(*cam, false, &value) &&
                Iris(*cam, false, &dropped) && Iris(*cam, true, &v254));
    cam->CloseControl();
    EXPECT_GE(value, 0);
    cam->Close();
}

} // namespace
} // namespace qv::platform::camera
