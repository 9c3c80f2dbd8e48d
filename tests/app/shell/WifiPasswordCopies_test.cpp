// The Wi-Fi model's password in the memory of the application process started as the run
// command starts it ("--simulated kT900-wifi"): start-up moves the set-up wizard's password
// into the keyring and connects with it. Counted from outside, through the process's memory
// (freed blocks too): once connected it holds the one copy the connection needs; neither the
// simulated scanner's identity nor the launch keeps another.
// On the roads after the connect (the scanner switched off; switched on again answering with
// a wrong proof; switched off and on three times, the application connecting again each time)
// the count stays at that one copy while connected and at none while not.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ApplicationProcess.h"

#include "core/keychain/ScannerPasswords.h"
#include "platform/keychain/SecretStore.h"
#include "platform/wifi/WifiSocket.h"
#include "platform/wifi/WifiWire.h"
#include "settings/QVMainConfig.h"
#include "support/ReceptionPort.h"
#include "support/SecretCopies.h"
#include "support/TcpConnections.h"
#include "support/TempHome.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

TEST(WifiPasswordCopies, TheConnectedApplicationHoldsOneCopy)
{
    qv::test::TempHome home;
    ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
    const fs::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    fs::create_directories(home.path() / "Pictures");
    const fs::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    const pid_t pid = qv::test::StartApplication(exe, {"--simulated", "kT900-wifi"}, out, console);
    ASSERT_GT(pid, 0);
    qv::test::KillUnlessEnded reap{pid};
    bool ended = false;
    int status = 0;
    // Connected: the run's scan came through the connection.
    const auto end = Clock::now() + std::chrono::seconds(180);
    while (!ended && Clock::now() < end && qv::test::ReadFile(out).find("Scanned into ") == std::string::npos) {
        std::this_thread::sleep_for(milliseconds(50));
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_FALSE(ended) << qv::test::ReadFile(console);
    const std::string printed = qv::test::ReadFile(out);
    const size_t at = printed.find("(MAC ");
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string mac = printed.substr(at + 5, 17);
    ASSERT_NE(printed.find("Scanned into "), std::string::npos) << printed << qv::test::ReadFile(console);
    // The password as the keyring keeps it (start-up moved it there).
    std::string password;
    ASSERT_EQ(qv::platform::SecretReadPassword({mac, mac, std::string(qv::kKeychainItemDescription)},
                                               password),
              0);
    ASSERT_FALSE(password.empty());

    const size_t connected = qv::test::CopiesInProcess(pid, password);
    ::explicit_bzero(password.data(), password.size());
    std::printf("[ measure ] copies of the Wi-Fi password in the connected application process: %zu\n", connected);
    EXPECT_EQ(connected, 1u) << "one copy, the one the connection needs";

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    reap.done = true;
}

// The reception port the profile names (KeepOwnReceptionPort gave it one); 0 without one.
uint16_t ReceptionPort()
{
    qv::settings::QVMainConfig config;
    if (config.openConfig(0) != 0)
        return 0;
    const long port = config.readIntValueForKey(114);
    return port > 0 && port <= 0xFFFF ? uint16_t(port) : 0;
}

// The simulated scanner the application started as its child; 0 when there is none.
pid_t SimulatedScannerOf(pid_t parent)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos || text.find("(qv-sim-wifi)") == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent)
            return pid_t(std::stol(name));
    }
    return 0;
}

