// The open result PDF of a scan job (m_pdfContext): the document being made, which pulls
// its pages' data from their one-page files when PDF_End writes it.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/pdf/PdfDocument.h"

namespace qv {

struct QVPdfContext {
    std::unique_ptr<platform::PdfDocument> document;
    // The one-page files of its pages, in order: what is left of them when no folder
    // takes the result.
    std::vector<std::filesystem::path> pageFiles;
};

} // namespace qv
