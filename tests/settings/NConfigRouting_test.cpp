// Routed reads and writes: shared keys, the current family, the Quick Menu settings and
// presets, the selected profile, and the page-size codes seen as popup positions.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "StoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

class RoutingTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        // Marks: a value per container of the sheet-fed family.
        NConfigMethods::SetConfig(kResolutions, 1L, gPropertyListJ2XXX);
        NConfigMethods::SetConfig(kResolutions, 2L, NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyListJ2XXX));
        NConfigMethods::SetConfig(kApplicationID, 77L, NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyListJ2XXX));
        PlistArray presets;
        for (int i = 0; i < 3; ++i)
            presets.push_back(PlistValue(PlistDictionary{{"Resolutions", PlistValue(10 + i)}, {"Application ID", PlistValue(60 + i)}}));
        NConfigMethods::SetConfigObject(kQMPreSettings, PlistValue(presets), gPropertyListJ2XXX);
        NConfigMethods::SetConfig(kResolutions, 4L, gPropertyListW730);
    }
};

TEST_F(RoutingTest, SharedKeysAlwaysReadTheSheetFedFamily)
{
    NConfigMethods::SetConfig(67, 500L);
    EXPECT_EQ(Int(67), 500);
    NConfigMethods::ChangeConfigWithDevice(40);
    EXPECT_EQ(Int(67), 500);
    EXPECT_EQ(Int(kResolutions), 4);
    NConfigMethods::SetConfig(67, 600L); // written into the sheet-fed family as well
    EXPECT_EQ(IntIn(gPropertyListW730, "Compress Rate 1"), 788); // its copy is not routed to
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Compress Rate 1"), 600);
    EXPECT_EQ(gPropertyList, gPropertyListW730); // the current family is restored
}

TEST_F(RoutingTest, QuickMenuPresetsAreReadButNeverWritten)
{
    ui.qmOn = true;
    ui.qmPreset = 3;
    EXPECT_EQ(Int(kResolutions), 11);    // preset element 1
    EXPECT_EQ(Int(kApplicationID), 77);  // key 1 comes from the Quick Menu settings
    std::optional<std::string> name;
    NConfigMethods::GetConfig(kSaveFolder, &name); // the string read takes the preset for every key
    EXPECT_FALSE(name);                            // the preset has no save folder: nothing read
    NConfigMethods::SetConfig(kResolutions, 3L);
    EXPECT_EQ(IntIn(NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyListJ2XXX), "Resolutions"), 3);
    EXPECT_EQ(Int(kResolutions), 11);

    ui.qmPreset = 0; // on without a preset: reads use the profile, writes the Quick Menu settings
    EXPECT_EQ(Int(kResolutions), 1);
    NConfigMethods::SetConfig(kResolutions, 5L);
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Resolutions"), 1);
    EXPECT_EQ(IntIn(NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyListJ2XXX), "Resolutions"), 5);
}

TEST_F(RoutingTest, SelectedProfileAndOutOfRangeIndexes)
{
    NConfigMethods::AddConfigSettingAtIndex(32, 1, "P1");
    NConfigMethods::AddConfigSettingAtIndex(32, 2, "P2");
    NConfigMethods::SetConfigAtIndex(2, kResolutions, 3L);
    NConfigMethods::SetConfigSettingIndex(2);
    EXPECT_EQ(Int(kResolutions), 3);
    NConfigMethods::SetConfig(kResolutions, 2L);
    long v = 0;
    EXPECT_EQ(NConfigMethods::GetConfigAtIndex(2, kResolutions, &v), 0u);
    EXPECT_EQ(v, 2);

    NConfigMethods::SetConfigSettingIndex(3); // not below the count: profile 0
    EXPECT_EQ(Int(kResolutions), 1);
    NConfigMethods::SetConfigSettingIndex(-1); // negative: nothing read or written
    EXPECT_EQ(Int(kResolutions), -999);
    NConfigMethods::SetConfig(kResolutions, 4L);
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Resolutions"), 1);

    ui.registeredByExtApp = true; // a registered extension application always uses profile 0
    NConfigMethods::SetConfigSettingIndex(2);
    EXPECT_EQ(Int(kResolutions), 1);
}

