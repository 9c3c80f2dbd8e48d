// The application lists: popup positions, validation with repairs, writing, viewer
// discovery, and a round trip through the stored domain.
#include "settings/lists/AppLists.h"

#include "settings/ExtAppStoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistArray;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;
namespace fs = std::filesystem;

namespace qv::test {
namespace {

PlistValue Viewer(int id, const char* loc)
{
    return PlistValue(PlistDictionary{{"Application Name", "V"}, {"Application Location", loc}, {"Application Command", id}});
}

PlistValue Listed(const std::string& name, std::optional<int> id, std::optional<int> format = 0)
{
    PlistDictionary d{{"Application Name", PlistValue(name)}, {"Application Location", "/opt/app"}};
    if (id)
        d["Application Command"] = PlistValue(*id);
    if (format)
        d["Support Format"] = PlistValue(*format);
    return PlistValue(d);
}

class AppListsTest : public ExtAppStoreTest {
protected:
    void SetUp() override
    {
        ExtAppStoreTest::SetUp();
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    }
    // An extension application whose information file exists.
    PlistValue ExtRecord(int id, const std::string& name, bool withInfo = true)
    {
        // The bundle directory is made in both cases, so a record built with withInfo false lacks
        // just the information file. The record's plist location is relative to the application
        // path, hence its leading slash.
        fs::path app = home.path() / "Apps" / (name + ".app");
        fs::create_directories(app / "Contents");
        if (withInfo)
            platform::WritePlistFileAtomic(app / "Contents/QuorvaneInfo.plist", PlistValue(PlistDictionary{{"OCRValidity", 0}}));
        return PlistValue(PlistDictionary{{"Application Bundle", PlistValue("com.example." + name)},
                                          {"Application Location", PlistValue(app.string())},
                                          {"Application Plist Location", "/Contents/QuorvaneInfo.plist"},
                                          {"Application Command", id},
                                          {"Application Type", 0}});
    }
    void SetList(uint32_t key, PlistArray a) { NConfigMethods::SetConfigObject(key, PlistValue(std::move(a)), gPropertyListJ2XXX); }
};

TEST_F(AppListsTest, PopupPositionsAndLocations)
{
    SetList(kPredefineAppList, {Viewer(57, "/v1"), Viewer(51, "/v2"), Viewer(55, "/v3")});
    SetList(kExtensionAppList, {ExtRecord(200, "a"), ExtRecord(201, "b"), ExtRecord(202, "gone", false)});
    // Positions run on through the three lists in order: viewers 1 to 3, extensions 4 to 6, listed
    // applications from 7. Record 202 keeps slot 6 although looking it up gives 0, so 100 is found
    // at 7 and not at 6.
    SetList(kApplicationList, {Listed("L", 100)});
    // The third extension record's information file is missing.
    const std::pair<long, long> positions[] = {{57, 1}, {55, 3}, {200, 4}, {201, 5}, {100, 7}, {52, 0}, {0, 0}, {300, 0}};
    for (auto [id, position] : positions)
        EXPECT_EQ(GetAppListPopupButtonIndex(id), position) << id;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetAppListPopupButtonIndex(202), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("application command = 202"), std::string::npos);

    // Starts with a value so that a position past the end, 8 here, is seen to clear it; the call
    // still returns 0.
    std::optional<std::string> loc = "stale";
    EXPECT_EQ(GetAppLocationByID(2, &loc), 0u);
    EXPECT_EQ(loc, "/v2");
    EXPECT_EQ(GetAppLocationByID(7, &loc), 0u);
    EXPECT_EQ(loc, "/opt/app");
    EXPECT_EQ(GetAppLocationByID(8, &loc), 0u);
    EXPECT_FALSE(loc);

