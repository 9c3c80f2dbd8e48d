// A whole job on the simulated first-generation scanner, from the scan start through the
// device threads and page intake to the finish: several result PDFs made within one
// second end under their final numbered names, nothing else is left in the save folder or
// the job's temporary folders, and exactly those files are handed over.
#include <cmath>
#include <map>
#include <numeric>
#include "support/Regex.h"
#include <sys/stat.h>
#include <unistd.h>

#include "scan/ScanStartFixture.h"
#include "scan/ocr/SearchableFileReplace.h"
#include "core/files/TempFolders.h"
#include "platform/pdf/PdfDocument.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using settings::NConfigMethods;

TEST_F(ScanStartTest, SimulatedJobEndsWithItsFilesUnderTheirFinalNames)
{
    // One page per file, so that the duplex sheet makes two files within a second.
    EditProfile([] {
        NConfigMethods::SetConfig(19, 1L); // "File Split"
        NConfigMethods::SetConfig(20, 1L); // "Split Page Number"
    });
    std::vector<sim::SimSheet> sheets;
    for (uint32_t i = 0; i < 1; ++i) {
        sim::PageLayout faces[2] = {sim::PageRenderer::OneTextLine(300), sim::PageRenderer::OneTextLine(300)};
        for (uint32_t f = 0; f < 2; ++f) {
            faces[f].documents[0].textLines = 20;
            faces[f].seed = i * 2 + f + 1;
        }
        // The scanner reports one face's length.
        const uint32_t faceLines = (uint32_t(std::lround(faces[0].areaHeightMm * 300 / 25.4)) + 15) / 16 * 16;
        sheets.push_back({sim::PageRenderer::RenderDuplexJpeg(faces[0], faces[1]), {}, faceLines});
    }
    scanner->Model().LoadSheets(sheets);
    ASSERT_EQ(controller->doScan(0, false), 0u);
    // The job's threads end with the last page taken in, however long a loaded machine takes.
    dev->m_ScanJobThread.Join();
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& post : bridge.Posts())
            if (post.code == FourCC("scfn"))
                return true;
        return false;
    }));
    Drain();

    ScanFinish();

    ASSERT_EQ(sui.handedOver.size(), 1u) << "last result " << controller->m_lastQVReturn;
    const std::vector<fs::path>& files = sui.handedOver[0];
    ASSERT_EQ(files.size(), 2u); // front and back
    const fs::path saveFolder = home.path() / "Pictures";
    std::vector<fs::path> inFolder;
    for (const auto& entry : fs::directory_iterator(saveFolder))
        inFolder.push_back(entry.path());
    std::sort(inFolder.begin(), inFolder.end());
    std::vector<fs::path> handed = files;
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(inFolder, handed); // the save folder holds exactly what was handed over
    // Final names: the date stamp of the second each file was made in; files that share a
    // second are numbered _001, _002, ... in scan order, a file alone keeps the bare stamp.
    const std::regex finalName = qv::test::Regex(R"((.*?)(_(\d{3}))?\.pdf)");
    std::map<std::string, std::vector<int>> numbersByStamp;
    for (const fs::path& f : files) {
        std::smatch m;
        const std::string name = f.filename().string();
        ASSERT_TRUE(std::regex_match(name, m, finalName)) << name;
        numbersByStamp[m[1]].push_back(m[3].matched ? std::stoi(m[3]) : 0);
        EXPECT_EQ(platform::PdfPageCount(f), 1) << f;
    }
    // The working names of one second (S, S000, S001) are gone: no stamp extends another.
    for (const auto& [a, na] : numbersByStamp)
        for (const auto& [b, nb] : numbersByStamp)
            EXPECT_TRUE(a == b || !b.starts_with(a)) << a << " / " << b;
    for (const auto& [stamp, numbers] : numbersByStamp) {
        std::vector<int> expected(numbers.size());
        if (numbers.size() > 1)
            std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(numbers, expected) << stamp;
    }
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
    for (const char* working : {"ScanFiles", "IMFRFiles", "ResultFiles"})
        EXPECT_FALSE(fs::exists(fs::path(temp) / working)) << working;
    EXPECT_TRUE(controller->m_ArrayFilesURL.empty());
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 0u);
}

