// The Wi-Fi search and auto-connect: the broadcast schedule on the virtual clock, which
// found scanners are connected, the waits for occupied scanners and the ends of a search.
#include "scan/WifiSearchFixture.h"

#include <thread>

namespace qv::test {
namespace {

constexpr const char* kMac = "AA:BB:CC:00:11:22";
constexpr const char* kIp = "127.0.0.2";

std::vector<int64_t> Seconds(std::vector<int64_t> ms)
{
    for (auto& t : ms)
        t /= 1000;
    return ms;
}

TEST_F(WifiSearchTest, BroadcastScheduleHoldsOnTheVirtualClock)
{
    // Nothing answers: every broadcast of the schedule is seen, nothing else.
    struct Case {
        const char* name;
        bool first;
        int type;
        int runSeconds;
        std::vector<int64_t> expected;
    };
    const Case cases[] = {
        {"fresh start", true, 0, 430, {0, 5, 65, 245, 425}},
        {"restart after a loss", false, 0, 400, {0, 180, 360}},
        {"wait for an occupied scanner", true, 1, 22, {0, 6, 11, 16, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finder->searches.clear();
        const int64_t t0 = platform::ElapsedMs(platform::Clock::TimePoint{}, platform::Now());
        ASSERT_EQ(controller->doTryAutoConnectWifiScanner(Stored(kMac, kIp), c.first, c.type), 0u);
        RunSeconds(c.runSeconds);
        std::vector<int64_t> at;
        for (int64_t t : finder->Times(2))
            at.push_back(t - t0);
        EXPECT_EQ(Seconds(at), c.expected);
        for (const auto& s : finder->searches)
            EXPECT_EQ(s.address, kIp);
        controller->doStopAutoConnectWifiScanner();
        EXPECT_EQ(timers.Live(), 0);
    }
}

TEST_F(WifiSearchTest, WaitForOccupiedScannerEndsAfter900TicksWithTheNormalSearch)
{
    wui.autoConnect = Stored(kMac, kIp);
    controller->doTryAutoConnectWifiScanner(Stored(kMac, kIp), true, 1);
    RunSeconds(899);
    EXPECT_EQ(controller->m_iAutoConnectWifiStatus, 1);
    finder->searches.clear();
    RunSeconds(1);
    // The stored search restarts at once, then only every 180 s.
    EXPECT_EQ(controller->m_iAutoConnectWifiStatus, 0);
    EXPECT_EQ(Seconds(finder->Times(2)), (std::vector<int64_t>{900}));
    RunSeconds(200);
    EXPECT_EQ(Seconds(finder->Times(2)), (std::vector<int64_t>{900, 1080}));
}

TEST_F(WifiSearchTest, ConnectableScannerOfThisHostIsConnectedAndTheSearchStops)
{
    finder->responders = {FoundScanner(kMac, kIp, 4)};
    wui.autoConnect = Stored("aa:bb:cc:00:11:22", kIp); // the MAC address in another case
    controller->doTryAutoConnectWifiScanner(wui.autoConnect, true, 0);
    RunSeconds(1);
    ASSERT_TRUE(WifiOpen());
    EXPECT_EQ(lastLink->opens, (std::vector<std::string>{"secret"}));
    EXPECT_EQ(lastLink->productId, 0x132B);
    EXPECT_EQ(controller->m_DeviceCtl.load()->m_iConnectType, 2);
    EXPECT_TRUE(controller->isAnyDeviceConnecting());
    ASSERT_EQ(wui.wifiChanges.size(), 1u);
    EXPECT_EQ(WifiInt(wui.wifiChanges[0], kDIDeviceConnect), 1);
    EXPECT_EQ(WifiInt(wui.wifiChanges[0], kDIHardwareType), 16);
    EXPECT_TRUE(WifiDict(wui.wifiChanges[0], kDIScannerInfo));
    const size_t searches = finder->searches.size();
    RunSeconds(600);
    EXPECT_EQ(finder->searches.size(), searches);
    EXPECT_EQ(timers.Live(), 0);
}

TEST_F(WifiSearchTest, WhichFoundScannersAreConnected)
{
    struct Case {
        const char* name;
        platform::PlistDictionary found;
        int cloudMode;
        int disableCloud;
        bool connects;
    };
    const Case cases[] = {
        {"status 1", FoundScanner(kMac, kIp, 1), 0, 0, true},
        {"status 7", FoundScanner(kMac, kIp, 7), 0, 0, true},
        {"another computer's scanner", FoundScanner(kMac, kIp, 1, 0x0099887766550000ull), 0, 0, false},
        {"no host id", [] { auto s = FoundScanner(kMac, kIp, 1); s.erase(kWifiHostID); return s; }(), 0, 0, false},
        {"serving the cloud in cloud mode", FoundScanner(kMac, kIp, 1, kOurHost, 128), 1, 0, false},
        {"cloud switched off: cloud status dropped", FoundScanner(kMac, kIp, 1, kOurHost, 128), 1, 1, true},
        {"cloud switched off: status 8 is a plain scanner", FoundScanner(kMac, kIp, 8), 0, 1, true},
        {"unknown product", FoundScanner(kMac, kIp, 1, kOurHost, 0, "Quorvane kT999  "), 0, 0, false},
        {"another MAC address", FoundScanner("AA:BB:CC:00:11:99", kIp, 1), 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->deviceChangeForWifi(false, FoundScanner(kMac, kIp, 1), std::nullopt);
        finder->responders = {c.found};
        wui.cloudMode = c.cloudMode;
        g_iDisableQvCloud = c.disableCloud;
        controller->doTryAutoConnectWifiScanner(Stored(kMac, kIp), true, 0);
        RunSeconds(3);
        EXPECT_EQ(WifiOpen(), c.connects);
        controller->doStopAutoConnectWifiScanner();
    }
}

TEST_F(WifiSearchTest, KnownListAndSpecifiedAddressPasses)
{
    // Pass 0 with "Specified IP" 1 needs the address too; pass 2 then finds the scanner in
    // the user's list and connects it with that entry's password.
    finder->responders = {FoundScanner(kMac, "127.0.0.3", 1)};
    UserInfo stored = Stored(kMac, kIp, "stored");
    stored[kACSpecifiedIP] = 1;
    wui.known = platform::PlistArray{
        MakeAutoConnectRecord({{kWifiMacAddress, "AA:BB:CC:00:11:77"}, {kWifiIp, "127.0.0.9"}}, "other", 0, 1),
        MakeAutoConnectRecord({{kWifiMacAddress, kMac}, {kWifiIp, "127.0.0.3"}}, "listed", 0, 1)};
    controller->doTryAutoConnectWifiScanner(stored, true, 0);
    finder->list = {FoundScanner(kMac, "127.0.0.3", 1)}; // found by a general search meanwhile
    RunSeconds(1);
    ASSERT_TRUE(WifiOpen());
    EXPECT_EQ(lastLink->opens, (std::vector<std::string>{"listed"}));
}

TEST_F(WifiSearchTest, WrongPasswordStopsTheSearchAndReportsTheRecord)
{
    *openResult = kWifiErrWrongPassword;
    finder->responders = {FoundScanner(kMac, kIp, 1)};
    controller->doTryAutoConnectWifiScanner(Stored(kMac, kIp, "typo"), true, 0);
    RunSeconds(1);
    EXPECT_FALSE(WifiOpen());
    EXPECT_EQ(timers.Live(), 0);
    auto posts = bridge.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].code, FourCC("wiac"));
    ASSERT_TRUE(posts[0].info);
    EXPECT_EQ(WifiInt(*posts[0].info, kWiacErrorCode), int64_t(kWifiErrWrongPassword));
    EXPECT_FALSE(WifiString(*posts[0].info, kWiacPassword)) << "the report carries the password";
    EXPECT_EQ(WifiInt(*posts[0].info, kWiacMode), 0);
    EXPECT_TRUE(WifiDict(*posts[0].info, kWiacDeviceInfo));
}

// A connect that fails every time (a relay that breaks the handshake, 0x10002): each attempt
// waits longer than the last (1 s, doubling to a minute) and is reported without the password;
// a start the user asks for, and a connect that succeeds, begin the count afresh.
TEST_F(WifiSearchTest, FailedConnectsInARowBackOffToAMinute)
{
    *openResult = 0x10002;
    finder->responders = {FoundScanner(kMac, kIp, 1)};
    wui.autoConnect = Stored(kMac, kIp);
    auto now = [] { return platform::ElapsedMs(platform::Clock::TimePoint{}, platform::Now()) / 1000; };
    const int64_t t0 = now();
    std::vector<int64_t> attempts; // seconds since t0
    auto run = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            const int before = made;
            RunSeconds(1);
            if (made > before)
                attempts.push_back(now() - t0);
        }
    };
    controller->doTryAutoConnectWifiScanner(wui.autoConnect, true, 0);
    run(190);
    EXPECT_EQ(attempts, (std::vector<int64_t>{1, 2, 4, 8, 16, 32, 64, 124, 184}));
    const auto reports = bridge.Of("wiac");
    EXPECT_EQ(reports.size(), attempts.size());
    for (const UserInfo& r : reports) {
        EXPECT_EQ(WifiInt(r, kWiacErrorCode), 0x10002);
        EXPECT_FALSE(WifiString(r, kWiacPassword)) << "a report carries the password";
    }

