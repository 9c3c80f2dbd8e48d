#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "core/files/TrustedPath.h"
#include "support/ClosedFolder.h"
#include "support/OtherUser.h"

namespace fs = std::filesystem;

namespace {

void Plant(const fs::path& file, mode_t mode)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
}

// Only a file that no one but the user or root could have put at its path passes, and it
// passes under its canonical name.
TEST(TrustedPath, OnlyFilesNoOneElseCouldPlantPass)
{
    qv::test::ClosedFolder folder;
    const fs::path f = folder.path();
    ASSERT_FALSE(f.empty());
    if (!qv::TrustedPath(f, qv::TrustedKind::FileOrFolder, nullptr))
        GTEST_SKIP() << "the build tree itself lies in a folder others may write to";

    Plant(f / "good/lib.so", 0755);
    Plant(f / "open/lib.so", 0777);
    Plant(f / "groupfile/lib.so", 0664);
    Plant(f / "shared/lib.so", 0755);
    ASSERT_EQ(chmod((f / "shared").c_str(), 0775), 0);
    Plant(f / "sticky/lib.so", 0755);
    ASSERT_EQ(chmod((f / "sticky").c_str(), 01777), 0);
    fs::create_directory_symlink(f / "good", f / "alias");
    fs::create_symlink(f / "open/lib.so", f / "to-open.so");
    ASSERT_EQ(mkfifo((f / "fifo").c_str(), 0600), 0);
    // A chain of links whose middle link lies in a folder anyone may write to.
    fs::create_directory(f / "opendir");
    ASSERT_EQ(chmod((f / "opendir").c_str(), 0777), 0);
    fs::create_symlink(f / "good/lib.so", f / "opendir/hop");
    fs::create_symlink(f / "opendir/hop", f / "via-open.so");

    const bool otherUser = qv::test::CanChangeUser();
    if (otherUser) {
        // Another user's file reached through a link of ours, and a file of ours in a
        // folder of theirs.
        Plant(f / "theirs/lib.so", 0755);
        ASSERT_EQ(chown((f / "theirs/lib.so").c_str(), qv::test::kNeighbourUid, qv::test::kNeighbourUid), 0);
        fs::create_symlink(f / "theirs/lib.so", f / "to-theirs.so");
        Plant(f / "sticky/planted.so", 0755);
        ASSERT_EQ(chown((f / "sticky/planted.so").c_str(), qv::test::kNeighbourUid, qv::test::kNeighbourUid), 0);
        Plant(f / "their-folder/lib.so", 0755);
        ASSERT_EQ(chown((f / "their-folder").c_str(), qv::test::kNeighbourUid, qv::test::kNeighbourUid), 0);
        // Their link in a sticky folder, in the middle of a chain that ends at a file of ours:
        // they may point it elsewhere between the check and the use.
        fs::create_symlink(f / "good/lib.so", f / "sticky/their-link");
        ASSERT_EQ(lchown((f / "sticky/their-link").c_str(), qv::test::kNeighbourUid, qv::test::kNeighbourUid), 0);
        fs::create_symlink(f / "sticky/their-link", f / "via-theirs.so");
    }

    // A relative name would be taken from the working folder: it never passes, even where
    // it names the good file.
    const fs::path cwd = fs::current_path();
    fs::current_path(f);
    std::string reason;
    EXPECT_FALSE(qv::TrustedPath("good/lib.so", qv::TrustedKind::File, &reason));
    EXPECT_NE(reason.find("not an absolute path"), std::string::npos) << reason;
    fs::current_path(cwd);

    struct Case {
        fs::path path;
        qv::TrustedKind kind;
        std::optional<fs::path> passesAs;
        const char* why;
    };
    const auto File = qv::TrustedKind::File;
    std::vector<Case> cases = {
        {f / "good/lib.so", File, f / "good/lib.so", ""},
        {f / "alias/lib.so", File, f / "good/lib.so", ""},
        {f / "good/../good/lib.so", File, f / "good/lib.so", ""},
        {f / "good", qv::TrustedKind::FileOrFolder, f / "good", ""},
        {f / "good", File, std::nullopt, "not a regular file"},
        {f / "fifo", qv::TrustedKind::FileOrFolder, std::nullopt, "not a regular file"},
        {f / "missing.so", File, std::nullopt, "cannot be resolved"},
        {f / "open/lib.so", File, std::nullopt, "writable by group or others"},
        {f / "to-open.so", File, std::nullopt, "writable by group or others"},
        {f / "groupfile/lib.so", File, std::nullopt, "writable by group or others"},
        {f / "shared/lib.so", File, std::nullopt, "writable by group or others"},
        // Others may add to a sticky folder (as to /tmp) but cannot move what is ours.
        {f / "sticky/lib.so", File, f / "sticky/lib.so", ""},
        {f / "via-open.so", File, std::nullopt, "writable by group or others"},
        // A folder things are looked up in: no one else may add names to it, sticky or not.
        {f / "alias", qv::TrustedKind::Folder, f / "good", ""},
        {f / "sticky", qv::TrustedKind::Folder, std::nullopt, "writable by group or others"},
        {f / "good/lib.so", qv::TrustedKind::Folder, std::nullopt, "not a folder"},
    };
    if (otherUser) {
        cases.push_back({f / "to-theirs.so", File, std::nullopt, "owned by uid"});
        cases.push_back({f / "their-folder/lib.so", File, std::nullopt, "owned by uid"});
        cases.push_back({f / "sticky/planted.so", File, std::nullopt, "owned by uid"});
        cases.push_back({f / "via-theirs.so", File, std::nullopt, "owned by uid"});
    }
    for (const Case& c : cases) {
        reason.clear();
        const std::optional<fs::path> got = qv::TrustedPath(c.path, c.kind, &reason);
        EXPECT_EQ(got, c.passesAs) << c.path;
        EXPECT_NE(reason.find(c.why), std::string::npos) << c.path << ": " << reason;
    }
    // The reason names the part that failed: the folder on the way, not the file.
    qv::TrustedPath(f / "shared/lib.so", File, &reason);
    EXPECT_EQ(reason, "\"" + (f / "shared").string() + "\" is writable by group or others");
}

} // namespace