// In a save folder shared with others, sticky or not, another user puts a file of theirs at
// the result's name while the job runs: the PDF goes under a free name, only it is handed
// on, and their file is left as it was.
class SharedSaveFolderTest : public ScanStartTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(SharedSaveFolderTest, AnotherUsersFileAtTheResultNameIsNeitherReplacedNorHandedOn)
{
    const fs::path saveFolder = home.path() / "Pictures";
    ASSERT_EQ(chmod(saveFolder.c_str(), GetParam()), 0);
    sim::PageLayout faces[2] = {sim::PageRenderer::OneTextLine(300), sim::PageRenderer::OneTextLine(300)};
    const uint32_t faceLines = (uint32_t(std::lround(faces[0].areaHeightMm * 300 / 25.4)) + 15) / 16 * 16;
    scanner->Model().LoadSheets({{sim::PageRenderer::RenderDuplexJpeg(faces[0], faces[1]), {}, faceLines}});
    ASSERT_EQ(controller->doScan(0, false), 0u);
    dev->m_ScanJobThread.Join();
    ASSERT_TRUE(WaitUntil([&] {
        const auto posts = bridge.Posts();
        return std::any_of(posts.begin(), posts.end(), [](const auto& p) { return p.code == FourCC("scfn"); });
    }));
    Drain();
    // The result is written at the finish: its name is still free, and theirs now.
    ASSERT_EQ(controller->m_ArrayFilesURL.size(), 1u);
    const fs::path planted = controller->m_ArrayFilesURL[0];
    ASSERT_FALSE(fs::exists(planted));
    const std::string theirs = "%PDF-1.4 another user's\n..";
    WriteFile(planted, theirs);
    ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
    ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);

    ScanFinish();

    ASSERT_EQ(sui.handedOver.size(), 1u) << "last result " << controller->m_lastQVReturn;
    ASSERT_EQ(sui.handedOver[0].size(), 1u);
    const fs::path ours = sui.handedOver[0][0];
    EXPECT_NE(ours, planted);
    EXPECT_EQ(ours.parent_path(), saveFolder);
    EXPECT_EQ(platform::PdfPageCount(ours), 2) << ours;
    struct stat st {};
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(ReadFile(planted), theirs);
}
INSTANTIATE_TEST_SUITE_P(StickyOrNot, SharedSaveFolderTest, ::testing::Values(mode_t(01777), mode_t(0777)));

