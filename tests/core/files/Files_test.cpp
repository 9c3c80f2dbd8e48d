/*
 * Checks the file helpers against a real file system in a temporary home: temporary folders,
 * copies and moves, folder and file creation, BMP output, deletion and permissions. Several tests
 * set up a hostile neighbour, either as a second user or with planted links and FIFOs, and then
 * look at what survived rather than at return codes alone. Environment changes, the log sink and
 * the virtual clock affect the whole process, so they are set before the calls under test; the
 * sink has to be put back by hand, while the others are scoped objects.
 */
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "core/ResultCodes.h"
#include "core/files/FileCreate.h"
#include "core/files/FileDelete.h"
#include "core/files/FileNoReplace.h"
#include "core/files/FileQueries.h"
#include "core/files/FolderPaths.h"
#include "core/files/Permission.h"
#include "core/files/ScanTempFile.h"
#include "core/files/TempFolders.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "platform/syslog/SysLog.h"
#include "support/OtherUser.h"
#include "support/ScopedAccountHome.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Keeps the set-id and sticky bits along with the permission bits. A path that cannot be examined
// gives 0xFFFF, which no masked mode can equal since 07777 is 0xFFF, so a missing file fails the
// comparison.
unsigned ModeOf(const fs::path& p)
{
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

using Files = qv::test::TempHomeTest;

TEST_F(Files, TempFolderAndItsSubFolders)
{
    std::string path;
    ASSERT_EQ(qv::GetTempFolder(&path, nullptr), 0);
    EXPECT_EQ(path, qv::platform::TempFolder().string());
    EXPECT_EQ(ModeOf(path), 0700u);

    ASSERT_EQ(qv::GetTempFolder(&path, "ScanFiles"), 0);
    EXPECT_EQ(path, (qv::platform::TempFolder() / "ScanFiles").string());
    EXPECT_EQ(ModeOf(path), 0700u);
    // The page serves as a marker: it would be gone if the second call for the same sub-folder
    // emptied or remade it.
    qv::test::WriteFile(fs::path(path) / "page.jpg", "x");
    ASSERT_EQ(qv::GetTempFolder(&path, "ScanFiles"), 0); // exists: nothing is made again
    EXPECT_TRUE(fs::exists(fs::path(path) / "page.jpg"));

    ASSERT_EQ(qv::GetTempFolder(&path, qv::kExtAppTempFolder), 0);
    EXPECT_TRUE(fs::is_directory(path));

    EXPECT_EQ(qv::DeleteTempFolder("ScanFiles"), 0);
    EXPECT_FALSE(fs::exists(qv::platform::TempFolder() / "ScanFiles"));
    EXPECT_EQ(qv::DeleteTempFolder(nullptr), kParamErr);

    // Names stay inside the temporary folder.
    fs::path outside = home.path() / "keep";
    qv::test::WriteFile(outside / "f", "x");
    // An empty name, an absolute path, "." and names that climb out are refused. "a/../../keep"
    // starts out inside but ends one level above the temporary folder. The output path is emptied
    // too, so a caller that ignores the error holds no usable folder.
    for (const char* bad : {"", "/etc", "..", "../keep", "a/../../keep", "."}) {
        EXPECT_EQ(qv::GetTempFolder(&path, bad), kParamErr) << bad;
        EXPECT_TRUE(path.empty());
        EXPECT_EQ(qv::DeleteTempFolder(bad), kParamErr) << bad;
    }
    EXPECT_TRUE(fs::exists(outside / "f"));
}

// Without HOME, another user makes our name in the shared TMPDIR first (a folder of theirs,
// or else a link): the account's home holds the temporary folder, as it holds the
// preferences, and the scan's page files are written there.
TEST_F(Files, WithoutHomeAScanWritesItsPagesInTheAccountsHomeNotInTmpdir)
{
    // The neighbour needs search permission on the home to reach shared-tmp; 0711 gives that
    // without letting it list the home's entries.
    ASSERT_EQ(chmod(home.path().c_str(), 0711), 0);
    const fs::path tmp = home.path() / "shared-tmp", account = home.path() / "account";
    fs::create_directory(tmp);
    fs::create_directory(account);
    // The sticky bit makes this behave like /tmp: everyone may create names, but a user cannot
    // remove or rename another user's entries.
    ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
    qv::test::ScopedEnv env;
    env.Set("HOME", std::nullopt);
    env.Set("XDG_CACHE_HOME", std::nullopt);
    env.Set("TMPDIR", tmp.string());
    qv::test::ScopedAccountHome accountHome(account);
    const fs::path taken = tmp / ("quorvane-" + std::to_string(getuid()));
    // Without the right to change user, a link made by this process stands in for the neighbour's
    // folder, so the test still covers a taken name.
    if (qv::test::CanChangeUser())
        ASSERT_EQ(qv::test::RunAsUser(qv::test::kNeighbourUid, [&] { return mkdir(taken.c_str(), 0755) == 0 ? 0 : 1; }), 0);
    else
        fs::create_directory_symlink(home.path(), taken);
    qv::platform::SetSystemLogSink([](int, std::string_view) {});

    const std::string page = "the first page";
    fs::path url;
    EXPECT_EQ(qv::WriteScanTempFile(page.data(), uint32_t(page.size()), &url, "ScanFiles", qv::kScanTempBaseName,
                                    qv::kScanTempKindJpeg),
              0);
    qv::platform::SetSystemLogSink(nullptr);
    EXPECT_EQ(url.parent_path(), account / ".cache/quorvane/ScanFiles");
    EXPECT_EQ(qv::test::ReadFile(url), page);
    EXPECT_EQ(ModeOf(account / ".cache/quorvane"), 0700u);
    std::error_code ec;
    // A folder of the neighbour's must have stayed empty. In the fallback the link leads to the
    // home, which is not empty, so there it is enough that the link is still in place.
    EXPECT_TRUE(fs::is_empty(taken, ec) || fs::is_symlink(taken));
}

// With no home the temporary folder is a name in the shared TMPDIR, which a neighbour can
// take first: as a link to their folder or as a folder of theirs. Start-up's clean-up never
// deletes through either (the reason is logged), and nothing is made in them.
TEST_F(Files, TempFolderOfAnotherUserIsNeverDeletedThrough)
{
    if (!qv::test::CanChangeUser())
        GTEST_SKIP() << "needs a second user";
    ASSERT_EQ(chmod(home.path().c_str(), 0711), 0);
    const fs::path tmp = home.path() / "shared-tmp";
    fs::create_directory(tmp);
    ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
    qv::test::ScopedEnv env;
    env.Set("HOME", std::nullopt);
    env.Set("XDG_CACHE_HOME", std::nullopt);
    env.Set("TMPDIR", tmp.string());
    // An empty account home closes the last way to a home folder, which leaves TMPDIR; the
    // assertion on ours.parent_path() makes sure of that before anything is planted.
    qv::test::ScopedAccountHome none("");
    const fs::path ours = qv::platform::TempFolder();
    ASSERT_EQ(ours.parent_path(), tmp);
    std::vector<std::string> logged;
    qv::platform::SetSystemLogSink([&](int, std::string_view m) { logged.emplace_back(m); });

    const fs::path theirs = tmp / "theirs";
    for (bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "a link" : "their folder");
        // For the link case the neighbour's files live in theirs and ours points to it; otherwise
        // ours is the neighbour's folder itself. held names the real folder in both cases, so the
        // checks below need no branch.
        const fs::path held = asLink ? theirs : ours;
        ASSERT_EQ(qv::test::RunAsUser(qv::test::kNeighbourUid,
                                      [&] {
                                          if (mkdir(held.c_str(), 0755) != 0 || mkdir((held / "ScanFiles").c_str(), 0755) != 0)
                                              return 1;
                                          const int fd = open((held / "ScanFiles" / "result.pdf").c_str(),
                                                              O_WRONLY | O_CREAT | O_EXCL, 0644);
                                          if (fd < 0 || close(fd) != 0)
                                              return 1;
                                          // symlink returns 0 on success, so both cases report
                                          // success to RunAsUser with the same value.
                                          return asLink ? symlink(held.c_str(), ours.c_str()) : 0;
                                      }),
                  0);
        logged.clear();
        // A refused clean-up still returns 0, so the surviving file and the log entry are what
        // show that nothing was deleted.
        EXPECT_EQ(qv::DeleteTempFolder("ScanFiles"), 0);
        EXPECT_TRUE(fs::exists(held / "ScanFiles" / "result.pdf"));
        EXPECT_FALSE(logged.empty());
        std::string path;
        EXPECT_NE(qv::GetTempFolder(&path, "ScanFiles"), 0);
        EXPECT_TRUE(path.empty());
        // remove_all takes away a link itself and not its target, so theirs needs its own call;
        // where it does not exist that call does nothing. Both names must be free before the next
        // round.
        fs::remove_all(ours);
        fs::remove_all(theirs);
    }
    qv::platform::SetSystemLogSink(nullptr);
    // Once the name is free again our own folder is made and cleaned as usual.
    std::string path;
    ASSERT_EQ(qv::GetTempFolder(&path, "ScanFiles"), 0);
    qv::test::WriteFile(fs::path(path) / "page.jpg", "x");
    EXPECT_EQ(qv::DeleteTempFolder("ScanFiles"), 0);
    EXPECT_FALSE(fs::exists(path));
}

