// The overhead camera's per-frame work on rendered 640 x 480 frames of the simulated camera
// (a hand over the open book, moved between the two frames), each beside OpenCV doing the
// same counting on the same rectangles in the same run: the detection's 116 area
// similarities (and the whole detection step with its classification) against per-area
// cv::absdiff, cv::threshold and cv::countNonZero on the plane; the reflection difference
// (frame difference and the count of bright pixels in the judge area) against cv::absdiff of
// the frames, cv::threshold and cv::countNonZero of the judge area. One thread each.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "drivers/overhead/CameraContext.h"
#include "drivers/overhead/CameraReflection.h"
#include "drivers/overhead/CameraTestHosts.h"
#include "drivers/overhead/FrameSimilarity.h"
#include "drivers/overhead/PageMoveAreas.h"
#include "drivers/overhead/PageMoveDetector.h"
#include "platform/clock/VirtualClock.h"
#include "sim/camera/SimCameraWorld.h"

namespace {

using namespace qv;
using namespace qv::overhead;

// The exposure that holds the white patches near the AGC's level.
constexpr int kExposure = 166;

struct Frames {
    std::vector<uint8_t> ref, cur, ledOff;
    Frames() {
        sim::SimCameraWorld world;
        world.MoveHand(200);
        world.Render(ref, kExposure, 0, false, 1);
        world.MoveHand(260);
        world.Render(cur, kExposure, 0, false, 2);
        auto s = world.Scene();
        s.glare = true;
        world.SetScene(s);
        world.Render(cur, kExposure, 0, false, 2);  // the LED-on frame shows the glare
        s.irLed = false;
        world.SetScene(s);
        world.Render(ledOff, kExposure, 0, false, 3);
    }
};

const Frames& TheFrames() {
    static const Frames f;
    return f;
}

// The detection's map refresh needs a device side: the tests' one with flat frames.
using NoCameraHost = overhead::test::LevelCameraHost;

void BM_DetectionAreas(benchmark::State& state) {
    const Frames& f = TheFrames();
    CameraContext c;
    BuildPageMoveAreas(c);
    int sum = 0;
    for (auto _ : state) {
        int offset = -1000;
        for (size_t a = 0; a < CameraContext::kAreas; ++a) {
            sum += CheckSimilarImage(c, f.cur.data(), f.ref.data(), c.g_nSXX[a], c.g_nSYY[a], c.g_nEXX[a], c.g_nEYY[a], 10,
                                     &offset, 0);
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_DetectionAreas)->Unit(benchmark::kMillisecond);

void BM_DetectionAreas_OpenCV(benchmark::State& state) {
    const Frames& f = TheFrames();
    CameraContext c;
    BuildPageMoveAreas(c);
    const cv::Mat cur(480, 640, CV_8UC3, const_cast<uint8_t*>(f.cur.data()));
    const cv::Mat ref(480, 640, CV_8UC3, const_cast<uint8_t*>(f.ref.data()));
    cv::Mat curPlane, refPlane, d;
    int sum = 0;
    for (auto _ : state) {
        cv::extractChannel(cur, curPlane, 1);
        cv::extractChannel(ref, refPlane, 1);
        for (size_t a = 0; a < CameraContext::kAreas; ++a) {
            const cv::Rect r(c.g_nSXX[a], c.g_nSYY[a], c.g_nEXX[a] - c.g_nSXX[a], c.g_nEYY[a] - c.g_nSYY[a]);
            cv::absdiff(curPlane(r), refPlane(r), d);
            cv::threshold(d, d, 9, 255, cv::THRESH_BINARY_INV);
            sum += cv::countNonZero(d) * 100 / r.area();
        }
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_DetectionAreas_OpenCV)->Unit(benchmark::kMillisecond);

// The whole step: areas, motion flag, classification and states; frames alternate.
void BM_DetectionStep(benchmark::State& state) {
    const Frames& f = TheFrames();
    platform::ScopedVirtualClock clock;
    NoCameraHost host;
    CameraContext c;
    std::vector<uint8_t> a = f.ref, b = f.cur;
    c.g_pCapture_BufferPre = a.data();
    c.g_pCapture_BufferCur = b.data();
    PageMoveDetector detector(c, host);
    uint32_t flag = 0;
    for (auto _ : state) {
        clock->Advance(std::chrono::milliseconds(100));
        detector.DetectSimilarImage(&flag, 0);
    }
    benchmark::DoNotOptimize(flag);
}
BENCHMARK(BM_DetectionStep)->Unit(benchmark::kMillisecond);

void BM_ReflectionDifference(benchmark::State& state) {
    const Frames& f = TheFrames();
    NoCameraHost host;
    CameraContext c;
    CameraAgc agc(c, host);
    CameraReflection refl(c, host, agc);
    std::vector<uint8_t> diff(f.ledOff.size());
    c.g_pCapture_BufferCur = diff.data();
    int result = 0;
    for (auto _ : state) {
        AbsDiffFrames(diff.data(), f.ledOff.data(), f.cur.data(), diff.size());
        result += refl.Judge(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    }
    benchmark::DoNotOptimize(result);
}
BENCHMARK(BM_ReflectionDifference)->Unit(benchmark::kMillisecond);

void BM_ReflectionDifference_OpenCV(benchmark::State& state) {
    const Frames& f = TheFrames();
    const cv::Mat on(480, 640, CV_8UC3, const_cast<uint8_t*>(f.cur.data()));
    const cv::Mat off(480, 640, CV_8UC3, const_cast<uint8_t*>(f.ledOff.data()));
    cv::Mat d, plane, bright;
    const cv::Rect judge(250, 70, 233, 101);  // the default judge area of the initial points
    int count = 0;
    for (auto _ : state) {
        cv::absdiff(on, off, d);
        cv::extractChannel(d, plane, 1);
        cv::threshold(plane(judge), bright, 119, 255, cv::THRESH_BINARY);
        count += cv::countNonZero(bright);
    }
    benchmark::DoNotOptimize(count);
}
BENCHMARK(BM_ReflectionDifference_OpenCV)->Unit(benchmark::kMillisecond);

} // namespace