// One start of the run command on the Wi-Fi model, connected and scanned through, with the
// means to work its scanner: the link dropped, a wrong proof answered.
class WifiRun {
public:
    void Start(const fs::path& home)
    {
        ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
        const fs::path exe = qv::test::ApplicationProgram();
        ASSERT_FALSE(exe.empty());
        fs::create_directories(home / "Pictures");
        out = home / "out.txt";
        console = home / "console.txt";
        pid = qv::test::StartApplication(exe, {"--simulated", "kT900-wifi"}, out, console);
        ASSERT_GT(pid, 0);
        reap.emplace(pid, false);
        ASSERT_TRUE(Until([&] { return qv::test::ReadFile(out).find("Scanned into ") != std::string::npos; }, 180))
            << qv::test::ReadFile(out) << qv::test::ReadFile(console);
        const std::string printed = qv::test::ReadFile(out);
        const size_t at = printed.find("(MAC "), from = printed.find(" at ");
        ASSERT_NE(at, std::string::npos) << printed;
        ASSERT_NE(from, std::string::npos) << printed;
        mac = printed.substr(at + 5, 17);
        address = printed.substr(from + 4, at - 1 - (from + 4));
        sim = SimulatedScannerOf(pid);
        ASSERT_GT(sim, 0);
        ASSERT_EQ(qv::platform::SecretReadPassword({mac, mac, std::string(qv::kKeychainItemDescription)}, password),
                  0);
        ASSERT_FALSE(password.empty());
    }
    ~WifiRun()
    {
        ::explicit_bzero(password.data(), password.size());
        if (pid > 0 && !ended) {
            ::kill(pid, SIGTERM);
            if (::waitpid(pid, nullptr, 0) == pid && reap)
                reap->done = true;
        }
    }
    // Whether cond held within seconds; false as well once the application ended.
    bool Until(const std::function<bool()>& cond, int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (cond())
                return true;
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                reap->done = true;
                return false;
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
        return cond();
    }
    bool Connected() { return qv::test::ConnectionsTo(address) > 0; }
    // The scanner switched off: its connections drop, and the application finds it lost.
    void SwitchOff()
    {
        ASSERT_EQ(::kill(sim, SIGUSR1), 0);
        ASSERT_TRUE(Until([&] { return !Connected(); }, 30)) << qv::test::ReadFile(console);
    }
    // The scanner announces itself to the application's reception port from its own address,
    // as it does when it powers on.
    void Announce()
    {
        uint8_t bytes[6];
        ASSERT_TRUE(qv::platform::wifiwire::ParseMacText(mac, bytes));
        const uint16_t port = ReceptionPort();
        ASSERT_NE(port, 0);
        const int fd = qv::platform::wifisock::BindUdp(address, 0);
        ASSERT_GE(fd, 0);
        const bool sent =
            qv::platform::wifisock::SendTo(fd, "127.0.0.1", port, qv::platform::wifiwire::EncodeAnnouncement(bytes));
        ::close(fd);
        ASSERT_TRUE(sent);
    }
    void SwitchWrongProof() { ASSERT_EQ(::kill(sim, SIGUSR2), 0); }
    size_t Copies() { return qv::test::CopiesInProcess(pid, password); }

    pid_t pid = 0, sim = 0;
    bool ended = false;
    std::optional<qv::test::KillUnlessEnded> reap;
    fs::path out, console;
    std::string mac, address, password;
};

TEST(WifiPasswordCopies, EachRoadLeavesOneCopyWhileConnectedAndNoneWhileNot)
{
    struct Road {
        const char* name;
        // Walks the road from the connected run; measured once it is walked.
        std::function<void(WifiRun&)> walk;
    };
    const std::vector<Road> roads = {
        {"the scanner switched off",
         [](WifiRun& run) {
             ASSERT_NO_FATAL_FAILURE(run.SwitchOff());
             // The auto-connect looks for it again meanwhile.
             std::this_thread::sleep_for(std::chrono::seconds(4));
         }},
        {"the scanner switched off and on, answering with a wrong proof",
         [](WifiRun& run) {
             run.SwitchWrongProof();
             ASSERT_NO_FATAL_FAILURE(run.SwitchOff());
             ASSERT_NO_FATAL_FAILURE(run.Announce());
             // Long enough for the attempts the announcement starts and a wait of the back-off.
             std::this_thread::sleep_for(std::chrono::seconds(8));
         }},
        {"the scanner switched off and on three times, connected again each time",
         [](WifiRun& run) {
             for (int round = 1; round <= 3; ++round) {
                 SCOPED_TRACE(round);
                 ASSERT_NO_FATAL_FAILURE(run.SwitchOff());
                 ASSERT_NO_FATAL_FAILURE(run.Announce());
                 ASSERT_TRUE(run.Until([&] { return run.Connected(); }, 30)) << qv::test::ReadFile(run.console);
             }
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        qv::test::TempHome home;
        WifiRun run;
        ASSERT_NO_FATAL_FAILURE(run.Start(home.path()));
        ASSERT_NO_FATAL_FAILURE(road.walk(run));
        // Whatever the road left settles first: a connect under way ends within its time-out.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const bool connected = run.Connected();
        const size_t copies = run.Copies();
        std::printf("[ measure ] %s: %s, %zu copies of the Wi-Fi password\n", road.name,
                    connected ? "connected" : "not connected", copies);
        EXPECT_LE(copies, connected ? 1u : 0u) << (connected ? "connected" : "not connected");
    }
}

} // namespace
