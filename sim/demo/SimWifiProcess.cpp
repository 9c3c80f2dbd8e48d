#include "sim/demo/SimWifiProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <string.h>

namespace qv::sim {
namespace {

// The port scanners listen on for searches, where the host's search goes.
constexpr const char* kDiscoveryPort = "52217";
// Its key is stretched before it listens: seconds on a loaded machine.
constexpr int kStartMs = 60000;

} // namespace

std::string SimWifiProcess::ProgramPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    const std::filesystem::path program = self.parent_path().parent_path() / "tools" / "qv-sim-wifi";
    return ::access(program.c_str(), X_OK) == 0 ? program.string() : std::string();
}

SimWifiIdentity SimWifiProcess::NewIdentity(const std::string& product)
{
    SimWifiIdentity id;
    id.product = product;
    id.name = product + "-Sim";
    // An address and a MAC of this process's own: runs side by side keep apart, and the
    // keychain keeps the password per MAC.
    const unsigned pid = unsigned(::getpid());
    const unsigned low = (pid & 0xFF) == 0 || (pid & 0xFF) == 0xFF ? 1 : pid & 0xFF;
    id.address = "127.77." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(low);
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:5e:77:%02x:%02x", (pid >> 8) & 0xFF, pid & 0xFF);
    id.mac = mac;
    uint8_t random[8] = {};
    std::ifstream("/dev/urandom", std::ios::binary).read(reinterpret_cast<char*>(random), sizeof random);
    for (uint8_t b : random) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        id.password += hex;
    }
    return id;
}

std::unique_ptr<SimWifiProcess> SimWifiProcess::Start(const SimWifiIdentity& id, int sheets, std::string* error,
                                                      const std::function<bool()>& keepWaiting)
{
    const std::string program = ProgramPath();
    if (program.empty()) {
        *error = "the simulated Wi-Fi scanner (tools/qv-sim-wifi) is not built beside this program";
        return nullptr;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        *error = "no socket pair for the simulated Wi-Fi scanner";
        return nullptr;
    }
    char host[17];
    std::snprintf(host, sizeof host, "%016llx", static_cast<unsigned long long>(id.hostId));
    std::vector<std::string> args = {program, "--product", id.product, "--address", id.address,
                                     "--discovery-port", kDiscoveryPort, "--password", id.password,
                                     "--host-id", host, "--mac", id.mac, "--sheets", std::to_string(sheets),
                                     "--panel"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // A process group of its own: a terminal's Ctrl-C goes to the application alone, which
    // asks the scanner how far it got and then ends it through its panel.
    posix_spawnattr_t attrs;
    posix_spawnattr_init(&attrs);
    posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attrs, 0);
    std::unique_ptr<SimWifiProcess> p(new SimWifiProcess);
    p->m_id = id;
    const int rc = ::posix_spawn(&p->m_pid, program.c_str(), &actions, &attrs, argv.data(), environ);
    posix_spawnattr_destroy(&attrs);
    posix_spawn_file_actions_destroy(&actions);
    // The scanner has the password now: the host's process keeps no copy of it here.
    for (std::string* secret : {&args[8], &p->m_id.password}) {
        ::explicit_bzero(secret->data(), secret->size());
        secret->clear();
    }
    ::close(fds[1]);
    p->m_in = p->m_out = fds[0];
    if (rc != 0) {
        p->m_pid = -1;
        *error = "the simulated Wi-Fi scanner could not be started";
        return nullptr;
    }
    std::string line;
    const bool read = p->ReadLine(&line, kStartMs, keepWaiting);
    if (!read && keepWaiting && !keepWaiting()) {
        // Given up: the scanner, still stretching its key, is not waited for either.
        ::kill(p->m_pid, SIGTERM);
        error->clear();
        return nullptr;
    }
    if (!read || line.rfind("discovery ", 0) != 0) {
        *error = "the simulated Wi-Fi scanner did not start listening on " + id.address;
        return nullptr;
    }
    return p;
}

SimWifiProcess::~SimWifiProcess()
{
    // The end of its panel ends it; a scanner that does not go is stopped.
    if (m_in >= 0)
        ::close(m_in);
    if (m_pid <= 0)
        return;
    for (int i = 0; i < 40; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

bool SimWifiProcess::Send(const std::string& line)
{
    const std::string text = line + "\n";
    return ::send(m_in, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

bool SimWifiProcess::ReadLine(std::string* line, int timeoutMs, const std::function<bool()>& keepWaiting)
{
    // How long one wait lasts before keepWaiting is asked again.
    constexpr long kSliceMs = 50;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const size_t at = m_pending.find('\n'); at != std::string::npos) {
            *line = m_pending.substr(0, at);
            m_pending.erase(0, at + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (keepWaiting && !keepWaiting()))
            return false;
        pollfd p{m_out, POLLIN, 0};
        if (::poll(&p, 1, int(keepWaiting ? std::min<long>(left.count(), kSliceMs) : left.count())) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_pending.append(buf, size_t(n));
    }
}

void SimWifiProcess::PressButton() { Send("button"); }

void SimWifiProcess::LoadSheets(int count) { Send("load " + std::to_string(count)); }

int SimWifiProcess::SheetsLeft()
{
    std::string line;
    if (!Send("sheets") || !ReadLine(&line, 2000) || line.rfind("sheets ", 0) != 0)
        return -1;
    return std::atoi(line.c_str() + 7);
}

} // namespace qv::sim
