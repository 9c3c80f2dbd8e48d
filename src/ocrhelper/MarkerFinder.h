// Marker OCR: the words a reader marked with a highlighter pen. Marked areas are bright,
// saturated colour (fluorescent yellow, green, pink ...) on a light page; they are looked
// for on a reduced copy of the page, then measured again at full size, and only what lies
// inside them is read, with black ink separated from the marker's colour. Any thread; the
// engine belongs to the caller's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv::platform {
class OcrEngine;
}

namespace qv::ocrhelper {

struct OcrPageTask;

// An RGB page image, 8 bits a channel, rows packed.
struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* Pixel(uint32_t x, uint32_t y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

struct MarkerRegion {
    uint32_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const MarkerRegion&) const = default;
};

// The colour of a highlighter pen, not of paper, ink or grey shading.
bool IsMarkerColour(const uint8_t* rgb);

// The marked areas of a page of dpi, in full-size pixels, top to bottom, left to right.
// Areas too small to hold a letter, or too tall to be a marked line (a photo), are left out.
std::vector<MarkerRegion> FindMarkerRegions(const RgbImage& page, uint32_t dpi);

// The area as a one-bit image for the engine: ink (darker than the marker) black, the
// marker and everything else white, with a white margin around it. Rows of packed bits,
// a set bit black; *width and *height receive its size.
std::vector<uint8_t> MarkedAreaBits(const RgbImage& page, const MarkerRegion& area, uint32_t dpi, uint32_t* width,
                                    uint32_t* height);

// Results of RecogniseMarkedWords (the page result's "MARKERERR").
inline constexpr int32_t kMarkerErrUnreadable = 1; // no page image we can decode
inline constexpr int32_t kMarkerErrRecognise = 2;  // the engine failed on a marked area
inline constexpr int32_t kMarkerErrEngine = 3;     // the language could not be loaded

// The marked words of the task's page PDF in reading order; 0 or an error above.
int32_t RecogniseMarkedWords(platform::OcrEngine& engine, const OcrPageTask& task, std::vector<std::string>* words);

// Adds "MARKERRESULT" (an array of the words) and "MARKERERR" to a page result.
void AddMarkerResult(platform::OcrEngine& engine, const OcrPageTask& task, platform::PlistDictionary* result);

} // namespace qv::ocrhelper
