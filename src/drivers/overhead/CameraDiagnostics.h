// The camera's diagnostic output, each switched on by a run-time switch of the application's
// information file: delivered frames, the reflection test's frames and the detection log.
// Everything goes under the user's Logs folder, never the current or the root folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv::overhead {

// Where a diagnostic file of this name goes (its folders created); empty when the Logs
// folder cannot be made.
std::filesystem::path CameraDiagnosticFile(const std::string& name);
// Writes a 640x480 bottom-up camera frame as a 24-bit BMP under that name and prints the
// name on the console.
void WriteCameraDiagnosticFrame(const uint8_t* frame, const std::string& name);
// The same without the console line; false when it was not written.
bool WriteCameraDiagnosticPicture(const uint8_t* frame, const std::string& name);
// Outlines a rectangle on a frame (corners in any order, edges included, clipped to the
// frame): bits 0..2 of |colour| set the first..third sample to 255; a positive colour zeroes
// the other samples, a negative one leaves them.
void doDrawRect(uint8_t* frame, int x0, int y0, int x1, int y1, int colour);
// The reflection test's frames ("HW400_REFLECTION_DEBUG_LOG").
bool ReflectionFramesOn();
// The delivered frames and the AGC's frames ("HW400_AGC_DEBUG_LOG").
bool AgcFramesOn();
// The detection log and frames ("HW400_SIMILAR_DEBUG_LOG").
bool SimilarLogOn();
// Creates the detection log "similar_LOG.txt" empty.
void ResetSimilarLog();

} // namespace qv::overhead
