// The application's start-up takes away what a run killed at the hand-off left for the
// receiving application, and what a run killed while it deleted a job's pages left aside,
// and only that.
#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/shell/ApplicationWiring.h"
#include "app/windows/WindowFactory.h"
#include "core/files/BackgroundDelete.h"
#include "core/files/TempFolders.h"
#include "core/log/TraceRing.h"
#include "platform/folders/Folders.h"
#include "scan/output/SheetBookkeeping.h"
#include "support/OtherUser.h"
#include "support/TempHome.h"
#include "ui/WindowRegistration.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qv;

TEST(StartUpLeftovers, AScanResultFileOfAKilledRunIsRemovedAtStartUp)
{
    InitLog();
    app::WindowFactory::Clear();
    ui::RegisterWindows();
    test::TempHome home;
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, kExtAppTempFolder), 0);
    const fs::path leftover = fs::path(temp) / "ScanResult_20261216101500.plist";
    const fs::path other = fs::path(temp) / "notes.plist";
    test::WriteFile(leftover, "<plist/>");
    test::WriteFile(other, "keep");
    {
        app::ApplicationWiring wiring;
        auto road = std::make_unique<app::CoordinatorWiring>(wiring.queue());
        ASSERT_EQ(road->construct(), 0u);
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
    }
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(test::ReadFile(other), "keep");
    app::WindowFactory::Clear();
    TerminateLog();
}

// One start of the application's scan road, as main() builds it.
void Start()
{
    app::ApplicationWiring wiring;
    auto road = std::make_unique<app::CoordinatorWiring>(wiring.queue());
    ASSERT_EQ(road->construct(), 0u);
    road.reset();
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
}

// The files under folder, at any depth, never through a link.
std::vector<fs::path> FilesUnder(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    return files;
}

// A pid that no process has now: one of a child that has ended.
pid_t EndedPid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// A run of ours fills the job folders with pages and deletes them in the background as a
// job's end does, over and over; it is killed outright at a random moment, 30 times. The
// next start leaves no page of those runs in the temporary folder.
TEST(StartUpLeftovers, NoPageSurvivesAKillDuringItsDeleteAndAStart)
{
    InitLog();
    app::WindowFactory::Clear();
    ui::RegisterWindows();
    test::TempHome home;
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
    // Each run is a program started afresh in this home: a forked copy of this process would
    // inherit the locks its other threads hold.
    std::set<std::string> asides;
    std::mt19937 random(20261217);
    for (int kill = 0; kill < 30; ++kill) {
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(fcntl(ready[1], F_SETFD, 0), 0); // the run's end
        const std::string fd = std::to_string(ready[1]);
        char* const args[] = {const_cast<char*>(QV_PAGE_DELETE_LOOP), const_cast<char*>(fd.c_str()), nullptr};
        pid_t run = -1;
        const int spawned = posix_spawn(&run, QV_PAGE_DELETE_LOOP, nullptr, nullptr, args, environ);
        close(ready[1]);
        ASSERT_EQ(spawned, 0) << QV_PAGE_DELETE_LOOP;
        pollfd waiting{ready[0], POLLIN, 0};
        char byte = 0;
        const bool running = poll(&waiting, 1, 60'000) == 1 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (running)
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        ::kill(run, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(run, &status, 0), run);
        ASSERT_TRUE(running) << "kill " << kill << ": the run did not write its first pages";
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        for (const auto& e : fs::directory_iterator(temp))
            if (e.path().filename().string().find(".deleting-") != std::string::npos)
                asides.insert(e.path().filename().string());
    }
    std::printf("aside folders left by the 30 kills: %zu\n", asides.size());
    const size_t before = FilesUnder(temp).size();
    Start();
    const std::vector<fs::path> left = FilesUnder(temp);
    std::printf("files before the start: %zu, after: %zu\n", before, left.size());
    EXPECT_TRUE(left.empty()) << left.front();
    app::WindowFactory::Clear();
    TerminateLog();
}

// Only our own aside folders of the job folders go: not a folder of another user or a link
// of that name, not a file, not another name, and not one that a running process of ours
// may still be removing.
TEST(StartUpLeftovers, OnlyOurOwnAsideFoldersOfEndedRunsAreRemoved)
{
    InitLog();
    app::WindowFactory::Clear();
    ui::RegisterWindows();
    test::TempHome home;
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
    const fs::path t = temp;
    const std::string dead = std::to_string(EndedPid()), alive = std::to_string(getpid());
    auto folder = [&](const std::string& name) {
        test::WriteFile(t / name / "page0.jpg", std::string(1 << 20, 'p'));
        return t / name;
    };
    const fs::path left = folder(".ScanFiles.deleting-" + dead + "-0");
    const fs::path leftNested = folder(".ResultFiles.deleting-" + dead + "-17");
    test::WriteFile(leftNested / "sub" / "page1.pdf", "pdf");
    std::vector<fs::path> kept = {
        folder(".Notes.deleting-" + dead + "-0"),       folder("ScanFiles.deleting-" + dead + "-0"),
        folder(".ScanFiles.deleting-" + dead + "-0x"),  folder(".ScanFiles.deleting-0" + dead + "-0"),
        folder(".ScanFiles.deleting--" + dead + "-0"),  folder(".ScanFiles.deleting-" + dead),
        folder(".ScanFiles.deleting-" + alive + "-3"),
    };
    test::WriteFile(t / (".IMFRFiles.deleting-" + dead + "-1"), "a file");
    kept.push_back(t / (".IMFRFiles.deleting-" + dead + "-1"));
    const fs::path elsewhere = home.path() / "elsewhere";
    test::WriteFile(elsewhere / "mine.pdf", "keep");
    fs::create_directory_symlink(elsewhere, t / (".MarkerOCRFiles.deleting-" + dead + "-2"));
    if (test::CanChangeUser()) {
        const fs::path theirs = folder(".SearchablePDFFiles.deleting-" + dead + "-4");
        ASSERT_EQ(chown(theirs.c_str(), test::kNeighbourUid, test::kNeighbourUid), 0);
        kept.push_back(theirs);
    }
    Start();
    EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(leftNested)));
    for (const fs::path& k : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(k))) << k;
    EXPECT_TRUE(fs::is_symlink(t / (".MarkerOCRFiles.deleting-" + dead + "-2")));
    EXPECT_EQ(test::ReadFile(elsewhere / "mine.pdf"), "keep");
    app::WindowFactory::Clear();
    TerminateLog();
}

} // namespace
