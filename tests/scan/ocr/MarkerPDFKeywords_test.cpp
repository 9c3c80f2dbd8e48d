/*
 * Checks how marked words become the keywords of a PDF, from trimming the list to running the tool
 * that rewrites the file. The list limit is tested on plain strings; the tool tests start from a
 * small PDF built in memory and written to a temporary home. AddKeyWordsToPDF is the whole path,
 * while WriteMarkerKeywordList and WriteToURLByProcess are called singly to provoke each failure.
 */
#include "scan/ocr/MarkerPDFKeywords.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/files/TempFolders.h"
#include "support/PdfTools.h"
#include "support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// A one-page PDF with an exact cross-reference table.
std::string MinimalPdf()
{
    const char* objects[] = {
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (const char* o : objects) {
        // The size before appending is the byte offset at which this object starts, as the
        // cross-reference table needs it.
        offsets.push_back(pdf.size());
        pdf += o;
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // Each entry must be exactly 20 bytes, so the space before the newline is needed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(MarkerPDFKeywords, KeepsTrimmedKeysUpTo255Characters)
{
    EXPECT_EQ(LimitPDFKeywords({" alpha ", "", "  ", "beta"}), (std::vector<std::string>{"alpha", "beta"}));
    const std::string k100(100, 'k');
    const auto kept = LimitPDFKeywords({k100, k100, k100, "never"});
    ASSERT_EQ(kept.size(), 3u);
    // 100 + 100 leaves 55 of the 255; separators are not counted.
    EXPECT_EQ(kept[2], std::string(55, 'k')); // cut to fit, then the list ends
    // A cut never splits a character.
    const auto wide = LimitPDFKeywords({std::string(254, 'a'), "\xC3\xA9\xC3\xA9"});
    // One character is left after 254, so one two-byte character is kept whole.
    EXPECT_EQ(wide.back(), "\xC3\xA9");
}

class MarkerPDFToolTest : public test::TempHomeTest {
protected:
    fs::path dir = home.path() / "Scans";
    fs::path pdf = dir / "Scan.pdf";
    void SetUp() override { WriteFile(pdf, MinimalPdf()); }
};

TEST_F(MarkerPDFToolTest, RewritesThePdfWithKeywordsAndCreator)
{
    ASSERT_EQ(AddKeyWordsToPDF({"invoice", " 2026 "}, pdf, false, "Quorvane Manager fi-test"), 0u);
    auto info = test::PdfInfo(pdf);
    EXPECT_EQ(info["Keywords"], "invoice, 2026");
    EXPECT_EQ(info["Creator"], "Quorvane Manager fi-test");
    EXPECT_EQ(info["Pages"], "1");
    EXPECT_TRUE(test::QpdfCheckClean(pdf));
    std::string folder;
    ASSERT_EQ(GetTempFolder(&folder, "MarkerOCRFiles"), 0);
    // The keyword list stays in the temporary folder under the PDF's base name.
    EXPECT_NE(ReadFile(fs::path(folder) / "Scan.plist").find("<string>invoice</string>"), std::string::npos);
}

TEST_F(MarkerPDFToolTest, ToolFailuresAreNonZero)
{
    const fs::path list = dir / "k.plist";
    WriteFile(list, "not a property list");
    EXPECT_EQ(WriteToURLByProcess(dir / "out.pdf", pdf, list), 2);
    WriteFile(dir / "plain.txt", "no pdf");
    // A valid list now, so that the next call fails on the input file and not on the list again.
    ASSERT_EQ(WriteMarkerKeywordList(list, {"a"}, "c"), 0);
    EXPECT_EQ(WriteToURLByProcess(dir / "out.pdf", dir / "plain.txt", list), 3);
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    EXPECT_EQ(WriteToURLByProcess(dir / "out.pdf", pdf, list, dir / "no-such-tool"), -1);
    EXPECT_EQ(AddKeyWordsToPDF({"a"}, dir / "missing.pdf", false, "c"), 0xF0000001u);
}

} // namespace
} // namespace qv
