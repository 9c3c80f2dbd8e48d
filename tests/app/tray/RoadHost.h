// The tray road tests' host: the application on its own wiring (qv_tray_road_host) on a
// private X server and bus, driven over its standard input and read from its console, and
// the slots that keep the number of such roads running side by side small.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/events/PrivateBus.h"
#include "support/RoadTurns.h"
#include "support/ScopedEnv.h"
#include "support/StandInTrayHost.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"

extern char** environ;

namespace qv::test {

// Each road runs a whole sanitized application beside its X server; run side by side by
// the dozen they starve the machine and time out. A road holds one of two slots (file
// locks shared by the test processes of this user) while it runs.
class RoadSlot {
public:
    RoadSlot()
    {
        for (;;) {
            for (int k = 0; k < 2; ++k) {
                const std::string name = "/tmp/qv-road-slot-" + std::to_string(getuid()) + "-" + std::to_string(k);
                const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    m_fd = fd;
                    return;
                }
                if (fd >= 0)
                    ::close(fd);
            }
            ::usleep(200000);
        }
    }
    ~RoadSlot() { ::close(m_fd); }
    RoadSlot(const RoadSlot&) = delete;
    RoadSlot& operator=(const RoadSlot&) = delete;

private:
    int m_fd = -1;
};

// The road host on the private X server and bus; its standard input takes "load".
class RoadHost {
public:
    RoadHost(const std::string& display, const std::filesystem::path& console, const std::string& model = {}) : m_console(console)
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
        char* argv[] = {const_cast<char*>(QV_TRAY_ROAD_HOST), model.empty() ? nullptr : const_cast<char*>(model.c_str()),
                        nullptr};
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
    bool Load() { return Send("load"); }
    bool Send(const std::string& line)
    {
        const std::string l = line + "\n";
        return m_pid > 0 && ::write(m_input, l.data(), l.size()) == ssize_t(l.size());
    }

    // Waits (serving the test's loop) for a console line that starts with text; its rest.
    std::optional<std::string> WaitFor(const std::string& text, int timeoutMs = 60000) const
    {
        std::optional<std::string> rest;
        ServeUntil(
            [&] {
                std::istringstream in(ReadFile(m_console));
                for (std::string l; std::getline(in, l);)
                    if (l.rfind(text, 0) == 0) {
                        rest = l.substr(text.size());
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return rest;
    }
    std::string Console() const { return ReadFile(m_console); }
    // The texts of the visible labels, as the host lists them now.
    std::vector<std::string> Texts()
    {
        const size_t from = Console().size();
        std::vector<std::string> texts;
        if (!Send("texts") || !ServeUntil([&] { return Console().find("texts end", from) != std::string::npos; }, 10000))
            return texts;
        std::istringstream in(Console().substr(from));
        for (std::string l; std::getline(in, l) && l != "texts end";)
            if (l.rfind("text ", 0) == 0)
                texts.push_back(l.substr(5));
        return texts;
    }
    // The screen as the host sees it, into the window tests' output folder.
    void Shot(const std::string& name)
    {
        const std::string file = (WindowShotFolder() + "/" + QString::fromStdString(name) + ".png").toStdString();
        std::filesystem::remove(file);
        Send("shot " + file);
        ServeUntil([&] { return std::filesystem::exists(file); }, 10000);
    }

private:
    std::filesystem::path m_console;
    pid_t m_pid = 0;
    int m_input = -1;
};

// The save folder the host reports once its scanner is connected and its tray item is up;
// empty when that did not happen.
inline std::string WaitUntilReady(const std::filesystem::path& console, StandInTrayHost& tray)
{
    std::string folder;
    ServeUntil(
        [&] {
            const std::string out = ReadFile(console);
            const size_t at = out.find("ready ");
            if (at == std::string::npos || tray.items().isEmpty())
                return false;
            folder = out.substr(at + 6, out.find('\n', at) - at - 6);
            return true;
        },
        90000);
    return folder;
}


} // namespace qv::test
