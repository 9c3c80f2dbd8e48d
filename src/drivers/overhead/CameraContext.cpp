/*
 * Supplies the camera thread's millisecond tick, the sensor's exposure and gain tables, and the
 * debug output gated by bits of the context. The tables are constant, while the frame dump keeps
 * state: it stores its own tick in the context, so the next file name carries the time between two
 * dumps. Both outputs get their paths through the diagnostics helpers.
 */
#include "drivers/overhead/CameraContext.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "drivers/overhead/CameraDiagnostics.h"
#include "platform/clock/Clock.h"

namespace qv::overhead {

uint32_t TickNow() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(platform::Now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

const std::array<uint16_t, 30> g_TimeTbl = {1,   4,   10,  19,  38,  58,  77,  96,  115, 134, 154, 172, 191, 211, 230,
                                            249, 268, 287, 307, 325, 345, 364, 383, 402, 421, 440, 460, 478, 498, 511};

namespace {
// The four runs give 12, 16, 15 and 17 values, exactly the 60 slots; one more would write past the
// array, as t[i++] is unchecked.
std::array<uint8_t, 60> MakeGainTable() {
    std::array<uint8_t, 60> t{};
    size_t i = 0;
    for (int v : {0, 4, 8, 12, 16, 18, 20, 22, 24, 26, 28, 30}) t[i++] = static_cast<uint8_t>(v);
    for (int v = 48; v <= 63; ++v) t[i++] = static_cast<uint8_t>(v);
    for (int v = 112; v <= 126; ++v) t[i++] = static_cast<uint8_t>(v);
    for (int v = 239; v <= 255; ++v) t[i++] = static_cast<uint8_t>(v);
    return t;
}
} // namespace

const std::array<uint8_t, 60> g_GainTbl = MakeGainTable();

void OutputSimilarLog(const CameraContext& c, const std::string& text) {
    if (!(c.g_nDebugMode & 0x20)) return;
    if (const auto file = CameraDiagnosticFile("similar_LOG.txt"); !file.empty()) std::ofstream(file, std::ios::app) << text;
}

std::string SecondsAndHundredths(uint32_t ms) {
    char text[32];
    // Hundredths are cut, not rounded: 12345 ms leaves 345, and 345 / 10 = 34, so the text is
    // "12.34".
    std::snprintf(text, sizeof text, "%ld.%02ld", static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 / 10));
    return text;
}

void OutputCaptureImage(CameraContext& c, const uint8_t* frame, int number, int index) {
    if (!(c.g_nDebugMode & 0x200) || !frame) return;
    const uint32_t now = TickNow();
    char indexText[16] = "";
    if (index > 0) std::snprintf(indexText, sizeof indexText, "_%03d", index);
    char name[96];
    std::snprintf(name, sizeof name, "[%04d]capturImg_%04d%s-X%d-L%d_%s.raw", c.g_debugFlameCnt,
                  number < 0 ? c.g_nowFlameNo : number, indexText, kCamW, kCamH,
                  SecondsAndHundredths(ElapsedTicks(c.g_dwCaptureOutputTime, now)).c_str());
    // Stored before the write, so the next interval includes the time this write takes, and it
    // advances even when writing fails.
    c.g_dwCaptureOutputTime = now;
    WriteCameraDiagnosticPicture(frame, name);
}

} // namespace qv::overhead
