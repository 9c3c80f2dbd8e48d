// Small printed pages for the recognition tests: a 150 x 60 mm card at 150 dpi with the
// lines printed on it, and the one-page PDF of it as page intake writes it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/PdfDocument.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {

inline constexpr uint32_t kOcrPageDpi = 150;

inline sim::PageLayout PrintedCard(const std::vector<std::string>& lines, double heightMm = 60)
{
    sim::PageLayout layout = sim::PageRenderer::Blank(kOcrPageDpi);
    layout.areaWidthMm = 150;
    layout.areaHeightMm = heightMm;
    layout.specks = 0;
    layout.documents[0].widthMm = 140;
    layout.documents[0].heightMm = heightMm - 10;
    layout.documents[0].printedLines = lines;
    layout.documents[0].printedPt = 16;
    return layout;
}

inline std::filesystem::path PagePdfOf(const std::filesystem::path& file, const sim::PageLayout& layout)
{
    const cv::Mat pixels = sim::PageRenderer::Render(layout).pixels;
    std::unique_ptr<platform::PdfDocument> doc;
    EXPECT_EQ(platform::PdfDocument::CreateEmptyFile(file, &doc), 0);
    EXPECT_EQ(doc->AddJpegPage(sim::PageRenderer::RenderJpeg(layout), pixels.cols * 72.0 / layout.dpi,
                               pixels.rows * 72.0 / layout.dpi),
              0);
    EXPECT_EQ(doc->Save(), 0);
    return file;
}

} // namespace qv::test
