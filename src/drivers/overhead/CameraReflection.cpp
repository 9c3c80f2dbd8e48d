/*
 * Runs the two halves of the lamp reflection test on frames shared through the context. The keep
 * half accepts a frame once a white point has reached a known level. The check half needs that
 * kept frame: it waits until the current frame has darkened and settled, overwrites it with the
 * absolute difference, and lets Judge count over the result. Both rely on white points and AGC
 * levels already set in the context.
 */
#include "drivers/overhead/CameraReflection.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "drivers/overhead/CameraDiagnostics.h"
#include "platform/clock/Clock.h"

namespace qv::overhead {
namespace {
constexpr uint32_t kKeepMs = 1500, kOffWaitMs = 700;
constexpr int kOffWaitFrames = 100;
} // namespace

int CameraReflection::doReflectionKeepImg() {
    CAMERAMAP_INFO& map = m_host.CameraMap();
    // The clock starts on the first attempt only. An attempt without a result leaves the command
    // unanswered, so kKeepMs spans all the attempts together.
    if (!c.g_bReflectionKeeping) {
        c.g_dwReflection_keepStart = TickNow();
        c.g_bReflectionKeeping = true;
    }
    c.g_bSimilarImg = false;
    c.g_bReflection = true;
    const int err = m_agc.doGetCameraCapture(true);
    auto finish = [&](uint32_t code, bool keepFrame) {
        AnswerCameraCommand(map, CMD_CAMERA_REFLECTION_KEEPIMG, code);
        c.g_dwReflection_keepStart = 0;
        c.g_bReflectionKeeping = false;
        if (!keepFrame) c.g_bReflection = false;
    };
    if (err != 0) {
        finish(static_cast<uint32_t>(err), false);
        return 0;
    }
    const uint8_t* kept = c.g_pCapture_BufferKeep;
    if (ReflectionFramesOn()) WriteCameraDiagnosticFrame(kept, "Reflection_点灯.bmp");
    const int p = c.g_nSimilarPlane;
    for (const auto& [x, y] : {std::pair{c.g_nAGC_White_X1, c.g_nAGC_White_Y1}, std::pair{c.g_nAGC_White_X2, c.g_nAGC_White_Y2}}) {
        const int v = GetPixelValue_3x3(kept, x, y, p);
        // One white point near either level is enough: with g_nAGC_OkLEVEL at 200, values from 185
        // to 215 pass.
        if (std::abs(v - c.g_nAGC_OkLEVEL) <= 15 || std::abs(v - c.g_nAGC_ChkLEVEL) <= 15) {
            finish(0, true);
            return 0;
        }
    }
    if (ElapsedTicks(c.g_dwReflection_keepStart, TickNow()) >= kKeepMs) finish(kCameraAGCFailedOrIRLedOff, false);
    return 0;
}

int CameraReflection::DetectReflection(int wsx, int wsy, int wex, int wey, int jsx, int jsy, int jex, int jey, int th,
                                       int lower, int upper) {
    if (!c.g_pCapture_BufferCur || !c.g_pCapture_BufferKeep) return -1;
    const int plane = c.g_nAGCPlane;
    const uint32_t start = TickNow();
    const uint8_t* kept = c.g_pCapture_BufferKeep;
    for (int frames = 1; frames <= kOffWaitFrames; ++frames) {
        const int err = m_agc.doGetCameraCapture(false);
        if (err != 0) return err;
        if (ReflectionFramesOn()) WriteCameraDiagnosticFrame(c.g_pCapture_BufferCur, "Reflection_消灯画像_temp.bmp");
        // Near maximum gain there is no wait for darkness; the first frame is used, and Judge
        // reports a find under the other code.
        if (NearMaximumGain()) break;
        bool off = false;
        for (const auto& [x, y] : {std::pair{c.g_nAGC_White_X1, c.g_nAGC_White_Y1}, std::pair{c.g_nAGC_White_X2, c.g_nAGC_White_Y2}}) {
            const int pv = GetPixelValue_13x13X(c.g_pCapture_BufferPre, x, y, plane);
            const int cv = GetPixelValue_13x13X(c.g_pCapture_BufferCur, x, y, plane);
            const int kv = GetPixelValue_13x13X(kept, x, y, plane);
            // With g_nAGC_ChkLEVEL at 150, a current value of 110 against a kept 125 counts as off
            // (below 115, drop 15). A drop of 40 counts at any level.
            const bool ledOff = (cv < c.g_nAGC_ChkLEVEL - 35 && kv - cv > 9) || kv - cv >= 40;
            // A change under 6 from the previous frame shows that the level has settled, so a
            // half-dimmed frame is not taken.
            off = off || (ledOff && std::abs(pv - cv) < 6);
        }
        // Slow captures still get five frames, even after 700 ms. A time-out is no error: the last
        // frame is judged as it is.
        if (off || (ElapsedTicks(start, TickNow()) >= kOffWaitMs && frames >= 5)) break;
        std::swap(c.g_pCapture_BufferPre, c.g_pCapture_BufferCur);
        platform::SleepMs(50);
    }
    // The difference frame replaces the LED-off frame.
    uint8_t* cur = c.g_pCapture_BufferCur;
    if (ReflectionFramesOn()) WriteCameraDiagnosticFrame(cur, "Reflection_消灯画像.bmp");
    AbsDiffFrames(cur, cur, kept, kCamFrameBytes);
    if (ReflectionFramesOn()) WriteCameraDiagnosticFrame(cur, "Reflection_差分画像.bmp");
    return Judge(wsx, wsy, wex, wey, jsx, jsy, jex, jey, th, lower, upper);
}

int CameraReflection::Judge(int wsx, int wsy, int wex, int wey, int jsx, int jsy, int jex, int jey, int th, int lower,
                            int upper) const {
    const uint8_t* diff = c.g_pCapture_BufferCur;
    const int plane = c.g_nAGCPlane;
    int ref;
    if (wsx < 0 || wsy < 0 || wex < 0 || wey < 0) {
        const int d1 = GetPixelValue_13x13X(diff, c.g_nAGC_White_X1, c.g_nAGC_White_Y1, plane);
        const int d2 = GetPixelValue_13x13X(diff, c.g_nAGC_White_X2, c.g_nAGC_White_Y2, plane);
        // Values 60 and 75 give 67; 60 and 90 differ by more than 19, so the larger, 90, is the
        // reference.
        ref = std::abs(d1 - d2) <= 19 ? (d1 + d2) / 2 : std::max(d1, d2);
    } else {
        ref = GetPixelValueAve(diff, wsx, wsy, wex, wey + 1, plane);
    }
    if (jsx < 0 || jsy < 0 || jex < 0 || jey < 0) {
        jsx = c.g_nAGC_White_X1 - 10;
        jsy = c.g_nPaperTop_Y - 5;
        jex = c.g_nAGC_White_X2 + 10;
        jey = c.g_nPaperTop_Y + 95;
    }
    if (th < 0) th = 120;
    if (lower < 0) lower = 100;
    if (upper < 0) upper = 2000;
    const int count = GetBigDiffCount(diff, jsx, jsy, jex, jey, ref + th, plane);
    // Both limits are exclusive: by default 101 to 1999 pixels make a reflection, and a larger
    // area counts as none.
    if (count <= lower || count >= upper) return 0;
    return static_cast<int>(NearMaximumGain() ? kCameraAGCFailedOrIRLedOff : kCameraReflectionFound);
}

} // namespace qv::overhead
