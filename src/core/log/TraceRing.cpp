// The trace ring's start, end, append and walk. The ring lock is a named semaphore so the
// support tool can take it from outside; names carry the uid so users never share them.
#include "core/log/TraceRing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/log/LogPaths.h"
#include "core/log/LogTime.h"
#include "core/log/SysInfo.h"
#include "platform/clock/Clock.h"
#include "platform/folders/FileWrite.h"
#include "platform/folders/PrivateSemaphore.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PlistValue.h"

std::atomic<uint32_t> dwTrcOnOffFlg{0xFFFF0000u};

namespace {

const char* const kNullMessage = "dbg_buf.buf_ptr is null, can't write log.";

struct DbgBuf {
    std::atomic<uint8_t*> buf_ptr{nullptr};
    sem_t* lock = SEM_FAILED;     // set by InitLog before other threads exist
    sem_t* fullLock = SEM_FAILED; // the wrapped flag
};
DbgBuf dbg_buf;
std::atomic<pid_t> trcLogProID{0};
std::string g_lockTag;

std::string SemName(const char* base)
{
    std::string name = std::string(base) + "." + std::to_string(getuid());
    if (!g_lockTag.empty())
        name += "." + g_lockTag;
    return name;
}

// Names of the two semaphores as made (a fresh one when another user held ours); unlinked at the end.
std::string g_lockName, g_fullLockName;
// The "buf_ptr is null" line goes out once while the ring is down, not once a record.
std::atomic<bool> g_nullReported{false};

void ReportNoRing()
{
    if (!g_nullReported.exchange(true))
        std::printf("%s\n", kNullMessage);
}

// Creates the semaphore anew, private to this user (an old one of ours is replaced).
sem_t* RecreateSemaphore(std::string* name, unsigned value)
{
    return qv::platform::CreatePrivateSemaphore(name, value);
}

uint32_t Get32(const uint8_t* base, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, base + offset, 4);
    return v;
}

void Put32(uint8_t* base, uint32_t offset, uint32_t v) { std::memcpy(base + offset, &v, 4); }

uint16_t Get16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// what is null when the failing step has printed its own line already.
bool FailInit(const char* what)
{
    int err = errno;
    if (what)
        std::fprintf(stderr, "%s. errno = %d\n", what, err);
    std::printf("Failed to init QVLog files in InitLog(), the error code is %d.\n", err);
    std::fflush(stdout);
    return false;
}

