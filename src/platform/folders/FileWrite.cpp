/*
 * Loops over read and write until all bytes are moved, since one call may transfer only part of
 * them.
 */
#include "platform/folders/FileWrite.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace qv::platform {

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int CopyRest(int in, int out)
{
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        // A failure must not return 0, which means success, so EIO replaces an errno that is not
        // set.
        if (n < 0 || !WriteAll(out, buf, size_t(n)))
            return errno ? errno : EIO;
    }
}

} // namespace qv::platform
