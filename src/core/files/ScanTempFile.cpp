/*
 * Stores page data in uniquely named temporary files and loads it back whole. Writing checks the
 * arguments, gets the folder, then tries numbered names until one can be created exclusively; the
 * file result is turned into the user interface's number only at the very end. A per-thread errno
 * value carries the system's reason from the failing step to the console line. Reading checks the
 * size on the open file and hands over the data only when complete. The write call sits behind an
 * atomic pointer that tests can swap.
 */
#include "core/files/ScanTempFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ResultCodes.h"
#include "core/files/FileErrors.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "core/log/LogTime.h"
#include "core/log/TextLog.h"
#include "core/log/TraceRing.h"
#include "platform/folders/Folders.h"

namespace qv {
namespace {

constexpr const char* kWriteFunction = "WriteScanTempFile()";
constexpr int kMaxCounter = 999;

long SystemWrite(int fd, const void* buf, unsigned long count) { return write(fd, buf, count); }
std::atomic<ScanTempWriteFn> g_write{&SystemWrite};

void Trace(uint16_t level, uint32_t code, const char* message)
{
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(level, kWriteFunction, level ? kLogKindHex2 : kLogKindHex, code, message);
}

// The user interface's numbers for a full disk and a refused folder.
int16_t MapWriteResult(int16_t rc)
{
    // A general I/O error (-36) is reported like a full disk, as 38. Results not listed here, such
    // as -50 or -48, pass unchanged.
    if (rc == kDskFulErr || rc == kDirFulErr || rc == kIoErr)
        return kUIErrDiskFull;
    if (rc == kAccessDeniedErr)
        return kUIErrFolderRefused;
    return rc;
}

// The system's reason for the last failed page file, for the log line that reports it.
thread_local int t_lastErrno = 0;

int16_t WriteFileData(const std::filesystem::path& file, const void* data, uint32_t length, int& fdOut)
{
    // O_EXCL: a name another writer took between our check and here is not reused.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Set before any return: on a write error the descriptor stays open, and the caller closes it
    // and removes the file.
    fdOut = fd;
    if (fd < 0) {
        t_lastErrno = errno;
        Trace(3, static_cast<uint32_t>(errno), "FSOpenFork() failed.");
        return FileResultFromErrno(t_lastErrno);
    }
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    ScanTempWriteFn writeFn = g_write.load();
    // One call may write only a part: after 4096 of 10000 bytes the next call starts at 4096 and
    // asks for 5904.
    while (done < length) {
        long n = writeFn(fd, p + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before tracing, which may change errno; the result below is made from the
            // saved value.
            t_lastErrno = errno;
            Trace(3, static_cast<uint32_t>(errno), "FSWriteFork Failed.");
            return FileResultFromErrno(t_lastErrno);
        }
        // A write that takes nothing ends the loop instead of spinning; the length check below
        // then gives -4960, with no system reason.
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    if (done != length) {
        t_lastErrno = 0;
        Trace(3, static_cast<uint32_t>(kCFObjectErr), "FSWriteFork Failed.");
        return kCFObjectErr;
    }
    return 0;
}

} // namespace

void SetScanTempWriteForTest(ScanTempWriteFn fn) { g_write.store(fn ? fn : &SystemWrite); }

int16_t WriteScanTempFile(const void* data, uint32_t length, std::filesystem::path* url, const char* folderName,
                          const char* baseName, int kind)
{
    Trace(0, 0, "Enter Function");
    int16_t rc = 0;
    if (!url) {
        Trace(3, static_cast<uint32_t>(kParamErr), "Url handle is NULL");
        rc = static_cast<int16_t>(kParamErr);
    } else if (!data) {
        Trace(3, static_cast<uint32_t>(kParamErr), "Data pointer is NULL");
        rc = static_cast<int16_t>(kParamErr);
    } else if (!baseName || !IsSingleName(baseName)) {
        Trace(3, static_cast<uint32_t>(kParamErr), "strTempFileName is NULL");
        rc = static_cast<int16_t>(kParamErr);
    }
    std::string folder;
    t_lastErrno = 0;
    // The temporary folder itself is asked for first, so the trace tells its failure from that of
    // the named sub-folder.
    if (rc == 0 && (rc = GetTempFolder(&folder, nullptr)) != 0) {
        t_lastErrno = errno;
        Trace(3, static_cast<uint32_t>(rc), "Can't find folder.");
    }
    if (rc == 0 && (rc = GetTempFolder(&folder, folderName)) != 0) {
        t_lastErrno = errno;
        Trace(3, static_cast<uint32_t>(rc), "Can't create temp folder.");
    }
    if (rc == 0) {
        url->clear();
        struct tm t = LogLocalTime();
        char stamp[32];
        // Zero padding keeps the stamp at a fixed width: 9:07:02 ends it with 090702.
        std::snprintf(stamp, sizeof stamp, "%d%.2d%.2d%.2d%.2d%.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min, t.tm_sec);
        const char* ext = kind == kScanTempKindPdf ? "pdf" : "jpg";
        int fd = -1;
        // Starting as "exists" lets the loop run. Counters 000 to 999 separate pages written in
        // the same second: if 000 is taken, 001 is tried. When all 1000 are taken, the result
        // stays -48 and *url stays empty.
        rc = kDupFNErr;
        for (int counter = 0; counter <= kMaxCounter && rc == kDupFNErr; ++counter) {
            char name[16];
            std::snprintf(name, sizeof name, "%.3d.%s", counter, ext);
            std::filesystem::path file = std::filesystem::path(folder) / (std::string(baseName) + stamp + name);
            rc = WriteFileData(file, data, length, fd);
            if (rc == kDupFNErr)
                continue;
            *url = file;
            if (fd >= 0)
                close(fd);
            // A negative fd means the open failed, so whatever holds that name is not this call's
            // file and must not be removed.
            if (rc != 0 && fd >= 0)
                unlink(file.c_str()); // no partial page stays behind
        }
    }
    if (rc != 0) {
        std::string why = "A page file could not be written";
        if (t_lastErrno != 0)
            why += std::string(": ") + std::strerror(t_lastErrno);
        // Logs the file result before it is mapped, as 16 bits: -34 shows as 0xFFDE, while the
        // caller gets 38.
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, uint32_t(uint16_t(rc)), why.c_str());
    }
    rc = MapWriteResult(rc);
    Trace(0, 0, "Exit Function");
    return rc;
}

int16_t ReadScanTempFile(const std::filesystem::path& url, std::vector<uint8_t>* data, int* size)
{
    if (url.empty() || !data || !size)
        return static_cast<int16_t>(kParamErr);
    data->clear();
    int fd = open(url.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileResultFromErrno(errno);
    struct stat st {};
    // The upper limit keeps the size within the int that *size can hold. An expected size of 1000
    // refuses a file of 900 bytes before anything is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF ||
        (*size != 0 && st.st_size != *size)) {
        close(fd);
        return kCFObjectErr;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < buf.size()) {
        ssize_t n = read(fd, buf.data() + done, buf.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // An error or an early end of file, as when the file shrinks after fstat, leaves done
        // short and is refused below; *data, cleared at the start, then stays empty.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done != buf.size())
        return kCFObjectErr;
    *size = static_cast<int>(buf.size());
    *data = std::move(buf);
    return 0;
}

} // namespace qv
