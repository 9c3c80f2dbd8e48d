#include "platform/folders/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
    EXPECT_EQ(TempFolder(), h / "run/quorvane");
}

TEST_F(FoldersTest, FallsBackToHomeAndTmpdir)
{
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_STATE_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(PreferencesFolder(), home.path() / ".config/quorvane/Preferences");
    EXPECT_EQ(LogsFolder(), home.path() / ".local/state/quorvane/Logs");
    EXPECT_EQ(TempFolder(), home.path() / "tmp" / ("quorvane-" + std::to_string(getuid())));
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
    unsetenv("XDG_RUNTIME_DIR");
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
