// The settings store reads its file once and again only when the file changed on disk:
// a store open and a scan synchronize hundreds of times, and the file may be large.
#include "settings/PreferencesDomain.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/folders/Folders.h"
#include "platform/plist/PlistInputCheck.h"
#include "support/BytesRead.h"
#include "support/OwnTime.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;
using qv::test::BytesRead;

// The domain's file with an entry "value" and padding to about size bytes.
void WriteDomain(const fs::path& file, const std::string& value, size_t size)
{
    PlistDictionary d;
    d["value"] = PlistValue(value);
    d["padding"] = PlistValue(std::string(size, 'p'));
    fs::create_directories(file.parent_path());
    int error = 0;
    ASSERT_EQ(qv::platform::WritePlistFileAtomic(file, PlistValue(std::move(d)), &error, qv::platform::kMaxPreferencesFileSize),
              qv::platform::PlistFileError::None)
        << error;
}

// Puts the file's modification time back to what it was: only the change time and the
// file's identity tell of the change.
void SetModified(const fs::path& file, const timespec& when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

timespec Modified(const fs::path& file)
{
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mtim;
}

std::string ValueIn(qv::settings::PreferencesDomain& domain)
{
    const auto v = domain.Copy("value");
    return v && v->string() ? *v->string() : "";
}

TEST(PreferencesDomainReads, AnUnchangedFileIsReadOnceAndEveryChangeIsSeen)
{
    qv::test::TempHome home;
    qv::settings::PreferencesDomain domain("com.test.Reads");
    const fs::path file = domain.File();
    WriteDomain(file, "first", 1 << 20);
    // A file written a moment ago may change again within its clock's tick: it is trusted
    // once that has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    ASSERT_TRUE(domain.Reload());
    EXPECT_EQ(ValueIn(domain), "first");

    const uint64_t before = BytesRead();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(domain.Synchronize());
    const uint64_t read = BytesRead() - before;
    EXPECT_LT(read, uint64_t(1) << 20) << read << " bytes read for 200 synchronizations of a 1 MB file";

    // Rewritten in place, the same size, its modification time put back.
    const timespec was = Modified(file);
    {
        std::string text;
        ASSERT_EQ(qv::platform::ReadPlistFileText(file, text, qv::platform::kMaxPreferencesFileSize),
                  qv::platform::PlistFileError::None);
        text.replace(text.find("first"), 5, "other");
        std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.write(text.data(), std::streamsize(text.size()));
    }
    SetModified(file, was);
    ASSERT_TRUE(domain.Synchronize());
    EXPECT_EQ(ValueIn(domain), "other");

    // Replaced by another file of the same size and time.
    WriteDomain(file, "third", 1 << 20);
    SetModified(file, was);
    ASSERT_TRUE(domain.Reload());
    EXPECT_EQ(ValueIn(domain), "third");

    // Removed: the domain is empty.
    fs::remove(file);
    ASSERT_TRUE(domain.Reload());
    EXPECT_EQ(ValueIn(domain), "");
}

// What the store wrote itself it knows: syncs and reads after a write of its own read the
// file no more, however soon they come; another process's rewrite is still seen.
TEST(PreferencesDomainReads, AfterAWriteOfItsOwnTheFileIsReadOnlyWhenAnotherWriterChangesIt)
{
    qv::test::TempHome home;
    qv::settings::PreferencesDomain domain("com.test.OwnWrites");
    const fs::path file = domain.File();
    WriteDomain(file, "first", 1 << 20);
    ASSERT_TRUE(domain.Reload());
    domain.Set("value", PlistValue("mine"));
    ASSERT_TRUE(domain.Synchronize());

    const uint64_t before = BytesRead();
    for (const char* value : {"mine", "again"}) {
        domain.Set("value", PlistValue(value));
        ASSERT_TRUE(domain.Synchronize());
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(domain.Synchronize());
            EXPECT_EQ(ValueIn(domain), value);
            EXPECT_TRUE(domain.CopyAll().dictionary());
        }
    }
    const uint64_t read = BytesRead() - before;
    EXPECT_LT(read, uint64_t(16) << 10) << read << " bytes read for 2 writes and 200 synchronizations of a 1 MB file";

    // Another process rewrites it in place at once.
    const fs::path next = home.path() / "next.plist";
    WriteDomain(next, "theirs", 1 << 20);
    pid_t cp = -1;
    const std::string from = next.string(), to = file.string();
    char* const argv[] = {const_cast<char*>("cp"), const_cast<char*>(from.c_str()), const_cast<char*>(to.c_str()),
                          nullptr};
    ASSERT_EQ(::posix_spawn(&cp, "/bin/cp", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(cp, &status, 0), cp);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(domain.Synchronize());
    EXPECT_EQ(ValueIn(domain), "theirs");
}

} // namespace

namespace {

// Another process holds the store's lock for a while (or for good): the store answers
// within the main thread's stall budget, a save leaving its changes to the writer rather
// than waiting; a folder in the lock's place locks as a file does.
TEST(PreferencesDomainLock, ALockHeldElsewhereIsWaitedForOnlyBrieflyAndAFolderLocksToo)
{
    qv::test::TempHome home;
    qv::settings::PreferencesDomain domain("com.test.Lock");
    const fs::path file = domain.File();
    const fs::path lock = file.string() + ".lock";
    fs::create_directories(file.parent_path());

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        ::flock(fd, LOCK_EX);
        (void)!::write(ready[1], "x", 1);
        ::sleep(3);
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // Each call within the budget (and some room), less the calling thread's waits for a
    // free core on a busy machine.
    auto within = [](const std::function<void()>& call) {
        const qv::test::OwnTime start;
        call();
        const auto took = start.elapsed();
        EXPECT_LT(took, std::chrono::milliseconds(200))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    };
    domain.Set("value", PlistValue("mine"));
    within([&] { EXPECT_TRUE(domain.Synchronize()); });
    within([&] { domain.RemoveStaleTemporaries(); });
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Kept while the lock was held, written once it is free.
    std::string stored;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         stored != "mine" && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PlistValue v;
        if (qv::platform::ReadPlistFile(file, v) == qv::platform::PlistFileError::None && v.find("value") &&
            v.find("value")->string())
            stored = *v.find("value")->string();
    }
    EXPECT_EQ(stored, "mine");

    fs::remove(lock);
    fs::create_directory(lock);
    domain.Set("value", PlistValue("mine"));
    EXPECT_TRUE(domain.Synchronize());
    ASSERT_TRUE(domain.Reload());
    EXPECT_EQ(ValueIn(domain), "mine");
}

} // namespace
