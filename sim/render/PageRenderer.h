// Page images as the simulated sheet-fed scanners deliver them: documents with text-like
// lines and photo blocks, placed with a known offset and skew on the backing plate; blank
// pages with sensor noise and specks; carrier sheets with their mark. What is drawn on and
// around the paper follows ScanTarget.h. Rendering is deterministic for a given seed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/imaging/QvSvcTypes.h"
#include "platform/imaging/ScanTarget.h"

namespace qv::sim {

struct DocumentPlacement {
    double widthMm = 210;
    double heightMm = 297;
    double leftMm = 5;        // top-left corner of the document before it is turned
    double topMm = 8;
    double skewDegrees = 0;   // counter-clockwise, about the document's centre
    int textLines = 30;       // lines of word-like marks
    int photos = 1;           // photo blocks under the text
    int carrierKind = 0;      // 1..4 draws the carrier-sheet mark of that kind
    int wordsPerLine = 0;     // 0: words fill each line
    double wordMm = 0;        // width of every word; 0: 3 to 11 mm at random
    // Real text printed at the top of the document (the word-like marks follow below).
    std::vector<std::string> printedLines;
    double printedPt = 14;    // its size in points
    // Words of the printed lines marked with a highlighter pen, in its colour (R, G, B).
    std::vector<std::string> highlightedWords;
    cv::Scalar highlightColour{250, 240, 60};

    bool operator==(const DocumentPlacement&) const = default;
};

struct PageLayout {
    uint32_t dpi = 300;
    bool colour = true;
    double areaWidthMm = 220;  // the scanned area; its pixel size is rounded up to 16
    double areaHeightMm = 310;
    uint32_t lines = 0;        // when set, the image's height in lines instead (a read that stopped there)
    std::vector<DocumentPlacement> documents{DocumentPlacement{}};
    double noiseSigma = 2.5;   // sensor noise, in grey levels
    int specks = 0;            // isolated dark dots on the paper (dust)
    uint32_t seed = 1;
    uint8_t backingLevel = qv::imaging::kBackingLevel; // the grey of the plate behind the paper

    bool operator==(const PageLayout&) const = default;
};

struct RenderedPage {
    cv::Mat pixels;                  // CV_8UC3 (RGB) or CV_8UC1
    std::vector<QV_DOC_POS> corners; // each document's corners, clockwise from its top left
};

class PageRenderer {
public:
    // While *stop is set, the calling thread's drawing gives up between lines and bands: a
    // page it cuts short has no pixels (and its JPEG no bytes) and is not kept. Null: none.
    static void StopDrawingWhen(const std::atomic<bool>* stop);
    // The calling thread's drawing was asked to stop.
    static bool DrawingStopped();
    // A page of its own each call (the pixels are the caller's to change); the pages drawn
    // last are kept, so drawing the same layout again is a copy.
    static RenderedPage Render(const PageLayout& layout);
    // The page as one JPEG stream (quality 1..100) with the layout's resolution.
    static std::vector<uint8_t> RenderJpeg(const PageLayout& layout, int quality = 90);
    // Front above back in one JPEG stream, as the first-generation scanners send duplex.
    static std::vector<uint8_t> RenderDuplexJpeg(const PageLayout& front, const PageLayout& back, int quality = 90);
    // Ready-made layouts.
    static PageLayout Blank(uint32_t dpi, uint32_t seed = 1);
    static PageLayout OneTextLine(uint32_t dpi);
    static PageLayout Carrier(uint32_t dpi, int kind);
    // A folded A3 sheet in a carrier sheet longer than the feed allows, as the two passes
    // through a one-face slot show it: the first pass the carrier with its side-1 mark and
    // the left half of the A3 page, the second (the carrier turned over) its side-2 mark
    // and the right half. Each pass is the carrier alone, nothing around it.
    static std::array<cv::Mat, 2> A3CarrierPasses(uint32_t dpi, uint32_t seed = 1);
    // The carrier of those passes, and where each half lies on it.
    static constexpr double kA3CarrierWidthMm = 216, kA3CarrierLengthMm = 372;
    static constexpr double kA3HalfLeftMm = 3, kA3HalfTopMm = 32;
};

} // namespace qv::sim
