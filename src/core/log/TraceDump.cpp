/*
 * Turns the trace ring into one binary dump and sends it to a file, the event log or both, as
 * strTrcOutTo says. DumpTraceRing builds the fixed part in memory, holds the ring lock only while
 * it copies the records and empties the ring, and does its output after the unlock. WriteDumpFile
 * appends the file and then has MaintainDumpFolder thin out the folder, with CompareNumerically
 * choosing the name to go. A failed file step is reported through the handed-in logData and its
 * code also goes back to the caller.
 */
#include "core/log/TraceDump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "core/log/EventLevels.h"
#include "core/log/LogPaths.h"
#include "core/log/LogTime.h"
#include "core/log/TraceRing.h"
#include "platform/folders/FileWrite.h"
#include "platform/folders/Folders.h"

int strTrcOutTo = 1;

namespace {

// Copies bytes because off need not be aligned: the ring section follows an event record of any
// length. The buffer must already reach off + 4.
void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }

// Reports a failed dump file as event 20102; it does not dump again.
void TraceLogErrReport(const TraceDumpEventLog& log, uint32_t code, uint8_t where, const std::string& path)
{
    uint32_t data[2] = {code, 0};
    log.logData(20102, kEvtLevelErr, where, path.empty() ? nullptr : path.c_str(), data, sizeof data);
}

// Appends the whole buffer; on a short write the file is cut back to its old length, so
// an earlier dump of the same millisecond survives and no partial dump stays.
uint32_t WriteDumpFile(const std::vector<uint8_t>& buffer, const std::string& prefix, const uint16_t date[8],
                       uint8_t& where, std::string& path)
{
    // where names the step that failed: 0 arguments, 1 folder, 2 open, 3 write, 4 the clean-up
    // after a complete write. path stays empty until the name is built, so earlier failures report
    // none.
    std::filesystem::path folder = ProductLogFolder();
    where = 0;
    if (buffer.empty() || folder.empty())
        return kDumpErrArgument;
    where = 1;
    if (!qv::platform::EnsureFolder(folder))
        return kDumpErrFolder;
    char name[128];
    // Skips date[2], the weekday. 15 March 2024, 09:07:02 with a last field of 45 gives
    // "<prefix>_log_20240315_090702_045.bin".
    std::snprintf(name, sizeof name, "%s_log_%d%.2d%.2d_%.2d%.2d%.2d_%.3d.bin", prefix.c_str(), date[0], date[1],
                  date[3], date[4], date[5], date[6], date[7]);
    path = (folder / name).string();
    where = 2;
    // O_NOFOLLOW makes the open fail when the name is a symbolic link.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return kDumpErrOpen;
    struct stat st {};
    off_t oldSize = fstat(fd, &st) == 0 ? st.st_size : 0;
    if (!qv::platform::WriteAll(fd, buffer.data(), buffer.size())) {
        where = 3;
        if (oldSize == 0) {
            close(fd);
            unlink(path.c_str());
        } else {
            if (ftruncate(fd, oldSize) != 0) {
                // Nothing more to do: the failure is reported below.
            }
            close(fd);
        }
        return kDumpErrWrite;
    }
    close(fd);
    where = 4;
    return MaintainDumpFolder(folder, prefix);
}

} // namespace

