/*
 * Exercises renaming result files to a base name plus counter, using real files under the
 * fixture's home folder. Most tests write each file with its own old name as content, so reading a
 * renamed file tells which one landed there. The path list is passed in and changed by the call,
 * so it is compared afterwards too: new paths on success, the old ones on failure. The table test
 * also passes a record of device and inode per result and switches name swapping on and off. Name
 * building and saving as a new file are checked at the end.
 */
#include "scan/output/RenameResultFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "support/OtherUser.h"
#include "support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class RenameResultFilesTest : public test::TempHomeTest {
protected:
    fs::path dir = home.path() / "Scans";
    // Returns the paths in the order given, which is the order the rename hands out counters.
    std::vector<fs::path> Make(std::initializer_list<const char*> names)
    {
        std::vector<fs::path> files;
        for (const char* n : names) {
            WriteFile(dir / n, n);
            files.push_back(dir / n);
        }
        return files;
    }
};

TEST_F(RenameResultFilesTest, CountersSkipNamesOfOtherFiles)
{
    auto files = Make({"20261214101010.pdf", "20261214101011.pdf", "20261214101012.pdf"});
    WriteFile(dir / "Report002.pdf", "someone else's");
    // Width 3 gives 001 to the first file. 002 is taken, so the second file gets 003, and the
    // third goes on from there to 004.
    ASSERT_TRUE(RenameResultFiles(files, dir, "Report", "pdf", 3));
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "Report001.pdf", dir / "Report003.pdf", dir / "Report004.pdf"}));
    EXPECT_EQ(ReadFile(dir / "Report001.pdf"), "20261214101010.pdf");
    EXPECT_EQ(ReadFile(dir / "Report003.pdf"), "20261214101011.pdf");
    EXPECT_EQ(ReadFile(dir / "Report004.pdf"), "20261214101012.pdf");
    EXPECT_EQ(ReadFile(dir / "Report002.pdf"), "someone else's");
    EXPECT_FALSE(fs::exists(dir / "20261214101010.pdf"));
}

TEST_F(RenameResultFilesTest, WithoutDigitsThePlainNameComesFirst)
{
    auto files = Make({"a.jpg", "b.jpg", "c.jpg"});
    WriteFile(dir / "Card1.jpg", "taken");
    // With 0 digits the first file gets the bare name and the counters after it are unpadded:
    // Card, then Card1 is taken, so Card2 and Card3.
    ASSERT_TRUE(RenameResultFiles(files, dir, "Card", "jpg", 0));
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "Card.jpg", dir / "Card2.jpg", dir / "Card3.jpg"}));
    EXPECT_EQ(ReadFile(dir / "Card1.jpg"), "taken");
}

TEST_F(RenameResultFilesTest, OneFileToItsOwnNameStays)
{
    auto files = Make({"Report.pdf"});
    // A single file gets no counter even with 3 digits asked for, so the target is the path it
    // already has. Its own presence there must not count as a taken name.
    ASSERT_TRUE(RenameResultFiles(files, dir, "Report", "pdf", 3));
    EXPECT_EQ(files, std::vector<fs::path>{dir / "Report.pdf"});
    EXPECT_EQ(ReadFile(dir / "Report.pdf"), "Report.pdf");
}

TEST_F(RenameResultFilesTest, MovesIntoAnotherFolder)
{
    auto files = Make({"x.pdf"});
    const fs::path other = home.path() / "Elsewhere";
    fs::create_directories(other);
    ASSERT_TRUE(RenameResultFiles(files, other, "Invoice", "pdf", 2));
    EXPECT_EQ(files, std::vector<fs::path>{other / "Invoice.pdf"});
    EXPECT_EQ(ReadFile(other / "Invoice.pdf"), "x.pdf");
}

TEST_F(RenameResultFilesTest, StopsAtTheFirstFileThatCannotMove)
{
    auto files = Make({"a.pdf", "b.pdf"});
    // This path is never created. Standing between two real files, it shows that the one before it
    // moves and the one after it is not touched.
    files.insert(files.begin() + 1, dir / "vanished.pdf");
    const auto before = files;
    EXPECT_FALSE(RenameResultFiles(files, dir, "R", "pdf", 1));
    // Entry 0 therefore still says a.pdf although that file is now R1.pdf, so after a failure the
    // list does not tell where the files are.
    EXPECT_EQ(files, before); // the list keeps the old names
    EXPECT_EQ(ReadFile(dir / "R1.pdf"), "a.pdf"); // what moved stays moved
    EXPECT_EQ(ReadFile(dir / "b.pdf"), "b.pdf");
}

