// The camera object against the simulated camera: the register tunnel's exact requests,
// failures that close the interface, and the fixed 640x480 bottom-up frame.
#include "drivers/overhead/QVDevCtl_Camera.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock/VirtualClock.h"
#include "sim/camera/SimCamera.h"

namespace qv::overhead {
namespace {

using Req = sim::SimCameraTunnel::Request;

// One expected tunnel request; `set` picks the direction, and `data` is compared for SET requests
// alone.
struct Step {
    bool set;
    uint16_t data;  // checked for SET; for the register GET too
};

// Compares a request log with the expected steps in order. The size assertion returns from this
// helper before the loop could index past the shorter list, but the calling test carries on after
// it.
void ExpectRequests(const std::vector<Req>& got, const std::vector<Step>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        // The two directions differ by the 0x80 bit in both fields: 0x21 and 0x01 for a write,
        // 0xA1 and 0x81 for a read.
        EXPECT_EQ(got[i].requestType, want[i].set ? 0x21 : 0xA1);
        EXPECT_EQ(got[i].request, want[i].set ? 0x01 : 0x81);
        EXPECT_EQ(got[i].value, 0x0900);
        EXPECT_EQ(got[i].index, 0x0100);
        EXPECT_EQ(got[i].length, 2);
        if (want[i].set) {
            EXPECT_EQ(got[i].data, want[i].data);
        }
    }
}

class CameraTunnelTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera.init(false);
        ASSERT_EQ(camera.cameraOpen(), 0);
        // Drops whatever opening the camera sent, so each test's request list starts at index 0
        // with its own calls.
        sim.Tunnel().ClearRequests();
    }
    // Members are built in this order and destroyed in reverse, so the clock and the simulated
    // camera outlive the camera object that was given a reference to `sim`.
    platform::ScopedVirtualClock clock;
    sim::SimCamera sim;
    QVDevCtl_Camera camera{sim};
};

TEST_F(CameraTunnelTest, RegisterWriteAndReadSendExactlyTheTabledRequests) {
    ASSERT_TRUE(camera.setAddr(0x42, 0x8F));
    ExpectRequests(sim.Tunnel().Requests(), {{false, 0}, {true, 255}, {false, 0}, {true, 250}, {true, 0x42},
                                             {true, 0x8F}, {false, 0}, {true, 254}});
    EXPECT_EQ(sim.Tunnel().Register(0x42), 0x8F);

    sim.Tunnel().ClearRequests();
    sim.Tunnel().SetRegister(0x13, 0xEF);
    // -1 is no byte value, so a read that reports success without storing anything is noticed.
    int value = -1;
    ASSERT_TRUE(camera.getAddr(0x13, &value));
    EXPECT_EQ(value, 0xEF);
    const auto reqs = sim.Tunnel().Requests();
    ExpectRequests(reqs, {{false, 0}, {true, 255}, {false, 0}, {true, 249}, {true, 0x13}, {false, 0}, {false, 0},
                          {true, 254}});
    // Index 5 is the GET straight after the address 0x13 was sent, the one that carries the
    // register's byte. ExpectRequests ignores GET data, so it is checked here.
    EXPECT_EQ(reqs[5].data, 0xEF);
    EXPECT_EQ(sim.Tunnel().SequenceErrors(), 0);
    EXPECT_FALSE(sim.ControlHeld());
    EXPECT_EQ(sim.ControlOpens(), sim.ControlCloses());
}