int CompareNumerically(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9')
                ++ei;
            while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9')
                ++ej;
            size_t si = i, sj = j;
            // Leading zeros are skipped but one digit is always left, so "007" equals "7" and
            // "000" counts as "0".
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            // The longer run is the larger number, so "9" sorts before "10". Comparing lengths and
            // then digits avoids a conversion that long runs could overflow.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    // One name is a prefix of the other here, and the shorter one sorts first.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

uint32_t MaintainDumpFolder(const std::filesystem::path& folder, const std::string& prefix)
{
    if (folder.empty())
        return kDumpErrArgument;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return kDumpErrFolderList;
    std::string pattern = prefix + "_log*.bin";
    int count = 0;
    std::string oldest;
    while (struct dirent* e = readdir(dir)) {
        if (fnmatch(pattern.c_str(), e->d_name, FNM_PATHNAME) != 0)
            continue;
        ++count;
        // readdir gives no order, so the smallest name is tracked during the walk.
        if (oldest.empty() || CompareNumerically(e->d_name, oldest) < 0)
            oldest = e->d_name;
    }
    closedir(dir);
    // One call removes at most one file: an eleventh dump brings the folder back to ten.
    if (count > kDumpFilesKept && unlink((folder / oldest).c_str()) != 0)
        return kDumpErrRemove;
    return 0;
}

uint32_t DumpTraceRing(uint16_t level, uint32_t eventId, const std::string& eventRecord, const TraceDumpEventLog& log)
{
    uint8_t* base = TraceRingBase();
    if (!base) {
        std::printf("dbg_buf.buf_ptr is null, can't write log.\n");
        return kEvtErrNoMemory;
    }
    struct utsname names {};
    if (uname(&names) != 0)
        return static_cast<uint32_t>(errno);
    uint16_t date[8];
    LogDateRecord(LogLocalTime(), date);

    const auto E = static_cast<uint32_t>(eventRecord.size());
    const size_t ringSection = kDumpFixedSize + E;
    // The vector starts zeroed, so fields not set below read 0. With E = 100 the ring section
    // starts at 432 and its records at 456.
    std::vector<uint8_t> buf(ringSection + kDumpRingSubHeaderSize);
    std::memcpy(buf.data(), "J6M", 3);
    buf[3] = std::strcmp(names.machine, "i386") != 0 ? 0x80 : 0;
    Put32(buf, 4, 1);
    Put32(buf, 8, 64);
    Put32(buf, 12, 264);
    // Counts the four cause bytes and the event record behind them.
    Put32(buf, 16, E + 4);
    std::memcpy(buf.data() + 32, date, sizeof date);
    std::memcpy(buf.data() + 48, base + kTrcHdrSysInfo, 4);
    std::memcpy(buf.data() + 52, base + kTrcHdrSysInfo + 4, 12);
    std::memcpy(buf.data() + 64, base + kTrcHdrEeprom, 264);
    // With the event log as the only target the cause bytes stay 0.
    if (strTrcOutTo != 2) {
        buf[kDumpCauseOffset] = 1;
        buf[kDumpCauseOffset + 1] = static_cast<uint8_t>(level);
        auto id16 = static_cast<uint16_t>(eventId);
        std::memcpy(buf.data() + kDumpCauseOffset + 2, &id16, 2);
    }
    std::memcpy(buf.data() + kDumpFixedSize, eventRecord.data(), E);
    std::memcpy(buf.data() + ringSection + 4, base + kTrcHdrStartTick, 4);
    std::memcpy(buf.data() + ringSection + 8, base + kTrcHdrStartDate, 16);

    // Gives up with the ring untouched, so its records remain for a later dump.
    if (!TraceRingLock())
        return kEvtErrLockBusy;
    // Read again under the lock: TerminateLog may have unmapped the ring since the first read.
    base = TraceRingBase();
    uint32_t total = 0, evtTotal = 0;
    // Room for a full ring up front, so the buffer need not grow while the lock is held.
    buf.reserve(buf.size() + kTrcRingSize);
    uint16_t contiguous = 0;
    // New records are placed in front of older ones, so the walk runs from newest to oldest.
    for (const uint8_t* rec = base ? TraceLogDataPop(nullptr, &contiguous) : nullptr; rec;
         rec = TraceLogDataPop(rec, &contiguous)) {
        uint16_t len;
        std::memcpy(&len, rec, 2);
        // In a wrapped ring the walk would go round again; the sum stops it before a record that
        // newer ones have partly overwritten.
        if (total + len > kTrcRingSize)
            break;
        // A record of 64 bytes with 40 contiguous takes 40 here and 24 from the ring's start; an
        // unsplit one takes nothing there.
        buf.insert(buf.end(), rec, rec + contiguous);
        // A record split at the ring's end continues at the ring's start.
        buf.insert(buf.end(), base + kTrcRingStart, base + kTrcRingStart + (len - contiguous));
        total += len;
        // Ends on a record boundary: lengths 1000, 904 and 200 sum to 1000, 1904 and 2104, so the
        // event-log copy carries 1904 bytes, the newest ones.
        if (total <= uiEvtLogMax)
            evtTotal = total;
    }
    // Cleared under the same lock as the copy, or a record appended in between would be lost.
    TraceRingClear();
    TraceRingUnlock();
    // Set only now, as the length covers the sub-header and the records just copied.
    Put32(buf, ringSection, kDumpRingSubHeaderSize + total);

    if (strTrcOutTo == 0 || strTrcOutTo == 2) {
        std::vector<uint8_t> copy(buf.begin(), buf.begin() + static_cast<long>(ringSection + kDumpRingSubHeaderSize + evtTotal));
        // The shortened copy needs its own length; buf keeps the full one for the file.
        Put32(copy, ringSection, kDumpRingSubHeaderSize + evtTotal);
        uint32_t rc = log.logData(65535, kEvtLevelWarn, 0, nullptr, copy.data(), static_cast<uint32_t>(copy.size()));
        if (rc != 0)
            return rc;
    }
    if (strTrcOutTo == 0 || strTrcOutTo == 1) {
        uint8_t where = 0;
        std::string path;
        uint32_t rc = WriteDumpFile(buf, log.dumpPrefix, date, where, path);
        // The code may also come from the clean-up, when the dump itself is already complete on
        // disk.
        if (rc != 0) {
            TraceLogErrReport(log, rc, where, path);
            return rc;
        }
    }
    return 0;
}
