// The settings store reads its file once and again only when the file changed on disk:
// a store open and a scan synchronize hundreds of times, and the file may be large.
#include "settings/PreferencesDomain.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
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
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;

// Bytes this process has read through read calls so far.
uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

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

} // namespace

namespace {

// Another process holds the store's lock for a while (or for good): the store answers
// within the main thread's stall budget, a save failing rather than waiting; a folder in
// the lock's place locks as a file does.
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
    // Each call within the budget (and some room for a loaded machine).
    auto within = [](const std::function<void()>& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(200))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    };
    domain.Set("value", PlistValue("mine"));
    within([&] { EXPECT_FALSE(domain.Synchronize()); });
    within([&] { domain.RemoveStaleTemporaries(); });
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    fs::remove(lock);
    fs::create_directory(lock);
    domain.Set("value", PlistValue("mine"));
    EXPECT_TRUE(domain.Synchronize());
    ASSERT_TRUE(domain.Reload());
    EXPECT_EQ(ValueIn(domain), "mine");
}

} // namespace