TEST_F(CameraTunnelTest, AFailedStepEndsTheSequenceAndClosesTheInterface) {
    // Both sequences are eight requests long, so this fails each step of the write and of the read
    // once.
    for (int failAt = 1; failAt <= 8; ++failAt) {
        SCOPED_TRACE(failAt);
        for (bool write : {true, false}) {
            sim.Tunnel().ClearRequests();
            sim.Tunnel().FailRequest(failAt);
            int value = 1234;
            const bool ok = write ? camera.setAddr(0x10, 7) : camera.getAddr(0x10, &value);
            EXPECT_FALSE(ok);
            // The failing request itself is not logged: with `failAt` 3, two requests are on
            // record and nothing follows them.
            EXPECT_EQ(sim.Tunnel().Requests().size(), static_cast<size_t>(failAt - 1));
            EXPECT_FALSE(sim.ControlHeld());
            // The output stays untouched even when `failAt` is 7 or 8, after the sixth request has
            // already fetched the byte.
            EXPECT_EQ(value, 1234);
        }
    }
    EXPECT_EQ(sim.ControlOpens(), sim.ControlCloses());
    // After the failures a whole sequence still goes through.
    EXPECT_TRUE(camera.setAddr(0x10, 9));
    EXPECT_EQ(sim.Tunnel().Register(0x10), 9);
}

TEST_F(CameraTunnelTest, ClosedOrUnopenableInterfaceRefusesRegisterAccess) {
    sim.FailControlOpen(true);
    EXPECT_FALSE(camera.setAddr(0x20, 0x12));
    EXPECT_FALSE(sim.ControlHeld());
    // Lifted before the close, so that the next refusal comes from the closed camera and not from
    // the simulated open failure.
    sim.FailControlOpen(false);
    camera.cameraClose();
    int value = 0;
    EXPECT_FALSE(camera.getAddr(0x13, &value));
    camera.cameraCaptureStart();
    // `cameraCaptureStart` has no result checked here, so the empty log is what shows it sent
    // nothing; it covers the two refused calls above as well.
    EXPECT_TRUE(sim.Tunnel().Requests().empty());
}

TEST_F(CameraTunnelTest, PauseAndStartWriteTheCaptureRegister) {
    camera.cameraCapturePause();
    EXPECT_EQ(sim.Tunnel().Register(0x20), 0x12);
    camera.cameraCaptureStart();
    EXPECT_EQ(sim.Tunnel().Register(0x20), 0x10);
}

TEST(CameraOpenTest, OpenFailsClosedAndUnplugEndsTheStatus) {
    platform::ScopedVirtualClock clock;
    sim::SimCamera sim;
    QVDevCtl_Camera camera(sim);
    camera.init(false);
    sim.FailOpen(true);
    // The cast lets the status be compared with an unsigned literal whose top bit is set.
    EXPECT_EQ(static_cast<uint32_t>(camera.cameraOpen()), 0xD0010003u);
    EXPECT_FALSE(camera.checkStatusOK());
    sim.FailOpen(false);
    EXPECT_EQ(camera.cameraOpen(), 0);
    EXPECT_TRUE(camera.checkStatusOK());
    sim.Unplug();
    EXPECT_FALSE(camera.checkStatusOK());
}

// A camera that delivers one given frame.
class OneFrameCamera final : public platform::camera::CameraDevice {
public:
    explicit OneFrameCamera(std::shared_ptr<platform::camera::CameraFrame> f) : frame(std::move(f)) {}
    bool Open(uint16_t, uint16_t, const platform::camera::CameraFormat&) override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    std::shared_ptr<const platform::camera::CameraFrame> NewestFrame() const override { return frame; }
    bool OpenControl() override { return false; }
    void CloseControl() override {}
    bool ControlTransfer(const platform::camera::ControlRequest&, uint8_t*, uint16_t) override { return false; }
    void WatchPresence(uint16_t, uint16_t, std::function<void(bool)>) override {}
    // Public so that a test can swap the frame between captures on the same camera object.
    std::shared_ptr<platform::camera::CameraFrame> frame;
};

// Each camera pixel carries its column (bytes 0 and 1) and row (byte 2).
std::shared_ptr<platform::camera::CameraFrame> CodedFrame(int w, int h, platform::camera::PixelFormat format) {
    auto f = std::make_shared<platform::camera::CameraFrame>();
    f->width = w;
    f->height = h;
    f->format = format;
    f->bytesPerRow = w * 3;
    f->pixels.resize(static_cast<size_t>(w * h * 3));
    for (int r = 0; r < h; ++r) {
        for (int i = 0; i < w; ++i) {
            uint8_t* p = f->pixels.data() + static_cast<size_t>((r * w + i) * 3);
            // The column needs two bytes: 351 is stored as 0x5F, 0x01.
            p[0] = static_cast<uint8_t>(i & 0xFF);
            p[1] = static_cast<uint8_t>(i >> 8);
            // The row keeps its low eight bits only, so row 287 reads back as 31 and row 479 as
            // 223.
            p[2] = static_cast<uint8_t>(r);
        }
    }
    return f;
}

