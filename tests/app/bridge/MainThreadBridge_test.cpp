// The command bridge over the main-thread queue, on the Qt main loop (offscreen).
#include "app/bridge/MainThreadBridge.h"

#include <QElapsedTimer>

#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "app/bridge/MainThreadQueue.h"
#include "core/services/ScanControllerServices.h"
#include "app/QtLoop.h"
#include "core/support/FakeCoreServices.h"

namespace {

using namespace qv;
using namespace qv::app;

// Holds copies of a notification's name and info, so a test can still check them after the queue
// has finished with the entry.
struct Delivery {
    std::string name;
    std::optional<UserInfo> info;
};

// Gives the free Send functions a bridge to post through and records what comes out of the queue.
// The handler appends to seen while the main thread turns the loop, so the vector needs no lock
// even when workers do the posting.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue.SetHandler([this](const QVNotification& n) { seen.push_back({n.name, n.userInfo}); });
        SetMonitorBridge(&bridge);
    }
    // The monitor bridge is a process-wide pointer, so it is cleared before the fixture's own
    // bridge is destroyed.
    void TearDown() override { SetMonitorBridge(nullptr); }

    static UserInfo Info(const char* key, int64_t v)
    {
        UserInfo info;
        info.emplace(key, platform::PlistValue(v));
        return info;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const Delivery& d : seen)
            out.push_back(d.name);
        return out;
    }

    // Declared before the bridge, which is built on it. Members are destroyed in reverse order, so
    // the queue also outlives the bridge.
    MainThreadQueue queue;
    int sender = 0;
    MainThreadBridge bridge{queue, &sender};
    std::vector<Delivery> seen;
};

// Six posts must leave four deliveries: the two ussc posts merge, both rspw posts survive, and the
// two sclk posts merge. The worker is joined before the loop turns, so the first of each pair is
// surely still pending when the second arrives.
TEST_F(BridgeTest, EqualCodesFromAWorkerCoalesceWhilePendingProgressNever)
{
    std::thread worker([] {
        const UserInfo page = BridgeTest::Info("FinishedPage", 1);
        EXPECT_EQ(SendNotificationQueueToMonitor(FourCC("ussc")), 0);
        EXPECT_EQ(SendNotificationQueueToMonitor(FourCC("ussc")), 0);
        EXPECT_EQ(SendNotificationQueueToMonitorNoCoalescing(FourCC("rspw"), 2, &page), 0);
        EXPECT_EQ(SendNotificationQueueToMonitorNoCoalescing(FourCC("rspw"), 2, &page), 0);
        const UserInfo dev = BridgeTest::Info("Device Pointer", 7);
        EXPECT_EQ(SendNotificationQueueToMonitorToUSerInfo(FourCC("sclk"), 2, &dev), 0);
        EXPECT_EQ(SendNotificationQueueToMonitorToUSerInfo(FourCC("sclk"), 2, &dev), 0);
    });
    worker.join();
    EXPECT_TRUE(seen.empty()); // nothing before the loop turns
    test::TurnLoop();
    EXPECT_EQ(Names(), (std::vector<std::string>{"kUpdateScanSheetCount", "RefreshSearchablePDFWindow",
                                                 "RefreshSearchablePDFWindow", "ScanClick"}));
    ASSERT_EQ(seen.size(), 4u);
    ASSERT_TRUE(seen[3].info);
    EXPECT_EQ(seen[3].info->at("Device Pointer").integer(), 7);
    EXPECT_FALSE(seen[0].info);

    // Once delivered, the same code is new again.
    SendNotificationQueueToMonitor(FourCC("ussc"));
    test::TurnLoop();
    EXPECT_EQ(seen.size(), 5u);
}