TEST_F(RoutingTest, PageSizesAreStoredAsCodesAndSeenAsPositions)
{
    lang = 0;
    NConfigMethods::SetConfig(kPageSizeCode, 2L);
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Page Size Code"), 9);
    EXPECT_EQ(Int(kPageSizeCode), 2);
    NConfigMethods::ChangeConfigWithDevice(40);
    NConfigMethods::SetConfig(kPageSizeCodeW730, 14L);
    EXPECT_EQ(IntIn(gPropertyListW730, "Page Size Code"), 11);
    NConfigMethods::SetConfig(kPageSizeCodeW730, 15L);
    EXPECT_EQ(IntIn(gPropertyListW730, "Page Size Code"), 15);
    lang = 11;
    NConfigMethods::ChangeConfigWithDevice(32);
    NConfigMethods::SetConfig(kPageSizeCode, 2L);
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Page Size Code"), 2);
}

TEST_F(RoutingTest, ClosedStoreLeavesOutputsAlone)
{
    NConfigMethods::CloseConfig();
    EXPECT_EQ(Int(kResolutions), -999);
    long v = -5;
    NConfigMethods::GetConfigForShareKey(67, &v);
    EXPECT_EQ(v, -5);
    NConfigMethods::SetConfig(kResolutions, 2L); // no crash, nothing to write into
}

TEST_F(RoutingTest, FileFormatOfAListedApplication)
{
    ConfigEnv().listedAppSupportFormat = [](long id) { return id == 120 ? 2L : 0L; };
    NConfigMethods::SetConfig(kFileFormat, 1L);
    EXPECT_EQ([] { long v = 0; NConfigMethods::GetFileFormatConfig(&v); return v; }(), 1);
    NConfigMethods::SetConfig(kApplicationID, 120L);
    EXPECT_EQ([] { long v = 0; NConfigMethods::GetFileFormatConfig(&v); return v; }(), 2);
}

// The image thread's read answers for every key above 56 what the routed read of the
// sheet-fed family answers, device keys included.
TEST_F(RoutingTest, ShareKeyReadMatchesTheRoutedRead)
{
    ASSERT_EQ(NConfigMethods::SetConfigSettingIndex(5), 0u);
    NConfigMethods::SetConfig(kFirstLaunchNotevault2, 1L);
    NConfigMethods::SetConfig(kQuickmenuModeIndex, 3L);
    NConfigMethods::SetConfig(67, 640L);
    for (uint32_t key : std::initializer_list<uint32_t>{kSettingIndex, kFirstLaunchNotevault2, kQuickmenuModeIndex, 67}) {
        long v = -1;
        NConfigMethods::GetConfigForShareKey(key, &v);
        EXPECT_EQ(v, Int(key)) << key;
        EXPECT_NE(v, 0) << key;
    }
}

TEST_F(RoutingTest, ShareKeyReadOnAnotherThreadWhileTheStoreIsReopened)
{
    int consoleLines = 0;
    ConfigEnv().console = [&](const char*, const char*, int, QVResult, const std::string&) { ++consoleLines; };
    NConfigMethods::SetConfig(67, 700L);
    NConfigMethods::SaveConfig();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            long v = -1;
            NConfigMethods::GetConfigForShareKey(67, &v);
            if (v != 700)
                ++bad;
        }
    });
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u); // reopening keeps the last values readable
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
    long v = 0;
    NConfigMethods::GetConfigForShareKey(67, &v);
    EXPECT_EQ(v, 700);
    consoleLines = 0;
    NConfigMethods::GetConfigForShareKey(7, &v); // not a shared key
    EXPECT_EQ(v, 700);
    EXPECT_EQ(consoleLines, 1);
}

} // namespace
} // namespace qv::test
