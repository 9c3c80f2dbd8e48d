// Settings changed while another process holds the store's lock are kept and reach the file
// once the lock is free, with no further call; the quit tries once more within its bound; a
// write that fails in the background is told once.
#include "settings/PreferencesDomain.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/plist/PlistInputCheck.h"
#include "support/OwnTime.h"
#include "support/RunQueueWaits.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;
using qv::settings::PreferencesDomain;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Another process that takes the file's lock and keeps it until released, or for a while.
class LockHolder {
public:
    // keep: how long the holder keeps the lock on its own; zero: until Release.
    explicit LockHolder(const fs::path& file, milliseconds keep = milliseconds(0))
    {
        const std::string lock = file.string() + ".lock";
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            if (keep.count() > 0) {
                const timespec pause{time_t(keep.count() / 1000), long(keep.count() % 1000) * 1'000'000};
                ::nanosleep(&pause, nullptr);
            } else {
                char c;
                (void)!::read(m_release[0], &c, 1);
            }
            ::_exit(0);
        }
        char ok = 'n';
        m_held = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder()
    {
        Release();
        ::close(m_release[0]);
        ::close(m_release[1]);
    }
    bool held() const { return m_held; }
    void Release()
    {
        if (m_pid <= 0)
            return;
        (void)!::write(m_release[1], "x", 1);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    bool m_held = false;
};

void WriteEntries(const fs::path& file, PlistDictionary entries)
{
    fs::create_directories(file.parent_path());
    int error = 0;
    ASSERT_EQ(qv::platform::WritePlistFileAtomic(file, PlistValue(std::move(entries)), &error,
                                                  qv::platform::kMaxPreferencesFileSize),
              qv::platform::PlistFileError::None)
        << error;
}

// The file's entries as they are on disk.
PlistDictionary OnDisk(const fs::path& file)
{
    PlistValue v;
    if (qv::platform::ReadPlistFile(file, v) != qv::platform::PlistFileError::None || !v.dictionary())
        return {};
    return *v.dictionary();
}

std::string StringIn(const PlistDictionary& d, const std::string& key)
{
    auto it = d.find(key);
    return it != d.end() && it->second.string() ? *it->second.string() : "";
}

// Waits up to bound for the file to hold value under key.
bool FileGets(const fs::path& file, const std::string& key, const std::string& value, milliseconds bound)
{
    for (const auto until = Clock::now() + bound; Clock::now() < until;) {
        if (StringIn(OnDisk(file), key) == value)
            return true;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return StringIn(OnDisk(file), key) == value;
}

TEST(PreferencesDomainHeldLock, ChangesMadeWhileAnotherProcessHoldsTheLockReachTheFileWhenItIsFree)
{
    qv::test::TempHome home;
    PreferencesDomain domain("com.test.HeldLock");
    const fs::path file = domain.File();
    WriteEntries(file, {{"value", PlistValue("first")}, {"count", PlistValue(int64_t(0))}});

    LockHolder holder(file);
    ASSERT_TRUE(holder.held());
    domain.Set("value", PlistValue("mine"));
    // The calling thread's own times: a busy machine's wait for a free core left out.
    const qv::test::OwnTime start;
    EXPECT_TRUE(domain.Synchronize());
    EXPECT_LT(start.elapsed(), milliseconds(200));
    // Kept while they wait: every read sees them.
    auto seen = domain.Copy("value");
    EXPECT_EQ(seen && seen->string() ? *seen->string() : "", "mine");
    // More changes while the lock is still held go the same way, without waiting again.
    const qv::test::OwnTime again;
    for (int64_t i = 1; i <= 20; ++i) {
        domain.Set("count", PlistValue(i));
        EXPECT_TRUE(domain.Synchronize());
    }
    EXPECT_LT(again.elapsed(), milliseconds(500));
    const PlistValue all = domain.CopyAll();
    ASSERT_TRUE(all.dictionary());
    EXPECT_EQ(StringIn(*all.dictionary(), "value"), "mine");
    // The holder writes an entry of its own before it lets go.
    PlistDictionary theirs = OnDisk(file);
    theirs["theirs"] = PlistValue("kept");
    WriteEntries(file, theirs);
    EXPECT_EQ(StringIn(OnDisk(file), "value"), "first");

    holder.Release();
    ASSERT_TRUE(FileGets(file, "value", "mine", milliseconds(3000)));
    const PlistDictionary written = OnDisk(file);
    EXPECT_EQ(StringIn(written, "theirs"), "kept");
    ASSERT_TRUE(written.count("count"));
    EXPECT_EQ(written.at("count").integer().value_or(-1), 20);
}

// The quit's last try waits for the lock only within its bound: a holder that lets go in
// time gets the changes written, one that does not keeps the quit short.
TEST(PreferencesDomainHeldLock, TheQuitWritesWhatWaitsWithinItsBound)
{
    struct Case {
        milliseconds holderKeeps; // zero: until the end of the case
        bool written;
    } cases[] = {{milliseconds(250), true}, {milliseconds(0), false}};
    for (const Case& c : cases) {
        qv::test::TempHome home;
        PreferencesDomain domain("com.test.HeldAtQuit");
        const fs::path file = domain.File();
        WriteEntries(file, {{"value", PlistValue("first")}});
        LockHolder holder(file, c.holderKeeps);
        ASSERT_TRUE(holder.held());
        domain.Set("value", PlistValue("mine"));
        EXPECT_TRUE(domain.Synchronize());

        // This thread's waits for a core are left out.
        qv::test::RunQueueWaits waits;
        waits.addThisThread();
        const auto start = Clock::now();
        PreferencesDomain::FinishWrites(milliseconds(500));
        const auto took = waits.less(Clock::now() - start);
        EXPECT_LT(took, milliseconds(800)) << std::chrono::duration_cast<milliseconds>(took).count() << " ms";
        EXPECT_EQ(StringIn(OnDisk(file), "value"), c.written ? "mine" : "first") << c.holderKeeps.count();
        holder.Release();
    }
}

// A write that fails once the lock is free (a folder in the file's place) drops the changes,
// as a failed save on the main thread does, and is told once.
TEST(PreferencesDomainHeldLock, AFailedWriteAfterTheLockIsToldOnce)
{
    qv::test::TempHome home;
    std::atomic<int> told{0};
    std::atomic<int> error{0};
    PreferencesDomain::SetUnwrittenNotice([&](const fs::path&, int e) {
        error = e;
        ++told;
    });
    {
        PreferencesDomain domain("com.test.HeldThenFailed");
        const fs::path file = domain.File();
        WriteEntries(file, {{"value", PlistValue("first")}});
        LockHolder holder(file);
        ASSERT_TRUE(holder.held());
        domain.Set("value", PlistValue("mine"));
        EXPECT_TRUE(domain.Synchronize());
        fs::remove(file);
        fs::create_directories(file / "inside");
        holder.Release();
        for (const auto until = Clock::now() + milliseconds(3000); told == 0 && Clock::now() < until;)
            std::this_thread::sleep_for(milliseconds(20));
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_EQ(told, 1);
        EXPECT_NE(error, 0);
        EXPECT_FALSE(domain.Copy("value").has_value());
    }
    PreferencesDomain::SetUnwrittenNotice(nullptr);
}

} // namespace

// The application's writes go behind it: Synchronize answers without waiting for the lock
// (or the disk), and until the writer has written them every domain object of the file reads
// them (the scan start writes and reads the carrier-sheet settings through objects of its
// own). A folder that cannot be written fails at once.
TEST(PreferencesDomainHeldLock, WritesBehindTheCallerAreReadByEveryObjectOfTheFile)
{
    qv::test::TempHome home;
    PreferencesDomain::WriteBehind(true);
    {
        PreferencesDomain writer("com.test.Behind");
        const fs::path file = writer.File();
        WriteEntries(file, {{"value", PlistValue("first")}, {"other", PlistValue("kept")}});
        LockHolder holder(file);
        ASSERT_TRUE(holder.held());
        writer.Set("value", PlistValue("mine"));
        // What the caller waited on its own account: a try for the lock would be most of 90 ms
        // of it, however busy the machine (its work and its waits for a core are left out).
        const qv::test::OwnTime span;
        EXPECT_TRUE(writer.Synchronize());
        EXPECT_LT(span.waited(), milliseconds(50)) << "the caller waited for the lock";
        {
            PreferencesDomain reader("com.test.Behind");
            EXPECT_EQ(StringIn(*reader.CopyAll().dictionary(), "value"), "mine");
            ASSERT_TRUE(reader.Copy("other").has_value());
            reader.Set("other", PlistValue("changed"));
            EXPECT_TRUE(reader.Synchronize());
        }
        PreferencesDomain later("com.test.Behind");
        EXPECT_EQ(later.Copy("other"), PlistValue("changed"));
        EXPECT_EQ(StringIn(OnDisk(file), "value"), "first");
        holder.Release();
        EXPECT_TRUE(FileGets(file, "value", "mine", milliseconds(3000)));
        EXPECT_TRUE(FileGets(file, "other", "changed", milliseconds(3000)));
    }
    {
        // The lock's file cannot be made (a link into a folder that does not exist).
        PreferencesDomain blocked("com.test.BehindBlocked");
        fs::create_symlink(home.path() / "gone" / "lock", blocked.File().string() + ".lock");
        blocked.Set("value", PlistValue("mine"));
        EXPECT_FALSE(blocked.Synchronize());
        EXPECT_FALSE(blocked.Exists());
    }
    PreferencesDomain::FinishWrites(milliseconds(500));
    PreferencesDomain::WriteBehind(false);
}
