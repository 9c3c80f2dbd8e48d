// The profile list: count, selection, names, insert, delete, replace, move, the limit of
// twenty, and the automatic profiles of viewers and registered applications.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "settings/extapp/ExtAppConstants.h"

using namespace qv::settings;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

// Each test starts with an open store of device type 32 that holds just profile 0, so the first
// added profile gets number 1.
class ProfilesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    }
    // Appends each name by passing the current count as its position, read afresh every time: from
    // count 1, "P1" goes to 1 and "P2" to 2. A failed ASSERT ends only this helper; the calling
    // test runs on.
    void AddNamed(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            ASSERT_EQ(NConfigMethods::AddConfigSettingAtIndex(32, NConfigMethods::GetConfigSettingCount(), n), 0u);
    }
    // Joins the names with commas from number 1 on. Profile 0 is left out, so a list without added
    // profiles gives an empty string, and a name that cannot be read shows as "?".
    static std::string Names()
    {
        std::string out;
        for (long n = 1; n < NConfigMethods::GetConfigSettingCount(); ++n) {
            std::optional<std::string> s;
            NConfigMethods::GetConfigAtIndex(n, kSettingName, &s);
            out += (out.empty() ? "" : ",") + s.value_or("?");
        }
        return out;
    }
};

TEST_F(ProfilesTest, CountNamesAndOutOfRangeNumbers)
{
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 1);
    EXPECT_EQ(NConfigMethods::DeleteConfigSettingAtIndex(1), kQVErrConfigGeneral);
    AddNamed({"P1", "P2", "P3"});
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 4);
    std::optional<std::string> s;
    // With four profiles the valid numbers are 0 to 3. A read past the end reports an error,
    // whereas the write below returns 0 and must leave profile 3 at its value of 5.
    EXPECT_EQ(NConfigMethods::GetConfigAtIndex(4, kSettingName, &s), kQVErrConfigGeneral);
    EXPECT_EQ(NConfigMethods::GetConfigAtIndex(0, kSettingName, &s), 0u);
    EXPECT_EQ(s, "Default");
    EXPECT_EQ(NConfigMethods::SetConfigAtIndex(4, kResolutions, 2L), 0u); // refused quietly
    long v = 0;
    EXPECT_EQ(NConfigMethods::GetConfigAtIndex(3, kResolutions, &v), 0u);
    EXPECT_EQ(v, 5);

    long index = -1;
    EXPECT_EQ(NConfigMethods::GetConfigRepeatSettingIndex("P2", &index), 0u);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(NConfigMethods::GetConfigRepeatSettingIndex("Default", &index), 0u);
    EXPECT_EQ(index, 0);
    // A missing name is no error: the result stays 0 and the index becomes 20, one past the
    // highest possible number. Callers have to look at the index.
    EXPECT_EQ(NConfigMethods::GetConfigRepeatSettingIndex("default", &index), 0u); // exact comparison
    EXPECT_EQ(index, 20);
}

TEST_F(ProfilesTest, SelectionLimits)
{
    AddNamed({"P1", "P2"});
    // The setter checks the fixed limit, not the current count: with three profiles 19 is accepted
    // and 20 refused. The getter does check the count, so the selection of 19 then gives an error
    // together with index 0.
    EXPECT_EQ(NConfigMethods::SetConfigSettingIndex(20), kQVErrConfigGeneral);
    EXPECT_EQ(NConfigMethods::SetConfigSettingIndex(19), 0u);
    long index = -1;
    EXPECT_EQ(NConfigMethods::GetConfigSettingIndex(&index), kQVErrConfigGeneral);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(NConfigMethods::SetConfigSettingIndex(2), 0u);
    EXPECT_EQ(NConfigMethods::GetConfigSettingIndex(&index), 0u);
    EXPECT_EQ(index, 2);
}