// 1920 is the output row's stride, 640 pixels of 3 bytes. Bytes 0 and 1 are read where CodedFrame
// put them, so a swapped channel order would give a wrong column.
int Column(const std::vector<uint8_t>& buf, int row, int x) {
    const uint8_t* p = buf.data() + static_cast<size_t>(row * 1920 + x * 3);
    return p[0] | (p[1] << 8);
}
int Row(const std::vector<uint8_t>& buf, int row) { return buf[static_cast<size_t>(row * 1920 + 2)]; }

TEST(CameraFrameTest, Frame352x288FillsTheWhole640x480BufferBottomUp) {
    OneFrameCamera cam(CodedFrame(352, 288, platform::camera::PixelFormat::Rgb24));
    QVDevCtl_Camera camera(cam);
    std::vector<uint8_t> dest(QVDevCtl_Camera::kFrameBytes, 0xEE);
    ASSERT_TRUE(camera.getCaptureImage(dest.data()));
    EXPECT_EQ(Row(dest, 479), 0);
    EXPECT_EQ(Row(dest, 478), 1);
    EXPECT_EQ(Row(dest, 1), 287 & 0xFF);
    EXPECT_EQ(Row(dest, 0), 287 & 0xFF);
    EXPECT_EQ(Column(dest, 100, 0), 0);
    // Tells rounding from truncation: 1 * 352 / 640 is 0.55, which must give column 1, while
    // column 639 gives 351.45 and stays on the last camera column, 351.
    EXPECT_EQ(Column(dest, 100, 1), 1);
    EXPECT_EQ(Column(dest, 100, 638), 351);
    EXPECT_EQ(Column(dest, 100, 639), 351);
    // Every output row is a camera row and every column a camera column, in order.
    for (int y = 0; y < 480; ++y) {
        for (int x = 1; x < 640; ++x) {
            // Steps of 0 or 1 allow a column to repeat but not to be skipped or to run backwards.
            const int d = Column(dest, y, x) - Column(dest, y, x - 1);
            ASSERT_TRUE(d == 0 || d == 1) << y << "," << x;
        }
    }
    EXPECT_TRUE(camera.captureHaved());
}

TEST(CameraFrameTest, Frame640x480IsFlippedAndOtherFramesAreRefused) {
    OneFrameCamera cam(CodedFrame(640, 480, platform::camera::PixelFormat::Rgb24));
    QVDevCtl_Camera camera(cam);
    std::vector<uint8_t> dest(QVDevCtl_Camera::kFrameBytes, 0xEE);
    ASSERT_TRUE(camera.getCaptureImage(dest.data()));
    EXPECT_EQ(Row(dest, 479), 0);
    EXPECT_EQ(Row(dest, 0), 479 & 0xFF);
    EXPECT_EQ(Column(dest, 7, 639), 639);

    struct Case {
        int w, h;
        platform::camera::PixelFormat format;
    };
    // Each case breaks one condition only: the first has an accepted format with a refused size,
    // the second an accepted size with a refused format.
    for (const Case& c : {Case{320, 240, platform::camera::PixelFormat::Rgb24},
                          Case{640, 480, platform::camera::PixelFormat::Other}}) {
        cam.frame = CodedFrame(c.w, c.h, c.format);
        std::vector<uint8_t> untouched(QVDevCtl_Camera::kFrameBytes, 0xEE);
        EXPECT_FALSE(camera.getCaptureImage(untouched.data()));
        // A refused frame must leave the caller's buffer as it was, with no partial copy.
        EXPECT_EQ(untouched, std::vector<uint8_t>(QVDevCtl_Camera::kFrameBytes, 0xEE));
    }
}

} // namespace
} // namespace qv::overhead
