// Finding the page of a sheet-fed scan against the scanner's backing, whatever its tone,
// black to light grey. The backing's tone is read from the scan's own border and the
// paper's from what differs from it; the page is searched on a small grey copy and its four
// edges are then placed on the full-resolution pixels, so that no backing stays along them.
// An edge that runs off the scan is the scan's border. The face step uses it; the small
// copy also serves its blank-page test.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "platform/imaging/DocumentFinder.h"

namespace qv::imaging {

// A reduced copy of a page: each pixel the mean of factor x factor page pixels, in grey,
// and for a colour page in colour too (for the preview).
struct SmallGrey {
    cv::Mat grey;
    cv::Mat colour;
    int factor = 1;
};

// The reduction for a resolution: the copy is about 75 dpi, where the thinnest text
// stroke of a 300 dpi page still darkens its pixel by half the ink's contrast.
int SmallGreyFactor(uint32_t dpi);
// Fills small from page (CV_8UC1 or CV_8UC3), reusing small's buffers.
void MakeSmallGrey(const cv::Mat& page, int factor, SmallGrey& small);
// The same for a colour page whose rows arrive in turn (from the decoder): Start sizes
// small for the page; Add reduces the rows of small whose page rows are all among the
// first pageRows of page (the page's whole height ends it), counting them in smallRowsDone.
void StartSmallColour(cv::Size pageSize, int factor, SmallGrey& small);
void AddSmallColourRows(const cv::Mat& page, int pageRows, SmallGrey& small, int& smallRowsDone);

// Adds to counts (256 of them) the grey levels of rows firstRow, firstRow + rowStep, ...
// of grey (CV_8UC1).
void CountLevels(const cv::Mat& grey, int firstRow, int rowStep, int* counts);

// A border at least this light is paper, not a backing: the image is a page already cut
// (a united carrier sheet) and is the document whole.
inline constexpr uint8_t kPaperBorderLevel = 232;
// The least difference between backing and paper that is searched for.
inline constexpr int kMinBackingContrast = 12;

struct PageSearch {
    enum class Result { kFound, kNoBacking, kNotFound };
    Result result = Result::kNotFound;
    FoundDocument doc; // in pixels of the full page, when found
    uint8_t backing = 0;
    uint8_t paper = 0;
    int contrast = 0; // between backing and paper
};

// Finds the largest page of at least minSidePx on each side; page is the full image that
// small was made from.
PageSearch FindPage(const SmallGrey& small, const cv::Mat& page, double minSidePx);
// The same search on the small copy alone: a found page's box is right to a pixel of the
// copy until RefinePage places its edges on the full page.
PageSearch FindPageCoarse(const SmallGrey& small, double minSidePx);
// Places the four edges of a page found by FindPageCoarse on page, the full image that the
// small copy was made from (or decoded beside), reduced by factor.
void RefinePage(PageSearch& search, const cv::Mat& page, int factor);

} // namespace qv::imaging
