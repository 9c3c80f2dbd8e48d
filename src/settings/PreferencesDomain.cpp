// The preferences domain file with merge-on-write under an advisory file lock.
#include "settings/PreferencesDomain.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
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

// The longest the store waits for another process's lock on the main thread, which must
// not stall longer than its budget. A holder that keeps the lock longer leaves the changes
// to the domain's writer thread.
constexpr auto kLockWait = std::chrono::milliseconds(90);
// How long the writer waits for the lock before the user is told that the settings are not
// saved yet; it goes on waiting (they are still written when the lock comes free).
constexpr auto kWriterPatience = std::chrono::seconds(10);
// The writer's longest pause between two tries of the lock.
constexpr auto kWriterPoll = std::chrono::milliseconds(50);

// Holds an exclusive flock on "<file>.lock" for the lifetime of the object (or until
// Release), if it can be taken within wait.
class FileLock {
public:
    FileLock(const fs::path& file, std::chrono::milliseconds wait)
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
        const auto until = std::chrono::steady_clock::now() + wait;
        auto pause = std::chrono::milliseconds(1);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            const auto now = std::chrono::steady_clock::now();
            if ((err != EWOULDBLOCK && err != EINTR) || now >= until) {
                m_error = err == EINTR ? EWOULDBLOCK : err;
                Release();
                return;
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_fd >= 0; }
    int error() const { return m_error; }
    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
        m_fd = -1;
    }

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

using Changes = std::map<std::string, std::optional<platform::PlistValue>, std::less<>>; // nullopt: removal

