// The narrower writers: image-quality reset, one entry inside a stored container, the
// current family handed to a file, the shared keys copied into the overhead family, and
// writes for another family.
#include <gtest/gtest.h>

#include "StoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

// Each test starts with family 32 open outside eScan mode, so gPropertyListJ2XXX is the current
// dictionary until a call names family 40, whose dictionary is gPropertyListW730 and whose stored
// container is "Settings For HW400". A failed open in SetUp is fatal, and gtest then skips the
// test body.
class WritersTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    }
};

TEST_F(WritersTest, ResetResolutionsNeedsTheQuickMenuSettings)
{
    // The reset sets Resolutions both in the family's dictionary, here from 2 to 5, and in its
    // Quickmenu Settings, and stores the result without a SaveConfig call.
    NConfigMethods::ChangeConfigWithDevice(40);
    NConfigMethods::SetConfig(kResolutions, 2L, gPropertyListW730);
    EXPECT_EQ(NConfigMethods::ResetResolutions(40), 0u);
    EXPECT_EQ(IntIn(gPropertyListW730, "Resolutions"), 5);
    EXPECT_EQ(IntIn(gPropertyListW730->find("Quickmenu Settings"), "Resolutions"), 5);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(stored.find("Settings For HW400"), "Resolutions"), 5);

    // Without the quick menu container the reset returns an error yet still changes memory: the
    // top-level value goes from 3 to 1 while the file stays the same byte for byte.
    NConfigMethods::RemoveConfig(kQuickmenuSettings, gPropertyListW730);
    NConfigMethods::SetConfig(kResolutions, 3L, gPropertyListW730);
    // Taken after the removal and the set, so a difference can come only from the reset.
    const std::string before = ReadFile(DomainFile());
    EXPECT_EQ(NConfigMethods::ResetResolutions(0), kQVErrConfigGeneral);
    EXPECT_EQ(IntIn(gPropertyListW730, "Resolutions"), 1);
    EXPECT_EQ(ReadFile(DomainFile()), before);
}

TEST_F(WritersTest, OneEntryInsideAStoredContainer)
{
    // With family 32 current, the container is the one at the top level of the stored domain.
    // After the switch to 40 the same name means the one inside "Settings For HW400", so the 3
    // lands there and the 4 written here stays.
    EXPECT_EQ(NConfigMethods::SaveConfigSettingWithDevice("Resolutions", "Quickmenu Settings", PlistValue(4)), 0u);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(stored.find("Quickmenu Settings"), "Resolutions"), 4);
    EXPECT_EQ(IntIn(stored.find("Quickmenu Settings"), "Color Mode"), 1); // the rest stays

    NConfigMethods::ChangeConfigWithDevice(40);
    EXPECT_EQ(NConfigMethods::SaveConfigSettingWithDevice("Resolutions", "Quickmenu Settings", PlistValue(3)), 0u);
    EXPECT_EQ(NConfigMethods::SaveConfigSettingWithDevice("Resolutions", "No Such Container", PlistValue(3)),
              kQVErrConfigGeneral);
    stored = Stored();
    EXPECT_EQ(IntIn(stored.find("Settings For HW400")->find("Quickmenu Settings"), "Resolutions"), 3);
    EXPECT_EQ(IntIn(stored.find("Quickmenu Settings"), "Resolutions"), 4);

    // The overload with an index addresses one entry of a stored array, so Scanning Settings is
    // saved before it is used. Index 0 takes the write; index 1 is refused.
    NConfigMethods::AddConfigSettingAtIndex(40, 1, "Book");
    ASSERT_EQ(NConfigMethods::SaveConfig(kScanningSettings), 0u);
    EXPECT_EQ(NConfigMethods::SaveConfigSettingWithDevice("Color Mode", "Scanning Settings", 0, PlistValue(3)), 0u);
    EXPECT_EQ(NConfigMethods::SaveConfigSettingWithDevice("Color Mode", "Scanning Settings", 1, PlistValue(3)),
              kQVErrConfigGeneral);
    stored = Stored();
    EXPECT_EQ(IntIn(&stored.find("Settings For HW400")->find("Scanning Settings")->array()->at(0), "Color Mode"), 3);
}

