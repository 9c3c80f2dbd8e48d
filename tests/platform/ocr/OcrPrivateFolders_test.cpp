// The recognition engines' private folders that a killed process left: only our own are
// taken away at the next start.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/ocr/OcrPrivateFolders.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using qv::test::WriteFile;

TEST(OcrPrivateFolders, OnlyOurOwnLeftoversGo)
{
    qv::test::TempHome home;
    const fs::path t = home.path() / "temp";
    auto folder = [&](const std::string& name, mode_t mode) {
        fs::create_directories(t / name);
        EXPECT_EQ(chmod((t / name).c_str(), mode), 0);
    };
    // A killed engine's folder, with and without the renderer's file.
    WriteFile(t / "qv-ocr-Ab12cd/page.pdf", "%PDF");
    folder("qv-ocr-Ab12cd", 0700);
    folder("qv-ocr-000000", 0700);
    // Not ours or not of the pattern: they stay, and so does what they hold.
    WriteFile(t / "qv-ocr-open12/keep", "x");
    folder("qv-ocr-open12", 0755);
    WriteFile(t / "elsewhere/keep", "x");
    folder("elsewhere", 0700);
    fs::create_directory_symlink(t / "elsewhere", t / "qv-ocr-link12");
    WriteFile(t / "qv-ocr-file12", "x");
    for (const char* name : {"qv-ocr-abc", "qv-ocr-abcdefg", "qv-ocr-ab.def", "qv-OCR-abcdef", "xqv-ocr-abcde"})
        folder(name, 0700);
    if (qv::test::CanChangeUser()) {
        folder("qv-ocr-their1", 0700);
        ASSERT_EQ(chown((t / "qv-ocr-their1").c_str(), qv::test::kNeighbourUid, qv::test::kNeighbourUid), 0);
    }

    EXPECT_EQ(qv::platform::RemoveOcrLeftovers(t), 2);
    EXPECT_FALSE(fs::exists(t / "qv-ocr-Ab12cd"));
    EXPECT_FALSE(fs::exists(t / "qv-ocr-000000"));
    EXPECT_TRUE(fs::exists(t / "qv-ocr-open12/keep"));
    EXPECT_TRUE(fs::is_symlink(t / "qv-ocr-link12"));
    EXPECT_TRUE(fs::exists(t / "elsewhere/keep"));
    EXPECT_TRUE(fs::is_regular_file(t / "qv-ocr-file12"));
    for (const char* name : {"qv-ocr-abc", "qv-ocr-abcdefg", "qv-ocr-ab.def", "qv-OCR-abcdef", "xqv-ocr-abcde"})
        EXPECT_TRUE(fs::is_directory(t / name)) << name;
    if (qv::test::CanChangeUser()) {
        EXPECT_TRUE(fs::is_directory(t / "qv-ocr-their1"));
    }
    // A folder that is not there, or nothing left: nothing to do.
    EXPECT_EQ(qv::platform::RemoveOcrLeftovers(t), 0);
    EXPECT_EQ(qv::platform::RemoveOcrLeftovers(t / "missing"), 0);
}

} // namespace
