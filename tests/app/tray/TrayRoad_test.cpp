// The tray's scan commands on the application's own wiring: a desktop's tray (the stand-in
// host on a private session bus) clicks the menu item over the item's D-Bus menu, and the
// simulated scanner's sheet ends up in a PDF in the save folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/Localization.h"
#include "platform/events/PrivateBus.h"
#include "support/StandInTrayHost.h"
#include "support/TempHome.h"
#include "support/XvfbServer.h"

extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

int CountPdfs(const fs::path& folder)
{
    int n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        n += it->path().extension() == ".pdf";
    return n;
}

// The road host on the private X server and bus; its standard input takes "load".
class RoadHost {
public:
    RoadHost(const std::string& display, const fs::path& console)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ScopedEnv env;
        env.Set("DISPLAY", display);
        env.Set("QT_QPA_PLATFORM", "xcb");
        env.Set("XDG_CURRENT_DESKTOP", std::nullopt);
        char* argv[] = {const_cast<char*>(QV_TRAY_ROAD_HOST), nullptr};
        posix_spawn(&m_pid, QV_TRAY_ROAD_HOST, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        m_input = fds[1];
    }
    ~RoadHost()
    {
        if (m_input >= 0)
            ::close(m_input);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Load() { return m_pid > 0 && ::write(m_input, "load\n", 5) == 5; }

private:
    pid_t m_pid = 0;
    int m_input = -1;
};

TEST(TrayRoad, EachScanItemOfTheTrayMenuScansASheetIntoAPdf)
{
    XvfbServer x;
    ASSERT_NO_FATAL_FAILURE(x.Start());
    if (IsSkipped())
        return;
    TempHome home;
    PrivateBus bus;
    StandInTrayHost tray(bus.address());
    ASSERT_TRUE(tray.ok());
    const fs::path console = home.path() / "console.txt";
    RoadHost app(x.display(), console);

    std::string folder;
    ASSERT_TRUE(ServeUntil(
        [&] {
            const std::string out = ReadFile(console);
            const size_t at = out.find("ready ");
            if (at == std::string::npos || tray.items().isEmpty())
                return false;
            folder = out.substr(at + 6, out.find('\n', at) - at - 6);
            return true;
        },
        90000))
        << ReadFile(console);
    const QString item = tray.items().front();

    int scans = 0;
    for (const char* key : {"DockMenuDuplexScan", "DockMenuSimplexScan"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(app.Load());
        const int before = CountPdfs(folder);
        const auto menu = tray.Menu(item);
        const int id = StandInTrayHost::Find(menu, LocalizedString(key));
        ASSERT_GE(id, 0) << "not in the tray's menu";
        ASSERT_TRUE(tray.Click(item, id));
        ++scans;
        const auto ended = [&] {
            const std::string out = ReadFile(console);
            size_t n = 0;
            for (size_t at = out.find("scan ended"); at != std::string::npos; at = out.find("scan ended", at + 1))
                ++n;
            return n >= size_t(scans);
        };
        ASSERT_TRUE(ServeUntil(ended, 90000)) << ReadFile(console);
        EXPECT_TRUE(ServeUntil([&] { return CountPdfs(folder) == before + 1; }, 20000))
            << "no PDF in " << folder << "\n"
            << ReadFile(console);
    }
    EXPECT_EQ(ReadFile(console).find("scan ended 0 0") == std::string::npos, false) << ReadFile(console);
}

} // namespace
} // namespace qv::test
