// Saving: what reaches the preferences domain, failures that leave it untouched, repairs
// that keep the rest of the user's settings, and saves interrupted by a killed process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StoreFixture.h"
#include "core/log/LogFixture.h"

using namespace qv::settings;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

// Opens the store for device type 32 before each test. The tests rely on a domain file being there
// from then on, since several read or damage it before their first save.
class SaveTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    }
};

TEST_F(SaveTest, OverheadFamilyIsSavedOnlyOnceItsDictionaryExists)
{
    // The overhead dictionary is taken out of the stored domain alone. A full save with the
    // sheet-fed family current must write its own keys without bringing that dictionary back.
    PlistValue stored = Stored();
    stored.erase("Settings For HW400");
    Store(stored);
    NConfigMethods::SetConfig(kResolutions, 3L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Resolutions"), 3);
    EXPECT_FALSE(stored.find("Settings For HW400"));

    NConfigMethods::ChangeConfigWithDevice(40);
    NConfigMethods::AddConfigSettingAtIndex(40, 1, "Book");
    // Saving a single key is enough to create the overhead dictionary, and the profiles of device
    // type 40 land inside it, not at the top level of the domain.
    ASSERT_EQ(NConfigMethods::SaveConfig(kScanningSettings), 0u);
    stored = Stored();
    const PlistValue* overhead = stored.find("Settings For HW400");
    ASSERT_TRUE(overhead);
    EXPECT_EQ(*overhead->find("Scanning Settings")->array()->at(0).find("Setting Name")->string(), "Book");
    EXPECT_FALSE(stored.find("Scanning Settings")); // the sheet-fed family has none
}

TEST_F(SaveTest, SingleKeysAndAbsentLists)
{
    // The list exists on disk but not in memory, so the save has something to remove.
    PlistValue stored = Stored();
    stored.set("Application List", PlistValue(PlistArray{PlistValue("x")}));
    Store(stored);
    EXPECT_EQ(NConfigMethods::SaveConfig(kApplicationList), 0u); // absent in memory: removed
    EXPECT_FALSE(Stored().find("Application List"));
    // Unlike an absent list, another key missing from memory makes its single-key save fail.
    NConfigMethods::RemoveConfig(3, gPropertyListJ2XXX);
    EXPECT_EQ(NConfigMethods::SaveConfig(3), kQVErrConfigGeneral);
    NConfigMethods::SetConfig(72, 10L);
    NConfigMethods::SetConfig(73, 20L);
    EXPECT_EQ(NConfigMethods::SaveStatusWndConfig(), 0u);
    stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Status window top"), 20);
}

// A save that changes nothing leaves the file as it is, so no write waits on the disk; a
// change is written, and so is a file that went missing.
TEST_F(SaveTest, ASaveThatChangesNothingLeavesTheFileAlone)
{
    PreferencesDomain& domain = PreferencesDomain::Application();
    // Replacing a file by a new one gives it another inode number, as the old file still exists
    // while the new one is written. An equal number therefore shows that no replacement took
    // place; 0 stands for a missing file.
    const auto inode = [] {
        struct stat st {};
        return ::stat(DomainFile().c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    domain.Set("Probe", PlistValue(int64_t(7)));
    ASSERT_TRUE(domain.Synchronize());
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));

    // Setting an equal value and removing an absent key both count as no change.
    domain.Set("Probe", PlistValue(int64_t(7)));
    domain.Remove("No such key");
    EXPECT_TRUE(domain.Synchronize());
    EXPECT_EQ(inode(), written);

    domain.Set("Probe", PlistValue(int64_t(8)));
    EXPECT_TRUE(domain.Synchronize());
    EXPECT_NE(inode(), written);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Probe"), 8);

    // The value stays 8, so comparing values alone would skip this write. The missing file has to
    // force it.
    std::filesystem::remove(DomainFile());
    domain.Set("Probe", PlistValue(int64_t(8)));
    EXPECT_TRUE(domain.Synchronize());
    stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Probe"), 8);
}

TEST_F(SaveTest, FailedSaveLeavesTheStoredDomainAsItWas)
{
    NConfigMethods::SetConfig(kResolutions, 2L);
    // The changed resolution is still only in memory when this removal makes the full save fail,
    // so any trace of the 2 on disk would come from a half-done save.
    NConfigMethods::RemoveConfig(47, gPropertyListJ2XXX); // a key every save needs
    const std::string before = ReadFile(DomainFile());
    EXPECT_EQ(NConfigMethods::SaveConfig(), kQVErrConfigGeneral);
    EXPECT_EQ(ReadFile(DomainFile()), before);
    // Nothing of the failed save is left waiting for a later write either.
    ASSERT_EQ(NConfigMethods::SetCropReport(0), 0u);
    // SetCropReport writes to the same domain and would carry along anything the failed save had
    // left pending; 5 shows that the 2 was dropped. The unique_ptr only gives the temporary an
    // address, valid until the end of the expression.
    EXPECT_EQ(IntIn(&*std::make_unique<PlistValue>(Stored()), "Resolutions"), 5);
}

TEST_F(SaveTest, FailedOverheadSaveIsReported)
{
    NConfigMethods::ChangeConfigWithDevice(40);
    NConfigMethods::SetConfig(kResolutions, 3L);
    std::filesystem::remove(DomainFile());
    // A file cannot be renamed over a directory, whatever rights the test runs with, so this
    // failure is dependable. Both the single-key and the full save have to report it.
    std::filesystem::create_directory(DomainFile()); // the domain cannot be replaced
    EXPECT_EQ(NConfigMethods::SaveConfig(kResolutions), kQVErrConfigGeneral);
    EXPECT_EQ(NConfigMethods::SaveConfig(), kQVErrConfigGeneral);
}

TEST_F(SaveTest, ValuesKeptOutsideTheDictionaries)
{
    long crop = -1;
    EXPECT_EQ(NConfigMethods::GetCropReport(&crop), 0u);
    EXPECT_EQ(crop, 1);
    // Any value other than 0 reads back as 1, so 7 becomes 1.
    for (auto [set, expected] : {std::pair{0L, 0L}, {7L, 1L}}) {
        NConfigMethods::SetCropReport(set);
        NConfigMethods::GetCropReport(&crop);
        EXPECT_EQ(crop, expected);
    }
    // A default of 31 differs from all the stored values below, so a fallback is easy to tell: 15
    // and 41 are replaced by it on reading, while 160 and 40 come back as stored.
    ConfigEnv().defaultDeviceType = [] { return uint8_t{31}; };
    for (auto [stored, expected] : {std::pair{15, 31}, {41, 31}, {160, 160}, {40, 40}}) {
        NConfigMethods::SetDeviceType(static_cast<uint8_t>(stored));
        uint8_t t = 0;
        EXPECT_EQ(NConfigMethods::GetDeviceType(&t), 0u);
        EXPECT_EQ(t, expected) << stored;
    }
}

TEST_F(SaveTest, OneBadFamilyIsResetAloneAndTheOldDomainIsKept)
{
    // Saved as 2 because the default is 5; a reset of the sheet-fed family would show at once.
    NConfigMethods::SetConfig(kResolutions, 2L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    PlistValue stored = Stored();
    stored.set("Settings For HW400", PlistValue("damaged"));
    Store(stored);
    // Taken before the open, since the repair rewrites the file. The backup must match these bytes
    // exactly, so it has to be made before the repair.
    const std::string damaged = ReadFile(DomainFile());
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(Int(kResolutions), 2); // the sheet-fed family kept its value
    EXPECT_EQ(ReadFile(DomainFile().string() + ".bak"), damaged);
    stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Resolutions"), 2);
    EXPECT_TRUE(stored.find("Settings For HW400")->isDictionary());
}

TEST_F(SaveTest, UnreadableDomainIsKeptAsBackupAndReplaced)
{
    NConfigMethods::CloseConfig();
    // Written as raw text, because a PlistValue could not produce a file that breaks off in the
    // middle.
    WriteFile(DomainFile(), "<plist><dict><key>Resolutions</key><integer>3");
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(ReadFile(DomainFile().string() + ".bak"), "<plist><dict><key>Resolutions</key><integer>3");
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Plist Version"), 6340);
    EXPECT_EQ(Int(kResolutions), 5);
}

// A damaged domain is reset, and the damaged file outlives every later backup and reset
// under a name of its own; the console says so.
TEST_F(SaveTest, DamagedDomainIsKeptUnderItsOwnNameAndTheResetIsLogged)
{
    // Past the size cap: a sparse file of "<" and zeros, never read to its end.
    const uint64_t tooBig = platform::kMaxPreferencesFileSize + 1;
    // The cases fail for different reasons: text that breaks off, bytes that are no property list,
    // and a file one byte over the cap. The garbage contains a zero byte, so its string is built
    // with an explicit length.
    const struct {
        const char* what;
        std::string bytes;
        uint64_t size = 0; // not 0: the bytes, then zeros up to this size
    } cases[] = {
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>Resolutions</key><integer>3"},
        {"garbage", std::string("\x00\xFF bplist junk\x01", 15)},
        {"past the size cap", "<", tooBig},
    };
    for (const auto& c : cases) {
        NConfigMethods::CloseConfig();
        // Copies from the previous round would push this round's file to the next free name. The
        // error code overload is used so that a missing file does not throw.
        std::error_code ec;
        for (const char* suffix : {".bak", ".damaged", ".damaged-2"})
            std::filesystem::remove(DomainFile().string() + suffix, ec);
        WriteFile(DomainFile(), c.bytes);
        if (c.size)
            std::filesystem::resize_file(DomainFile(), c.size);
        // Only the open is captured, so the message found below must come from it.
        testing::internal::CaptureStderr();
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u) << c.what;
        const std::string console = testing::internal::GetCapturedStderr();
        PlistValue stored = Stored();
        EXPECT_EQ(IntIn(&stored, "Plist Version"), 6340) << c.what;
        // A later backup (a family reset) replaces ".bak"; the damaged file stays.
        EXPECT_TRUE(PreferencesDomain::Application().Backup());
        const auto kept = DomainFile().string() + ".damaged";
        ASSERT_TRUE(std::filesystem::exists(kept)) << c.what;
        // The oversized file is checked by its size alone, which avoids loading it into memory.
        if (c.size)
            EXPECT_EQ(std::filesystem::file_size(kept), c.size) << c.what;
        else
            EXPECT_TRUE(ReadFile(kept) == c.bytes) << c.what;
        EXPECT_NE(console.find("is reset to its defaults; the damaged file is kept as " + kept), std::string::npos)
            << c.what << ": " << console;
    }
    // A second damage does not replace the first copy.
    NConfigMethods::CloseConfig();
    // The last round left its oversized file under ".damaged", so this one has to go to
    // ".damaged-2" and the first must keep its size of one byte over the cap.
    WriteFile(DomainFile(), "second");
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(ReadFile(DomainFile().string() + ".damaged-2"), "second");
    EXPECT_EQ(std::filesystem::file_size(DomainFile().string() + ".damaged"), tooBig);
}

// A FIFO, a device or a link to one in the domain's place is set aside like a damaged file
// and the store opens on its defaults; a link to a regular file is read and written through.
TEST_F(SaveTest, ADomainThatIsNoRegularFileIsSetAsideAndALinkToAFileStillWorks)
{
    // Saved as 3 to tell the two outcomes apart: 5 means that the store opened on its defaults, 3
    // that the saved file was read.
    NConfigMethods::SetConfig(kResolutions, 3L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    const std::string saved = ReadFile(DomainFile());
    const auto elsewhere = home.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const auto fifo = elsewhere / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(elsewhere / "real.plist", saved);
    namespace fs = std::filesystem;
    const struct {
        const char* what;
        fs::path linkTo; // empty: a FIFO in the file's place
        fs::file_type kept;
    } cases[] = {
        {"a FIFO", {}, fs::file_type::fifo},
        {"a link to a FIFO", fifo, fs::file_type::symlink},
        {"a link to a device", "/dev/null", fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        NConfigMethods::CloseConfig();
        std::error_code ec;
        // The empty suffix removes the domain itself. For a link, remove() takes away the link and
        // not its target, so the FIFO elsewhere survives every round.
        for (const char* suffix : {"", ".bak", ".damaged"})
            fs::remove(DomainFile().string() + suffix, ec);
        if (c.linkTo.empty())
            ASSERT_EQ(::mkfifo(DomainFile().c_str(), 0600), 0);
        else
            fs::create_symlink(c.linkTo, DomainFile());
        testing::internal::CaptureStderr();
        // Nobody writes to the FIFO, so a plain blocking open for reading would hang here instead
        // of failing.
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u) << c.what;
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Int(kResolutions), 5) << c.what;
        // symlink_status does not follow links, so a link still in the domain's place would fail
        // this check. In the same way the kept entry must be the link itself, not a copy of its
        // target.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(DomainFile()))) << c.what;
        const PlistValue stored = Stored();
        EXPECT_EQ(IntIn(&stored, "Plist Version"), 6340) << c.what;
        const auto kept = DomainFile().string() + ".damaged";
        EXPECT_EQ(fs::symlink_status(kept).type(), c.kept) << c.what;
        EXPECT_NE(console.find("is reset to its defaults; the damaged file is kept as " + kept), std::string::npos)
            << c.what << ": " << console;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));

    NConfigMethods::CloseConfig();
    fs::remove(DomainFile());
    fs::create_symlink(elsewhere / "real.plist", DomainFile());
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(Int(kResolutions), 3);
    // The last round left a ".damaged" entry behind, so setting this link aside would have created
    // ".damaged-2".
    EXPECT_FALSE(fs::exists(DomainFile().string() + ".damaged-2"));
}

