#include "drivers/overhead/CameraContext.h"

#include <chrono>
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

} // namespace qv::overhead
