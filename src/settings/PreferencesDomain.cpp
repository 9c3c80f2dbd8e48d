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

// What the process knows of one domain file, shared by every domain object of that file and
// by its writer thread, which may outlive them: the file as last read or written, and the
// changes on their way to it. A domain object's changes not yet handed over stay its own.
struct PreferencesDomain::SharedFile {
    // The parsed file; immutable once made, so a writer reads it without the mutex.
    struct Parsed {
        platform::PlistDictionary dict;
        bool malformed = false;              // the file did not parse
        std::optional<std::string> text;     // the bytes it stands for
    };
    struct View {
        std::shared_ptr<const Parsed> parsed; // null: never read
        std::optional<PreferencesDomain::FileStamp> stamp; // the file's state when read or written
    };

    explicit SharedFile(fs::path f) : file(std::move(f)) {}
    const fs::path file;
    std::mutex mutex;             // guards the members below
    View view;
    Changes waiting;              // handed over by Synchronize, for the writer
    Changes writing;              // the writer's batch on its way to the disk
    bool writerRunning = false;   // a writer thread serves waiting
    bool stop = false;            // the quit: the writer ends
    std::condition_variable wake; // a stop, or more changes for the writer
};

struct PreferencesDomain::State {
    std::mutex mutex;             // guards the members below (a stray call from another thread)
    Changes pending;              // not yet handed to Synchronize
    bool holdWrites = false;      // Synchronize only re-reads
    std::shared_ptr<SharedFile> shared; // the file this object used last
};

