// Attach and detach on the virtual bus: the first-generation scanner becomes the active
// device, a second sheet-fed scanner puts the controller into the several-scanners error,
// an open that keeps failing ends in "DeviceIsUsed" after the retries, and the quiet and
// loud ends of a failed open.
#include "scan/ScanControllerFixture.h"

#include <algorithm>

#include "devicectl/FakeDevCtl.h"
#include "devicectl/QVDeviceRegistry.h"
#include "sim/cmdblock/SimJ860Model.h"

namespace qv::test {
namespace {

constexpr uint32_t kMultiDevice = 0xD0010002;
constexpr uint32_t kDeviceInUse = 0xD00400A1;
constexpr uint32_t kDeviceTimeOut = 0xD00400A0;

TEST_F(ScanControllerTest, FirstGenerationArrivalBecomesTheActiveDeviceAndIsReported)
{
    uint32_t present = 0;
    auto first = PlugFirstGeneration(1, 2, &present); // present before start: attached by construct
    Start();
    QVDevCtl* dev = controller->m_DeviceCtl;
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev, controller->m_7342DevCtl.get());
    EXPECT_EQ(g_pobjActiveDeviceCtl.load(), dev);
    EXPECT_TRUE(dev->m_bDeviceCreated);
    EXPECT_EQ(controller->m_ucHardWareType, 1);
    EXPECT_EQ(controller->m_uiConnectingDeviceLocationID, present);
    EXPECT_TRUE(controller->isAnyDeviceConnecting());
    EXPECT_EQ(DeviceRegistry().Resolve(DeviceRegistry().Current(1)), dev);
    ASSERT_EQ(ui.changes.size(), 1u);
    EXPECT_EQ(ui.changes[0], (RecordingUI::Change{1, true, 0}));
    EXPECT_EQ(dev->m_iDeviceStatus, 1);

    // Unplugged: released and reported gone; the object stays with its class.
    bus.Unplug(present);
    Drain();
    EXPECT_FALSE(dev->m_bDeviceCreated);
    EXPECT_FALSE(controller->isAnyDeviceConnecting());
    EXPECT_EQ(controller->m_uiConnectingDeviceLocationID, 0u);
    EXPECT_EQ(DeviceRegistry().Current(1).generation, 0u);
    ASSERT_EQ(ui.changes.size(), 2u);
    EXPECT_EQ(ui.changes[1], (RecordingUI::Change{1, false, 1}));
    EXPECT_TRUE(bridge.Errors().empty());
}

TEST_F(ScanControllerTest, SecondSheetFedArrivalPostsMultiDeviceConnectAndReleases)
{
    Start();
    auto first = PlugFirstGeneration(0, 2);
    Drain();
    QVDevCtl* firstDev = controller->m_DeviceCtl;
    ASSERT_TRUE(firstDev && firstDev->m_bDeviceCreated);

    auto second = std::make_shared<sim::SimCmdBlockScanner>(0x11A2, std::make_unique<sim::SimJ860Model>(0x11A2));
    second->PlugInto(bus, 1, {3});
    Drain();
    EXPECT_EQ(bridge.Errors(), std::vector<uint32_t>{kMultiDevice});
    EXPECT_FALSE(firstDev->m_bDeviceCreated);
    EXPECT_EQ(controller->getBIsMultiDevError(), 1);
    EXPECT_EQ(ui.monitorStatus, 7);
    EXPECT_EQ(controller->m_J860DevCtl, nullptr); // the second one was never made
    ASSERT_FALSE(ui.changes.empty());
    EXPECT_EQ(ui.changes.back(), (RecordingUI::Change{0, false, 1}));
    EXPECT_FALSE(controller->isAnyDeviceConnecting());

    // While the error is pending a further arrival only posts it again.
    ui.monitorStatus = 0;
    auto third = PlugFirstGeneration(2, 4);
    Drain();
    EXPECT_EQ(bridge.Errors(), (std::vector<uint32_t>{kMultiDevice, kMultiDevice}));
    EXPECT_EQ(controller->getBIsMultiDevError(), 2);
    EXPECT_FALSE(firstDev->m_bDeviceCreated);
}

TEST_F(ScanControllerTest, RemovalReportsTheDeviceThatLeftNotTheLastArrivalOnItsTransport)
{
    Start();
    uint32_t location = 0;
    auto first = PlugFirstGeneration(2, 2, &location);
    Drain();
    ui.windowType = 25; // the Wi-Fi list: the next arrival is only noted, on the same transport
    auto later = std::make_shared<sim::SimCmdBlockScanner>(0x11A2, std::make_unique<sim::SimJ860Model>(0x11A2));
    later->PlugInto(bus, 1, {3});
    Drain();
    ui.windowType = 0;
    bus.Unplug(location);
    Drain();
    ASSERT_EQ(ui.changes.size(), 2u);
    EXPECT_EQ(ui.changes[1], (RecordingUI::Change{2, false, 1}));
}

TEST_F(ScanControllerTest, OpenThatKeepsFailingGivesDeviceIsUsedAfterSixTries)
{
    Start();
    auto scanner = std::make_shared<sim::SimCmdBlockScanner>(1);
    scanner->SetEndpoints({}); // the interface offers no pipes: every open fails
    // The pauses slept between the tries: the virtual time that waits on other threads let
    // pass meanwhile grows with the real time a busy machine takes over the tries.
    const auto before = clock->Slept();
    const uint32_t location = scanner->PlugInto(bus, 1, {2});
    Drain();
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock->Slept() - before).count();
    EXPECT_GE(elapsed, 2500);
    EXPECT_LT(elapsed, 2700);
    EXPECT_EQ(bridge.Errors(), std::vector<uint32_t>{kDeviceInUse});
    EXPECT_EQ(controller->m_arrLcocationIDOtherUsedError, std::vector<uint32_t>{location});
    EXPECT_TRUE(controller->getIsDevOtherUsedErrOccur());
    EXPECT_EQ(ui.monitorStatus, 7);
    EXPECT_FALSE(controller->isAnyDeviceConnecting());
}

