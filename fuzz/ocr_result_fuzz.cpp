// The OCR helper's page result as it arrives over the bus, and its text layer laid over a
// scanned page as the searchable PDF does it. A result that decodes must encode back to
// the same bytes; a text layer that does not parse leaves the page as it was. Nothing may
// crash.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzFile.h"
#include "platform/ocr/OcrPageResult.h"
#include "platform/pdf/PdfDocument.h"

using namespace qv::platform;

namespace {

std::filesystem::path g_page;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One scanned page: a small one-bit image.
    g_page = qv::fuzz::FuzzHome() / "page.pdf";
    std::unique_ptr<PdfDocument> doc;
    const std::vector<uint8_t> rows(16 * 2, 0x5A);
    std::filesystem::remove(g_page);
    if (PdfDocument::CreateEmptyFile(g_page, &doc) != 0 || doc->AddBitonalPage(rows.data(), 16, 16, 2, 72, 72) != 0 ||
        doc->Save() != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> layer;
    if (auto result = DecodeOcrPageResult(data, size)) {
        if (EncodeOcrPageResult(*result) != std::vector<uint8_t>(data, data + size))
            std::abort();
        (void)OcrPageText(*result);
        layer = std::move(result->textPdf);
    } else {
        // Bytes that are no result: the text layer itself comes from outside too.
        layer.assign(data, data + size);
    }
    const std::filesystem::path out = qv::fuzz::FuzzHome() / "searchable.pdf";
    std::unique_ptr<PdfDocument> doc;
    std::filesystem::remove(out); // a document never replaces a file
    if (PdfDocument::CreateEmptyFile(out, &doc) != 0)
        std::abort();
    const int32_t rc = doc->AddPageOfFileWithTextLayer(g_page, layer);
    if (rc == 0 && doc->PageCount() != 1)
        std::abort();
    if (doc->PageCount() > 0 && doc->Save() == 0 && PdfPageCount(out) != 1)
        std::abort();
    return 0;
}
