// One page of the searchable-PDF queue: the page's working file and where it goes in the
// result. The queue's producer and consumer refine the record.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qv {

struct QV_PDF_OCR_INFO {
    std::filesystem::path pageFile;
    int32_t iPageIndex = 0;
};

} // namespace qv