TEST_F(RenameResultFilesTest, AConfirmedReplaceTakesOnlyTheOneFilesName)
{
    // One file: the name the user agreed to replace is taken over the file there.
    auto one = Make({"scan.pdf"});
    WriteFile(dir / "Contract.pdf", "last year's");
    ASSERT_TRUE(RenameResultFiles(one, dir, "Contract", "pdf", 0, true));
    EXPECT_EQ(one, std::vector<fs::path>{dir / "Contract.pdf"});
    EXPECT_EQ(ReadFile(dir / "Contract.pdf"), "scan.pdf");
    // Several files: their counter names were not asked about; others' files stay.
    auto files = Make({"a.pdf", "b.pdf"});
    WriteFile(dir / "R1.pdf", "theirs");
    ASSERT_TRUE(RenameResultFiles(files, dir, "R", "pdf", 1, true));
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "R2.pdf", dir / "R3.pdf"}));
    EXPECT_EQ(ReadFile(dir / "R1.pdf"), "theirs");
    // A file that cannot move leaves the one it was to replace.
    std::vector<fs::path> gone{dir / "gone.pdf"};
    EXPECT_FALSE(RenameResultFiles(gone, dir, "Contract", "pdf", 0, true));
    EXPECT_EQ(ReadFile(dir / "Contract.pdf"), "scan.pdf");
}

// Uses lstat, so a symbolic link would yield its own identity and not that of the file it points
// to. If the call fails, the test is marked failed and the zeroed pair is returned.
std::pair<dev_t, ino_t> IdOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return {st.st_dev, st.st_ino};
}