// The searchable finish puts the file of ours found under the working name beside the
// result in the result's place. Another user renames a file of theirs over the result's
// name between our look at it and the swap: theirs stays as it is, ours goes under the next
// free name.
TEST_P(SharedSaveFolderTest, TheSearchableFinishLeavesAFileRenamedOverTheResultAlone)
{
    const fs::path saveFolder = home.path() / "Pictures";
    ASSERT_EQ(chmod(saveFolder.c_str(), GetParam()), 0);
    const fs::path result = saveFolder / "2026-12-16 21.00.00.pdf";
    const fs::path found = saveFolder / "2026-12-16 21.00.00 working.pdf";
    const std::string plain = "%PDF-1.4 our plain pages\n..";
    const std::string searchable = "%PDF-1.4 our searchable pages\n..";
    WriteFile(result, plain);
    // The job's working file, found beside the result under its own name.
    const fs::path working = home.path() / "work" / found.filename();
    WriteFile(working, searchable);
    ASSERT_EQ(link(working.c_str(), found.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(lstat(result.c_str(), &st), 0);
    controller->m_placedResultFiles[result] = {st.st_dev, st.st_ino};
    controller->m_ArrayFilesURL = {result};
    controller->m_aFileURL = {working};
    const std::string theirs = "%PDF-1.4 another user's\n..";
    SetBeforeReplacingOwnFileForTest([&](const fs::path& at) {
        ASSERT_EQ(at, result);
        const fs::path made = saveFolder / ".theirs";
        WriteFile(made, theirs);
        ASSERT_EQ(chown(made.c_str(), 65534, 65534), 0);
        ASSERT_EQ(rename(made.c_str(), result.c_str()), 0);
    });
    controller->DoSearchablePDFFinish();
    controller->waitForResultSave();
    Drain();
    SetBeforeReplacingOwnFileForTest(nullptr);

    const fs::path ours = saveFolder / "2026-12-16 21.00.00000.pdf";
    EXPECT_EQ(ReadFile(ours), searchable);
    ASSERT_EQ(lstat(result.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(ReadFile(result), theirs);
    EXPECT_FALSE(fs::exists(found));
}

// A finish held for the crop message (a page whose crop failed) or the eScan notice: the
// files wait for the window, and its close hands them on and ends the job with nothing of
// it left in the temporary folders.
enum class HeldFor { kCropMessage, kEScanNotice };
class HeldFinishTest : public ScanStartTest, public ::testing::WithParamInterface<HeldFor> {};

TEST_P(HeldFinishTest, EndsWhenTheWindowCloses)
{
    const HeldFor held = GetParam();
    constexpr HeldFor kCropMessage = HeldFor::kCropMessage;
    {
        sui.mainConfig[131] = 1; // "Show EScan Message"
        sim::PageLayout faces[2] = {sim::PageRenderer::OneTextLine(300), sim::PageRenderer::OneTextLine(300)};
        const uint32_t faceLines = (uint32_t(std::lround(faces[0].areaHeightMm * 300 / 25.4)) + 15) / 16 * 16;
        scanner->Model().LoadSheets({{sim::PageRenderer::RenderDuplexJpeg(faces[0], faces[1]), {}, faceLines}});
        ASSERT_EQ(controller->doScan(0, false), 0u);
        dev->m_ScanJobThread.Join();
        ASSERT_TRUE(WaitUntil([&] {
            const auto posts = bridge.Posts();
            return std::any_of(posts.begin(), posts.end(), [](const auto& p) { return p.code == FourCC("scfn"); });
        }));
        Drain();
        ASSERT_GT(controller->m_arrSheetImage.Count(), 0u);
        if (held == kCropMessage)
            controller->m_arrSheetImage.At(0)->bFaceCropFailed = 1;
        else
            controller->m_bIsEScanModeScan = true;

        ScanFinish();
        EXPECT_TRUE(sui.handedOver.empty());
        EXPECT_TRUE(controller->m_bScanOrProcessing.load()) << "not held";
        ASSERT_EQ(controller->m_ArrayFilesURL.size(), 1u);
        const fs::path result = controller->m_ArrayFilesURL[0];

        if (held == kCropMessage)
            controller->handOffAfterCropMessage();
        else
            controller->handOffAfterEScanNotice();
        ASSERT_EQ(sui.handedOver.size(), 1u);
        EXPECT_EQ(sui.handedOver[0], std::vector<fs::path>{result});
        EXPECT_EQ(platform::PdfPageCount(result), 2);
        EXPECT_FALSE(controller->m_bScanOrProcessing.load());
        EXPECT_TRUE(controller->m_ArrayFilesURL.empty());
        EXPECT_EQ(controller->m_arrSheetImage.Count(), 0u);
        std::string temp;
        ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
        for (const char* working : {"ScanFiles", "IMFRFiles", "ResultFiles"})
            EXPECT_FALSE(fs::exists(fs::path(temp) / working)) << working;
        EXPECT_FALSE(settings::NConfigMethods::IsOpen());
    }
}
INSTANTIATE_TEST_SUITE_P(Windows, HeldFinishTest, ::testing::Values(HeldFor::kCropMessage, HeldFor::kEScanNotice));

} // namespace
} // namespace qv::test
