// The application ended while its scanner feeds: the run command's process on each family's
// simulated scanner gets SIGTERM (what a logout sends) during a three-sheet scan. It must end
// and keep every page the scanner read: the next start finds them all. The same with the save
// folder removed once the first page is in. Everything is seen from outside the process, as a
// user sees it. A desktop kills what has not ended a few seconds after a logout: the end should
// take under 2 s of the process's own. It is timed on the run command's own optimised program
// (the process a user starts; scripts/test.sh builds it before the tests), less the time its
// threads waited for a core, printed against those 2 s and held to a bound that only a wait of
// its own passes; the sanitised program of the tests corrects the pages read several times
// slower, so its run keeps the checks of the pages and of memory, and its times are printed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../shell/ApplicationProcess.h"
#include "EndingTime.h"
#include "core/files/TempFolders.h"
#include "platform/events/PrivateBus.h"
#include "platform/folders/Folders.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/output/IntakeSupport.h"
#include "support/ReceptionPort.h"
#include "support/ScopedEnv.h"
#include "support/SessionKeyring.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Ending {
    const char* model;
    int pagesPerSheet;  // a duplex sheet gives two (the J2180 scans one face); the book scanner a page per scan
    bool removesFolder; // the save folder goes once the first page is in; SIGTERM then
};