bool DoInitLog()
{
    if (!EnsureLogFolders())
        return FailInit(nullptr);
    g_lockName = SemName("/qvlogbuf.semlock0001");
    sem_t* lock = RecreateSemaphore(&g_lockName, 1);
    if (lock == SEM_FAILED)
        return FailInit("Failed to create lock for shared memory");
    dbg_buf.lock = lock;

    std::filesystem::path ringPath = TraceRingFilePath();
    // Never cut the file short: another process may still map a ring of this name (a run
    // that has not ended), and a page of its mapping past the end of the file kills it.
    // Writing the zeros over it whole, then dropping any longer tail, keeps every page there.
    int fd = open(ringPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return FailInit("Failed to open shared memory for write");
    fchmod(fd, 0600);
    std::vector<uint8_t> zeros(kTrcRingFileSize, 0);
    if (!qv::platform::WriteAll(fd, zeros.data(), zeros.size()) || ftruncate(fd, kTrcRingFileSize) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return FailInit("Failed to initalize log file");
    }

    g_fullLockName = SemName("/qvlogbuf.Fulllock0001");
    sem_t* full = RecreateSemaphore(&g_fullLockName, 1);
    if (full == SEM_FAILED) {
        close(fd);
        return FailInit("Failed to create lock for shared memory");
    }
    sem_trywait(full); // reads 0: not wrapped yet
    dbg_buf.fullLock = full;

    void* map = mmap(nullptr, kTrcRingFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int mapErr = errno;
    close(fd);
    if (map == MAP_FAILED) {
        errno = mapErr;
        return FailInit("Failed to mmap shared memory");
    }
    auto* base = static_cast<uint8_t*>(map);
    std::memset(base, 0, kTrcRingFileSize);
    Put32(base, kTrcHdrStartTick, qv::platform::TickCount());
    uint16_t date[8];
    LogDateRecord(LogLocalTime(), date);
    std::memcpy(base + kTrcHdrStartDate, date, sizeof date);
    QVSysInfo info{};
    if (GetSysInfo(&info) == 0)
        std::memcpy(base + kTrcHdrSysInfo, &info, sizeof info);
    // Last, so a reader outside the process that sees the size sees the whole header.
    __atomic_store_n(reinterpret_cast<uint32_t*>(base + kTrcHdrRingSize), kTrcRingSize, __ATOMIC_RELEASE);
    dbg_buf.buf_ptr.store(base, std::memory_order_release);
    g_nullReported = false;

    if (auto settings = CopySupportToolLogPlist()) {
        const qv::platform::PlistValue* level = settings->find("QVLogLevel");
        if (level && level->isInteger())
            dwTrcOnOffFlg = static_cast<uint32_t>(*level->integer()) << 16;
    }
    return true;
}

// Copies len bytes to ring offset off; the caller has checked the bounds.
void CopyToRing(uint8_t* base, uint32_t off, const uint8_t* src, uint32_t len)
{
    if (len)
        std::memcpy(base + off, src, len);
}

void MarkWrapped()
{
    if (dbg_buf.fullLock == SEM_FAILED)
        return;
    sem_trywait(dbg_buf.fullLock);
    sem_post(dbg_buf.fullLock);
}

} // namespace

std::filesystem::path TraceRingFilePath() { return LogsFolderPath() / ".qvlogbuf.sharemem0001"; }

bool TraceRingIsMapped() { return dbg_buf.buf_ptr.load(std::memory_order_acquire) != nullptr; }

uint8_t* TraceRingBase() { return dbg_buf.buf_ptr.load(std::memory_order_acquire); }

void SetTraceRingLockTagForTest(const std::string& tag) { g_lockTag = tag; }

void InitLog()
{
    if (TraceRingIsMapped())
        return;
    DoInitLog();
}

// The names go with the ring; the handles stay open, as a writer of another thread may be
// trying the lock right now.
void UnlinkRingSemaphores()
{
    for (std::string* name : {&g_lockName, &g_fullLockName})
        if (!name->empty()) {
            sem_unlink(name->c_str());
            name->clear();
        }
    g_nullReported = false;
}

void TerminateLog()
{
    uint8_t* base = TraceRingBase();
    if (!base) {
        ReportNoRing();
        return;
    }
    // Writers of other threads re-check the pointer under the lock, so none is inside the
    // mapping when it goes away.
    bool locked = TraceRingLock();
    dbg_buf.buf_ptr.store(nullptr, std::memory_order_release);
    std::error_code ec;
    if (!locked) {
        // Another thread (a dump at exit) or an outside tool holds the ring: pulling the
        // mapping from under it would crash it, so the mapping goes with the process.
        std::filesystem::remove(TraceRingFilePath(), ec);
        UnlinkRingSemaphores();
        return;
    }
    if (munmap(base, kTrcRingFileSize) != 0) {
        std::fprintf(stderr, "Failed to unmap shared memory. errno = %d\n", errno);
        TraceRingUnlock();
        UnlinkRingSemaphores();
        return;
    }
    std::filesystem::remove(TraceRingFilePath(), ec);
    TraceRingUnlock();
    UnlinkRingSemaphores();
}

bool TraceRingLock()
{
    if (dbg_buf.lock == SEM_FAILED)
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (sem_trywait(dbg_buf.lock) == 0)
            return true;
        if (errno != EAGAIN)
            return false;
        if (attempt < 2)
            qv::platform::SleepMs(3);
    }
    return false;
}

void TraceRingUnlock()
{
    if (dbg_buf.lock != SEM_FAILED)
        sem_post(dbg_buf.lock);
}

