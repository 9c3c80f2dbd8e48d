#include "platform/folders/Folders.h"
#include "platform/folders/VolumeSpace.h"

#include <cerrno>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/ScopedAccountHome.h"
#include "support/TempHome.h"

using namespace qv::platform;

class FoldersTest : public qv::test::TempHomeTest {};

TEST_F(FoldersTest, MapsOntoXdgBaseDirectories)
{
    const auto& h = home.path();
    EXPECT_EQ(PreferencesFolder(), h / ".config/quorvane/Preferences");
    EXPECT_EQ(PreferencesFile("com.kyr.QuorvaneManager"),
              h / ".config/quorvane/Preferences/com.kyr.QuorvaneManager.plist");
    EXPECT_EQ(LogsFolder(), h / ".local/state/quorvane/Logs");
    EXPECT_EQ(ApplicationSupportFolder(), h / ".local/share/quorvane/Application Support");
    EXPECT_EQ(TempFolder(), h / ".cache/quorvane");
}

TEST_F(FoldersTest, FallsBackToHomeAndTmpdir)
{
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_CACHE_HOME", "relative/is/ignored", 1);
    setenv("XDG_STATE_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(PreferencesFolder(), home.path() / ".config/quorvane/Preferences");
    EXPECT_EQ(LogsFolder(), home.path() / ".local/state/quorvane/Logs");
    // Page files go to disk, never to the small memory-backed runtime folder.
    EXPECT_EQ(TempFolder(), home.path() / ".cache/quorvane");
    // Without HOME the account's home, as for the preferences: a name in the shared TMPDIR
    // is one another user can take first. TMPDIR only for an account without a home.
    unsetenv("HOME");
    {
        qv::test::ScopedAccountHome account(home.path() / "account");
        EXPECT_EQ(TempFolder(), home.path() / "account/.cache/quorvane");
        EXPECT_EQ(PreferencesFolder(), home.path() / "account/.config/quorvane/Preferences");
    }
    qv::test::ScopedAccountHome none("");
    EXPECT_EQ(TempFolder(), home.path() / "tmp" / ("quorvane-" + std::to_string(getuid())));
}

// Without HOME the folders are the account's: never the working folder's ".config", where
// anyone who chose it may have put preferences.
TEST_F(FoldersTest, WithoutHomeTheAccountsHomeIsUsedNotTheWorkingFolder)
{
    const passwd* pw = getpwuid(getuid());
    ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
    const std::filesystem::path account = pw->pw_dir;
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(home.path());
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    const std::filesystem::path homeFolder = HomeFolder(), preferences = PreferencesFolder(),
                                support = ApplicationSupportFolder();
    std::filesystem::current_path(cwd);
    EXPECT_EQ(homeFolder, account);
    EXPECT_EQ(preferences, account / ".config/quorvane/Preferences");
    EXPECT_EQ(support, account / ".local/share/quorvane/Application Support");
    setenv("HOME", "relative", 1);
    EXPECT_EQ(HomeFolder(), account);
}

TEST_F(FoldersTest, CreatedFoldersArePrivate)
{
    auto made = EnsureTempFolder();
    ASSERT_FALSE(made.empty());
    struct stat st {};
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(EnsureFolder(made)); // already there
    qv::test::WriteFile(home.path() / "file", "x");
    EXPECT_FALSE(EnsureFolder(home.path() / "file" / "sub"));
}

// In a shared temporary folder the name may have been taken before us.
TEST_F(FoldersTest, TempFolderMustBeOursAndPrivate)
{
    unsetenv("XDG_CACHE_HOME");
    unsetenv("HOME");
    qv::test::ScopedAccountHome none("");
    std::filesystem::path t = TempFolder();
    std::filesystem::create_directories(t.parent_path());

    // A link to a folder someone else chose is refused, and nothing is written through it.
    std::filesystem::path elsewhere = home.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, t);
    EXPECT_TRUE(EnsureTempFolder().empty());
    std::filesystem::remove(t);

    // A folder of another user is refused.
    std::filesystem::create_directory(t);
    ASSERT_EQ(chmod(t.c_str(), 0700), 0);
    if (getuid() == 0) {
        ASSERT_EQ(chown(t.c_str(), 12345, 12345), 0);
        EXPECT_TRUE(EnsureTempFolder().empty());
        ASSERT_EQ(chown(t.c_str(), 0, 0), 0);
    }

    // Our own folder left open to others is closed again.
    ASSERT_EQ(chmod(t.c_str(), 0777), 0);
    EXPECT_EQ(EnsureTempFolder(), t);
    struct stat st {};
    ASSERT_EQ(stat(t.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The file system's answers for a real folder; the injected volume replaces them whole.
TEST_F(FoldersTest, VolumeSpaceAsksTheFileSystemUnlessReplaced)
{
    uint64_t free = 0, id1 = 0, id2 = 0;
    ASSERT_EQ(GetVolumeSpace().FreeBytes(home.path(), &free), 0);
    EXPECT_GT(free, 0u);
    ASSERT_EQ(GetVolumeSpace().VolumeId(home.path(), &id1), 0);
    ASSERT_EQ(GetVolumeSpace().VolumeId(home.path() / "tmp", &id2), 0);
    EXPECT_EQ(id1, id2);
    EXPECT_EQ(GetVolumeSpace().FreeBytes(home.path() / "missing", &free), ENOENT);

    struct Fixed : VolumeSpace {
        int FreeBytes(const std::filesystem::path&, uint64_t* b) override { *b = 5ull << 32; return 0; }
        int VolumeId(const std::filesystem::path&, uint64_t* i) override { *i = 7; return 0; }
    } fixed;
    SetVolumeSpace(&fixed);
    EXPECT_EQ(GetVolumeSpace().FreeBytes(home.path(), &free), 0);
    EXPECT_EQ(free, 5ull << 32); // past 32 bits
    SetVolumeSpace(nullptr);
    GetVolumeSpace().FreeBytes(home.path(), &free);
    EXPECT_NE(free, 5ull << 32);
}
