// Writing a whole buffer, or the rest of another file, to an open file descriptor.
#pragma once

#include <cstddef>

namespace qv::platform {

// Any thread. Writes all size bytes, going on after interruptions; false (errno kept)
// when a write fails or makes no progress.
bool WriteAll(int fd, const void* data, size_t size);
// Any thread. Copies what is left to read of in into out; 0, or the errno of the read or
// write that failed.
int CopyRest(int in, int out);

} // namespace qv::platform
