/*
 * Gathers what each pipeline stage produces for a page and how long it took, then writes it all
 * out at the end. BeginPage empties the shared state, Append and AddTime build it up per stage,
 * and EndImagingThread turns it into BMP files and log lines. Two tables map the stages to file
 * names and log formats. The state is not emptied at the end, so a second EndImagingThread before
 * the next BeginPage writes everything gathered so far again.
 */
#include "drivers/overhead/W730StageDiagnostics.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/files/FileCreate.h"
#include "core/log/ConsoleLog.h"
#include "core/log/LogPaths.h"
#include "core/log/LogTime.h"
#include "core/services/ShellGlobals.h"
#include "platform/folders/Folders.h"

namespace qv::overhead {

namespace {

using Stage = W730StageDiagnostics::Stage;
// Must cover every Stage enumerator, since stages index the arrays directly: kIrozure is 7, so
// eight slots are needed.
constexpr size_t kStages = 8;

struct StageImage {
    std::vector<uint8_t> pixels;
    uint32_t width = 0, lines = 0;
};

struct Diagnostics {
    std::mutex mutex;
    std::array<StageImage, kStages> images;  // guarded by mutex
    std::array<uint64_t, kStages> micros{};  // guarded by mutex
    uint64_t startMs = 0;                    // guarded by mutex
};

// The local static is built on first use, which C++ makes thread-safe, so the mutex exists before
// any thread can lock it.
Diagnostics& State()
{
    static Diagnostics d;
    return d;
}

// File names in the order they are written.
struct Output {
    Stage stage;
    const char* file;
};
constexpr Output kOutputs[] = {
    {Stage::kDevice, "1_device_out.bmp"},         {Stage::kShading, "2_Shading_out.bmp"},
    {Stage::kVirtualImg, "3_VirtualImg_out.bmp"}, {Stage::kCorrection, "4_Correction_out.bmp"},
    {Stage::kDeosNr, "5_DeosNr_out.bmp"},         {Stage::kDeos, "6_Deos_out.bmp"},
    {Stage::kFlicker, "8_Flicker_out.bmp"},       {Stage::kIrozure, "7_Irozure_out.bmp"},
};

struct Timed {
    Stage stage;
    const char* format;
};
// Stages without a row here, kDevice and kVirtualImg, can collect time but it is not logged.
constexpr Timed kTimes[] = {
    {Stage::kShading, "Image Process --- Shading time: %dus\n"},
    {Stage::kCorrection, "Image Process --- Correction time: %dus\n"},
    {Stage::kDeosNr, "Image Process --- DeosNr time: %dus\n"},
    {Stage::kDeos, "Image Process --- Deos time: %dus\n"},
    {Stage::kFlicker, "Image Process --- Flicker time: %dus\n"},
    {Stage::kIrozure, "Image Process --- Irozure time: %dus\n"},
};

void LogBegin()
{
    const struct tm t = LogLocalTime();
    char line[96];
    // struct tm counts years from 1900 and months from 0, so 124 and 0 print as 2024-01.
    std::snprintf(line, sizeof line, "MiniDriver Process Begin --- %d-%.2d-%.2d %.2d:%.2d:%.2d\n", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    WriteLogToFile(line);
}

} // namespace

bool W730StageDiagnostics::ImagesOn() { return MIDDLE_IMAGE_FILE_OUT != 0; }
bool W730StageDiagnostics::TimingOn() { return MIDDLE_IMAGE_PROCESS_TIME != 0; }

std::optional<Stage> W730StageDiagnostics::ForLetter(char letter)
{
    switch (letter) {
    case 'C': return Stage::kCorrection;
    case 'N': return Stage::kDeosNr;
    case 'D': return Stage::kDeos;
    case 'F': return Stage::kFlicker;
    case 'I': return Stage::kIrozure;
    default: return std::nullopt;
    }
}

void W730StageDiagnostics::BeginPage()
{
    Diagnostics& d = State();
    std::lock_guard lock(d.mutex);
    // Cleared even with both switches off; this also resets each stage's width, so a new page may
    // use another one.
    d.images = {};
    d.micros = {};
    d.startMs = 0;
    if (TimingOn()) {
        LogBegin();
        d.startMs = getCurrentTimes() / 1000;
    }
}

void W730StageDiagnostics::Append(Stage stage, const uint8_t* pixels, size_t bytes, uint32_t width)
{
    if (!ImagesOn() || !pixels || width == 0)
        return;
    // With width 100 a line is 300 bytes, so 1000 bytes are cut to 900 and add three lines.
    bytes -= bytes % (size_t(width) * 3); // whole lines only
    Diagnostics& d = State();
    std::lock_guard lock(d.mutex);
    StageImage& image = d.images[size_t(stage)];
    // The first accepted call fixes the stage's width until BeginPage.
    if (image.width != 0 && image.width != width)
        return; // a line of another width would shear the image
    image.pixels.insert(image.pixels.end(), pixels, pixels + bytes);
    image.width = width;
    image.lines += uint32_t(bytes / (size_t(width) * 3));
}

void W730StageDiagnostics::AddTime(Stage stage, uint64_t micros)
{
    if (!TimingOn())
        return;
    Diagnostics& d = State();
    std::lock_guard lock(d.mutex);
    d.micros[size_t(stage)] += micros;
}

void W730StageDiagnostics::EndImagingThread()
{
    Diagnostics& d = State();
    // Held through the file writing, so the other thread's Append and AddTime wait until it is
    // done.
    std::lock_guard lock(d.mutex);
    if (ImagesOn()) {
        const std::filesystem::path folder = Folder();
        platform::EnsureFolder(folder);
        for (const Output& o : kOutputs) {
            const StageImage& image = d.images[size_t(o.stage)];
            // A failed file is only reported; the remaining stages are still written.
            if (!WriteBmpToFile(image.pixels.data(), int(image.width), int(image.lines), int(image.width * 3), 24,
                                (folder / o.file).c_str()))
                std::printf("%s: writing the stage image failed\n", o.file);
        }
    }
    if (TimingOn()) {
        char line[96];
        for (const Timed& t : kTimes) {
            // The cast matches the %d in the formats, as the sums are 64-bit.
            std::snprintf(line, sizeof line, t.format, int(d.micros[size_t(t.stage)]));
            WriteLogToFile(line);
        }
        LogBegin();
        std::snprintf(line, sizeof line, "Total Time of MiniDriver Process --- %dms\n",
                      int(getCurrentTimes() / 1000 - d.startMs));
        WriteLogToFile(line);
    }
}

std::filesystem::path W730StageDiagnostics::Folder() { return LogsFolderPath() / "img"; }

} // namespace qv::overhead