// What a failed open's result leaves behind, on a device class that answers as scripted.
struct OpenCase {
    const char* name;
    QVResult createResult; // what the creation step answers (through the class's mapping)
    std::vector<uint32_t> posted;
    bool inErrorList;
};

class FailedOpenTest : public ScanControllerTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(FailedOpenTest, EndsQuietlyOrWithDeviceTimeOut)
{
    const OpenCase& c = GetParam();
    QVScanControllerEnvironment env;
    FakeDevCtl* made = nullptr;
    env.makeDevice = [&](QVDeviceClass, uint16_t) {
        auto dev = std::make_unique<FakeDevCtl>();
        dev->profile = "zk-7342RTW3.icm";
        dev->results["DoCreateDevice"] = c.createResult;
        dev->mapError = c.createResult;
        made = dev.get();
        return std::unique_ptr<QVDevCtl>(std::move(dev));
    };
    Start(false, env);
    uint32_t location = 0;
    auto scanner = PlugFirstGeneration(1, 2, &location);
    Drain();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::count(made->calls.begin(), made->calls.end(), "DoCreateDevice"), 1);
    EXPECT_FALSE(made->m_bDeviceCreated);
    EXPECT_EQ(bridge.Errors(), c.posted);
    EXPECT_EQ(controller->m_arrLcocationIDError.size(), c.inErrorList ? 1u : 0u);
    EXPECT_TRUE(ui.changes.empty());
    EXPECT_EQ(ui.monitorStatus, c.inErrorList ? 7 : 0);
}

INSTANTIATE_TEST_SUITE_P(Results, FailedOpenTest,
                         ::testing::Values(OpenCase{"FirmwareDownloaded", 0x10009, {}, false},
                                           OpenCase{"OtherFailure", 0xD0040001, {kDeviceTimeOut}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanControllerTest, ArrivalIsDeferredOrLeftAloneWithoutAttaching)
{
    struct Case {
        const char* name;
        int windowType;
        int monitorStatus;
        uint16_t product;
        bool deferred;
    } cases[] = {
        {"Wi-Fi scanner list open", 25, 0, 0x1096, true},
        {"scanning", 0, 6, 0x1096, true},
    };
    Start();
    uint8_t port = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.windowType = c.windowType;
        ui.monitorStatus = c.monitorStatus;
        controller->m_bIsNeedDoDeviceChangeByManyScanner = false;
        auto scanner = std::make_shared<sim::SimDevice>(c.product);
        scanner->PlugInto(bus, 1, {port++});
        Drain();
        EXPECT_EQ(controller->m_bIsNeedDoDeviceChangeByManyScanner, c.deferred);
        EXPECT_EQ(controller->m_DeviceCtl, nullptr);
        EXPECT_TRUE(ui.changes.empty());
        EXPECT_TRUE(bridge.Errors().empty());
    }
}

} // namespace
} // namespace qv::test