    // Values below 50 are popup positions plus one.
    const std::pair<int, bool> ext[] = {{5, true}, {6, true}, {7, true}, {4, false}, {8, false},
                                        {250, true}, {300, false}, {0, false}, {100, false}};
    // 5, 6 and 7 mean positions 4 to 6, the extension records, while 4 is the third viewer and 8
    // the listed application. 7 counts even though its information file is missing. The larger
    // values are ids: 250 passes without being in one of the lists, 300 doesn't.
    for (auto [value, expected] : ext)
        EXPECT_EQ(IsExtensionApp(value), expected) << value;
}

TEST_F(AppListsTest, ValidationDropsOnlyBadRecordsAndRepairsTheRest)
{
    // Starts the id counter at 104, so the two records without an id get 105 and 106. The last one
    // given is then found in the domain as Custom App Index.
    NConfigMethods::SetConfigObject(85, PlistValue(104), gPropertyListJ2XXX);
    // Three of these seven go: the 63-character name, the entry that isn't a dictionary, and id
    // 250, which IsExtensionApp takes for an extension. With the six extras thirteen records come
    // in and ten stay, so the limit of ten must be applied after the drops, or the last extras
    // would be lost.
    PlistArray list = {Listed("ok", 100), Listed(std::string(63, 'n'), 101), Listed("no id", std::nullopt),
                       PlistValue("junk"), Listed("no format", 102, std::nullopt), Listed("no id 2", std::nullopt),
                       Listed("bad id", 250)};
    for (int i = 0; i < 6; ++i)
        list.push_back(Listed("extra" + std::to_string(i), 110 + i));
    SetList(kApplicationList, list);
    EXPECT_EQ(VerifyValidateAppList(false), 0u);

    ASSERT_EQ(GetAppListCount(false), 10);
    std::vector<std::string> names;
    std::vector<long> ids;
    for (int n = 1; n <= GetAppListCount(false); ++n) {
        names.push_back(GetAppListConfigString(n, kAppFieldName, false).value_or("?"));
        long id = 0, format = -1;
        GetAppListConfig(n, kAppFieldCommand, &id, false);
        GetAppListConfig(n, kAppFieldSupportFormat, &format, false);
        ids.push_back(id);
        EXPECT_EQ(format, 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ok", "no id", "no format", "no id 2", "extra0", "extra1", "extra2",
                                               "extra3", "extra4", "extra5"}));
    EXPECT_EQ(ids, (std::vector<long>{100, 105, 102, 106, 110, 111, 112, 113, 114, 115}));
    // The repairs are saved at once; the drops reach the domain with the next save.
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Custom App Index"), 106);
    ASSERT_TRUE(stored.find("Application List"));
    EXPECT_EQ(NConfigMethods::SaveConfig(kApplicationList), 0u);
    NConfigMethods::CloseConfig();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(GetAppListCount(false), 10);
    EXPECT_EQ(GetAppListPopupButtonIndex(106), 4);
}

TEST_F(AppListsTest, WritingListedApplications)
{
    std::string name = "Editor", loc = "/opt/editor";
    SetAppListConfig(1, &name, &loc, 2, nullptr, 130, false);
    // The null location is stored as empty text and doesn't keep the old one. The format changes
    // from 2 to 1, while 999 is ignored in favour of 130.
    SetAppListConfig(1, &name, nullptr, 1, nullptr, 999, false); // replacing keeps the id
    SetAppListConfig(3, &name, &loc, 0, nullptr, 131, false);    // two past the end
    ASSERT_EQ(GetAppListCount(false), 1);
    long id = 0;
    GetAppListConfig(1, kAppFieldCommand, &id, false);
    EXPECT_EQ(id, 130);
    EXPECT_EQ(GetAppListConfigString(1, kAppFieldLocation, false), "");
    EXPECT_EQ(ListedAppSupportFormat(130), 1);
    for (int n = 2; n <= 10; ++n)
        SetAppListConfig(n, &name, &loc, 0, nullptr, 130 + n, false);
    SetAppListConfig(11, &name, &loc, 0, nullptr, 150, false);
    EXPECT_EQ(GetAppListCount(false), 10);
    // Positions start at 1, so deleting 0 does nothing and only the second call shortens the list.
    DeleteAppListItem(0, false);
    DeleteAppListItem(10, false);
    EXPECT_EQ(GetAppListCount(false), 9);
}

