#include "core/files/FileReplace.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using qv::test::ReadFile;
using qv::test::WriteFile;

using FileReplace = qv::test::TempHomeTest;

long Entries(const fs::path& folder)
{
    return long(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The moved file takes the name over the old one, on the same file system and from
// another (the copy path); a move that cannot happen leaves the old file as it was.
TEST_F(FileReplace, TheNewFileTakesTheNameAndAFailureKeepsTheOld)
{
    char shm[] = "/dev/shm/qv-replace-XXXXXX";
    const bool otherFs = mkdtemp(shm) != nullptr;
    const fs::path target = home.path() / "Contract.pdf";
    std::vector<fs::path> sources{home.path() / "scan.pdf"};
    if (otherFs)
        sources.push_back(fs::path(shm) / "scan.pdf");
    for (const fs::path& from : sources) {
        WriteFile(target, "last year's");
        WriteFile(from, "this scan " + from.parent_path().string());
        const auto entries = Entries(target.parent_path());
        ASSERT_TRUE(qv::MoveFileReplacing(from, target)) << from;
        EXPECT_EQ(ReadFile(target), "this scan " + from.parent_path().string());
        EXPECT_FALSE(fs::exists(from)) << from;
        EXPECT_EQ(Entries(target.parent_path()), entries - (from.parent_path() == target.parent_path()))
            << "a working file was left";
    }
    EXPECT_FALSE(qv::MoveFileReplacing(home.path() / "gone.pdf", target));
    EXPECT_EQ(ReadFile(target), "this scan " + sources.back().parent_path().string());
    if (otherFs)
        fs::remove_all(shm);
}

} // namespace
