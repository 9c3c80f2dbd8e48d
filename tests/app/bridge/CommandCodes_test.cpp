/*
 * Checks the command-code table and the functions that answer from codes and names: the look-up
 * from name to code, the bridge test, the names of device errors and the modal gate. The first
 * test walks the whole table and pins its totals. The others run small case tables that pair each
 * input with its expected answer, and stream the input so that a failure names its row.
 */
#include "app/bridge/CommandCodes.h"

#include <set>

#include <gtest/gtest.h>

#include "core/services/MonitorBridge.h"

namespace {

using namespace qv::app;
using qv::FourCC;

TEST(CommandCodes, TableHoldsEveryCodeOnceWithTheBridgesThatAcceptIt)
{
    auto table = CommandCodeTable();
    // ASSERT stops the test here on a wrong size, since the totals below would then mean little.
    ASSERT_EQ(table.size(), 48u);
    // Sets drop duplicates, so a size of 48 at the end proves that no code or name occurs twice.
    std::set<uint32_t> codes;
    std::set<std::string_view> names;
    int plain = 0, userInfo = 0;
    std::vector<uint32_t> noCoalescing;
    for (const CommandCode& c : table) {
        codes.insert(c.code);
        names.insert(c.name);
        // The comparison adds 1 or 0, and a code that both bridges accept is counted in both
        // totals.
        plain += (c.bridges & kBridgePlain) != 0;
        userInfo += (c.bridges & kBridgeUserInfo) != 0;
        if (c.bridges & kBridgeNoCoalescing)
            noCoalescing.push_back(c.code);
        EXPECT_EQ(GetCommandIDFromNotificationName(c.name), c.code) << c.name;
    }
    EXPECT_EQ(codes.size(), 48u);
    EXPECT_EQ(names.size(), 48u);
    EXPECT_EQ(plain, 35);
    // 35 and 13 add up to 48 by coincidence, not because the bridges split the table: "deas"
    // counts twice, while "Adbc" and "rspw" count in neither total.
    EXPECT_EQ(userInfo, 13);
    // Comparing whole vectors also proves that no second code carries this flag.
    EXPECT_EQ(noCoalescing, std::vector<uint32_t>{FourCC("rspw")});
    // Pins the byte order: the first character goes into the highest byte, so 's' (0x73) leads.
    EXPECT_EQ(FourCC("sclk"), 0x73636C6Bu);
}

// An unknown name gives 0. A change of case or a trailing space is enough to make a name unknown.
TEST(CommandCodes, ReverseLookUpIsExactAndCaseSensitive)
{
    struct Case {
        const char* name;
        uint32_t code;
    } cases[] = {
        {"ScanClick", FourCC("sclk")},
        {"scanclick", 0},
        {"SCANCLICK", 0},
        {"ScanClick ", 0},
        {"AddDeviceByController", FourCC("Adbc")},      // no bridge, still known
        {"W730 Scan Countdown Canel", FourCC("vcdc")},  // as the table spells it
        {"Open Preference Window Notification", FourCC("dcms")},
        {"MultiDeviceConnect", 0},                      // a device error has no code
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCommandIDFromNotificationName(c.name), c.code) << c.name;
}

// Covers a code for each single bridge, one for both ("deas"), one that is in the table but
// refused by both ("Adbc"), and one with just the no-coalescing flag ("rspw"), which must not pass
// as plain or user-info.
TEST(CommandCodes, BridgesAcceptOnlyTheirCodes)
{
    struct Case {
        uint32_t code;
        CommandBridge bridge;
        bool accepted;
    } cases[] = {
        {FourCC("ussc"), kBridgePlain, true},       {FourCC("sclk"), kBridgePlain, false},      {FourCC("sclk"), kBridgeUserInfo, true},
        {FourCC("deas"), kBridgePlain, true},       {FourCC("deas"), kBridgeUserInfo, true},    {FourCC("rspw"), kBridgePlain, false},
        {FourCC("rspw"), kBridgeUserInfo, false},   {FourCC("rspw"), kBridgeNoCoalescing, true}, {FourCC("ussc"), kBridgeNoCoalescing, false},
        {FourCC("Adbc"), kBridgePlain, false},      {FourCC("Adbc"), kBridgeUserInfo, false},   {FourCC("zzzz"), kBridgePlain, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BridgeAccepts(c.code, c.bridge), c.accepted) << std::hex << c.code << " bridge " << int(c.bridge);
    // 0 is what the name look-up gives for an unknown name, so that result must be refused when it
    // is passed on.
    EXPECT_FALSE(BridgeAccepts(0, kBridgePlain));
}

// The codes ending in A1, A3 and A5 share one name while A2 and A4 between them have none, so a
// range check could not replace the mapping.
TEST(CommandCodes, DeviceErrorsMapToTheirNotifications)
{
    struct Case {
        uint32_t code;
        const char* name; // nullptr: none
    } cases[] = {
        {0xD0010002, "MultiDeviceConnect"}, {0xD00400A0, "DeviceTimeOut"}, {0xD00400A1, "DeviceIsUsed"},
        {0xD00400A3, "DeviceIsUsed"},       {0xD00400A5, "DeviceIsUsed"},  {0xD00400A2, nullptr},
        {0xD00400A4, nullptr},              {0, nullptr},
    };
    for (const Case& c : cases) {
        auto name = DeviceErrorNotificationName(c.code);
        // The two cases are split because a string_view cannot be built from a null pointer.
        if (c.name)
            EXPECT_EQ(name, std::optional<std::string_view>(c.name)) << std::hex << c.code;
        else
            EXPECT_FALSE(name) << std::hex << c.code;
    }
}

// The gate has three answers. "ScanClick", which the plain bridge refuses, is dropped rather than
// deferred, and so is "AddDeviceByController", which has a code but no bridge. A name moved
// between bridges may therefore need its row changed here as well.
TEST(CommandCodes, ModalGateHoldsWhatThePlainBridgeCarriesAndLetsTheBatteryThrough)
{
    struct Case {
        const char* name;
        ModalGateAction action;
    } cases[] = {
        {"kT300 Battery Low", ModalGateAction::Deliver},
        {"AppSettingDidLaunchNotification", ModalGateAction::Deliver}, // its own observer
        {"Set Original Image Preview for W730", ModalGateAction::Deliver},
        {"QMCLOSE", ModalGateAction::Deliver},
        {"DevChange", ModalGateAction::Defer},
        {"ScanFinish", ModalGateAction::Defer},
        {"DevSleep", ModalGateAction::Defer},
        {"ScanClick", ModalGateAction::Drop},
        {"J2180SeriesContinueScan", ModalGateAction::Drop},
        {"HW400 mekuri scan", ModalGateAction::Drop},
        {"WifiAutoConnectedNotification", ModalGateAction::Drop},
        {"HW400 Finish Combine Files", ModalGateAction::Drop},
        {"Device Change Occupy", ModalGateAction::Drop},
        {"Scan on Crop window", ModalGateAction::Drop},
        {"RefreshSearchablePDFWindow", ModalGateAction::Drop},
        {"AddDeviceByController", ModalGateAction::Drop},
        {"DeviceIsUsed", ModalGateAction::Drop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModalGateActionFor(c.name), c.action) << c.name;
}

} // namespace