// The stored dictionary with the changes applied.
platform::PlistDictionary WithChanges(platform::PlistDictionary all, const Changes& changes)
{
    for (auto& [k, v] : changes) {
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

struct PreferencesDomain::State {
    std::mutex mutex;                         // guards the members below
    fs::path loadedFrom;                      // file the cache was read from
    platform::PlistDictionary cache;          // the file as last read or written
    bool cacheMalformed = false;              // the file did not parse
    std::optional<std::string> loadedText;    // the bytes the cache stands for
    std::optional<FileStamp> loadedStamp;     // the file's state when they were read or written
    bool holdWrites = false;                  // Synchronize only re-reads
    Changes pending;                          // not yet handed to Synchronize
    Changes waiting;                          // handed to Synchronize, waiting for the file's lock
    fs::path waitingFor;                      // the file they go to
    bool writerRunning = false;               // a writer thread serves waiting
    bool stop = false;                        // the quit: the writer ends
    std::condition_variable wake;             // a stop, or more changes for the writer
};

namespace {

using State = PreferencesDomain::State;

// The writer threads of all domains, and whom they tell of changes they cannot write.
struct Writers {
    struct Entry {
        std::shared_ptr<State> state;
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::mutex mutex; // guards entries
    std::vector<Entry> entries;
    std::mutex noticeMutex; // guards notice, and is held while it runs
    std::function<void(const fs::path&, int)> notice;

    static void Stop(std::vector<Entry>& entries)
    {
        for (Entry& e : entries) {
            {
                std::lock_guard lock(e.state->mutex);
                e.state->stop = true;
            }
            e.state->wake.notify_all();
        }
        for (Entry& e : entries)
            if (e.thread.joinable())
                e.thread.join();
    }
    // A thread still running at exit would end the process abnormally. What still waits
    // for the lock is the quit's to write (FinishWrites), not this.
    ~Writers() { Stop(entries); }
};

Writers& AllWriters()
{
    static Writers writers;
    return writers;
}

void TellUnwritten(const fs::path& file, int error)
{
    Writers& w = AllWriters();
    std::lock_guard lock(w.noticeMutex);
    if (w.notice)
        w.notice(file, error);
}

bool LoadLocked(State& s, const fs::path& file)
{
    // The file as it was when last read or written: the cache stands. A store open and a
    // scan synchronize hundreds of times, and the file may be large.
    const std::optional<PreferencesDomain::FileStamp> stamp = StampOf(file);
    if (stamp && s.loadedStamp && s.loadedFrom == file && *stamp == *s.loadedStamp)
        return true;
    timespec readAt {};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    std::string text;
    const platform::PlistFileError read = platform::ReadPlistFileText(file, text, platform::kMaxPreferencesFileSize);
    // The same bytes as last time: the cache is what they parse to.
    if (read == platform::PlistFileError::None && s.loadedText && s.loadedFrom == file && *s.loadedText == text) {
        s.loadedStamp = Trusted(stamp, readAt);
        return true;
    }
    s.loadedFrom = file;
    s.loadedText.reset();
    s.loadedStamp.reset();
    s.cache.clear();
    s.cacheMalformed = false;
    switch (read) {
    case platform::PlistFileError::None: {
        auto v = PlistValue::fromXml(text, platform::kMaxPreferencesFileSize);
        if (v && v->dictionary())
            s.cache = std::move(*v->dictionary());
        else
            s.cacheMalformed = true;
        s.loadedText = std::move(text);
        s.loadedStamp = Trusted(stamp, readAt);
        return true;
    }
    case platform::PlistFileError::NotFound:
        return true;
    case platform::PlistFileError::Malformed:
        s.cacheMalformed = true;
        s.loadedStamp = Trusted(stamp, readAt);
        return true;
    default:
        // A FIFO, device or socket in the file's place (or a link to one) never holds the
        // settings: it is set aside like a damaged file. A folder or a file we may not read
        // stays an error.
        if (IsSpecialFile(file)) {
            s.cacheMalformed = true;
            return true;
        }
        return false;
    }
}

struct WriteResult {
    int error = 0;              // 0: written (or nothing to write)
    const char* step = nullptr; // what failed
};

// Merges changes into the file as it is on disk now and writes it, under the file's lock
// and the state's mutex. What was written is kept with the file's new stamp: no writer of
// ours changes the file while the lock is held, so it is read again only after another
// writer replaced it.
WriteResult WriteLocked(State& s, const fs::path& file, const Changes& changes)
{
    errno = 0;
    if (!LoadLocked(s, file))
        return {errno ? errno : EIO, "Reading"};
    // The file already holds every change (a scan start setting values they have, a start-up
    // repair finding nothing to repair): it stays as it is, and nothing waits on the disk.
    // Told change by change, as a copy of a large domain costs more than the look.
    const bool changesNothing = std::all_of(changes.begin(), changes.end(), [&s](const auto& change) {
        const auto it = s.cache.find(change.first);
        return change.second ? it != s.cache.end() && it->second == *change.second : it == s.cache.end();
    });
    if (s.loadedText && !s.cacheMalformed && changesNothing)
        return {};
    if (s.cacheMalformed)
        KeepDamaged(file);
    platform::PlistDictionary merged = WithChanges(s.cache, changes);
    PlistValue whole(std::move(merged));
    std::string xml = whole.toXml();
    int error = 0;
    if (platform::WritePlistTextAtomic(file, xml, &error, platform::kMaxPreferencesFileSize) !=
        platform::PlistFileError::None) {
        return {error ? error : EIO, "Writing"};
    }
    s.cache = std::move(*whole.dictionary());
    s.cacheMalformed = false;
    s.loadedFrom = file;
    s.loadedStamp = StampOf(file);
    s.loadedText = std::move(xml);
    return {};
}

// The writer of a domain's changes that wait for the file's lock: it tries the lock until it
// is free and writes them then (and whatever the main thread handed over meanwhile). It never
// waits on the state's mutex while it holds the lock: the main thread may hold the mutex and
// wait (briefly) for the lock.
void RunWriter(std::shared_ptr<State> state, std::shared_ptr<std::atomic<bool>> ended)
{
    State& s = *state;
    const auto start = std::chrono::steady_clock::now();
    bool toldLocked = false;
    auto pause = std::chrono::milliseconds(2);
    std::unique_lock lock(s.mutex);
    while (!s.stop && !s.waiting.empty()) {
        const fs::path file = s.waitingFor;
        lock.unlock();
        FileLock fileLock(file, std::chrono::milliseconds(0));
        const bool mine = fileLock.held() && lock.try_lock();
        const int error = fileLock.held() ? EWOULDBLOCK : fileLock.error();
        if (!mine) {
            fileLock.Release();
            lock.lock();
        }
        if (mine && (s.stop || s.waiting.empty()))
            break; // the lock is let go with fileLock
        if (mine) {
            const Changes changes = std::exchange(s.waiting, {});
            const WriteResult written = WriteLocked(s, file, changes);
            fileLock.Release();
            if (written.error != 0) {
                // Dropped, as a failed write on the main thread drops them; the user is told.
                LogSaveFailure(file, written.error, written.step);
                lock.unlock();
                TellUnwritten(file, written.error);
                lock.lock();
            } else if (toldLocked) {
                ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::Synchronize", 0,
                                ("The settings changes that waited for " + file.string() + " are saved").c_str());
            }
            continue;
        }
        if (!fileLock.held() && error != EWOULDBLOCK) {
            // The lock cannot be had at all (its file cannot be made): a failed write.
            s.waiting.clear();
            LogSaveFailure(file, error, "Locking");
            lock.unlock();
            TellUnwritten(file, error);
            lock.lock();
            continue;
        }
        if (!toldLocked && std::chrono::steady_clock::now() - start >= kWriterPatience) {
            toldLocked = true;
            ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::Synchronize",
                            static_cast<uint32_t>(EWOULDBLOCK),
                            ("The settings file " + file.string() +
                             " stays locked by another process: the changes are not saved yet")
                                .c_str());
            lock.unlock();
            TellUnwritten(file, EWOULDBLOCK);
            lock.lock();
            continue;
        }
        s.wake.wait_for(lock, pause);
        pause = std::min(pause * 2, kWriterPoll);
    }
    s.writerRunning = false;
    lock.unlock();
    ended->store(true);
}

// Hands the pending changes to the domain's writer, starting it when none runs; under the
// state's mutex.
void HandToWriter(const std::shared_ptr<State>& state, const fs::path& file)
{
    State& s = *state;
    for (auto& [k, v] : s.pending)
        s.waiting.insert_or_assign(k, std::move(v));
    s.pending.clear();
    s.waitingFor = file;
    if (s.writerRunning) {
        s.wake.notify_all();
        return;
    }
    s.writerRunning = true;
    Writers& w = AllWriters();
    std::lock_guard lock(w.mutex);
    // Writers that ended are joined here: they take no lock any more.
    std::erase_if(w.entries, [](Writers::Entry& e) {
        if (!e.ended->load())
            return false;
        e.thread.join();
        return true;
    });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    w.entries.push_back({state, std::thread(RunWriter, state, ended), ended});
}

} // namespace

PreferencesDomain::PreferencesDomain(std::string domain)
    : m_domain(std::move(domain)), m_state(std::make_shared<State>())
{
}

PreferencesDomain::~PreferencesDomain() = default;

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

std::optional<PlistValue> PreferencesDomain::Copy(std::string_view key)
{
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    fs::path file = File();
    if (s.loadedFrom != file)
        LoadLocked(s, file);
    if (auto it = s.pending.find(key); it != s.pending.end())
        return it->second;
    if (auto it = s.waiting.find(key); it != s.waiting.end())
        return it->second;
    if (auto it = s.cache.find(key); it != s.cache.end())
        return it->second;
    return std::nullopt;
}

PlistValue PreferencesDomain::CopyAll()
{
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    fs::path file = File();
    if (s.loadedFrom != file)
        LoadLocked(s, file);
    return PlistValue(WithChanges(WithChanges(s.cache, s.waiting), s.pending));
}

void PreferencesDomain::Set(std::string_view key, PlistValue value)
{
    std::lock_guard lock(m_state->mutex);
    m_state->pending[std::string(key)] = std::move(value);
}

void PreferencesDomain::Remove(std::string_view key)
{
    std::lock_guard lock(m_state->mutex);
    m_state->pending[std::string(key)] = std::nullopt;
}

void PreferencesDomain::DiscardPending()
{
    std::lock_guard lock(m_state->mutex);
    m_state->pending.clear();
}

bool PreferencesDomain::Reload()
{
    std::lock_guard lock(m_state->mutex);
    return LoadLocked(*m_state, File());
}

void PreferencesDomain::HoldWrites(bool hold)
{
    std::lock_guard lock(m_state->mutex);
    m_state->holdWrites = hold;
}

bool PreferencesDomain::Synchronize()
{
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    fs::path file = File();
    if (s.pending.empty() || s.holdWrites)
        return LoadLocked(s, file);
    // The writer waits for the lock already: these changes go with it, and the main thread
    // does not wait for the lock again.
    if (!s.waiting.empty() && s.waitingFor == file) {
        HandToWriter(m_state, file);
        LoadLocked(s, file);
        return true;
    }
    if (!platform::EnsureFolder(file.parent_path())) {
        LogSaveFailure(file, errno, "Creating the folder of");
        s.pending.clear();
        LoadLocked(s, file);
        return false;
    }
    FileLock fileLock(file, kLockWait);
    if (!fileLock.held()) {
        LogSaveFailure(file, fileLock.error(), "Locking");
        if (fileLock.error() == EWOULDBLOCK) {
            ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::Synchronize",
                            static_cast<uint32_t>(EWOULDBLOCK),
                            ("The settings file " + file.string() +
                             " is locked by another process: the changes are saved when it is free")
                                .c_str());
            // Kept, and written off the main thread once the lock is free.
            HandToWriter(m_state, file);
            LoadLocked(s, file);
            return true;
        }
        s.pending.clear();
        return false;
    }
    const Changes changes = std::exchange(s.pending, {});
    const WriteResult written = WriteLocked(s, file, changes);
    if (written.error != 0)
        LogSaveFailure(file, written.error, written.step);
    return written.error == 0;
}

