// One page of the searchable-PDF queue: the page's working file, where it goes in the
// result, and the OCR helper's answer for it. The page intake appends records; the page
// result handler fills the answer in and the PDF-for-OCR thread reads it, both under
// g_OCRResultLock, so the result fields are published before "finished" is seen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ocr/OcrPageResult.h"

namespace qv {

struct QV_PDF_OCR_INFO {
    std::filesystem::path pageFile;
    int32_t iPageIndex = 0; // the file index: page number of the scan, from 1
    std::vector<std::string> markerResult;                  // marker OCR words
    std::shared_ptr<const platform::OcrPageResult> ocrResult; // words and text layer, or null
    bool finished = false;
    int32_t ocrTime = 0;
    int32_t markerError = 0;
    int32_t searchableError = 0;
};

} // namespace qv
