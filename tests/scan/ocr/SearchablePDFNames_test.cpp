/*
 * Checks how the final names of searchable PDFs are kept apart, within the list and against files
 * on disk, and how working files are moved to those names. Both functions under test rewrite the
 * vectors passed to them, so the expectations read the same vectors back.
 */
#include "scan/ocr/SearchablePDFNames.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class SearchablePDFNamesTest : public test::TempHomeTest {
protected:
    fs::path dir = home.path() / "Scans";
    void SetUp() override { fs::create_directories(dir); }
};

TEST_F(SearchablePDFNamesTest, RunsOfOneNameAreNumbered)
{
    // Case is ignored and only neighbours form a run: scan.PDF continues the first run and becomes
    // Scan000.pdf, while the last Scan.pdf, coming after Other.pdf, keeps its name.
    std::vector<fs::path> files = {dir / "Scan.pdf", dir / "scan.PDF", dir / "Scan.pdf", dir / "Other.pdf",
                                   dir / "Scan.pdf"};
    ValidateSearchablePDFNameArray(files);
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "Scan.pdf", dir / "Scan000.pdf", dir / "Scan001.pdf",
                                            dir / "Other.pdf", dir / "Scan.pdf"}));
}

TEST_F(SearchablePDFNamesTest, NamesOnDiskOrInTheListAreSkipped)
{
    WriteFile(dir / "Scan000.pdf", "the user's own");
    // Number 000 is taken on disk and 002 by a later entry, so the two repeats get 001 and 003.
    std::vector<fs::path> files = {dir / "Scan.pdf", dir / "Scan.pdf", dir / "Scan.pdf", dir / "Scan002.pdf"};
    ValidateSearchablePDFNameArray(files);
    EXPECT_EQ(files, (std::vector<fs::path>{dir / "Scan.pdf", dir / "Scan001.pdf", dir / "Scan003.pdf",
                                            dir / "Scan002.pdf"}));
    EXPECT_EQ(ReadFile(dir / "Scan000.pdf"), "the user's own");
}

TEST_F(SearchablePDFNamesTest, MoveKeepsFilesThatAreNotTheJobs)
{
    const fs::path work = home.path() / "work";
    WriteFile(work / "w1.pdf", "first");
    WriteFile(work / "w2.pdf", "second");
    WriteFile(dir / "Scan.pdf", "the user's own");
    std::vector<fs::path> working = {work / "w1.pdf", work / "w2.pdf"};
    // Scan.pdf already exists, so the first file lands in Scan000.pdf and its entry in finals
    // changes to match.
    std::vector<fs::path> finals = {dir / "Scan.pdf", dir / "Other.pdf"};
    MoveSearchablePDF2SaveFolder(working, finals);
    EXPECT_TRUE(working.empty());
    EXPECT_EQ(finals, (std::vector<fs::path>{dir / "Scan000.pdf", dir / "Other.pdf"}));
    EXPECT_EQ(ReadFile(dir / "Scan000.pdf"), "first");
    EXPECT_EQ(ReadFile(dir / "Other.pdf"), "second");
    EXPECT_EQ(ReadFile(dir / "Scan.pdf"), "the user's own");
}

} // namespace
} // namespace qv
