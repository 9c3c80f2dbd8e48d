// The open result PDF of a scan job (m_pdfContext): the document being made, which pulls
// its pages' data from their one-page files when PDF_End writes it.
#pragma once

#include <memory>

#include "platform/pdf/PdfDocument.h"

namespace qv {

struct QVPdfContext {
    std::unique_ptr<platform::PdfDocument> document;
};

} // namespace qv
