// The HW400 pipeline's diagnostics, on only by the run-time switches "MiddleImageFileOut"
// (each stage's page image, written as BMP files under the user's Logs folder) and
// "MiddleImageProcessTime" (each stage's time per page, written to the text log). Process-
// wide, as the switches are; the front and back threads append under one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qv::overhead {

class W730StageDiagnostics {
public:
    enum class Stage { kDevice, kShading, kVirtualImg, kCorrection, kDeosNr, kDeos, kFlicker, kIrozure };

    static bool ImagesOn();
    static bool TimingOn();
    // The middle stage of a plan letter; none for "S" and unknown letters.
    static std::optional<Stage> ForLetter(char letter);

    // Start of a page's scanning thread: empties the images and times; with timing on, logs
    // the start and keeps its time.
    static void BeginPage();
    // Appends lines of 24-bit pixels, width pixels each, to a stage's image.
    static void Append(Stage stage, const uint8_t* pixels, size_t bytes, uint32_t width);
    static void AddTime(Stage stage, uint64_t micros);
    // End of an imaging thread: writes the images and logs the times.
    static void EndImagingThread();

    // Where the images go: "img" in the user's Logs folder.
    static std::filesystem::path Folder();
};

} // namespace qv::overhead
