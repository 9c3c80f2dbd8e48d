#include "scan/output/RenameResultFiles.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class RenameResultFilesTest : public test::TempHomeTest {
protected:
    fs::path dir = home.path() / "Scans";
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
    ASSERT_TRUE(RenameResultFiles(files, dir, "Card", "jpg", 0));
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "Card.jpg", dir / "Card2.jpg", dir / "Card3.jpg"}));
    EXPECT_EQ(ReadFile(dir / "Card1.jpg"), "taken");
}

TEST_F(RenameResultFilesTest, OneFileToItsOwnNameStays)
{
    auto files = Make({"Report.pdf"});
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
    files.insert(files.begin() + 1, dir / "vanished.pdf");
    const auto before = files;
    EXPECT_FALSE(RenameResultFiles(files, dir, "R", "pdf", 1));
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

TEST(RenameNames, CheckedNameAndTargets)
{
    EXPECT_EQ(RenameCheckedName("Report", 1, 3), "Report");
    EXPECT_EQ(RenameCheckedName("Report", 3, 3), "Report000");
    EXPECT_EQ(RenameCheckedName("Report", 3, 0), "Report");
    EXPECT_EQ(RenameTarget("/d", "R", "pdf", 4, 7), fs::path("/d/R0007.pdf"));
    EXPECT_EQ(RenameTarget("/d", "R", "pdf", 0, 12), fs::path("/d/R12.pdf"));
    EXPECT_EQ(RenameTarget("/d", "R", "pdf", 0, 0), fs::path("/d/R.pdf"));
}

TEST_F(RenameResultFilesTest, SaveFileNeverReplacesAnotherFile)
{
    auto files = Make({"mine.pdf", "theirs.pdf"});
    EXPECT_EQ(SaveFileAsNewFile(files[0], files[1]), kSaveFileFailed);
    EXPECT_EQ(ReadFile(files[1]), "theirs.pdf");
    EXPECT_EQ(SaveFileAsNewFile(files[0], files[0]), kSaveFileIsTarget);
    EXPECT_EQ(SaveFileAsNewFile(files[0], dir / "new.pdf"), kSaveFileMoved);
    EXPECT_EQ(ReadFile(dir / "new.pdf"), "mine.pdf");
}

} // namespace
} // namespace qv