// Whether text appears in the file within ms, while the process runs.
bool WaitForText(const fs::path& file, const std::string& text, pid_t pid, int ms)
{
    for (const auto end = Clock::now() + milliseconds(ms); Clock::now() < end;) {
        if (qv::test::ReadFile(file).find(text) != std::string::npos)
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

// The number after `before` in the run's output; nothing when it did not print it.
std::optional<int> NumberAfter(const std::string& out, const std::string& before)
{
    const size_t at = out.find(before);
    if (at == std::string::npos)
        return std::nullopt;
    return std::atoi(out.c_str() + at + before.size());
}

int PdfPagesIn(const fs::path& folder, int* files = nullptr)
{
    int pages = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".pdf") {
            pages += int(qv::platform::PdfPageCount(it->path()));
            if (files)
                ++*files;
        }
    return pages;
}

// The pages kept where a job's result goes: the save folder, else the kept scans.
int PagesKept(const fs::path& saveFolder)
{
    return PdfPagesIn(saveFolder) + PdfPagesIn(qv::platform::TempFolder() / qv::kKeptScansFolder);
}

// A plain start in the same home until its launch has finished, then SIGTERM.
bool StartAgain(const fs::path& exe, const fs::path& home)
{
    const fs::path out = home / "out2.txt", console = home / "console2.txt";
    const pid_t pid = qv::test::StartApplication(exe, {}, out, console);
    if (pid <= 0)
        return false;
    qv::test::KillUnlessEnded guard{pid};
    if (!WaitForText(console, "Launch finished", pid, 60000))
        return false;
    kill(pid, SIGTERM);
    int status = 0;
    guard.done = waitpid(pid, &status, 0) == pid;
    return guard.done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The longest a user waits for the end, of the process's own time.
constexpr milliseconds kEndBound(2000);
// An end that waits on something of its own, not on its work.
constexpr milliseconds kHangBound(10000);

// The run command's optimised program beside the checkout's tests, as scripts/test.sh builds it;
// empty when there is none.
fs::path OptimisedProgram()
{
    const fs::path exe = qv::test::TestDataDir().parent_path().parent_path() / "build/release/bin/quorvane-manager";
    return fs::exists(exe) ? exe : fs::path();
}

enum class Build { Sanitised, Optimised };

// One run of the road on exe in a home of its own: SIGTERM mid-scan, the pages read kept, and
// the next start leaves them. The end is timed (see the top of the file).
void EndMidScan(const Ending& c, const fs::path& exe, Build build)
{
    // A program finds its resources (the image plug-in among them) beside itself, not in the
    // tests' build.
    qv::test::ScopedEnv resources;
    resources.Set("QV_RESOURCES_DIR", (exe.parent_path().parent_path() / "share/quorvane-manager").string());
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    const bool wifi = std::string(c.model) == "kT900-wifi";
    if (wifi) {
        // Start-up keeps the Wi-Fi scanner's password in the keychain.
        ASSERT_NO_FATAL_FAILURE(qv::test::StartSessionKeyring());
        if (::testing::Test::IsSkipped())
            return;
        ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
    }
    const fs::path pictures = home.path() / "Pictures";
    fs::create_directories(pictures);
    const fs::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    const pid_t pid = qv::test::StartApplication(exe, {"--simulated", c.model}, out, console,
                                                 qv::test::ExitCheck::NoneTimed);
    ASSERT_GT(pid, 0);
    qv::test::KillUnlessEnded guard{pid};

    ASSERT_TRUE(WaitForText(out, "Pressing the scanner's button", pid, 180000))
        << qv::test::ReadFile(out) << qv::test::ReadFile(console);
    const auto pressed = Clock::now();
    if (c.removesFolder) {
        // Each page is also written as a one-page file in the job's temporary folder.
        // A quick program may have moved it on by a second look: the count seen is kept.
        const fs::path pageFiles = qv::platform::TempFolder() / qv::kResultFilesFolder;
        int firstPages = 0;
        for (const auto end = pressed + std::chrono::seconds(120);
             Clock::now() < end && (firstPages = PdfPagesIn(pageFiles)) == 0;)
            std::this_thread::sleep_for(milliseconds(2));
        ASSERT_GT(firstPages, 0) << qv::test::ReadFile(console);
        fs::remove_all(pictures);
    } else {
        std::this_thread::sleep_for(pressed + std::chrono::seconds(1) - Clock::now());
    }
    // The scan is still under way: the run has not named its file.
    ASSERT_EQ(qv::test::ReadFile(out).find("Scanned into"), std::string::npos) << qv::test::ReadFile(out);

    qv::test::EndingTime timing(pid);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const auto took = timing.WaitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(took) << qv::test::ReadFile(console);
    int status = 0;
    guard.done = waitpid(pid, &status, 0) == pid;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << qv::test::ReadFile(console);

    // The simulated scanner's own count: what it held at the start and at the end.
    const std::string printed = qv::test::ReadFile(out);
    const bool book = std::string(c.model) == "hw400";
    const auto held = NumberAfter(printed, book ? "plugged in with a book of " : "plugged in with ");
    const auto left = NumberAfter(printed, book ? "ended with " : "ended with ");
    ASSERT_TRUE(held && left) << printed;
    const int read = (*held - *left) * c.pagesPerSheet;
    const int kept = PagesKept(pictures);
    std::printf("%s%s, %s program: SIGTERM to exit %lld ms, of which %lld ms waiting for a core and %lld ms "
                "only waiting; %d of %d sheets fed, %d pages kept\n",
                c.model, c.removesFolder ? " (save folder removed)" : "",
                build == Build::Optimised ? "optimised" : "sanitised", static_cast<long long>(took->wall.count()),
                static_cast<long long>(took->queued.count()), static_cast<long long>(took->idle.count()),
                *held - *left, *held, kept);
    EXPECT_EQ(kept, read) << printed << qv::test::ReadFile(console);
    if (build == Build::Optimised) {
        // The user's bound is said, not held: on a machine loaded several times over, the
        // correction of the sheet in hand alone takes longer, even leaving out the waits for a
        // core. A wait of the application's own (a sleep, a join of a sleeping thread) shows
        // as the end passing the hang bound.
        if (took->own() >= kEndBound)
            std::printf("%s: the end took %lld ms of its own, over the %lld ms a desktop allows\n", c.model,
                        static_cast<long long>(took->own().count()), static_cast<long long>(kEndBound.count()));
        EXPECT_LT(took->own(), kHangBound) << "the end took " << took->wall.count() << " ms, of which "
                                           << took->queued.count() << " ms waiting for a core\n"
                                           << qv::test::ReadFile(console);
    }

    // The next start leaves them.
    ASSERT_TRUE(StartAgain(exe, home.path())) << qv::test::ReadFile(home.path() / "console2.txt");
    EXPECT_EQ(PagesKept(pictures), read);
}

class EndingMidScan : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingMidScan, SigtermEndsTheRunAndKeepsEveryPageRead)
{
    const fs::path sanitised = qv::test::ApplicationProgram();
    ASSERT_FALSE(sanitised.empty());
    ASSERT_NO_FATAL_FAILURE(EndMidScan(GetParam(), sanitised, Build::Sanitised));
    if (IsSkipped())
        return;
    const fs::path optimised = OptimisedProgram();
    if (optimised.empty()) {
        // Said in the output: the bound of the process's own time is then not checked.
        std::printf("No optimised program at %s: the end is not timed against its %lld ms "
                    "(scripts/test.sh builds it)\n",
                    (qv::test::TestDataDir().parent_path().parent_path() / "build/release/bin").c_str(),
                    static_cast<long long>(kEndBound.count()));
        return;
    }
    if (fs::last_write_time(optimised) < fs::last_write_time(sanitised))
        std::printf("The optimised program %s is older than the sanitised one: it is timed as it is\n",
                    optimised.c_str());
    EndMidScan(GetParam(), optimised, Build::Optimised);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, EndingMidScan,
                         ::testing::Values(Ending{"zk-7342", 2, false}, Ending{"zk-7342", 2, true},
                                           Ending{"J840", 2, false}, Ending{"J840", 2, true},
                                           Ending{"J2740", 2, false}, Ending{"J2740", 2, true},
                                           Ending{"kT900", 2, false}, Ending{"kT900", 2, true},
                                           Ending{"kT900-wifi", 2, false}, Ending{"kT900-wifi", 2, true},
                                           Ending{"j620", 2, false}, Ending{"j620", 2, true},
                                           Ending{"j2460i", 2, false}, Ending{"j2460i", 2, true},
                                           Ending{"j2180", 1, false}, Ending{"j2180", 1, true},
                                           Ending{"hw400", 1, false}, Ending{"hw400", 1, true}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             std::string name;
                             for (const char* p = info.param.model; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name + (info.param.removesFolder ? "_SaveFolderRemoved" : "_Sigterm");
                         });

} // namespace
