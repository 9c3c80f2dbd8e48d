// Writing a whole buffer to an open file descriptor.
#pragma once

#include <cstddef>

namespace qv::platform {

// Any thread. Writes all size bytes, going on after interruptions; false (errno kept)
// when a write fails or makes no progress.
bool WriteAll(int fd, const void* data, size_t size);

} // namespace qv::platform