// A large domain that is sound (the user's long lists) is read and saved whole, never
// taken for a damaged one.
TEST_F(SaveTest, ALargeSoundDomainIsReadAndSavedWhole)
{
    NConfigMethods::SetConfig(kResolutions, 3L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();
    PlistValue stored = Stored();
    // 50 << 20 is 52,428,800 characters; the surrounding XML takes the file just past that size.
    const std::string padding(50 << 20, 'p');
    stored.set("Padding", PlistValue(padding));
    ASSERT_EQ(platform::WritePlistFileAtomic(DomainFile(), stored, nullptr, platform::kMaxPreferencesFileSize),
              platform::PlistFileError::None);
    ASSERT_GT(std::filesystem::file_size(DomainFile()), uint64_t(50) << 20);
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(Int(kResolutions), 3);
    // The value has to change, since a save without a change would leave the file alone and never
    // write the large domain.
    NConfigMethods::SetConfig(kResolutions, 4L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    EXPECT_FALSE(std::filesystem::exists(DomainFile().string() + ".damaged"));
    std::string text;
    ASSERT_EQ(platform::ReadPlistFileText(DomainFile(), text, platform::kMaxPreferencesFileSize),
              platform::PlistFileError::None);
    const auto saved = PlistValue::fromXml(text, platform::kMaxPreferencesFileSize);
    ASSERT_TRUE(saved);
    EXPECT_EQ(IntIn(&*saved, "Resolutions"), 4);
    // Compared inside EXPECT_TRUE so that a failure does not print both long strings.
    EXPECT_TRUE(*saved->find("Padding")->string() == padding);
}

TEST_F(SaveTest, BadItemsAreRepairedOrDroppedAlone)
{
    NConfigMethods::AddConfigSettingAtIndex(32, 1, "Good");
    NConfigMethods::AddConfigSettingAtIndex(32, 2, "Bad");
    NConfigMethods::SetConfig(kResolutions, 3L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    PlistValue stored = Stored();
    // Element 0 is profile 1, "Good", and element 1 is profile 2, "Bad". "Bad" gets a name of the
    // wrong type and is dropped; "Good" only loses a key, which the open fills in again with 1.
    // The count of 2 is then profile 0 and "Good".
    PlistArray& profiles = *stored.find("Scanning Settings")->array();
    profiles[1].set("Setting Name", PlistValue(5));
    profiles[0].erase("Color Mode");
    // Profile 0 cannot be dropped like "Bad", so its name of the wrong type is replaced by
    // "Default" while its resolution of 3 stays.
    stored.set("Setting Name", PlistValue(12));
    stored.erase("TAB ID");
    Store(stored);
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 2);
    std::optional<std::string> name;
    NConfigMethods::GetConfigAtIndex(1, kSettingName, &name);
    EXPECT_EQ(name, "Good");
    long color = 0;
    EXPECT_EQ(NConfigMethods::GetConfigAtIndex(1, kColorMode, &color), 0u);
    EXPECT_EQ(color, 1);
    EXPECT_EQ(Int(kResolutions), 3);
    EXPECT_EQ(Int(63), 1);
    EXPECT_EQ(*gPropertyListJ2XXX->find("Setting Name")->string(), "Default");
}

TEST_F(SaveTest, FailedSaveSaysWhyInTheTextLog)
{
    // The process id keeps test runs going on at the same time from sharing the log's semaphores.
    // The tag has to be set before InitLog.
    const std::string tag = "save" + std::to_string(getpid());
    SetTraceRingLockTagForTest(tag);
    InitLog();
    ASSERT_TRUE(TraceRingIsMapped());
    dwTrcOnOffFlg = kTrcGateText;
    const std::string before = ReadFile(DomainFile());
    // A file the reader would refuse is never written: the next open would lose it all.
    NConfigMethods::SetConfig(kFileNameHead, std::string(platform::kMaxPreferencesFileSize, 'n'));
    EXPECT_EQ(NConfigMethods::SaveConfig(), kQVErrConfigGeneral);
    std::string lines;
    // Each record starts with its total length in two bytes, low byte first, and its text begins
    // at byte 24. With first bytes 48 and 0 the record has 48 - 24 = 24 characters of text.
    // Passing the last record back fetches the next one.
    for (const uint8_t* r = TraceLogDataPop(nullptr, nullptr); r; r = TraceLogDataPop(r, nullptr))
        lines += std::string(reinterpret_cast<const char*>(r + 24), (r[0] | r[1] << 8) - 24u);
    // The log is shut down before the checks, so a failing one cannot leave it running for later
    // tests.
    dwTrcOnOffFlg = 0;
    TerminateLog();
    UnlinkTestSemaphores(tag);
    EXPECT_EQ(ReadFile(DomainFile()), before);
    EXPECT_NE(lines.find(std::string("\"") + std::strerror(EFBIG) + "\" \"Writing " + DomainFile().string() + " failed\""),
              std::string::npos)
        << lines;
}

TEST_F(SaveTest, KilledDuringSavesNeverLeavesABrokenFile)
{
    // The saving program is expected in the same folder as the running test binary.
    const std::string loop = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qv_test_save_loop").string();
    std::mt19937 random(7); // fixed, so a failing round comes back
    for (int round = 0; round < 30; ++round) {
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        // Both ends were made close-on-exec; clearing that on the write end alone lets the new
        // program inherit this end and not the read end.
        ASSERT_EQ(fcntl(ready[1], F_SETFD, 0), 0); // the saving program's end
        // The saving program starts afresh in this home: a forked copy of this process
        // would inherit the locks its other threads hold.
        const std::string fd = std::to_string(ready[1]);
        char* const args[] = {const_cast<char*>(loop.c_str()), const_cast<char*>(fd.c_str()), nullptr};
        pid_t child = -1;
        const int spawned = posix_spawn(&child, loop.c_str(), nullptr, nullptr, args, environ);
        ASSERT_EQ(spawned, 0) << loop;
        // With the parent's copy closed, a child that dies early ends the pipe: poll wakes up and
        // read returns 0 instead of waiting for a byte that never comes.
        close(ready[1]);
        pollfd waiting {ready[0], POLLIN, 0};
        char c = 0;
        const bool saving = poll(&waiting, 1, 60'000) == 1 && read(ready[0], &c, 1) == 1;
        // Waits 0 to 19,999 microseconds after the child's ready byte, so that the rounds hit
        // different moments of a save.
        if (saving)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. Waiting for it before
        // the file is read makes sure that it no longer writes.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(ready[0]);
        ASSERT_TRUE(saving) << "round " << round << ": the saving program did not get through its first saves";
        PlistValue v;
        ASSERT_EQ(platform::ReadPlistFile(DomainFile(), v), platform::PlistFileError::None) << round;
        EXPECT_TRUE(v.find("Plist Version"));
        const PlistValue* apps = v.find("Application List");
        const size_t saved = apps && apps->array() ? apps->array()->size() : 0;
        // The list length and the resolution must come from the same save: with 7 entries the
        // resolution is 1 + 7 % 5 = 3. A mix of two saves would break this even in a well-formed
        // file.
        EXPECT_EQ(IntIn(&v, "Resolutions"), static_cast<long>(1 + saved % 5)) << round;
    }
    // Opening again removes what the killed saves left behind, and only that.
    const auto folder = DomainFile().parent_path();
    // The first name belongs to another domain and must stay; the second has the form of this
    // domain's own leftovers and must go.
    WriteFile(folder / ".other.plist.abcdef", "x");
    WriteFile(folder / ".com.kyr.QuorvaneManager.plist.Zz9Yx8", "<?xml"); // one surely left
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".other.plist.abcdef", "com.kyr.QuorvaneManager.plist",
                                              "com.kyr.QuorvaneManager.plist.lock"}));
}

} // namespace
} // namespace qv::test
