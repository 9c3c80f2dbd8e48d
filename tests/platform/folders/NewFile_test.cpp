// New files in folders that others can write: what a neighbour plants at the name is never
// opened, written through or replaced, and a process that dies leaves nothing that start-up
// does not take away again.
#include "platform/folders/NewFile.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/OtherUser.h"
#include "support/TempHome.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using qv::test::ReadFile;
using qv::test::WriteFile;

class NewFileTest : public qv::test::TempHomeTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chmod(home.path().c_str(), 0711), 0); // the neighbour reaches the shared folder
        shared = home.path() / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0); // like /tmp, or a group's save folder
        victim = home.path() / "victim.txt";
        WriteFile(victim, "keep me");
    }

    // Runs body as the neighbour when the test may change user, else as ourselves.
    static int AsNeighbour(const std::function<int()>& body)
    {
        return qv::test::CanChangeUser() ? qv::test::RunAsUser(qv::test::kNeighbourUid, body) : body();
    }

    size_t Entries() const
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(shared))
            ++n;
        return n;
    }

    fs::path shared, victim;
};

// Each planted thing at the target keeps its place: Place answers EEXIST at once (a FIFO
// nobody reads does not hang it), writes nothing through it, and leaves no working file.
// Asked to replace, our file takes the name and the planted link alone goes.
TEST_F(NewFileTest, PlantedNamesAreNeverOpenedNorReplaced)
{
    struct Case {
        const char* what;
        std::function<int(const fs::path&)> plant;
    };
    const std::string victimPath = victim.string();
    const Case cases[] = {
        {"fifo", [](const fs::path& p) { return mkfifo(p.c_str(), 0666); }},
        {"link", [victimPath](const fs::path& p) { return symlink(victimPath.c_str(), p.c_str()); }},
        {"their file",
         [](const fs::path& p) {
             const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
             return fd < 0 ? 1 : (write(fd, "theirs", 6) == 6 && close(fd) == 0 ? 0 : 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = shared / (std::string("page-") + c.what + ".pdf");
        ASSERT_EQ(AsNeighbour([&] { return c.plant(target); }), 0);
        struct stat before {};
        ASSERT_EQ(lstat(target.c_str(), &before), 0);

        NewFile file;
        ASSERT_EQ(file.Open(target, 0666), 0);
        ASSERT_EQ(write(file.Fd(), "ours", 4), 4);
        EXPECT_EQ(file.Place(), EEXIST);
        struct stat after {};
        ASSERT_EQ(lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(ReadFile(victim), "keep me");
        EXPECT_EQ(Entries(), size_t(1));

        if (std::string(c.what) == "link") {
            ASSERT_EQ(file.Open(target, 0666), 0);
            ASSERT_EQ(write(file.Fd(), "ours", 4), 4);
            EXPECT_EQ(file.Place(true), 0);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_EQ(ReadFile(target), "ours");
            EXPECT_EQ(ReadFile(victim), "keep me");
        }
        fs::remove(target);
    }

    // A free name: the file appears whole, ours, with the mode asked less the umask.
    const fs::path target = shared / "free.pdf";
    NewFile file;
    ASSERT_EQ(file.Open(target, 0640), 0);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(write(file.Fd(), "whole", 5), 5);
    ASSERT_EQ(file.Place(), 0);
    struct stat st {};
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 0002, 0u);
    EXPECT_EQ(ReadFile(target), "whole");
    EXPECT_EQ(Entries(), size_t(1));
    EXPECT_EQ(file.Open(home.path() / "missing" / "x.pdf", 0666), ENOENT);
}

// Where the file system makes no unnamed files, in a folder all may write to without the
// sticky bit, a neighbour renames a file of theirs over our working name before the
// placing: theirs never takes the target's name and stays where they put it, and the bytes
// written, still held open, are placed instead. Without the neighbour the working file is
// placed, and a taken name leaves the file for the next one.
TEST_F(NewFileTest, AFileMovedOverTheWorkingNameIsNeverPlacedButOursIs)
{
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    SetNewFileUnnamedForTest(false);
    struct Restore {
        ~Restore() { SetNewFileUnnamedForTest(true); }
    } restore;
    auto workingName = [&] {
        for (const auto& e : fs::directory_iterator(shared))
            if (NewFile::IsWorkingName(e.path().filename().string()))
                return e.path();
        return fs::path();
    };
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replacing" : "not replacing");
        const fs::path target = shared / "scan.pdf";
        NewFile file;
        ASSERT_EQ(file.Open(target, 0600), 0);
        ASSERT_EQ(write(file.Fd(), "our scan", 8), 8);
        const fs::path working = workingName();
        ASSERT_FALSE(working.empty());
        const fs::path theirs = shared / "theirs";
        ASSERT_EQ(AsNeighbour([&] {
                      const int fd = open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                      if (fd < 0 || write(fd, "theirs", 6) != 6 || close(fd) != 0)
                          return 1;
                      return rename(theirs.c_str(), working.c_str()) == 0 ? 0 : 2;
                  }),
                  0);
        ASSERT_EQ(file.Place(replace), 0);
        EXPECT_EQ(ReadFile(target), "our scan");
        struct stat st {};
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_ino, file.Inode()) << "the file placed is the one reported";
        EXPECT_EQ(ReadFile(working), "theirs"); // theirs to remove
        EXPECT_EQ(Entries(), size_t(2)) << "ours and theirs, no working file of ours left";
        fs::remove(working);
        fs::remove(target);
    }

    const fs::path target = shared / "scan.pdf";
    WriteFile(target, "taken");
    NewFile file;
    ASSERT_EQ(file.Open(target, 0600), 0);
    ASSERT_EQ(write(file.Fd(), "ours", 4), 4);
    EXPECT_EQ(file.PlaceAs("scan.pdf"), EEXIST);
    ASSERT_EQ(file.PlaceAs("scan000.pdf"), 0);
    EXPECT_EQ(ReadFile(target), "taken");
    EXPECT_EQ(ReadFile(shared / "scan000.pdf"), "ours");
    struct stat st {};
    ASSERT_EQ(lstat((shared / "scan000.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, file.Inode());
    EXPECT_EQ(st.st_dev, file.Device());
    EXPECT_EQ(Entries(), size_t(2));
}

// A writer killed before its file was placed leaves nothing under any name.
TEST_F(NewFileTest, AKilledWriterLeavesNothing)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NewFile file;
        if (file.Open(shared / "scan.pdf", 0666) != 0 || write(file.Fd(), "part", 4) != 4)
            _exit(1);
        raise(SIGKILL);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Unnamed where the file system allows; else start-up's clean-up takes the working file.
    const size_t left = Entries();
    EXPECT_EQ(size_t(NewFile::RemoveLeftovers(shared)), left);
    EXPECT_EQ(Entries(), 0u);
}

// Start-up takes our own leftovers only: working names of ours that are regular files of
// ours, and the empty working PDFs of earlier versions. A name of that pattern that is a
// link or another user's file, a non-empty legacy file and the user's own files stay.
TEST_F(NewFileTest, StartUpRemovesOurLeftoversOnly)
{
    const std::string ours = ".scan.pdf~qvAbCd1234.part";
    ASSERT_TRUE(NewFile::IsWorkingName(ours));
    WriteFile(shared / ours, "");
    WriteFile(shared / ".old.pdf.part", "");
    WriteFile(shared / ".kept.pdf.part", "%PDF-1.4 the user's");
    WriteFile(shared / "notes.part", "");
    WriteFile(shared / ".scan.pdf~qvmissing.part", ""); // not our pattern: 7 letters
    fs::create_symlink(victim, shared / ".link.pdf~qvAbCd1234.part");
    size_t expectKept = 4;
    if (qv::test::CanChangeUser()) {
        const fs::path theirs = shared / ".x.pdf~qvZZZZ9999.part";
        ASSERT_EQ(qv::test::RunAsUser(qv::test::kNeighbourUid,
                                      [&] {
                                          const int fd = open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                                          return fd < 0 ? 1 : close(fd);
                                      }),
                  0);
        ++expectKept;
    }
    EXPECT_EQ(NewFile::RemoveLeftovers(shared), 2);
    EXPECT_FALSE(fs::exists(shared / ours));
    EXPECT_FALSE(fs::exists(shared / ".old.pdf.part"));
    EXPECT_EQ(Entries(), expectKept);
    EXPECT_EQ(ReadFile(victim), "keep me");
}

} // namespace
} // namespace qv::platform
