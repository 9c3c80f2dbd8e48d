/*
 * Stores scan pages as files and reads them back. Writes go through one process-wide function
 * pointer; when it is null they reach the disk writer, which creates a new file on each successful
 * call. Reading returns a malloc'd buffer that the caller frees.
 */
#include "devicectl/scanjob/ScanJobFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock/Clock.h"
#include "platform/folders/Folders.h"

namespace qv {

namespace {

std::atomic<QVPageFileWriter> g_writer{nullptr};

// Several causes share a result: an I/O error or an oversized file counts as a full disk (38), a
// read-only file system as refused access (152).
int MapWriteErrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case EFBIG:
        return 38;
    case EACCES:
    case EPERM:
    case EROFS:
        return 152;
    default:
        return -4960;
    }
}

} // namespace

// INTERIM writer until the shared scan temporary files are merged in: the same folder,
// names and results.
int WriteScanPageFile(const void* data, uint32_t length, std::filesystem::path* url)
{
    if (!url || !data)
        return -50;
    std::filesystem::path folder = platform::EnsureTempFolder();
    if (folder.empty())
        return -4960;
    folder /= "ScanFiles";
    if (!platform::EnsureFolder(folder))
        return MapWriteErrno(errno);
    const std::time_t t = std::chrono::system_clock::to_time_t(platform::GetClock().WallNow());
    std::tm lt{};
    localtime_r(&t, &lt);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%d%.2d%.2d%.2d%.2d%.2d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday,
                  lt.tm_hour, lt.tm_min, lt.tm_sec);
    // The stamp has one-second resolution, so n separates pages of the same second: at 14:07:09
    // with n = 7 the name ends in 140709007.jpg. O_EXCL rejects a name already taken, so no
    // earlier page is overwritten.
    for (int n = 0; n < 1000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, ".stemp%s%.3d.jpg", stamp, n);
        const std::filesystem::path path = folder / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return MapWriteErrno(errno);
        }
        *url = path;
        const char* p = static_cast<const char*>(data);
        uint32_t left = length;
        while (left > 0) {
            const ssize_t w = ::write(fd, p, left);
            // A write may take only part of the data, hence the loop; a 0-byte write sets no errno
            // and counts as a full disk.
            if (w <= 0) {
                const int err = w < 0 ? errno : ENOSPC;
                ::close(fd);
                ::unlink(path.c_str());
                return MapWriteErrno(err);
            }
            p += w;
            left -= uint32_t(w);
        }
        // Some file systems report a failed write only at close, so the page is not stored until
        // this succeeds.
        if (::close(fd) != 0) {
            const int err = errno;
            ::unlink(path.c_str());
            return MapWriteErrno(err);
        }
        return 0;
    }
    return -4960;
}

int JobWritePageFile(const void* data, uint32_t length, std::filesystem::path* url)
{
    QVPageFileWriter w = g_writer.load();
    return w ? w(data, length, url) : WriteScanPageFile(data, length, url);
}

int JobReadPageFile(const std::filesystem::path& url, void** data, int* size)
{
    if (!data || !size || url.empty())
        return -50;
    *data = nullptr;
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -43;
    struct stat st {};
    // Zero in *size accepts a file of any length; the upper bound keeps the length within the int
    // handed back.
    if (::fstat(fd, &st) != 0 || (*size != 0 && st.st_size != *size) || st.st_size > 0x7FFFFFFF) {
        ::close(fd);
        return -4960;
    }
    const size_t n = size_t(st.st_size);
    // malloc(0) may return null, which would make an empty file look like a failed allocation.
    char* buf = static_cast<char*>(std::malloc(n ? n : 1));
    size_t got = 0;
    while (buf && got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0)
            break;
        got += size_t(r);
    }
    ::close(fd);
    if (!buf || got != n) {
        std::free(buf);
        return -4960;
    }
    *data = buf;
    *size = int(n);
    return 0;
}

void SetPageFileWriterForTest(QVPageFileWriter writer) { g_writer.store(writer); }

} // namespace qv