    // The user starts it again: the next tick tries at once, and the waits begin at a second.
    attempts.clear();
    const int64_t asked = now() - t0;
    controller->doTryAutoConnectWifiScanner(wui.autoConnect, true, 0);
    run(7);
    EXPECT_EQ(attempts, (std::vector<int64_t>{asked + 1, asked + 2, asked + 4}));

    // It connects at its next turn; failures after that start from a second again.
    *openResult = 0;
    run(2);
    ASSERT_TRUE(WifiOpen());
    EXPECT_EQ(attempts.back(), asked + 8);
    controller->deviceChangeForWifi(false, FoundScanner(kMac, kIp, 1), std::nullopt);
    ASSERT_FALSE(WifiOpen());
    *openResult = 0x10002;
    attempts.clear();
    const int64_t restarted = now() - t0;
    controller->doTryAutoConnectWifiScanner(wui.autoConnect, false, 0);
    run(5);
    EXPECT_EQ(attempts, (std::vector<int64_t>{restarted + 1, restarted + 2, restarted + 4}));
}

// A paired scanner not proven at any address (stored without one, or at the "0.0.0.0" the
// setup tool's scanner carries) answers at two: a claim first, which refuses the key, then the
// scanner itself. The tick goes on to the second address, which connects; the claim's refusal
// is no wrong-password report and changes nothing.
TEST_F(WifiSearchTest, AScannerAnsweringAtTwoAddressesConnectsWhereItProvesTheKey)
{
    struct Case {
        const char* what;
        const char* storedAt;
        int type;
    };
    (*resultAt)["127.0.0.1"] = kWifiErrWrongPassword; // the claim
    for (const Case& c : {Case{"stored without an address", "", 0}, Case{"stored at 0.0.0.0", "0.0.0.0", 0},
                          Case{"the setup tool's scanner", "0.0.0.0", 2}}) {
        SCOPED_TRACE(c.what);
        controller->deviceChangeForWifi(false, FoundScanner(kMac, "127.0.0.2", 1), std::nullopt);
        openedAt->clear();
        const size_t reports = bridge.Of("wiac").size();
        finder->responders = {FoundScanner(kMac, "127.0.0.1", 1), FoundScanner(kMac, "127.0.0.2", 1)};
        wui.autoConnect = Stored(kMac, c.storedAt);
        if (c.type == 2)
            wui.tool = Stored(kMac, c.storedAt, "tool-pass");
        controller->doTryAutoConnectWifiScanner(wui.autoConnect, true, c.type);
        RunSeconds(1);
        ASSERT_TRUE(WifiOpen());
        EXPECT_EQ(*openedAt, (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
        EXPECT_EQ(bridge.Of("wiac").size(), reports) << "the claim's refusal was reported";
        EXPECT_EQ(timers.Live(), 0);
    }
}

TEST_F(WifiSearchTest, ScannerHeldByAMobileDeviceSwitchesToWaiting)
{
    finder->responders = {FoundScanner(kMac, kIp, 3)};
    wui.autoConnect = Stored(kMac, kIp);
    controller->doTryAutoConnectWifiScanner(wui.autoConnect, true, 0);
    RunSeconds(30);
    EXPECT_EQ(controller->m_iAutoConnectWifiStatus, 1);
    EXPECT_TRUE(controller->isMobileOccupy());
    // Shown once as not connected with status 0, though it is seen every second.
    ASSERT_EQ(wui.wifiChanges.size(), 1u);
    EXPECT_EQ(WifiInt(wui.wifiChanges[0], kDIDeviceConnect), 0);
    EXPECT_EQ(WifiInt(wui.wifiChanges[0], kDIStatus), 0);
    EXPECT_EQ(made, 0);
    // The mobile device lets go: the waiting search connects it.
    finder->responders = {FoundScanner(kMac, kIp, 1)};
    RunSeconds(6);
    EXPECT_TRUE(WifiOpen());
    EXPECT_EQ(lastLink->opens, (std::vector<std::string>{"secret"}));
}

TEST_F(WifiSearchTest, SetupToolScannerIsLookedForFiveSecondsThenTheStoredOne)
{
    wui.autoConnect = Stored(kMac, kIp);
    wui.tool = MakeAutoConnectRecord({{kWifiMacAddress, "AA:BB:CC:00:11:55"}, {kWifiIp, "127.0.0.5"}}, "tool", 0, 1);
    controller->doTryAutoConnectWifiScanner(wui.autoConnect, true, 0);
    EXPECT_EQ(controller->m_iAutoConnectWifiStatus, 2);
    RunSeconds(5);
    EXPECT_FALSE(wui.tool);
    EXPECT_EQ(controller->m_iAutoConnectWifiStatus, 0);
    ASSERT_FALSE(finder->searches.empty());
    EXPECT_EQ(finder->searches.front().address, "127.0.0.5");
    EXPECT_EQ(finder->searches.back().address, kIp);
}

TEST_F(WifiSearchTest, ScannerListWindowKeepsAutoConnectOffAndAnnouncementsSearchGenerally)
{
    wui.windowType = 25;
    wui.autoConnect = Stored(kMac, kIp);
    wui.known = platform::PlistArray{*wui.autoConnect};
    EXPECT_EQ(controller->doTryAutoConnectWifiScanner(wui.autoConnect, true, 0), 0u);
    EXPECT_EQ(timers.Live(), 0);
    EXPECT_TRUE(finder->searches.empty());
    ASSERT_EQ(controller->setScannerCanConnectCallBackWithPort(53220), 0u);
    EXPECT_EQ(finder->port, 53220);
    finder->callback("127.0.0.2", kMac);
    Drain();
    ASSERT_EQ(finder->searches.size(), 1u);
    EXPECT_EQ(finder->searches[0].kind, 0);
    // With the window closed the announcing address is searched.
    wui.windowType = 0;
    finder->callback("127.0.0.2", "aa:bb:cc:00:11:22");
    Drain();
    ASSERT_EQ(finder->searches.size(), 2u);
    EXPECT_EQ(finder->searches[1].kind, 1);
    EXPECT_EQ(finder->searches[1].address, "127.0.0.2");
}

TEST_F(WifiSearchTest, StartsFromOtherThreadsRunOnTheMainThread)
{
    std::thread other([&] { controller->doTryAutoConnectWifiScanner(Stored(kMac, kIp), true, 0); });
    other.join();
    EXPECT_EQ(timers.Live(), 0); // nothing was made on the thread without a loop
    Drain();
    EXPECT_EQ(timers.Live(), 1);
    std::thread stopper([&] { QVScanController::classMethodStopAutoConnectWifiScanner(); });
    stopper.join();
    EXPECT_EQ(timers.Live(), 1);
    Drain();
    RunSeconds(1);
    EXPECT_EQ(timers.Live(), 0);
}

// A peer that breaks every connection as soon as it is made: each reconnect waits longer
// (1 s, doubling to a minute), so 88 s see a handful of reservations, not one every few seconds;
// a connection that held for a minute starts the count afresh.
TEST_F(WifiSearchTest, LostConnectionsInARowBackOffToAMinute)
{
    finder->responders = {FoundScanner(kMac, kIp, 1)};
    wui.autoConnect = Stored(kMac, kIp);
    auto now = [] { return platform::ElapsedMs(platform::Clock::TimePoint{}, platform::Now()) / 1000; };
    const int64_t t0 = now();
    controller->doTryAutoConnectWifiScanner(wui.autoConnect, true, 0);
    std::vector<int64_t> connected;
    auto run = [&](int seconds, bool breakEach) {
        for (const int64_t end = now() + seconds; now() < end;) {
            RunSeconds(1);
            Drain();
            if (WifiOpen() && breakEach) {
                connected.push_back(now() - t0);
                lastLink->events(*lastLink->info, 2); // the connection is lost
                Drain();
            }
        }
    };
    run(88, true);
    ASSERT_GE(connected.size(), 3u);
    EXPECT_LE(connected.size(), 8u) << connected.size() << " reservations in 88 s";
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < connected.size(); ++i)
        gaps.push_back(connected[i] - connected[i - 1]);
    for (size_t i = 1; i < gaps.size(); ++i)
        EXPECT_GT(gaps[i], gaps[i - 1]) << "waits grow";
    run(120, true);
    gaps.push_back(connected.back() - connected[connected.size() - 2]);
    EXPECT_GE(gaps.back(), 60);
    EXPECT_LE(gaps.back(), 63) << "the wait stops growing at a minute";
    // A connection that holds for a minute: the next loss waits only a second again.
    run(70, false);
    ASSERT_TRUE(WifiOpen());
    RunSeconds(61);
    const int64_t lost = now();
    lastLink->events(*lastLink->info, 2);
    Drain();
    connected.clear();
    run(5, true);
    ASSERT_FALSE(connected.empty());
    EXPECT_LE(connected[0] - (lost - t0), 3);
}

TEST_F(WifiSearchTest, MissingRecordAndFinder)
{
    EXPECT_EQ(controller->doTryAutoConnectWifiScanner(std::nullopt, true, 0), 0xF0000001u);
    EXPECT_EQ(controller->sendBroadCast(UserInfo{{kACScannerInfo, platform::PlistDictionary{}}}), 0xF0000001u);
    // Auto-connect switched off: nothing starts.
    EXPECT_EQ(controller->doTryAutoConnectWifiScanner(Stored(kMac, kIp, "x", 0), true, 0), 0u);
    EXPECT_EQ(timers.Live(), 0);
    controller->setWifiScannerFinder(nullptr);
    platform::PlistArray out;
    EXPECT_EQ(controller->getWifiScannerList(&out), 0xF0000001u);
    EXPECT_EQ(controller->startSearchWifiScanner(0, std::string(), 0.5, 3, false), 0xF0000001u);
}

} // namespace
} // namespace qv::test
