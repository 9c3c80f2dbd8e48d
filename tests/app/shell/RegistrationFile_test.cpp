// Registration files opened with the application land in the registration folder; a second
// registration of the same base waits beside the first as ".bak".
#include <gtest/gtest.h>

#include "app/shell/RegistrationFile.h"
#include "support/TempHome.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class RegistrationFileTest : public test::TempHomeTest {
protected:
    fs::path in = home.path() / "in";
    fs::path folder = RegistrationFolder();
};

TEST_F(RegistrationFileTest, FirstRegistrationMakesTheFolderAndKeepsItsName)
{
    WriteFile(in / "com.x.app.plist", "new");
    ASSERT_TRUE(StoreRegistrationFile(in / "com.x.app.plist"));
    EXPECT_EQ(ReadFile(folder / "com.x.app.plist"), "new");
}

TEST_F(RegistrationFileTest, SameBaseGoesBesideAsBakAfterOlderBakFilesGo)
{
    WriteFile(folder / "com.x.old.plist", "registered");     // base "com.x"
    WriteFile(folder / "com.x.older.plist.bak", "stale");    // a waiting one of the same base
    WriteFile(folder / "com.y.app.plist.bak", "other base"); // left alone
    fs::create_directories(folder / "com.x.dir.plist.bak");  // a folder is never deleted
    WriteFile(in / "com.x.app.plist", "new");
    ASSERT_TRUE(StoreRegistrationFile(in / "com.x.app.plist"));
    EXPECT_EQ(ReadFile(folder / "com.x.app.plist.bak"), "new");
    EXPECT_FALSE(fs::exists(folder / "com.x.app.plist"));
    EXPECT_EQ(ReadFile(folder / "com.x.old.plist"), "registered");
    EXPECT_FALSE(fs::exists(folder / "com.x.older.plist.bak"));
    EXPECT_TRUE(fs::exists(folder / "com.y.app.plist.bak"));
    EXPECT_TRUE(fs::is_directory(folder / "com.x.dir.plist.bak"));
}

TEST_F(RegistrationFileTest, RefusesMissingFilesAndOtherExtensions)
{
    WriteFile(in / "com.x.app.PLIST", "caps");
    WriteFile(in / "com.x.app.txt", "text");
    EXPECT_FALSE(StoreRegistrationFile(in / "com.x.app.PLIST"));
    EXPECT_FALSE(StoreRegistrationFile(in / "com.x.app.txt"));
    EXPECT_FALSE(StoreRegistrationFile(in / "missing.app.plist"));
    EXPECT_FALSE(StoreRegistrationFile(""));
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
} // namespace qv::app
