// eScan support of the connected scanners: the device test and the menus' answers.
#include <gtest/gtest.h>

#include "devicectl/FakeDevCtl.h"
#include "scan/start/EScanSupport.h"

namespace qv::scan {
namespace {

using test::FakeDevCtl;

// Marks the device as open too, because a closed one reports no support whatever its type and
// information say.
void Arrange(FakeDevCtl& d, uint8_t type, bool supports)
{
    d.m_ucHardWareType = type;
    d.m_stProp.DEVICEINFOMATION = supports ? 1 : 0;
    d.m_bDeviceCreated = true;
}

TEST(EScanSupport, TheDeviceInformationOfCapableTypes)
{
    struct Case {
        uint8_t type;
        bool info, supported;
    };
    // Support needs both a capable type and the information flag: 22, 20 and 31 are refused with
    // the flag set, and 32 is refused without it.
    const Case cases[] = {{14, true, true}, {16, true, true}, {23, true, true}, {30, true, true},
                          {32, false, false}, {22, true, false}, {20, true, false}, {31, true, false},
                          {40, true, true}};
    for (const Case& c : cases) {
        FakeDevCtl d;
        Arrange(d, c.type, c.info);
        EXPECT_EQ(IsDeviceSupportEScan(&d), c.supported) << int(c.type);
    }
    EXPECT_FALSE(IsDeviceSupportEScan(nullptr));
}

TEST(EScanSupport, StoredFamilyValuesAndTheAnswerForTheMenus)
{
    FakeDevCtl sheetFed, overhead, j620;
    Arrange(sheetFed, 32, true);
    Arrange(overhead, 40, true);
    Arrange(j620, 20, true); // would say yes, but is never asked

    EXPECT_EQ(DevicesSupportEscanValue(20, {&j620}).value, 0);
    EXPECT_EQ(DevicesSupportEscanValue(20, {&j620}).key, kSettingJ2XXXSupportEscan);
    EXPECT_EQ(DevicesSupportEscanValue(32, {&sheetFed}).value, 1);
    // With no device of the family connected, the value to store is 0.
    EXPECT_EQ(DevicesSupportEscanValue(32, {}).value, 0);
    EXPECT_EQ(DevicesSupportEscanValue(40, {&sheetFed, &overhead}).key, kSettingHW400SupportEscan);
    EXPECT_EQ(DevicesSupportEscanValue(40, {&sheetFed, &overhead}).value, 1);

    // The answer is a sum: 1 for the sheet-fed family and 2 for type 40, so both together give 3.
    EXPECT_EQ(DevicesSupportEscan({&sheetFed, &overhead}, 156, 0, 0), 3);
    overhead.m_stProp.DEVICEINFOMATION = 0;
    EXPECT_EQ(DevicesSupportEscan({&sheetFed, &overhead}, 156, 0, 0), 1);
    // A connected device overrules the stored values: both are 1 here, yet the answer is 0.
    EXPECT_EQ(DevicesSupportEscan({&overhead}, 40, 1, 1), 0);
    overhead.m_stProp.DEVICEINFOMATION = 1;
    EXPECT_EQ(DevicesSupportEscan({&overhead}, 40, 0, 0), 2);
    EXPECT_EQ(DevicesSupportEscan({&sheetFed}, 32, 0, 0), 1);
    // Nothing connected: the stored values of the last device type's family.
    EXPECT_EQ(DevicesSupportEscan({}, 40, 0, 1), 2);
    // Type 40 reads the last argument and type 32 the one before it, so a stored 1 for the other
    // family does not count.
    EXPECT_EQ(DevicesSupportEscan({}, 40, 1, 0), 0);
    EXPECT_EQ(DevicesSupportEscan({}, 32, 1, 0), 1);
    EXPECT_EQ(DevicesSupportEscan({}, 22, 1, 1), 0);
    // Adding the third device brings the answer to 0, even though all three have the flag set and
    // both stored values are 1.
    EXPECT_EQ(DevicesSupportEscan({&sheetFed, &overhead, &j620}, 0, 1, 1), 0);
}

TEST(EScanSupport, ActiveDeviceReservedOrClosedReportsNoSupport)
{
    FakeDevCtl d;
    Arrange(d, 32, true);
    EXPECT_TRUE(CurrentDeviceSupportEscan(&d, false));
    // The second argument says the device is reserved, which overrides the support it reported
    // just before.
    EXPECT_FALSE(CurrentDeviceSupportEscan(&d, true));
    d.m_bDeviceCreated = false;
    EXPECT_FALSE(CurrentDeviceSupportEscan(&d, false));
    EXPECT_FALSE(CurrentDeviceSupportEscan(nullptr, false));
}

} // namespace
} // namespace qv::scan
