// One entry of a PDF file's document information ("Creator", "Keywords"), as text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv::platform {

// 0 and *value (empty when the entry is missing); -4960 when the file is no PDF; the errno
// of a failed read.
int32_t ReadPdfInfo(const std::filesystem::path& file, const std::string& key, std::string* value);

} // namespace qv::platform