TEST_F(WritersTest, CurrentFamilyToAFile)
{
    EXPECT_EQ(NConfigMethods::WriteGPropertyListToFile({}), kParamErr);
    const auto file = home.path() / "handover.plist";
    EXPECT_EQ(NConfigMethods::WriteGPropertyListToFile(file), 0);
    PlistValue v;
    ASSERT_EQ(platform::ReadPlistFile(file, v), platform::PlistFileError::None);
    EXPECT_EQ(v, *gPropertyListJ2XXX);
    // Closing leaves no current family to write, so the path that worked a moment ago now gets
    // kParamErr, as the empty path did.
    NConfigMethods::CloseConfig();
    EXPECT_EQ(NConfigMethods::WriteGPropertyListToFile(file), kParamErr);
}

TEST_F(WritersTest, SharedKeysCopiedIntoTheOverheadFamily)
{
    // Starts empty, so a key found afterwards came from the copy; the second argument of
    // ResetShareConfig is the source.
    PlistValue target = PlistValue::MakeDictionary();
    NConfigMethods::SetConfig(63, 4L);
    NConfigMethods::SetConfigObject(kCustomPagesizes, PlistValue(PlistArray{PlistValue(1)}), gPropertyListJ2XXX);
    NConfigMethods::ResetShareConfig(&target, gPropertyListJ2XXX);
    EXPECT_EQ(IntIn(&target, "TAB ID"), 4);
    EXPECT_TRUE(target.find("Custom Pagesizes"));
    EXPECT_FALSE(target.find("Setting Index")); // a device key
    EXPECT_FALSE(target.find("PowerOff"));      // not among the copied keys
}

TEST_F(WritersTest, WritesForAnotherFamily)
{
    // Naming a family also makes it the current one: gPropertyList moves to family 40 here and
    // back to 32 with the next write.
    NConfigMethods::SetConfigWithDevice(kResolutions, 2L, 40);
    EXPECT_EQ(IntIn(gPropertyListW730, "Resolutions"), 2);
    EXPECT_EQ(gPropertyList, gPropertyListW730);
    NConfigMethods::SetConfigWithDevice(kSaveFolder, "/data/scans", 32);
    EXPECT_EQ(*gPropertyListJ2XXX->find("Save Folder")->string(), "/data/scans");
    EXPECT_EQ(gPropertyList, gPropertyListJ2XXX);
    NConfigMethods::SetConfigWithDevice(67, 300L, 40); // shared: the sheet-fed family
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Compress Rate 1"), 300);
    long v = 0;
    // Family 40 holds 2 for this key by now, so a read through its dictionary would give 2 instead
    // of 5.
    NConfigMethods::GetProfileSettingSpecificKeyValue(kResolutions, &v);
    EXPECT_EQ(v, 5); // the sheet-fed profile, whatever family is current
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

using EScanSaveTest = StoreTest;

TEST_F(EScanSaveTest, EScanSettingsAreSavedOnlyInEScanMode)
{
    // The second argument of OpenConfig picks the mode. In eScan mode a SetConfig without a
    // dictionary goes to the eScan settings, so the family's own Resolutions stays 5 while the
    // container gets 3.
    ASSERT_EQ(NConfigMethods::OpenConfig(32, true), 0u);
    NConfigMethods::SetConfig(kResolutions, 3L); // routed to the eScan settings
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Resolutions"), 5);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(stored.find("EScan Settings"), "Resolutions"), 3);
    EXPECT_EQ(IntIn(stored.find("EScan Settings")->find("Quickmenu Settings"), "Resolutions"), 2);

    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    // Removes the container from memory only. If the save below carried the removal to the file,
    // the last open in eScan mode could not read the 3 back.
    NConfigMethods::RemoveConfig(kEScanSettings, gPropertyListJ2XXX);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    EXPECT_TRUE(Stored().find("EScan Settings")); // left alone outside eScan mode
    ASSERT_EQ(NConfigMethods::OpenConfig(32, true), 0u);
    EXPECT_EQ(Int(kResolutions), 3);
}

} // namespace
} // namespace qv::test
