// The book-model file: a book model as the 384068 bytes that readers of the crop-info files
// expect (little-endian, no header), back into a model, and as a text log. The file comes
// back from other programs: counts outside 0..6000 and any other length are refused.
// Class operations only; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/imaging/QvBookModel.h"

namespace qv {

class BookModelData {
public:
    static constexpr size_t lengthOfBookModelData() { return 384068; }
    // All the bytes or none: no model, a count outside 0..6000 or a curve shorter than its
    // count gives an empty result.
    static std::vector<uint8_t> dataWithBookModel(const tagBOOK_MODEL* model);
    // Null unless the data is exactly 384068 bytes with counts in 0..6000. The curves
    // come back with all 6000 slots of each.
    static std::unique_ptr<tagBOOK_MODEL> bookModelWithData(const uint8_t* data, size_t size);
    // The model as text, replacing the file; nothing for an empty path or no model.
    static bool outputBookModelLogToFile(const std::filesystem::path& path, const tagBOOK_MODEL* model);
};

} // namespace qv
