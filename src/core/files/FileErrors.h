// The platform's file results for errno values, and the checks of names that callers
// hand to the folder functions.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

// 0 for 0; -43 not found, -48 exists, -34 disk full, -33 directory full, -5000 access
// denied, -50 bad name, -36 for any other error.
int16_t FileResultFromErrno(int err);
// A relative path inside a folder: not empty, not absolute, no "." or ".." component.
bool IsContainedRelativePath(std::string_view name);
// One name inside a folder: a contained relative path without "/".
bool IsSingleName(std::string_view name);

} // namespace qv