// Each of the three entry points accepts its own set of codes, and the two that take info also
// refuse a null one. A refusal shows twice: as -50 from the call, and as the absence of any
// delivery after the loop turns.
TEST_F(BridgeTest, EachBridgeAnswersMinus50ForCodesItDoesNotCarry)
{
    const UserInfo info = Info("k", 1);
    struct Case {
        const char* what;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"sclk through P", [] { return SendNotificationQueueToMonitor(FourCC("sclk")); }, -50},
        {"Adbc through P", [] { return SendNotificationQueueToMonitor(FourCC("Adbc")); }, -50},
        {"rspw through P", [] { return SendNotificationQueueToMonitor(FourCC("rspw")); }, -50},
        {"0 through P", [] { return SendNotificationQueueToMonitor(0); }, -50},
        {"ussc through U", [&] { return SendNotificationQueueToMonitorToUSerInfo(FourCC("ussc"), 2, &info); }, -50},
        {"sclk through U without info", [] { return SendNotificationQueueToMonitorToUSerInfo(FourCC("sclk"), 2, nullptr); }, -50},
        {"rspw through U", [&] { return SendNotificationQueueToMonitorToUSerInfo(FourCC("rspw"), 2, &info); }, -50},
        {"ussc through N", [&] { return SendNotificationQueueToMonitorNoCoalescing(FourCC("ussc"), 2, &info); }, -50},
        {"rspw through N without info", [] { return SendNotificationQueueToMonitorNoCoalescing(FourCC("rspw"), 2, nullptr); }, -50},
        {"dbas through P", [] { return SendNotificationQueueToMonitor(FourCC("dbas")); }, 0},
        {"dbas through U", [&] { return SendNotificationQueueToMonitorToUSerInfo(FourCC("dbas"), 2, &info); }, 0},
    };
    // The two accepted dbas calls run last and back to back, the first without info and the second
    // with it. They still merge into one entry, so differing info does not keep equal codes apart.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.result) << c.what;
    test::TurnLoop();
    EXPECT_EQ(Names(), (std::vector<std::string>{"DevBatterySleep"})); // the second one coalesced
}

TEST_F(BridgeTest, DeviceErrorsPostTheirNotificationOnlyWhenAsked)
{
    // With 0 as the second argument the call still returns 0 but queues nothing, so the return
    // value alone does not tell whether a notification was posted.
    for (uint32_t code : {0xD0010002u, 0xD00400A0u, 0xD00400A1u, 0xD00400A2u, 0xD00400A4u})
        EXPECT_EQ(SendNotificationErrorCodeToMonitor(code, 0), 0);
    test::TurnLoop();
    EXPECT_TRUE(seen.empty());
    // Four codes give only two deliveries. The first one carries 0xD00400A5, the third code of
    // this list.
    for (uint32_t code : {0xD00400A2u, 0xD00400A4u, 0xD00400A5u, 0xD0010002u})
        EXPECT_EQ(SendNotificationErrorCodeToMonitor(code, 1), 0);
    test::TurnLoop();
    EXPECT_EQ(Names(), (std::vector<std::string>{"DeviceIsUsed", "MultiDeviceConnect"}));
    ASSERT_TRUE(seen[0].info);
    // The code has its top bit set, so it must travel as the positive 64-bit number 3489923237.
    // Passing through a signed 32-bit value would make it negative and fail this comparison.
    EXPECT_EQ(seen[0].info->at("Error Code Keystring").integer(), int64_t(0xD00400A5));
}

// Order is promised only within one producer, since the eight threads interleave freely. Every
// entry therefore carries its producer number and a running page number, which the check below
// follows separately for each producer.
TEST_F(BridgeTest, EightProducersDeliverEveryEntryOnceInEachProducersOrder)
{
    constexpr int kProducers = 8, kEach = 250;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([p] {
            for (int i = 0; i < kEach; ++i) {
                UserInfo info = BridgeTest::Info("Producer", p);
                info.emplace("FinishedPage", platform::PlistValue(int64_t(i)));
                SendNotificationQueueToMonitorNoCoalescing(FourCC("rspw"), 2, &info);
            }
        });
    // The main loop drains while they post.
    QElapsedTimer clock;
    clock.start();
    // The 30-second limit turns a lost entry into a failed size check instead of an endless loop.
    while (seen.size() < size_t(kProducers * kEach) && clock.elapsed() < 30000)
        QCoreApplication::processEvents();
    // The joins come before the ASSERT, because leaving the test with a joinable thread would end
    // the whole process.
    for (auto& t : producers)
        t.join();
    // One more turn after all producers are done lets a surplus entry arrive, so the exact size
    // check catches duplicates as well as losses.
    test::TurnLoop();
    ASSERT_EQ(seen.size(), size_t(kProducers * kEach));
    // Holds the page number expected next from each producer, starting at the map's default of 0.
    // After pages 0, 1 and 2 it is 3. It is set from the page received, so a single gap is
    // reported once and not for every later entry.
    std::map<int64_t, int64_t> next;
    for (const Delivery& d : seen) {
        const int64_t p = *d.info->at("Producer").integer();
        EXPECT_EQ(*d.info->at("FinishedPage").integer(), next[p]) << "producer " << p;
        next[p] = *d.info->at("FinishedPage").integer() + 1;
    }
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(next[p], kEach);
}