int WriteTraceLog(uint16_t type, uint32_t dataLength, const void* data, const char* text)
{
    if (!TraceRingIsMapped()) {
        ReportNoRing();
        return 2;
    }
    uint64_t d = (static_cast<uint64_t>(dataLength) + 7) & ~uint64_t{7};
    uint64_t textLen = text ? std::strlen(text) : 0;
    uint64_t m = text ? ((textLen + 8) & ~uint64_t{7}) : 0;
    uint64_t total = kTrcRecordHeaderSize + d + m;
    if (total >= 0x10000)
        return 1; // the length field is 16 bits

    // Built before taking the lock so the lock is held only for the copy.
    auto L = static_cast<uint32_t>(total);
    static thread_local uint8_t record[0x10000];
    std::memset(record, 0, L);
    pid_t pid = trcLogProID.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        trcLogProID.store(pid, std::memory_order_relaxed);
    }
    uint16_t len16 = static_cast<uint16_t>(L);
    uint32_t tick = qv::platform::TickCount();
    uint32_t pid32 = static_cast<uint32_t>(pid);
    uint32_t tid = static_cast<uint32_t>(gettid());
    uint16_t m16 = static_cast<uint16_t>(m);
    std::memcpy(record + 0, &len16, 2);
    std::memcpy(record + 2, &type, 2);
    std::memcpy(record + 4, &tick, 4);
    std::memcpy(record + 8, &pid32, 4);
    std::memcpy(record + 12, &tid, 4);
    std::memcpy(record + 16, &m16, 2);
    if (data && dataLength)
        std::memcpy(record + kTrcRecordHeaderSize, data, dataLength);
    if (text)
        std::memcpy(record + kTrcRecordHeaderSize + d, text, textLen);

    if (!TraceRingLock())
        return 3;
    uint8_t* base = TraceRingBase();
    if (!base) {
        TraceRingUnlock();
        return 2;
    }
    uint32_t first = Get32(base, kTrcHdrFirstByte);
    uint32_t last = Get32(base, kTrcHdrLastByte);
    // The support tool shares the mapping: offsets outside the ring restart it at its end
    // rather than send a copy outside the file.
    if (last == 0 || first < kTrcRingStart || first > kTrcRingEnd) {
        CopyToRing(base, kTrcRingFileSize - L, record, L);
        Put32(base, kTrcHdrFirstByte, kTrcRingFileSize - L);
        Put32(base, kTrcHdrLastByte, kTrcRingEnd);
    } else if (first >= L && first - L >= kTrcRingStart) {
        CopyToRing(base, first - L, record, L);
        Put32(base, kTrcHdrLastByte, first - 1);
        Put32(base, kTrcHdrFirstByte, first - L);
    } else {
        uint32_t tail = first > kTrcRingStart ? first - kTrcRingStart : 0; // bytes below first
        if (tail > L)
            tail = L; // a corrupted header never makes us write outside the ring
        uint32_t head = L - tail;
        CopyToRing(base, kTrcRingStart, record + head, tail);
        CopyToRing(base, kTrcRingFileSize - head, record, head);
        Put32(base, kTrcHdrLastByte, first > kTrcRingStart ? first - 1 : kTrcRingEnd);
        Put32(base, kTrcHdrFirstByte, kTrcRingFileSize - head);
        MarkWrapped();
    }
    TraceRingUnlock();
    return 0;
}

int LogEvtSetEeprom(const uint8_t* image)
{
    uint8_t* base = TraceRingBase();
    if (!base) {
        ReportNoRing();
        return 0;
    }
    if (!image)
        return 0;
    std::memcpy(base + kTrcHdrEeprom, image, kTrcEepromSize);
    return 1;
}

const uint8_t* TraceLogDataPop(const uint8_t* previous, uint16_t* contiguous)
{
    uint8_t* base = TraceRingBase();
    if (!base) {
        ReportNoRing();
        return nullptr;
    }
    uint32_t first = Get32(base, kTrcHdrFirstByte);
    if (first == 0 || first < kTrcRingStart || first > kTrcRingEnd)
        return nullptr;
    uint32_t pos;
    if (!previous) {
        pos = first;
    } else {
        uint32_t prevOff = static_cast<uint32_t>(previous - base);
        pos = prevOff + Get16(previous);
        if (pos > kTrcRingEnd)
            pos = kTrcRingStart + (pos - kTrcRingFileSize);
    }
    // Records start 8-aligned relative to the ring's end, so the length never straddles it.
    if (pos + 2 > kTrcRingFileSize)
        return nullptr;
    uint16_t len = Get16(base + pos);
    // A length that no record can have ends the walk instead of looping on old bytes.
    if (len < kTrcRecordHeaderSize || (len & 7) != 0)
        return nullptr;
    if (contiguous)
        *contiguous = static_cast<uint16_t>(pos + len > kTrcRingFileSize ? kTrcRingFileSize - pos : len);
    return base + pos;
}

void TraceRingClear()
{
    uint8_t* base = TraceRingBase();
    if (!base)
        return;
    std::memset(base + kTrcRingStart, 0, kTrcRingSize);
    Put32(base, kTrcHdrFirstByte, 0);
    Put32(base, kTrcHdrLastByte, 0);
    if (dbg_buf.fullLock != SEM_FAILED)
        sem_trywait(dbg_buf.fullLock);
}

bool TraceRingHasWrapped()
{
    int value = 0;
    return dbg_buf.fullLock != SEM_FAILED && sem_getvalue(dbg_buf.fullLock, &value) == 0 && value > 0;
}