namespace {

using SharedFile = PreferencesDomain::SharedFile;
using View = SharedFile::View;
using Parsed = SharedFile::Parsed;

// Whether Synchronize hands its writes to the writer thread (the application) or writes them
// itself.
std::atomic<bool> gWriteBehind {false};

// The shared state of each file that a domain object or a writer still holds.
std::shared_ptr<SharedFile> SharedFor(const fs::path& file)
{
    static std::mutex mutex;
    static std::map<fs::path, std::weak_ptr<SharedFile>> files;
    std::lock_guard lock(mutex);
    std::erase_if(files, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<SharedFile>& slot = files[file];
    std::shared_ptr<SharedFile> shared = slot.lock();
    if (!shared) {
        shared = std::make_shared<SharedFile>(file);
        slot = shared;
    }
    return shared;
}

// The writer threads of all files, and whom they tell of changes they cannot write.
struct Writers {
    struct Entry {
        std::shared_ptr<SharedFile> shared;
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
                std::lock_guard lock(e.shared->mutex);
                e.shared->stop = true;
            }
            e.shared->wake.notify_all();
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

// The file as it is now, from view when it has not changed since. ok is false when it
// cannot be read (the view is then empty). Touches no shared state: the writer calls it
// without the mutex.
View Load(const View& current, const fs::path& file, bool* ok)
{
    *ok = true;
    // The file as it was when last read or written: the view stands. A store open and a
    // scan synchronize hundreds of times, and the file may be large.
    const std::optional<PreferencesDomain::FileStamp> stamp = StampOf(file);
    if (stamp && current.parsed && current.stamp && *stamp == *current.stamp)
        return current;
    timespec readAt {};
    ::clock_gettime(CLOCK_REALTIME, &readAt);
    std::string text;
    const platform::PlistFileError read = platform::ReadPlistFileText(file, text, platform::kMaxPreferencesFileSize);
    // The same bytes as last time: the view is what they parse to.
    if (read == platform::PlistFileError::None && current.parsed && current.parsed->text &&
        *current.parsed->text == text)
        return {current.parsed, Trusted(stamp, readAt)};
    auto parsed = std::make_shared<Parsed>();
    View view {parsed, std::nullopt};
    switch (read) {
    case platform::PlistFileError::None: {
        auto v = PlistValue::fromXml(text, platform::kMaxPreferencesFileSize);
        if (v && v->dictionary())
            parsed->dict = std::move(*v->dictionary());
        else
            parsed->malformed = true;
        parsed->text = std::move(text);
        view.stamp = Trusted(stamp, readAt);
        return view;
    }
    case platform::PlistFileError::NotFound:
        return view;
    case platform::PlistFileError::Malformed:
        parsed->malformed = true;
        view.stamp = Trusted(stamp, readAt);
        return view;
    default:
        // A FIFO, device or socket in the file's place (or a link to one) never holds the
        // settings: it is set aside like a damaged file. A folder or a file we may not read
        // stays an error.
        if (IsSpecialFile(file)) {
            parsed->malformed = true;
            return view;
        }
        *ok = false;
        return view;
    }
}

// Re-reads the shared file's view, under its mutex. While the writer's batch is on its way
// the view stays: the writer puts the file it wrote in its place.
bool LoadLocked(SharedFile& f)
{
    if (!f.writing.empty() && f.view.parsed)
        return true;
    bool ok = true;
    f.view = Load(f.view, f.file, &ok);
    return ok;
}

struct WriteResult {
    int error = 0;              // 0: written (or nothing to write)
    const char* step = nullptr; // what failed
    View view;                  // the file as it is after it
};

// The file already holds every change (a scan start setting values they have, a start-up
// repair finding nothing to repair). Told change by change, as a copy of a large domain
// costs more than the look.
bool ChangesNothing(const View& view, const Changes& changes)
{
    if (!view.parsed || !view.parsed->text || view.parsed->malformed)
        return false;
    const platform::PlistDictionary& dict = view.parsed->dict;
    return std::all_of(changes.begin(), changes.end(), [&dict](const auto& change) {
        const auto it = dict.find(change.first);
        return change.second ? it != dict.end() && it->second == *change.second : it == dict.end();
    });
}

// Merges changes into the file as it is on disk now and writes it; the caller holds the
// file's lock. What was written is kept with the file's new stamp: no writer of ours changes
// the file while the lock is held, so it is read again only after another writer replaced it.
// Touches no shared state.
WriteResult Write(const View& base, const fs::path& file, const Changes& changes)
{
    errno = 0;
    bool ok = true;
    View now = Load(base, file, &ok);
    if (!ok)
        return {errno ? errno : EIO, "Reading", now};
    // Nothing to write: the file stays as it is, and nothing waits on the disk.
    if (ChangesNothing(now, changes))
        return {0, nullptr, now};
    if (now.parsed->malformed)
        KeepDamaged(file);
    PlistValue whole(WithChanges(now.parsed->dict, changes));
    std::string xml = whole.toXml();
    int error = 0;
    if (platform::WritePlistTextAtomic(file, xml, &error, platform::kMaxPreferencesFileSize) !=
        platform::PlistFileError::None) {
        return {error ? error : EIO, "Writing", now};
    }
    auto parsed = std::make_shared<Parsed>();
    parsed->dict = std::move(*whole.dictionary());
    parsed->text = std::move(xml);
    return {0, nullptr, View {std::move(parsed), StampOf(file)}};
}

// The writer of a file's handed-over changes: it takes the file's lock when it is free and
// writes them (and whatever was handed over meanwhile), with the mutex let go while it reads
// and writes the disk, so reads on the main thread never wait for the disk's flush. It never
// waits on the mutex while it holds the lock: the main thread may hold the mutex and wait
// (briefly) for the lock.
void RunWriter(std::shared_ptr<SharedFile> shared, std::shared_ptr<std::atomic<bool>> ended)
{
    SharedFile& f = *shared;
    const auto start = std::chrono::steady_clock::now();
    bool toldLocked = false;
    auto pause = std::chrono::milliseconds(2);
    std::unique_lock lock(f.mutex);
    while (!f.stop && !f.waiting.empty()) {
        lock.unlock();
        FileLock fileLock(f.file, std::chrono::milliseconds(0));
        const bool mine = fileLock.held() && lock.try_lock();
        const int error = fileLock.held() ? EWOULDBLOCK : fileLock.error();
        if (!mine) {
            fileLock.Release();
            lock.lock();
        }
        if (mine && (f.stop || f.waiting.empty()))
            break; // the lock is let go with fileLock
        if (mine) {
            f.writing = std::exchange(f.waiting, {});
            const Changes changes = f.writing;
            const View base = f.view;
            lock.unlock();
            const WriteResult written = Write(base, f.file, changes);
            fileLock.Release();
            lock.lock();
            f.writing.clear();
            // A write of the calling thread's own (it waited for the lock meanwhile) has put
            // a newer view in place.
            if (f.view.parsed == base.parsed)
                f.view = written.view;
            if (written.error != 0) {
                // Dropped, as a failed write on the calling thread drops them; the user is told.
                LogSaveFailure(f.file, written.error, written.step);
                lock.unlock();
                TellUnwritten(f.file, written.error);
                lock.lock();
            } else if (toldLocked) {
                ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::Synchronize", 0,
                                ("The settings changes that waited for " + f.file.string() + " are saved").c_str());
            }
            continue;
        }
        if (!fileLock.held() && error != EWOULDBLOCK) {
            // The lock cannot be had at all (its file cannot be made): a failed write.
            f.waiting.clear();
            LogSaveFailure(f.file, error, "Locking");
            lock.unlock();
            TellUnwritten(f.file, error);
            lock.lock();
            continue;
        }
        if (!toldLocked && std::chrono::steady_clock::now() - start >= kWriterPatience) {
            toldLocked = true;
            ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::Synchronize",
                            static_cast<uint32_t>(EWOULDBLOCK),
                            ("The settings file " + f.file.string() +
                             " stays locked by another process: the changes are not saved yet")
                                .c_str());
            lock.unlock();
            TellUnwritten(f.file, EWOULDBLOCK);
            lock.lock();
            continue;
        }
        f.wake.wait_for(lock, pause);
        pause = std::min(pause * 2, kWriterPoll);
    }
    f.writerRunning = false;
    lock.unlock();
    ended->store(true);
}

// Hands changes to the file's writer, starting it when none runs; under the file's mutex.
void HandToWriter(const std::shared_ptr<SharedFile>& shared, Changes& changes)
{
    SharedFile& f = *shared;
    for (auto& [k, v] : changes)
        f.waiting.insert_or_assign(k, std::move(v));
    changes.clear();
    if (f.writerRunning) {
        f.wake.notify_all();
        return;
    }
    f.writerRunning = true;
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
    w.entries.push_back({shared, std::thread(RunWriter, shared, ended), ended});
}

// The reading order: this object's own changes, those on their way to the file, the file.
const std::optional<PlistValue>* Find(const Changes& changes, std::string_view key)
{
    const auto it = changes.find(key);
    return it == changes.end() ? nullptr : &it->second;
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

// The shared state of the file the domain names now (the home may change in between).
static PreferencesDomain::SharedFile& SharedOf(PreferencesDomain::State& s, const fs::path& file)
{
    if (!s.shared || s.shared->file != file)
        s.shared = SharedFor(file);
    return *s.shared;
}

bool PreferencesDomain::Exists() const
{
    const fs::path file = File();
    std::error_code ec;
    if (fs::exists(file, ec))
        return true;
    // Handed over, on its way to the file.
    std::lock_guard lock(m_state->mutex);
    SharedFile& f = SharedOf(*m_state, file);
    std::lock_guard shared(f.mutex);
    return !f.waiting.empty() || !f.writing.empty();
}

std::optional<PlistValue> PreferencesDomain::Copy(std::string_view key)
{
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    SharedFile& f = SharedOf(s, File());
    if (const auto* v = Find(s.pending, key))
        return *v;
    std::lock_guard shared(f.mutex);
    if (!f.view.parsed)
        LoadLocked(f);
    if (const auto* v = Find(f.waiting, key))
        return *v;
    if (const auto* v = Find(f.writing, key))
        return *v;
    if (auto it = f.view.parsed->dict.find(key); it != f.view.parsed->dict.end())
        return it->second;
    return std::nullopt;
}

PlistValue PreferencesDomain::CopyAll()
{
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    SharedFile& f = SharedOf(s, File());
    std::lock_guard shared(f.mutex);
    if (!f.view.parsed)
        LoadLocked(f);
    return PlistValue(WithChanges(WithChanges(WithChanges(f.view.parsed->dict, f.writing), f.waiting), s.pending));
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
    SharedFile& f = SharedOf(*m_state, File());
    std::lock_guard shared(f.mutex);
    return LoadLocked(f);
}

void PreferencesDomain::HoldWrites(bool hold)
{
    std::lock_guard lock(m_state->mutex);
    m_state->holdWrites = hold;
}

void PreferencesDomain::WriteBehind(bool on)
{
    gWriteBehind.store(on);
}

bool PreferencesDomain::Synchronize()
{
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    const fs::path file = File();
    SharedFile& f = SharedOf(s, file);
    const std::shared_ptr<SharedFile> shared = s.shared;
    std::lock_guard sharedLock(f.mutex);
    if (s.pending.empty() || s.holdWrites)
        return LoadLocked(f);
    // The writer has changes for the file already: these go with them, in order, and the
    // calling thread does not wait for the lock again.
    if (!f.waiting.empty()) {
        HandToWriter(shared, s.pending);
        LoadLocked(f);
        return true;
    }
    if (!platform::EnsureFolder(file.parent_path())) {
        LogSaveFailure(file, errno, "Creating the folder of");
        s.pending.clear();
        LoadLocked(f);
        return false;
    }
    const bool behind = gWriteBehind.load();
    FileLock fileLock(file, behind ? std::chrono::milliseconds(0) : kLockWait);
    if (!fileLock.held() && fileLock.error() != EWOULDBLOCK) {
        // The lock's file cannot be made (a folder we may not write): nothing can be saved.
        LogSaveFailure(file, fileLock.error(), "Locking");
        s.pending.clear();
        return false;
    }
    if (behind) {
        fileLock.Release();
        // Changes the file holds already cost no write; the others go to the writer, and
        // the calling thread never waits on the disk's flush.
        LoadLocked(f);
        if (ChangesNothing(f.view, s.pending) && f.writing.empty()) {
            s.pending.clear();
            return true;
        }
        HandToWriter(shared, s.pending);
        return true;
    }
    if (!fileLock.held()) {
        LogSaveFailure(file, fileLock.error(), "Locking");
        ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::Synchronize",
                        static_cast<uint32_t>(EWOULDBLOCK),
                        ("The settings file " + file.string() +
                         " is locked by another process: the changes are saved when it is free")
                            .c_str());
        // Kept, and written off the calling thread once the lock is free.
        HandToWriter(shared, s.pending);
        LoadLocked(f);
        return true;
    }
    const Changes changes = std::exchange(s.pending, {});
    const WriteResult written = Write(f.view, file, changes);
    f.view = written.view;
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
    // A batch on its way to the disk is written whole first.
    Writers::Stop(entries);
    for (Writers::Entry& e : entries) {
        SharedFile& f = *e.shared;
        std::lock_guard lock(f.mutex);
        f.stop = false;
        if (f.waiting.empty())
            continue;
        const Changes changes = std::exchange(f.waiting, {});
        const auto left = std::max(std::chrono::steady_clock::duration::zero(), until - std::chrono::steady_clock::now());
        FileLock fileLock(f.file, std::chrono::duration_cast<std::chrono::milliseconds>(left));
        if (!fileLock.held()) {
            LogSaveFailure(f.file, fileLock.error(), "Locking");
            ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, "PreferencesDomain::FinishWrites",
                            static_cast<uint32_t>(fileLock.error()),
                            ("The settings changes could not be saved: " + f.file.string() +
                             " is locked by another process")
                                .c_str());
            continue;
        }
        const WriteResult written = Write(f.view, f.file, changes);
        f.view = written.view;
        if (written.error != 0)
            LogSaveFailure(f.file, written.error, written.step);
    }
}

} // namespace qv::settings