// With no home, in a TMPDIR all may write to without the sticky bit, a neighbour swaps our
// temporary folder for a link to a victim's folder and back, over and over, while start-up
// cleans up: nothing of the victim's goes, however the swaps fall between check and delete.
TEST_F(Files, TempFolderSwappedForALinkDuringTheCleanUpIsNotDeletedThrough)
{
    if (!qv::test::CanChangeUser())
        GTEST_SKIP() << "needs a second user";
    ASSERT_EQ(chmod(home.path().c_str(), 0711), 0);
    const fs::path tmp = home.path() / "open-tmp";
    fs::create_directory(tmp);
    // Without the sticky bit, anyone who can write to the folder can rename entries they do not
    // own, which is what the swapper below relies on.
    ASSERT_EQ(chmod(tmp.c_str(), 0777), 0);
    qv::test::ScopedEnv env;
    env.Set("HOME", std::nullopt);
    env.Set("XDG_CACHE_HOME", std::nullopt);
    env.Set("TMPDIR", tmp.string());
    qv::test::ScopedAccountHome none("");
    qv::platform::SetSystemLogSink([](int, std::string_view) {});
    const fs::path ours = qv::platform::TempFolder();
    std::string path;
    // Our folder has to exist before the fork, or the swapper would have nothing to rename.
    ASSERT_EQ(qv::GetTempFolder(&path, nullptr), 0);
    const fs::path victim = home.path() / "victim";
    // The victim's sub-folder has the same name as the one being cleaned, so a delete that went
    // through the link would hit this page.
    qv::test::WriteFile(victim / "ResultFiles" / "page.pdf", "the victim's");

    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        // Groups go first and the user id last, because a process that has given up its user id
        // may no longer change its groups. _exit leaves the child without running the parent's
        // exit handlers or flushing its copied buffers.
        if (setgroups(0, nullptr) != 0 || setresgid(qv::test::kNeighbourUid, qv::test::kNeighbourUid,
                                                     qv::test::kNeighbourUid) != 0 ||
            setresuid(qv::test::kNeighbourUid, qv::test::kNeighbourUid, qv::test::kNeighbourUid) != 0)
            _exit(1);
        const fs::path aside = tmp / "aside";
        for (;;) {
            // A round starts only once our folder has been moved aside; then the link takes its
            // name for a moment, is removed, and the folder comes back.
            if (rename(ours.c_str(), aside.c_str()) != 0)
                continue;
            symlink(victim.c_str(), ours.c_str());
            unlink(ours.c_str());
            rename(aside.c_str(), ours.c_str());
        }
    }
    int rounds = 0;
    for (; rounds < 10000 && fs::exists(victim / "ResultFiles" / "page.pdf"); ++rounds) {
        // Gives the clean-up something to delete in each round. The result is ignored, because the
        // name may at that moment be absent or lead to the victim's folder.
        mkdir((ours / "ResultFiles").c_str(), 0700);
        qv::DeleteTempFolder("ResultFiles");
    }
    // The child loops without end, so it has to be killed. Waiting for it reaps the process and
    // makes sure the swapping is over.
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    qv::platform::SetSystemLogSink(nullptr);
    EXPECT_EQ(qv::test::ReadFile(victim / "ResultFiles" / "page.pdf"), "the victim's") << "after " << rounds << " rounds";
}

