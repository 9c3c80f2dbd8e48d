// The finder's thread sleeps while nothing is due: no wake-ups without a search, and a
// search asked for while it sleeps still goes out at once and on its schedule.
#include <gtest/gtest.h>

#include "support/ThreadWakeups.h"

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/wifi/QvSvcPCWIFIDeviceFinder.h"
#include "platform/wifi/WifiSocket.h"
#include "sim/wifi/SimWifiScanner.h"

namespace qv::test {
namespace {

using namespace qv::platform;

std::set<std::string> Threads()
{
    std::set<std::string> ids;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ids.insert(e->d_name);
        ::closedir(d);
    }
    return ids;
}

using qv::test::Wakeups;

TEST(WifiFinderIdle, SleepsUntilASearchIsDueAndSearchesOnSchedule)
{
    sim::SimWifiScanner scanner;
    ASSERT_TRUE(scanner.Start());
    QvWifiSettings s;
    s.broadcastAddress = "127.0.0.1";
    s.localAddress = "127.0.0.1";
    s.discoveryPort = scanner.DiscoveryPort();
    const std::set<std::string> before = Threads();
    QvSvcPCWIFIDeviceFinder finder(s);
    std::string tid;
    for (const std::string& t : Threads())
        if (!before.count(t))
            tid = t;
    ASSERT_FALSE(tid.empty());

    // Idle, with the power-on announcements on as the application has them: a thread that
    // looks every few milliseconds would wake dozens of times in this half second.
    uint16_t port = 0;
    int probe = wifisock::BindUdp("127.0.0.1", 0, &port);
    wifisock::Close(&probe);
    ASSERT_EQ(finder.setScannerPowerOnNotificationWithPort(port, [](const std::string&, const std::string&) {}), 0u);
    ASSERT_EQ(finder.startScannerPowerOnNotification(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long idleStart = Wakeups(tid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(Wakeups(tid) - idleStart, 2);

    // A search asked for while it sleeps: the first request goes out at once, the others
    // on their interval, and the answer is collected.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(finder.searchScanner(0, "", 0.2, 3, true), 0u);
    PlistArray list;
    while (finder.requestsSent() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(finder.requestsSent(), 3u);
    EXPECT_GE(took, std::chrono::milliseconds(400)); // two intervals between three requests
    for (int i = 0; i < 400 && list.empty(); ++i) {
        finder.getSearchScanner(&list);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(list.size(), 1u);

    // Once the search is done it sleeps again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long afterSearch = Wakeups(tid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(Wakeups(tid) - afterSearch, 2);
}

} // namespace
} // namespace qv::test
