// The preferences domain file with merge-on-write under an advisory file lock.
#include "settings/PreferencesDomain.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/log/ConsoleLog.h"
#include "core/log/TextLog.h"
#include "core/log/TraceRing.h"
#include "platform/folders/Folders.h"

namespace qv::settings {

namespace fs = std::filesystem;
using platform::PlistValue;

namespace {

// The longest the store waits for another process's lock: it runs on the main thread,
// which must not stall longer than its budget. A holder that keeps the lock longer fails
// the save (it is logged, and the caller reports it) rather than freezing the application.
constexpr auto kLockWait = std::chrono::milliseconds(90);

// Holds an exclusive flock on "<file>.lock" for the lifetime of the object, if it can be
// taken within kLockWait.
class FileLock {
public:
    explicit FileLock(const fs::path& file)
    {
        std::string lock = file.string() + ".lock";
        m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // A folder in the lock's place locks as well as a file: every process of ours
        // opens the same thing.
        if (m_fd < 0 && errno == EISDIR)
            m_fd = ::open(lock.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        const auto until = std::chrono::steady_clock::now() + kLockWait;
        auto pause = std::chrono::milliseconds(1);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            const auto now = std::chrono::steady_clock::now();
            if ((err != EWOULDBLOCK && err != EINTR) || now >= until) {
                m_error = err;
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_fd >= 0; }
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// The text-log line that says why a save of the domain file failed.
void LogSaveFailure(const fs::path& file, int error, const char* step)
{
    if (!(dwTrcOnOffFlg & kTrcGateText))
        return;
    std::string message = std::string(step) + " " + file.string() + " failed";
    WriteLog(3, "PreferencesDomain::Synchronize()", kLogKindErrno, static_cast<uint32_t>(error), message.c_str());
}

// The stored dictionary with the pending changes applied.
platform::PlistDictionary WithPending(
    platform::PlistDictionary all,
    const std::map<std::string, std::optional<platform::PlistValue>, std::less<>>& pending)
{
    for (auto& [k, v] : pending) {
        if (v)
            all[k] = *v;
        else
            all.erase(k);
    }
    return all;
}

// A free name for a damaged copy of file: "<file>.damaged", then "-2", "-3", ...; a later
// backup or reset never writes over it.
fs::path DamagedName(const fs::path& file)
{
    constexpr int kMaxCopies = 20; // past that the last one is replaced
    const std::string base = file.string() + ".damaged";
    std::error_code ec;
    for (int n = 1; n < kMaxCopies; ++n) {
        fs::path candidate = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate;
    }
    return base + "-" + std::to_string(kMaxCopies);
}

// Before a damaged file is replaced by the defaults: a copy as "<file>.bak" as before, the
// file itself under a name of its own, and a line that says so.
void KeepDamaged(const fs::path& file)
{
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) // never opens a FIFO or device in the file's place
        fs::copy_file(file, file.string() + ".bak", fs::copy_options::overwrite_existing, ec);
    const fs::path kept = DamagedName(file);
    fs::rename(file, kept, ec);
    const std::string message = "The settings file " + file.string() + " could not be read and is reset to " +
                                "its defaults" + (ec ? std::string() : "; the damaged file is kept as " + kept.string());
    ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::Synchronize", 0, message.c_str());
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(2, "PreferencesDomain::Synchronize()", kLogKindHex, 0, message.c_str());
}

// A FIFO, character or block device or socket at the path, a link followed.
bool IsSpecialFile(const fs::path& file)
{
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    return !ec && (fs::is_fifo(st) || fs::is_character_file(st) || fs::is_block_file(st) || fs::is_socket(st));
}

// A file changed within this long before it was read may change again within the same tick
// of its file system's clock (two seconds on some) and keep its size: it is read again.
constexpr int64_t kRacyNs = 2'100'000'000;

std::optional<PreferencesDomain::FileStamp> StampOf(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    PreferencesDomain::FileStamp s;
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.size = int64_t(st.st_size);
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    s.ctimeSec = st.st_ctim.tv_sec;
    s.ctimeNsec = st.st_ctim.tv_nsec;
    return s;
}

int64_t Ns(int64_t sec, int64_t nsec) { return sec * 1'000'000'000 + nsec; }

// The stamp, when it can stand for the bytes read after it was taken at readAt.
std::optional<PreferencesDomain::FileStamp> Trusted(const std::optional<PreferencesDomain::FileStamp>& stamp,
                                                    const timespec& readAt)
{
    if (!stamp)
        return std::nullopt;
    const int64_t read = Ns(readAt.tv_sec, readAt.tv_nsec);
    const int64_t changed = std::max(Ns(stamp->mtimeSec, stamp->mtimeNsec), Ns(stamp->ctimeSec, stamp->ctimeNsec));
    return read - changed > kRacyNs ? stamp : std::nullopt;
}

} // namespace

PreferencesDomain::PreferencesDomain(std::string domain) : m_domain(std::move(domain)) {}

PreferencesDomain& PreferencesDomain::Application()
{
    static PreferencesDomain app(platform::kApplicationId);
    return app;
}

fs::path PreferencesDomain::File() const
{
    return platform::PreferencesFile(m_domain);
}

bool PreferencesDomain::Exists() const
{
    std::error_code ec;
    return fs::exists(File(), ec);
}

bool PreferencesDomain::LoadLocked(const fs::path& file)
{
    // The file as it was when last read: the cache stands. A store open and a scan
    // synchronize hundreds of times, and the file may be large.
    const std::optional<FileStamp> stamp = StampOf(file);
    if (stamp && m_loadedStamp && m_loadedFrom == file && *stamp == *m_loadedStamp)
        return true;
    timespec readAt {};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    std::string text;
    const platform::PlistFileError read = platform::ReadPlistFileText(file, text, platform::kMaxPreferencesFileSize);
    // The same bytes as last time: the cache is what they parse to.
    if (read == platform::PlistFileError::None && m_loadedText && m_loadedFrom == file && *m_loadedText == text) {
        m_loadedStamp = Trusted(stamp, readAt);
        return true;
    }
    m_loadedFrom = file;
    m_loadedText.reset();
    m_loadedStamp.reset();
    m_cache.clear();
    m_cacheMalformed = false;
    switch (read) {
    case platform::PlistFileError::None: {
        auto v = PlistValue::fromXml(text, platform::kMaxPreferencesFileSize);
        if (v && v->dictionary())
            m_cache = std::move(*v->dictionary());
        else
            m_cacheMalformed = true;
        m_loadedText = std::move(text);
        m_loadedStamp = Trusted(stamp, readAt);
        return true;
    }
    case platform::PlistFileError::NotFound:
        return true;
    case platform::PlistFileError::Malformed:
        m_cacheMalformed = true;
        m_loadedStamp = Trusted(stamp, readAt);
        return true;
    default:
        // A FIFO, device or socket in the file's place (or a link to one) never holds the
        // settings: it is set aside like a damaged file. A folder or a file we may not read
        // stays an error.
        if (IsSpecialFile(file)) {
            m_cacheMalformed = true;
            return true;
        }
        return false;
    }
}

std::optional<PlistValue> PreferencesDomain::Copy(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    if (m_loadedFrom != file)
        LoadLocked(file);
    if (auto it = m_pending.find(key); it != m_pending.end())
        return it->second;
    if (auto it = m_cache.find(key); it != m_cache.end())
        return it->second;
    return std::nullopt;
}

PlistValue PreferencesDomain::CopyAll()
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    if (m_loadedFrom != file)
        LoadLocked(file);
    return PlistValue(WithPending(m_cache, m_pending));
}

void PreferencesDomain::Set(std::string_view key, PlistValue value)
{
    std::lock_guard lock(m_mutex);
    m_pending[std::string(key)] = std::move(value);
}

void PreferencesDomain::Remove(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    m_pending[std::string(key)] = std::nullopt;
}

void PreferencesDomain::DiscardPending()
{
    std::lock_guard lock(m_mutex);
    m_pending.clear();
}

bool PreferencesDomain::Reload()
{
    std::lock_guard lock(m_mutex);
    return LoadLocked(File());
}

void PreferencesDomain::HoldWrites(bool hold)
{
    std::lock_guard lock(m_mutex);
    m_holdWrites = hold;
}

bool PreferencesDomain::Synchronize()
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    if (m_pending.empty() || m_holdWrites)
        return LoadLocked(file);
    if (!platform::EnsureFolder(file.parent_path())) {
        LogSaveFailure(file, errno, "Creating the folder of");
        m_pending.clear();
        LoadLocked(file);
        return false;
    }
    FileLock fileLock(file);
    if (!fileLock.held()) {
        LogSaveFailure(file, fileLock.error(), "Locking");
        if (fileLock.error() == EWOULDBLOCK)
            ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::Synchronize",
                            static_cast<uint32_t>(EWOULDBLOCK),
                            ("The settings file " + file.string() + " is locked by another process").c_str());
        m_pending.clear();
        return false;
    }
    errno = 0;
    if (!LoadLocked(file)) {
        LogSaveFailure(file, errno ? errno : EIO, "Reading");
        m_pending.clear();
        return false;
    }
    if (m_cacheMalformed)
        KeepDamaged(file);
    platform::PlistDictionary merged = WithPending(m_cache, m_pending);
    m_pending.clear();
    // The file already holds every change (a scan start setting values they have, a start-up
    // repair finding nothing to repair): it stays as it is, and nothing waits on the disk.
    if (m_loadedText && !m_cacheMalformed && merged == m_cache)
        return true;
    PlistValue whole(std::move(merged));
    int error = 0;
    if (platform::WritePlistFileAtomic(file, whole, &error, platform::kMaxPreferencesFileSize) !=
        platform::PlistFileError::None) {
        LogSaveFailure(file, error, "Writing");
        return false;
    }
    m_cache = std::move(*whole.dictionary());
    m_cacheMalformed = false;
    m_loadedText.reset(); // the file is what was written; the next read parses it once
    m_loadedStamp.reset();
    return true;
}

void PreferencesDomain::RemoveStaleTemporaries()
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    FileLock fileLock(file);
    if (fileLock.held())
        platform::RemoveStaleTemporaries(file);
}

bool PreferencesDomain::Backup()
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return true;
    FileLock fileLock(file);
    return fs::copy_file(file, file.string() + ".bak", fs::copy_options::overwrite_existing, ec) && !ec;
}

} // namespace qv::settings
