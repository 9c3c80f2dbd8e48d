// The Wi-Fi model's password in the memory of the application process started as the run
// command starts it ("--simulated kT900-wifi"): start-up moves the set-up wizard's password
// into the keyring and connects with it. Counted from outside, through the process's memory
// (freed blocks too): once connected it holds the one copy the connection needs, the
// keychain's cache; neither the simulated scanner's identity nor the launch keeps another.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ApplicationProcess.h"

#include "core/keychain/ScannerPasswords.h"
#include "platform/keychain/SecretStore.h"
#include "support/ReceptionPort.h"
#include "support/SecretCopies.h"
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
    EXPECT_EQ(connected, 1u) << "the keychain's cache holds the one copy the connection needs";

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    reap.done = true;
}

} // namespace
