/*
 * Turns camera frames and log text into files under the Logs folder and reports which diagnostic
 * switches are on. Each file path is resolved through one helper that creates the folders first,
 * and an empty path from it stops the write. Rectangles are drawn straight into the caller's
 * frame, so they must be drawn before that frame is written.
 */
#include "drivers/overhead/CameraDiagnostics.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/files/FileCreate.h"
#include "core/log/ConsoleLog.h"
#include "core/log/LogPaths.h"
#include "core/services/ShellGlobals.h"
#include "drivers/overhead/CameraPixels.h"

namespace qv::overhead {

std::filesystem::path CameraDiagnosticFile(const std::string& name)
{
    const std::filesystem::path file = LogsFolderPath() / name;
    std::error_code ec;
    // The parent of the full path is created, so a name may carry subfolders. Success is read from
    // ec, because the call also returns false when the folder already exists.
    std::filesystem::create_directories(file.parent_path(), ec);
    return ec ? std::filesystem::path() : file;
}

bool WriteCameraDiagnosticPicture(const uint8_t* frame, const std::string& name)
{
    if (!frame)
        return false;
    const std::filesystem::path file = CameraDiagnosticFile(name);
    return !file.empty() && WriteBmpToFile(frame, kCamW, kCamH, kCamRow, 24, file.c_str());
}

void doDrawRect(uint8_t* frame, int x0, int y0, int x1, int y1, int colour)
{
    if (!frame)
        return;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // Colour 4 sets the third sample to 255 and zeroes the other two; -4 sets the third and keeps
    // the others; 0 changes nothing.
    const int bits = std::abs(colour);
    auto put = [&](int x, int y) {
        // Still needed although the loops are clamped: an edge's fixed coordinate may lie outside.
        // With x0 = -5 the left edge is dropped, not moved to column 0.
        if (x < 0 || x >= kCamW || y < 0 || y >= kCamH)
            return;
        uint8_t* p = frame + y * kCamRow + x * 3;
        for (int k = 0; k < 3; ++k) {
            if (bits & (1 << k))
                p[k] = 255;
            else if (colour > 0)
                p[k] = 0;
        }
    };
    // Only the part of each edge inside the frame is walked.
    for (int x = std::max(x0, 0); x <= std::min(x1, kCamW - 1); ++x) {
        put(x, y0);
        put(x, y1);
    }
    for (int y = std::max(y0, 0); y <= std::min(y1, kCamH - 1); ++y) {
        put(x0, y);
        put(x1, y);
    }
}

void WriteCameraDiagnosticFrame(const uint8_t* frame, const std::string& name)
{
    if (!WriteCameraDiagnosticPicture(frame, name)) {
        ConsoleLogPrint(__LINE__, __FILE__, "WriteCameraDiagnosticFrame", 0, (name + ": writing failed").c_str());
        return;
    }
    ConsoleLogPrint(__LINE__, __FILE__, "WriteCameraDiagnosticFrame", 0, name.c_str());
}

bool ReflectionFramesOn() { return HW400_REFLECTION_DEBUG_LOG != 0; }
bool AgcFramesOn() { return HW400_AGC_DEBUG_LOG != 0; }
bool SimilarLogOn() { return HW400_SIMILAR_DEBUG_LOG != 0; }

void ResetSimilarLog()
{
    // Opening with trunc creates or empties the file, and the temporary stream closes it at once.
    if (const std::filesystem::path file = CameraDiagnosticFile("similar_LOG.txt"); !file.empty())
        std::ofstream(file, std::ios::trunc);
}

} // namespace qv::overhead
