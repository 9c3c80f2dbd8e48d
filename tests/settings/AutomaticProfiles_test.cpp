// The first-reset profiles of installed and registered applications, and the profiles
// asked for by the bundle's extension-application lists.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "settings/AutomaticProfiles.h"

using namespace qv::settings;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

class AutomaticProfilesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        auto& env = ConfigEnv();
        env.isUsableAppAtPath = [](const std::filesystem::path&, const std::string&) { return false; };
        env.findApplication = [this](const std::string& id) -> std::optional<std::filesystem::path> {
            for (auto& [bundle, path] : installed)
                if (bundle == id)
                    return path;
            return std::nullopt;
        };
        env.appLabel = [](const std::filesystem::path& app, const std::string&) -> std::optional<std::string> {
            return app.stem().string();
        };
        env.getPredefApps = [] {
            PlistArray viewers{PlistValue(PlistDictionary{{"Application Command", PlistValue(58)},
                                                          {"Application Name", PlistValue("Photos.app")},
                                                          {"Application Location", PlistValue("/apps/Photos.app")}})};
            NConfigMethods::SetConfigObject(kPredefineAppList, PlistValue(viewers), gPropertyListJ2XXX);
            return QVPredefApps{0, 58};
        };
    }
    static PlistValue Registry(std::initializer_list<std::pair<const char*, int>> records)
    {
        PlistArray list;
        for (auto [bundle, cmd] : records)
            list.push_back(PlistValue(PlistDictionary{{"Application Bundle", PlistValue(bundle)},
                                                      {"Application Command", PlistValue(cmd)}}));
        return PlistValue(list);
    }
    std::vector<std::pair<std::string, std::filesystem::path>> installed;
};

TEST_F(AutomaticProfilesTest, FirstResetAddsInstalledRegisteredApplicationsInOrder)
{
    installed = {{"com.kyr.quorvane.ScanToFolder", "/apps/Scan to Folder.app"},
                 {"com.kyr.quorvane.ScanToEmail", "/apps/Scan to E-mail.app"}, // not registered
                 {"com.kyr.viewer.photos", "/apps/Photos.app"}};
    Store(PlistValue(PlistDictionary{{"Extension App List", Registry({{"com.kyr.quorvane.scantofolder", 201}})}}));
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    ASSERT_EQ(NConfigMethods::GetConfigSettingCount(), 3);
    std::optional<std::string> name;
    long v = 0;
    NConfigMethods::GetConfigAtIndex(1, kSettingName, &name);
    EXPECT_EQ(name, "Scan to Folder");
    NConfigMethods::GetConfigAtIndex(1, kApplicationID, &v);
    EXPECT_EQ(v, 201);
    NConfigMethods::GetConfigAtIndex(1, kResolutions, &v);
    EXPECT_EQ(v, 5);
    NConfigMethods::GetConfigAtIndex(2, kSettingName, &name);
    EXPECT_EQ(name, "Photos");
    NConfigMethods::GetConfigAtIndex(2, kApplicationID, &v);
    EXPECT_EQ(v, 58);
    PlistValue stored = Stored();
    ASSERT_TRUE(stored.find("Scanning Settings"));
    EXPECT_EQ(stored.find("Scanning Settings")->array()->size(), 2u);
    // The next open keeps them and adds nothing.
    NConfigMethods::CloseConfig();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), 3);
}

TEST_F(AutomaticProfilesTest, BusinessCardToolsStartAtTheBusinessCardSize)
{
    installed = {{"com.cardvio.quorvane", "/apps/Cardvio for Quorvane.app"}};
    Store(PlistValue(PlistDictionary{{"Extension App List", Registry({{"com.cardvio.quorvane", 230}})}}));
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    ASSERT_EQ(NConfigMethods::GetConfigSettingCount(), 2);
    const PlistValue& p = gPropertyListJ2XXX->find("Scanning Settings")->array()->at(0);
    EXPECT_EQ(IntIn(&p, "Page Size Code"), 8);
    EXPECT_EQ(IntIn(&p, "QTbl"), 1);
    NConfigMethods::ChangeConfigWithDevice(40);
    const PlistValue& q = gPropertyListW730->find("Scanning Settings")->array()->at(0);
    EXPECT_EQ(IntIn(&q, "Page Size Code"), 11);
}

TEST_F(AutomaticProfilesTest, BundleListEntriesAskingForAProfileAreAddedOnce)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    ConfigEnv().bundleListEntries = [](const std::string& file) {
        std::vector<QVBundleListEntry> out;
        if (file == "Contents/ExtAppList.plist") {
            out.push_back({"com.example.One", std::filesystem::path("/apps/One.app"), "/info.plist", true, 1, 1});
            out.push_back({"com.example.Two", std::filesystem::path("/apps/Two.app"), "/info.plist", true, 1, 0});
        }
        return out;
    };
    std::vector<std::string> added;
    ConfigEnv().addExtensionApp2Profile = [&](uint8_t, const std::string& id) {
        added.push_back(id);
        return QVResult{0};
    };
    EXPECT_EQ(AutoAddBundleListProfiles(32), 0u);
    EXPECT_EQ(AutoAddBundleListProfiles(32), 0u);
    EXPECT_EQ(added, std::vector<std::string>{"com.example.One"});
    PlistValue stored = Stored();
    ASSERT_TRUE(stored.find("First Launch List"));
    EXPECT_EQ(*stored.find("First Launch List")->array()->at(0).string(), "com.example.One");
}

} // namespace
} // namespace qv::test