// Copies and moves into a save folder that others can write: a FIFO, a link or someone's
// file at the name a copy used to be made under changes nothing, and nothing at the
// target itself is replaced.
TEST_F(Files, CopiesAndMovesNeverOpenNorReplacePlantedNames)
{
    const fs::path folder = home.path() / "save";
    fs::create_directory(folder);
    qv::test::WriteFile(home.path() / "victim.txt", "keep me");
    qv::test::WriteFile(home.path() / "page.jpg", "page data");
    // Opening a FIFO for writing blocks until a reader comes, so a copy that used this name would
    // hang rather than fail.
    ASSERT_EQ(mkfifo((folder / ".a.jpg.part").c_str(), 0666), 0);
    fs::create_symlink(home.path() / "victim.txt", folder / ".b.jpg.part");
    qv::test::WriteFile(folder / ".c.jpg.part", "");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        ASSERT_TRUE(qv::CopyFileNoReplace(home.path() / "page.jpg", folder / name)) << name;
        EXPECT_EQ(qv::test::ReadFile(folder / name), "page data");
    }
    EXPECT_EQ(qv::test::ReadFile(home.path() / "victim.txt"), "keep me");
    EXPECT_EQ(qv::test::ReadFile(folder / ".c.jpg.part"), "");

    // A link at the target counts as a taken name, so both calls must refuse it instead of writing
    // through to victim.txt.
    fs::create_symlink(home.path() / "victim.txt", folder / "d.jpg");
    EXPECT_FALSE(qv::CopyFileNoReplace(home.path() / "page.jpg", folder / "d.jpg"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(qv::MoveFileNoReplace(home.path() / "page.jpg", folder / "d.jpg"));
    EXPECT_TRUE(fs::is_symlink(folder / "d.jpg"));
    EXPECT_EQ(qv::test::ReadFile(home.path() / "victim.txt"), "keep me");
    // This move needs page.jpg, so it also shows that the refused move above left its source in
    // place.
    EXPECT_TRUE(qv::MoveFileNoReplace(home.path() / "page.jpg", folder / "e.jpg"));
    EXPECT_EQ(qv::test::ReadFile(folder / "e.jpg"), "page data");
}

TEST_F(Files, GenerateFolderMakesOnlyMissingLevels)
{
    fs::path top = home.path() / "a";
    fs::create_directories(top / "b");
    // 0755 differs from the 0700 that new levels get, so the checks can tell an existing folder
    // left alone from one that was changed.
    std::filesystem::permissions(top / "b", fs::perms(0755));
    EXPECT_EQ(qv::GenerateFolderAsPath((top / "b/c/d").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(top / "b/c/d"));
    EXPECT_EQ(ModeOf(top / "b"), 0755u);
    EXPECT_EQ(ModeOf(top / "b/c"), 0700u);
    EXPECT_EQ(qv::GenerateFolderAsPath((top / "b").c_str()), 0);

    qv::test::WriteFile(top / "file", "x");
    // A plain file in the middle of the path gives the same code as a null path.
    EXPECT_EQ(qv::GenerateFolderAsPath((top / "file/sub").c_str()), 0x1001);
    EXPECT_EQ(qv::GenerateFolderAsPath(nullptr), 0x1001);

    // 3 stands for a folder that can be read and written, 1 for read-only, and 0 for a missing
    // folder or a null path.
    EXPECT_EQ(qv::CheckFolderAccessProperty(top.c_str()), 3);
    fs::create_directories(top / "ro");
    // Mounting needs privileges, so this check is skipped where it fails. A read-only mount is
    // used because mode bits do not hold root back.
    if (mount("tmpfs", (top / "ro").c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0) {
        EXPECT_EQ(qv::CheckFolderAccessProperty((top / "ro").c_str()), 1); // read-only, even to root
        umount((top / "ro").c_str());
    }
    EXPECT_EQ(qv::CheckFolderAccessProperty((top / "missing").c_str()), 0);
    EXPECT_EQ(qv::CheckFolderAccessProperty(nullptr), 0);

    EXPECT_EQ(qv::QVCreateURLFromStringAppendingPathComponent("/x/y", "z", false), fs::path("/x/y/z"));
    EXPECT_EQ(qv::QVCreateURLFromStringAppendingPathComponent("/x/y/", "z", true), fs::path("/x/y/z/"));
    EXPECT_FALSE(qv::QVCreateURLFromStringAppendingPathComponent(nullptr, "z", false));
}

TEST_F(Files, ExistenceAndSizeQueries)
{
    fs::path file = home.path() / "f.bin";
    qv::test::WriteFile(file, std::string(1234, 'z'));
    // Empty and relative paths are parameter errors, while an absolute path that leads nowhere is
    // "not found". That includes file / "x", which tries to go through a plain file.
    struct Case {
        fs::path url;
        int16_t result;
    } cases[] = {
        {{}, kParamErr}, {"f.bin", kParamErr}, {home.path() / "nope/f.bin", kFnfErr},
        {home.path() / "g.bin", kFnfErr}, {file, 0}, {file / "x", kFnfErr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::CheckFileExistence(c.url), c.result) << c.url;

    // The path is emptied on success and on failure alike, so it has to be set again before the
    // second call.
    fs::path url = file;
    EXPECT_EQ(qv::ConvAvailCFURL2FSSpec(url), 0);
    EXPECT_TRUE(url.empty());
    url = home.path() / "g.bin";
    EXPECT_EQ(qv::ConvAvailCFURL2FSSpec(url), kFnfErr);
    EXPECT_TRUE(url.empty());

    EXPECT_EQ(qv::GetFileSize(file), 1234u);
    // A failed size query returns 0, the same as an empty file would, so the message on stderr is
    // what tells the two apart.
    testing::internal::CaptureStderr();
    EXPECT_EQ(qv::GetFileSize(home.path() / "g.bin"), 0u);
    EXPECT_EQ(qv::GetFreeDiskSize(nullptr), 0u);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("get file size failed!"), std::string::npos);
    EXPECT_NE(err.find("get disk free size failed!"), std::string::npos);
    EXPECT_GT(qv::GetFreeDiskSize(home.path().c_str()), 0u);
}

TEST_F(Files, CreateFiles)
{
    fs::path file = home.path() / "new.txt";
    EXPECT_EQ(qv::CreateFile(file), 0);
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(qv::CreateFile(file), kDupFNErr);
    EXPECT_EQ(qv::CreateFile(home.path() / "missing/new.txt"), kFnfErr);
    // Linux file systems commonly allow 255 bytes in a name, so 256 is one too many; that is
    // reported as a parameter error and not as a missing file.
    EXPECT_EQ(qv::CreateFile(home.path() / std::string(256, 'n')), kParamErr);
    EXPECT_EQ(qv::CreateFileWithUrl({}), kParamErr);
    EXPECT_EQ(qv::CreateFileWithUrl("/"), kCFObjectErr);
    EXPECT_EQ(qv::CreateFileWithUrl(home.path() / "other.txt"), 0);

    qv::platform::PlistValue plist = qv::platform::PlistValue::MakeDictionary();
    plist.set("Plist Version", 6340);
    fs::path pfile = home.path() / "p.plist";
    ASSERT_EQ(qv::WritePropertyListToFile(plist, pfile), 0);
    qv::platform::PlistValue back;
    ASSERT_EQ(qv::platform::ReadPlistFile(pfile, back), qv::platform::PlistFileError::None);
    EXPECT_EQ(back, plist);
    EXPECT_EQ(qv::WritePropertyListToFile(qv::platform::PlistValue(), pfile), kParamErr);
    EXPECT_EQ(qv::WritePropertyListToFile(plist, {}), kParamErr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(qv::WritePropertyListToFile(plist, home.path() / "missing/p.plist"), kCFObjectErr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("WritePropertyListToFile failed:" + std::to_string(ENOENT) + "\n"), std::string::npos);
}

TEST_F(Files, BmpFromPixelFormats)
{
    // Two rows of two pixels: 32-bit pixels skip their first byte.
    const uint8_t argb[] = {0, 10, 20, 30, 0, 40, 50, 60, 9, 9, 9, 9, 70, 80, 90, 0, 1, 2, 3, 4}; // 4 bytes of row padding
    fs::path out = home.path() / "a.bmp";
    ASSERT_TRUE(qv::WriteBmpToFile(argb, 2, 2, 12, 32, out.c_str()));
    std::string f = qv::test::ReadFile(out);
    // Output has 24 bits a pixel: two pixels take 6 bytes, padded to 8, so two rows after the 54
    // header bytes give 70 in all.
    ASSERT_EQ(f.size(), 54u + 2 * 8);
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(f[28]), 24);
    // Bottom-up: the file's first row is the image's second row, BGR, padded to 4 bytes.
    EXPECT_EQ(f.substr(54, 8), std::string("\x00\x5a\x50\x04\x03\x02\x00\x00", 8));
    EXPECT_EQ(f.substr(62, 6), std::string("\x1e\x14\x0a\x3c\x32\x28", 6));

    // The highest bit is the leftmost pixel. In 0x80 it is set and gives white, and the next bit
    // is clear and gives black; two zero bytes then pad the row.
    const uint8_t bits[] = {0x80};
    ASSERT_TRUE(qv::WriteBmpToFile(bits, 2, 1, 1, 1, out.c_str()));
    EXPECT_EQ(qv::test::ReadFile(out).substr(54, 6), std::string("\xff\xff\xff\x00\x00\x00", 6));

    // Zero width, negative height, an empty row and an unsupported depth are refused. So is the
    // last case: four 32-bit pixels need 16 bytes, but a row has 12.
    struct Case {
        int w, h, row, bpp;
    } bad[] = {{0, 2, 12, 32}, {2, -1, 12, 32}, {2, 2, 0, 32}, {2, 2, 12, 16}, {4, 2, 12, 32}};
    for (const Case& c : bad)
        EXPECT_FALSE(qv::WriteBmpToFile(argb, c.w, c.h, c.row, c.bpp, out.c_str())) << c.w << "x" << c.h;
    EXPECT_FALSE(qv::WriteBmpToFile(argb, 2, 2, 12, 32, (home.path() / "missing/a.bmp").c_str()));
}

TEST_F(Files, DeletionRetriesOnTheClock)
{
    qv::platform::ScopedVirtualClock clock;
    fs::path file = home.path() / "d.txt";
    qv::test::WriteFile(file, "x");
    EXPECT_EQ(qv::DeleteFileAsURL(file), 0);
    EXPECT_EQ(qv::DeleteFileAsURL(file), kFnfErr);
    fs::path url = home.path() / "never.txt";
    qv::DeleteFile(url);
    EXPECT_TRUE(url.empty());

    // A folder in the file's place cannot be unlinked: fifty tries, 20 ms apart.
    fs::create_directories(home.path() / "busy");
    auto before = clock->Slept();
    EXPECT_EQ(qv::DeleteFileAsURL(home.path() / "busy"), kFnfErr);
    // Fifty tries have 49 pauses between them, 980 ms in all; there is no pause after the last.
    // The virtual clock counts the time without the test waiting for it.
    EXPECT_EQ(clock->Slept() - before, std::chrono::milliseconds(49 * 20));
    EXPECT_TRUE(fs::exists(home.path() / "busy"));
}

TEST_F(Files, ExtensionSettingFilesStayInTheirFolder)
{
    std::string folder;
    ASSERT_EQ(qv::GetTempFolder(&folder, qv::kExtAppTempFolder), 0);
    qv::test::WriteFile(fs::path(folder) / "App1/settings.plist", "x");
    // Lies one level above the extension folder, exactly where "../keep.plist" would lead.
    qv::test::WriteFile(fs::path(folder).parent_path() / "keep.plist", "x");
    EXPECT_EQ(qv::deleteExtAppSettingFiles("App1"), 0u);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "App1"));
    // Settings that are already gone count as deleted, so a repeated call also returns 0. "a/b" is
    // refused below although it does not climb, so a nested path is no valid name.
    EXPECT_EQ(qv::deleteExtAppSettingFiles("App1"), 0u);
    for (const char* bad : {"../keep.plist", "..", "", "/etc/passwd", "a/b"})
        EXPECT_EQ(qv::deleteExtAppSettingFiles(bad), kQVErrGeneral) << bad;
    EXPECT_EQ(qv::deleteExtAppSettingFiles(nullptr), kQVErrGeneral);
    EXPECT_TRUE(fs::exists(fs::path(folder).parent_path() / "keep.plist"));

    fs::path settings = home.path() / "app.plist";
    qv::test::WriteFile(settings, "x");
    qv::deleteAppSettingsFile(settings.c_str());
    EXPECT_FALSE(fs::exists(settings));
    testing::internal::CaptureStderr();
    qv::deleteAppSettingsFile(settings.c_str());
    qv::deleteAppSettingsFile(nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("deleteAppSettingsFile_" + settings.string() + " does not exist."), std::string::npos);
    EXPECT_NE(err.find("deleteAppSettingsFile_strSettingFileFullPath is NULL."), std::string::npos);
}

TEST_F(Files, PermissionChangeNeverOpensToOthers)
{
    fs::path file = home.path() / "f.txt", folder = home.path() / "dir";
    qv::test::WriteFile(file, "x");
    fs::create_directories(folder);
    // The number is read by its decimal digits as an octal mode, so 777 means 0777. Group and
    // other bits are then dropped, and a plain file also loses execute: 0600 here, 0700 for the
    // folder below. 778 fails because 8 is no octal digit.
    EXPECT_TRUE(qv::ConvertFileAndDirectoryPermission(file.c_str(), 777));
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_TRUE(qv::ConvertFileAndDirectoryPermission(folder.c_str(), 777));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_TRUE(qv::ConvertFileAndDirectoryPermission(file.c_str(), 400));
    EXPECT_EQ(ModeOf(file), 0400u);
    EXPECT_FALSE(qv::ConvertFileAndDirectoryPermission(file.c_str(), 778));
    EXPECT_FALSE(qv::ConvertFileAndDirectoryPermission((home.path() / "missing").c_str(), 777));
    EXPECT_FALSE(qv::ConvertFileAndDirectoryPermission(nullptr, 777));

    // A tool that does not end within ten seconds gives false (on virtual time).
    fs::path tool = home.path() / "slow-tool";
    // exec lets sleep take over the shell's process, so the tool is one process. Its 30 seconds
    // lie well beyond the ten-second limit.
    qv::test::WriteFile(tool, "#!/bin/sh\nexec sleep 30\n");
    fs::permissions(tool, fs::perms(0700));
    qv::platform::ScopedVirtualClock clock;
    auto before = clock->Slept();
    EXPECT_FALSE(qv::RunPermissionTool(tool, file.c_str(), 700));
    EXPECT_GE(clock->Slept() - before, std::chrono::seconds(10));
}

} // namespace
