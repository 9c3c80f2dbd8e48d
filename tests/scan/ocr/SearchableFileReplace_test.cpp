#include "scan/ocr/SearchableFileReplace.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <gtest/gtest.h>

#include "support/OtherUser.h"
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

// Another user keeps renaming files of theirs over the working name beside the result while
// finishes run, in a folder all may write to without the sticky bit, on a file system that
// swaps two names and on one that cannot: no file of theirs is ever placed or recorded as
// ours, and ours is placed in the rounds they miss.
class WorkingNameRace : public test::TempHomeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WorkingNameRace, NoFileRenamedOverTheWorkingNameIsPlaced)
{
    if (!test::CanChangeUser())
        GTEST_SKIP() << "needs a second user id";
    SetExchangeAllowedForTest(GetParam());
    struct Restore {
        ~Restore() { SetExchangeAllowedForTest(true); }
    } restore;
    ASSERT_EQ(::chmod(home.path().c_str(), 0711), 0);
    const fs::path shared = home.path() / "Shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const fs::path name = shared / "2026-12-17 14.27.19.pdf";
    const fs::path working = shared / ".2026-12-17 14.27.19.work.pdf";

    const pid_t neighbour = ::fork();
    ASSERT_GE(neighbour, 0);
    if (neighbour == 0) {
        const uid_t uid = test::kNeighbourUid;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(120);
        const std::string made = (shared / ".theirs").string();
        for (;;) {
            const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd >= 0 && ::write(fd, "theirs", 6) == 6 && ::close(fd) == 0)
                ::rename(made.c_str(), working.c_str());
        }
    }

    PlacedFiles placed;
    int rounds = 0, ours = 0, foreign = 0, missed = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (; rounds < 5000 && std::chrono::steady_clock::now() < until; ++rounds) {
        // The result the job placed at the name, as the finish finds it.
        if (!placed.count(name) || IdOf(name) != placed[name]) {
            ::unlink(name.c_str());
            WriteFile(name, "%PDF-1.4 our result");
            placed = {{name, IdOf(name)}};
        }
        // Our file under the working name, as written.
        const fs::path made = shared / ".ours";
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::write(fd, "ours", 4), 4);
        ASSERT_EQ(::fstat(fd, &st), 0);
        ::close(fd);
        const std::pair<dev_t, ino_t> written{st.st_dev, st.st_ino};
        ASSERT_EQ(::rename(made.c_str(), working.c_str()), 0);

        fs::path at;
        if (PutInPlaceOfOwnFile(working, name, placed, {}, &at, written)) {
            ++ours;
            if (::lstat(at.c_str(), &st) != 0 || st.st_uid != ::geteuid() ||
                std::pair<dev_t, ino_t>{st.st_dev, st.st_ino} != written)
                ++foreign;
            if (at != name) {
                ::unlink(at.c_str());
                placed.erase(at);
            }
        } else {
            ++missed;
        }
        for (const auto& [path, id] : placed)
            if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid() &&
                std::pair<dev_t, ino_t>{st.st_dev, st.st_ino} == id)
                ++foreign;
    }
    ::kill(neighbour, SIGKILL);
    ::waitpid(neighbour, nullptr, 0);
    std::printf("rounds %d, ours placed %d, theirs in the way %d, theirs placed %d\n", rounds, ours, missed, foreign);
    EXPECT_EQ(foreign, 0) << "in " << rounds << " rounds";
    EXPECT_GT(ours, 0);
    EXPECT_GT(missed, 0) << "the neighbour never got in the way";
}
INSTANTIATE_TEST_SUITE_P(SwapOrNot, WorkingNameRace, ::testing::Bool());

} // namespace
} // namespace qv