void PreferencesDomain::RemoveStaleTemporaries()
{
    std::lock_guard lock(m_state->mutex);
    fs::path file = File();
    FileLock fileLock(file, kLockWait);
    if (fileLock.held())
        platform::RemoveStaleTemporaries(file);
}

bool PreferencesDomain::Backup()
{
    std::lock_guard lock(m_state->mutex);
    fs::path file = File();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return true;
    FileLock fileLock(file, kLockWait);
    return fs::copy_file(file, file.string() + ".bak", fs::copy_options::overwrite_existing, ec) && !ec;
}

void PreferencesDomain::SetUnwrittenNotice(std::function<void(const fs::path& file, int error)> notice)
{
    Writers& w = AllWriters();
    std::lock_guard lock(w.noticeMutex);
    w.notice = std::move(notice);
}

void PreferencesDomain::FinishWrites(std::chrono::milliseconds bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    std::vector<Writers::Entry> entries;
    {
        Writers& w = AllWriters();
        std::lock_guard lock(w.mutex);
        entries.swap(w.entries);
    }
    Writers::Stop(entries);
    for (Writers::Entry& e : entries) {
        State& s = *e.state;
        std::lock_guard lock(s.mutex);
        s.stop = false;
        if (s.waiting.empty())
            continue;
        const fs::path file = s.waitingFor;
        const Changes changes = std::exchange(s.waiting, {});
        const auto left = std::max(std::chrono::steady_clock::duration::zero(), until - std::chrono::steady_clock::now());
        FileLock fileLock(file, std::chrono::duration_cast<std::chrono::milliseconds>(left));
        if (!fileLock.held()) {
            LogSaveFailure(file, fileLock.error(), "Locking");
            ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::FinishWrites",
                            static_cast<uint32_t>(fileLock.error()),
                            ("The settings changes could not be saved: " + file.string() +
                             " is locked by another process")
                                .c_str());
            continue;
        }
        if (const WriteResult written = WriteLocked(s, file, changes); written.error != 0)
            LogSaveFailure(file, written.error, written.step);
    }
}

} // namespace qv::settings