// Each worker is joined before the next post, which fixes one total order across both threads.
// Delivery must follow it, with no preference for posts made on the main thread.
TEST_F(BridgeTest, PostsFromTheMainThreadAndAWorkerKeepTheirOrder)
{
    SendNotificationQueueToMonitor(FourCC("sssc"));
    std::thread([] { SendNotificationQueueToMonitor(FourCC("ssih")); }).join();
    SendNotificationQueueToMonitor(FourCC("scfn"));
    std::thread([] { SendNotificationQueueToMonitor(FourCC("udss")); }).join();
    test::TurnLoop();
    EXPECT_EQ(Names(), (std::vector<std::string>{"StatusScanning", "StatusImageHandling", "ScanFinish",
                                                 "UpdateScanStatus"}));
}

TEST_F(BridgeTest, PostNowFromTheMainThreadDeliversBeforeReturning)
{
    queue.EnqueueNotificationOnMainThreadNoCoalescing({"DevChange", &sender, std::nullopt}, PostingStyle::Now);
    EXPECT_EQ(Names(), std::vector<std::string>{"DevChange"});
    // A worker's Now returns once the main thread has taken the entry.
    std::thread worker([this] {
        queue.EnqueueNotificationOnMainThreadNoCoalescing({"ScanFinish", &sender, std::nullopt}, PostingStyle::Now);
    });
    // The main thread has to process events before it joins. Joining first would hang, with the
    // worker waiting for its entry to be taken and the main thread waiting for the worker.
    while (seen.size() < 2)
        QCoreApplication::processEvents();
    worker.join();
    EXPECT_EQ(Names(), (std::vector<std::string>{"DevChange", "ScanFinish"}));
}

// A command sent from a worker reaches the handler as the bare code, and only once the main loop
// turns. It goes to the bridge's own handler instead of the one set on the queue.
TEST_F(BridgeTest, CommandEventReachesTheMainLoop)
{
    std::vector<uint32_t> commands;
    bridge.SetCommandEventHandler([&](uint32_t code) { commands.push_back(code); });
    std::thread([] { EXPECT_EQ(SendCommondToMonitor(FourCC("ssih"), 2), 0); }).join();
    EXPECT_TRUE(commands.empty());
    test::TurnLoop();
    EXPECT_EQ(commands, std::vector<uint32_t>{FourCC("ssih")});
}

class PreviewController : public test::FakeScanController {
public:
    // Takes ownership, so each preview lives as long as this controller.
    void addScanPreviewImage(std::unique_ptr<QVScanPreview> p) override { previews.push_back(std::move(p)); }
    std::vector<std::unique_ptr<QVScanPreview>> previews;
};

TEST_F(BridgeTest, PreviewTravelsAsACopyTheControllerOwns)
{
    PreviewController controller;
    {
        // The buffer sits on the heap in an inner scope so that it is gone before the previews are
        // checked. A preview that kept only the pointer would then refer to freed memory.
        auto jpeg = std::make_unique<std::vector<uint8_t>>(std::vector<uint8_t>{0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9});
        EXPECT_EQ(SetPreview2Monitor(jpeg->data(), long(jpeg->size()), 1), 0);
    } // the job frees its buffer at once
    // A null buffer of length 0 is no error: it still produces a preview, with empty data and the
    // type it was given.
    EXPECT_EQ(SetPreview2Monitor(nullptr, 0, 4), 0);
    ASSERT_EQ(controller.previews.size(), 2u);
    EXPECT_EQ(controller.previews[0]->data, (std::vector<uint8_t>{0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9}));
    EXPECT_EQ(controller.previews[0]->size, 6);
    EXPECT_EQ(controller.previews[0]->type, 1);
    EXPECT_TRUE(controller.previews[1]->data.empty());
    EXPECT_EQ(controller.previews[1]->type, 4);
}

} // namespace