TEST_F(ProfilesTest, InsertReplaceMoveAndDelete)
{
    AddNamed({"P1", "P2", "P3"});
    // The target is the place to insert before, counted while the profile is still in the list.
    // With three profiles 4 therefore means the end, and 5 is refused below.
    EXPECT_EQ(NConfigMethods::ReplaceConfigSettingAtIndex(1, 4), 0u);
    EXPECT_EQ(Names(), "P2,P3,P1");
    EXPECT_EQ(NConfigMethods::ReplaceConfigSettingAtIndex(2, 1), 0u); // P3 to the front
    EXPECT_EQ(Names(), "P3,P2,P1");
    EXPECT_EQ(NConfigMethods::ReplaceConfigSettingAtIndex(3, 1), 0u);
    EXPECT_EQ(Names(), "P1,P3,P2");
    // Here the target is the final number: P1 ends up as profile 3. So 4, valid above, is refused
    // on the next move.
    EXPECT_EQ(NConfigMethods::MoveConfigSettingAtIndex(1, 3), 0u);
    EXPECT_EQ(Names(), "P3,P2,P1");
    EXPECT_EQ(NConfigMethods::MoveConfigSettingAtIndex(1, 4), kQVErrConfigGeneral);
    EXPECT_EQ(NConfigMethods::ReplaceConfigSettingAtIndex(0, 1), kQVErrConfigGeneral);
    EXPECT_EQ(NConfigMethods::ReplaceConfigSettingAtIndex(1, 5), kQVErrConfigGeneral);

    PlistValue p;
    NConfigMethods::ResetConfig(32, &p);
    NConfigMethods::SetConfig(kSettingName, "New", &p);
    EXPECT_EQ(NConfigMethods::InsertConfigSettingAtIndex(2, p), 0u); // replaces profile 2
    EXPECT_EQ(Names(), "P3,New,P1");
    // Number 4 equals the count and appends. That raises the count to 5, so 6 lies beyond the
    // append position.
    EXPECT_EQ(NConfigMethods::InsertConfigSettingAtIndex(4, p), 0u); // appends
    EXPECT_EQ(NConfigMethods::InsertConfigSettingAtIndex(6, p), kQVErrConfigGeneral);
    // Deleting closes the gap and later profiles move down by one. "New" appears twice because
    // names need not be unique.
    EXPECT_EQ(NConfigMethods::DeleteConfigSettingAtIndex(1), 0u);
    EXPECT_EQ(Names(), "New,P1,New");
}

TEST_F(ProfilesTest, ReplaceIntoProfileZeroCopiesTheSettingsAndKeepsTheProfile)
{
    AddNamed({"P1", "P2"});
    NConfigMethods::SetConfigAtIndex(2, kResolutions, 3L);
    // Set in profile 0 only: a key that P2 lacks must vanish in the copy, not keep its old value.
    NConfigMethods::SetConfigObject(kAppSettingsFolder, PlistValue("folder"), gPropertyListJ2XXX);
    EXPECT_EQ(NConfigMethods::ReplaceConfigSettingAtIndex(2, 0), 0u);
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Resolutions"), 3);
    EXPECT_EQ(*gPropertyListJ2XXX->find("Setting Name")->string(), "P2");
    EXPECT_FALSE(gPropertyListJ2XXX->find("AppSettingsFolder")); // absent in P2
    EXPECT_EQ(Names(), "P1,P2");
}

TEST_F(ProfilesTest, NewProfileBorrowsTheSelectedProfilesApplicationSettings)
{
    AddNamed({"P1"});
    // Element n - 1 of "Scanning Settings" holds profile n, since profile 0 is the family
    // dictionary itself.
    PlistValue* p1 = &gPropertyListJ2XXX->find("Scanning Settings")->array()->at(0);
    NConfigMethods::SetConfigObject(kExtensionAppSettings, PlistValue(PlistDictionary{{"k", PlistValue(1)}}), p1);
    // The selection has to come before the add, which borrows from the profile selected at that
    // moment.
    NConfigMethods::SetConfigSettingIndex(1);
    AddNamed({"P2"});
    const PlistValue* p2 = &gPropertyListJ2XXX->find("Scanning Settings")->array()->at(1);
    ASSERT_TRUE(p2->find("Extension App Settings"));
    EXPECT_EQ(IntIn(p2->find("Extension App Settings"), "k"), 1);
}