TEST_F(AppListsTest, ViewerDiscoveryAndDefaultViewer)
{
    // Replaces the lookup service with one that finds just the given ids. The inner lambda copies
    // ids, because it is called after the outer one has returned.
    auto installed = [](std::vector<long> ids) {
        ExtAppServices().findViewer = [ids](long id) -> std::optional<QVFoundViewer> {
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                return std::nullopt;
            return QVFoundViewer{"App " + std::to_string(id), "/apps/" + std::to_string(id), "7", "id"};
        };
    };
    // Given in reverse to show that the resulting list goes by viewer id, not by this order, and
    // that the default is 53, its first entry.
    installed({55, 53});
    short viewer = -1;
    EXPECT_EQ(GetPredefApps(&viewer), 0u);
    EXPECT_EQ(viewer, 53);
    long id = 0;
    GetAppListConfig(1, kAppFieldCommand, &id, true);
    EXPECT_EQ(id, 53);
    GetAppListConfig(2, kAppFieldCommand, &id, true);
    EXPECT_EQ(id, 55);

    // Viewer 54 is listed but isn't taken as the default, and the 53 left in viewer from the last
    // call is overwritten with 0.
    installed({54});
    EXPECT_EQ(GetPredefApps(&viewer), 0u);
    EXPECT_EQ(viewer, 0);
    EXPECT_EQ(GetAppListCount(true), 1);

    installed({56, 58, 55});
    EXPECT_EQ(GetPredefApps(&viewer), 0u);
    EXPECT_EQ(GetAppListCount(true), 3);
    EXPECT_EQ(GetPreAppCountWithoutPhoto(), 1);
    // The flag takes effect during discovery: it is off again when the count is taken, yet the
    // list holds one entry instead of three. It is global, so it is reset at once.
    gIsEScanMode = true;
    GetPredefApps(&viewer);
    gIsEScanMode = false;
    EXPECT_EQ(GetAppListCount(true), 1);
}

TEST_F(AppListsTest, ArraySettings)
{
    std::string id = "com.example.app";
    // An array that was never written reads as no value. Adding the same id twice keeps both
    // entries, and a null entry or the key kResolutions is refused.
    EXPECT_FALSE(GetArrayForKey(kFirstLaunchList));
    EXPECT_EQ(AddConfigInArray(kFirstLaunchList, &id), 0u);
    EXPECT_EQ(AddConfigInArray(kFirstLaunchList, &id), 0u);
    EXPECT_EQ(GetArrayForKey(kFirstLaunchList)->size(), 2u);
    EXPECT_EQ(AddConfigInArray(kFirstLaunchList, nullptr), kQVErrGeneral);
    EXPECT_EQ(AddConfigInArray(kResolutions, &id), kQVErrGeneral);
}

// The saved application choice lands in the profile the routed reads use, also when the
// selected index lies past the profile list (it then stands for profile 0).
TEST_F(AppListsTest, SaveApplicationIDGoesWhereTheReadsLook)
{
    NConfigMethods::AddConfigSettingAtIndex(32, 1, "P1");
    NConfigMethods::AddConfigSettingAtIndex(32, 2, "P2");
    ASSERT_EQ(NConfigMethods::GetConfigSettingCount(), 3);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    struct Case {
        long index, app;
        int storedIn; // 0 the top level, n > 0 profile n
    };
    // The application ids differ per case, so a value left by an earlier save can't pass for the
    // new one. Index 19 lies past the two profiles and is stored at the top level, over the 211 of
    // the case before.
    for (const Case& c : {Case{2, 210, 2}, Case{0, 211, 0}, Case{19, 212, 0}}) {
        ASSERT_EQ(NConfigMethods::SetConfigSettingIndex(c.index), 0u);
        NConfigMethods::SetConfig(kApplicationID, c.app);
        EXPECT_EQ(SaveApplicationID(), 0u) << c.index;
        PlistValue stored = Stored();
        const PlistValue* profiles = stored.find("Scanning Settings");
        ASSERT_TRUE(profiles && profiles->isArray());
        const PlistValue* where = c.storedIn == 0 ? &stored : &profiles->array()->at(c.storedIn - 1);
        EXPECT_EQ(IntIn(where, "Application ID"), c.app) << c.index;
    }
    // The next opening with the same selection reads it back.
    NConfigMethods::CloseConfig();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    ASSERT_EQ(NConfigMethods::SetConfigSettingIndex(19), 0u);
    EXPECT_EQ(Int(kApplicationID), 212);
}

} // namespace
} // namespace qv::test
