// The image of a scanned page PDF (one image drawn over the whole page, as the page output
// writes it): its stream as stored (JPEG) or its bits (one-bit pages), its pixel size and
// the page's size in points, from which its resolution follows. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qv::platform {

struct PdfPageImage {
    bool jpeg = true;
    std::vector<uint8_t> data; // the JPEG stream, or rows of packed bits, a set bit black
    uint32_t width = 0, height = 0;
    double widthPt = 0, heightPt = 0;
    // Pixels per inch across the page; 0 when the page has no size.
    uint32_t Dpi() const;
};

// The first page's largest image. 0; -50 for an empty path; -4960 when the file is no PDF
// or its first page holds no JPEG or one-bit image; or the errno of a failed read.
int32_t ReadPdfPageImage(const std::filesystem::path& file, PdfPageImage* out);

// The PDF library makes the logger all its documents share on first use, and two threads
// opening their first documents at once race to make it: a program whose threads read pages
// side by side calls this once before it starts them.
void PreparePdfLibraryForThreads();

} // namespace qv::platform