// The rename panel is open on a result in a folder all may write to, without the sticky bit,
// and another file is renamed over the result meanwhile (another user's, or a file of ours
// that is not the one the job wrote). The rename moves none of it and replaces nothing for
// it; it says why. Untouched, the result moves, replacing where the user agreed, on a file
// system that swaps two names or not, and the job's record follows it.
TEST_F(RenameResultFilesTest, OnlyTheFileTheJobWroteIsRenamed)
{
    if (!test::CanChangeUser())
        GTEST_SKIP() << "needs a second user id";
    // Search permission on the home folder lets the second user reach the scan folder by path. The
    // mode of that folder is then set by chmod because the umask would cut down the one given at
    // creation.
    ASSERT_EQ(chmod(home.path().c_str(), 0711), 0);
    fs::create_directories(dir);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    enum class Over { Nothing, AnotherUsersFile, AnotherFileOfOurs };
    struct Case {
        const char* what;
        Over over;
        bool replace;  // a Yes to the replace question for Contract.pdf; else the free Invoice.pdf
        bool exchange; // the file system swaps two names
    };
    for (const Case& c : {Case{"untouched, to a free name", Over::Nothing, false, true},
                          Case{"untouched, replacing", Over::Nothing, true, true},
                          Case{"untouched, replacing without swaps", Over::Nothing, true, false},
                          Case{"another user's, to a free name", Over::AnotherUsersFile, false, true},
                          Case{"another user's, replacing", Over::AnotherUsersFile, true, true},
                          Case{"another of ours, to a free name", Over::AnotherFileOfOurs, false, true},
                          Case{"another of ours, replacing", Over::AnotherFileOfOurs, true, false}}) {
        SCOPED_TRACE(c.what);
        // Files of the previous case would occupy the target names and upset the entry count
        // below.
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
        SetRenameExchangeAllowedForTest(c.exchange);
        const fs::path result = dir / "2026-12-17 14.27.19.pdf";
        WriteFile(result, "our scan");
        // Recorded before the other file is put in place: afterwards the same path leads to a
        // different inode, which is what the rename has to notice.
        PlacedResults placed{{result, IdOf(result)}};
        const fs::path earlier = dir / "Contract.pdf";
        WriteFile(earlier, "the user's earlier contract");
        // The intruding file is created under this name and renamed over the result. Writing into
        // the result itself would keep its inode, and the identities would still match.
        const fs::path made = dir / ".made";
        if (c.over == Over::AnotherUsersFile) {
            // Exit values tell the failures apart: 1 for creating or writing the file, 2 for
            // renaming it.
            ASSERT_EQ(test::RunAsUser(test::kNeighbourUid, [&] {
                          const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                          if (fd < 0 || write(fd, "theirs", 6) != 6 || close(fd) != 0)
                              return 1;
                          return rename(made.c_str(), result.c_str()) == 0 ? 0 : 2;
                      }),
                      0);
        } else if (c.over == Over::AnotherFileOfOurs) {
            WriteFile(made, "theirs");
            ASSERT_EQ(rename(made.c_str(), result.c_str()), 0);
        }
        std::vector<fs::path> files{result};
        const auto before = files;
        const fs::path target = c.replace ? earlier : dir / "Invoice.pdf";
        // Cleared so that an old value cannot pass for the expected EBUSY, and read right after
        // the call before other calls can change it.
        errno = 0;
        const bool renamed =
            RenameResultFiles(files, dir, c.replace ? "Contract" : "Invoice", "pdf", 0, c.replace, &placed);
        const int error = errno;
        // Set back before the outcome is checked, since a failing ASSERT_TRUE leaves the test at
        // once and later tests would run without swaps.
        SetRenameExchangeAllowedForTest(true);
        if (c.over == Over::Nothing) {
            ASSERT_TRUE(renamed);
            EXPECT_EQ(files, std::vector<fs::path>{target});
            EXPECT_EQ(ReadFile(target), "our scan");
            EXPECT_FALSE(fs::exists(result));
            EXPECT_EQ(placed, (PlacedResults{{target, IdOf(target)}}));
            size_t entries = 0;
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
                ++entries;
            // Replacing leaves only Contract.pdf. A free name leaves Invoice.pdf beside the
            // earlier contract. A leftover temporary name, hidden or not, would raise the count.
            EXPECT_EQ(entries, c.replace ? 1u : 2u) << "nothing beside";
            continue;
        }
        EXPECT_FALSE(renamed);
        EXPECT_EQ(error, EBUSY) << "told as a result that is no longer ours";
        EXPECT_EQ(files, before);
        EXPECT_EQ(ReadFile(result), "theirs") << "left where it was put";
        EXPECT_EQ(ReadFile(earlier), "the user's earlier contract");
        EXPECT_FALSE(fs::exists(dir / "Invoice.pdf"));
    }
}

TEST(RenameNames, CheckedNameAndTargets)
{
    EXPECT_EQ(RenameCheckedName("Report", 1, 3), "Report");
    // Several files with a counter width are checked under a name with zeros in the counter's
    // place, so its length is that of the real names.
    EXPECT_EQ(RenameCheckedName("Report", 3, 3), "Report000");
    EXPECT_EQ(RenameCheckedName("Report", 3, 0), "Report");
    EXPECT_EQ(RenameTarget("/d", "R", "pdf", 4, 7), fs::path("/d/R0007.pdf"));
    EXPECT_EQ(RenameTarget("/d", "R", "pdf", 0, 12), fs::path("/d/R12.pdf"));
    // Counter 0 with width 0 means no counter at all, whereas 12 with width 0 is written unpadded.
    EXPECT_EQ(RenameTarget("/d", "R", "pdf", 0, 0), fs::path("/d/R.pdf"));
}

TEST_F(RenameResultFilesTest, SaveFileNeverReplacesAnotherFile)
{
    auto files = Make({"mine.pdf", "theirs.pdf"});
    EXPECT_EQ(SaveFileAsNewFile(files[0], files[1]), kSaveFileFailed);
    EXPECT_EQ(ReadFile(files[1]), "theirs.pdf");
    EXPECT_EQ(SaveFileAsNewFile(files[0], files[0]), kSaveFileIsTarget);
    // The successful move comes last because the two calls before it need mine.pdf at its old
    // path.
    EXPECT_EQ(SaveFileAsNewFile(files[0], dir / "new.pdf"), kSaveFileMoved);
    EXPECT_EQ(ReadFile(dir / "new.pdf"), "mine.pdf");
}

} // namespace
} // namespace qv