TEST_F(ProfilesTest, TheTwentyFirstProfileIsRefused)
{
    // Nineteen adds and profile 0 make twenty. The temporary string behind c_str() lives until
    // AddNamed has returned.
    for (int i = 1; i < 20; ++i)
        AddNamed({("P" + std::to_string(i)).c_str()});
    ASSERT_EQ(NConfigMethods::GetConfigSettingCount(), 20);
    // Position 20 would append, so both the add and the insert are refused. The insert at 19
    // replaces an existing profile and leaves the count alone, so it still works on a full list.
    EXPECT_EQ(NConfigMethods::AddConfigSettingAtIndex(32, 20, "P20"), kQVErrConfigGeneral);
    EXPECT_EQ(NConfigMethods::InsertConfigSettingAtIndex(20, PlistValue::MakeDictionary()), kQVErrConfigGeneral);
    EXPECT_EQ(NConfigMethods::InsertConfigSettingAtIndex(19, *gPropertyListJ2XXX->find("Scanning Settings")->array()->data()), 0u);
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 20);
    // A viewer's automatic profile stops at the limit.
    NConfigMethods::SetConfigObject(
        kPredefineAppList,
        PlistValue(PlistArray{PlistValue(PlistDictionary{{"Application Command", PlistValue(58)},
                                                         {"Application Name", PlistValue("Photos.app")}})}),
        gPropertyListJ2XXX);
    // The result is 0 although nothing was added; only the count shows that the limit held.
    EXPECT_EQ(NConfigMethods::addPreAppProfile(32, 58), 0);
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 20);
    EXPECT_EQ(NConfigMethods::SetConfigSettingIndex(20), kQVErrConfigGeneral);
    long index = 0;
    NConfigMethods::GetConfigRepeatSettingIndex("nothing", &index);
    EXPECT_EQ(index, 20);
}

TEST_F(ProfilesTest, AutomaticProfilesOfViewersAndRegisteredApplications)
{
    // Every reset rebuilds the viewer list; here it always finds one viewer.
    ConfigEnv().getPredefApps = [] {
        NConfigMethods::SetConfigObject(
            kPredefineAppList,
            PlistValue(PlistArray{PlistValue(PlistDictionary{{"Application Command", PlistValue(58)},
                                                             {"Application Name", PlistValue("Photos.app")}})}),
            gPropertyListJ2XXX);
        return QVPredefApps{0, 58};
    };
    ConfigEnv().getPredefApps();
    EXPECT_EQ(NConfigMethods::addPreAppProfile(32, 57), 1); // not a listed viewer
    EXPECT_EQ(NConfigMethods::addPreAppProfile(32, 58), 0);
    EXPECT_EQ(NConfigMethods::addPreAppProfile(32, 58), 0); // already there: nothing added
    EXPECT_EQ(Names(), "Photos");
    long v = 0;
    NConfigMethods::GetConfigAtIndex(1, kApplicationID, &v);
    EXPECT_EQ(v, 58);
    EXPECT_TRUE(Stored().find("Scanning Settings")); // saved at once

    PlistDictionary rec{{"Application Bundle", PlistValue(std::string(kNotevault1BundleId))},
                        {"Application Command", PlistValue(210)},
                        {"Application Location", PlistValue("/opt/nv1")}};
    NConfigMethods::SetConfigObject(kExtensionAppList, PlistValue(PlistArray{PlistValue(rec)}), gPropertyListJ2XXX);
    // True means that no profile was added, here for a missing identifier and for one not in the
    // list; false means that it was.
    EXPECT_TRUE(NConfigMethods::addExtensionAppProfile(32, std::nullopt));
    EXPECT_TRUE(NConfigMethods::addExtensionAppProfile(32, "com.example.unregistered"));
    ConfigEnv().extAppLabel = [](const PlistValue&) { return std::optional<std::string>("Notes"); };
    EXPECT_FALSE(NConfigMethods::addExtensionAppProfile(32, kNotevault1BundleId));
    EXPECT_EQ(Names(), "Photos,Notes");
    NConfigMethods::GetConfigAtIndex(2, kFileFormat, &v);
    EXPECT_EQ(v, 2);
    NConfigMethods::GetConfigAtIndex(2, kApplicationID, &v);
    EXPECT_EQ(v, 210);

    // The markers are set once each profile was dealt with, so the next call adds nothing.
    EXPECT_EQ(NConfigMethods::AddProfileSettingsForDeviceType(32), 0u);
    EXPECT_EQ(Int(kFirstLaunchNotevault1), 1);
    EXPECT_EQ(Int(kFirstLaunchPhotos), 1);
    EXPECT_EQ(Int(kFirstLaunchNotevault2), 0); // not registered: tried again next time
    EXPECT_EQ(Names(), "Photos,Notes");
}

TEST_F(ProfilesTest, AutomaticProfilesWithTheStoreClosedUseTheDefaultDeviceType)
{
    NConfigMethods::CloseConfig();
    // The hook only counts: one AddProfileSettings call reaches it twice, and the store must not
    // be left open afterwards.
    int calls = 0;
    ConfigEnv().autoAddProfiles = [&](uint8_t) { ++calls; return QVResult{0}; };
    EXPECT_EQ(NConfigMethods::AddProfileSettings(), 0u);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(NConfigMethods::IsOpen());
}

} // namespace
} // namespace qv::test
