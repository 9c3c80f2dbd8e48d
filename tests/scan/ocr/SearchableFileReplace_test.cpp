#include "scan/ocr/SearchableFileReplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

std::pair<dev_t, ino_t> IdOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return {st.st_dev, st.st_ino};
}

// A result of the job at a name in a folder shared with others, sticky or not, and the plain
// file that is to take its place. Another user may rename a file of theirs over the name at
// any moment up to the swap: their file stays as it is, under that name, and ours goes under
// the next free one, which the job's list then names. Nothing of ours is left beside it.
class SharedFolderReplace : public test::TempHomeTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(SharedFolderReplace, AResultNameIsReplacedOnlyWhileItHoldsOurFile)
{
    enum class Theirs { None, BeforeTheLook, BetweenTheLookAndTheSwap, NothingOfOursWasPlaced };
    struct Case {
        const char* what;
        Theirs theirs;
    };
    for (const Case& c : {Case{"the name still holds our file", Theirs::None},
                          Case{"theirs renamed over it before the look", Theirs::BeforeTheLook},
                          Case{"theirs renamed over it after the look", Theirs::BetweenTheLookAndTheSwap},
                          Case{"theirs at a name where nothing of ours was placed", Theirs::NothingOfOursWasPlaced}}) {
        SCOPED_TRACE(c.what);
        const fs::path shared = home.path() / "Shared";
        fs::remove_all(shared);
        fs::create_directories(shared);
        ASSERT_EQ(::chmod(shared.c_str(), GetParam()), 0);
        const fs::path work = home.path() / "Work";
        fs::create_directories(work);
        const fs::path name = shared / "2026-12-16 21.00.00.pdf";
        const fs::path plain = work / "2026-12-16 21.00.00.pdf";
        WriteFile(plain, "%PDF-1.4 our plain pages");
        PlacedFiles placed;
        if (c.theirs != Theirs::NothingOfOursWasPlaced) {
            WriteFile(name, "%PDF-1.4 our unfinished searchable file");
            placed[name] = IdOf(name);
        }
        // Their file, made elsewhere in the folder and renamed over our name.
        const fs::path made = shared / ".theirs";
        auto renameTheirsOver = [&] {
            WriteFile(made, "%PDF-1.4 another user's");
            ASSERT_EQ(::chown(made.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::rename(made.c_str(), name.c_str()), 0);
        };
        if (c.theirs == Theirs::BeforeTheLook || c.theirs == Theirs::NothingOfOursWasPlaced)
            renameTheirsOver();
        int swaps = 0;
        SetBeforeReplacingOwnFileForTest([&](const fs::path& at) {
            EXPECT_EQ(at, name);
            ++swaps;
            if (c.theirs == Theirs::BetweenTheLookAndTheSwap)
                renameTheirsOver();
        });
        std::vector<fs::path> results{name};
        RemoveFileAndMoveSearchableFileWhenIndicateCancel(results, {plain}, 0, placed);
        SetBeforeReplacingOwnFileForTest(nullptr);

        ASSERT_EQ(results.size(), 1u);
        const fs::path& ours = results[0];
        EXPECT_EQ(ReadFile(ours), "%PDF-1.4 our plain pages") << ours;
        EXPECT_EQ(placed.count(ours), 1u);
        if (placed.count(ours)) {
            EXPECT_EQ(placed[ours], IdOf(ours)) << "the record follows the file";
        }
        EXPECT_EQ(ReadFile(plain), "%PDF-1.4 our plain pages") << "the plain working file stays";
        size_t inFolder = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(shared))
            ++inFolder;
        if (c.theirs == Theirs::None) {
            EXPECT_EQ(ours, name);
            EXPECT_EQ(swaps, 1);
            EXPECT_EQ(inFolder, 1u) << "the unfinished file is gone, nothing beside";
            continue;
        }
        EXPECT_EQ(ours, shared / "2026-12-16 21.00.00000.pdf");
        EXPECT_EQ(placed.count(name), 0u);
        struct stat st {};
        ASSERT_EQ(::lstat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(ReadFile(name), "%PDF-1.4 another user's");
        EXPECT_EQ(inFolder, 2u) << "theirs and ours, nothing else";
    }
}
INSTANTIATE_TEST_SUITE_P(StickyOrNot, SharedFolderReplace, ::testing::Values(mode_t(01777), mode_t(0777)));

} // namespace
} // namespace qv
