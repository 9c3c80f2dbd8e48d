// The first-reset profiles of installed and registered applications, and the profiles
// asked for by the bundle's extension-application lists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>

#include "StoreFixture.h"
#include "core/Localization.h"
#include "settings/AutomaticProfiles.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/lists/ViewerDiscovery.h"
#include "support/ScopedEnv.h"

using namespace qv::settings;
using qv::platform::PlistValue;
namespace fs = std::filesystem;

namespace qv::test {
namespace {

// Checks which scan profiles are created without the user asking, and that reopening the settings
// does not create them twice. The first group of tests replaces the look-ups in ConfigEnv and
// ExtAppServices with functions that read the installed list, so a test fills that list and stores
// its registry before OpenConfig. The second group lays out application folders, property lists
// and desktop entries in a temporary home and lets the program's own look-ups find them. Both then
// read the profiles back through NConfigMethods and the stored property list.
class AutomaticProfilesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        auto& env = ConfigEnv();
        // Refuses every path, so these tests depend on the look-up by identifier below.
        env.isUsableAppAtPath = [](const std::filesystem::path&, const std::string&) { return false; };
        // Compares identifiers exactly, including case, and reads the list at the time of the
        // call, so a test can fill it after SetUp.
        env.findApplication = [this](const std::string& id) -> std::optional<std::filesystem::path> {
            for (auto& [bundle, path] : installed)
                if (bundle == id)
                    return path;
            return std::nullopt;
        };
        // The label is the folder name without its extension: "/apps/Scan to Folder.app" gives the
        // profile name "Scan to Folder".
        env.appLabel = [](const std::filesystem::path& app, const std::string&) -> std::optional<std::string> {
            return app.stem().string();
        };
        // Knows the single viewer id 58, and finds it only while Photos is in the installed list.
        ExtAppServices().findViewer = [this](long id) -> std::optional<QVFoundViewer> {
            for (auto& [bundle, path] : installed)
                if (id == 58 && bundle == "org.example.Photos")
                    return QVFoundViewer{"Photos", path.string(), "", bundle};
            return std::nullopt;
        };
        // This fake also does the storing: it puts the one-viewer list into gPropertyListJ2XXX
        // before it returns 58, the id findViewer answers to.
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
    ScopedExtAppServices services;
};

// Two sources feed the first reset: the stored registry for tools and the predefined list for
// viewers. Photos therefore gets a profile without a registry record, while the e-mail tool,
// installed but in neither, gets none.
TEST_F(AutomaticProfilesTest, FirstResetAddsInstalledRegisteredApplicationsInOrder)
{
    installed = {{"com.kyr.quorvane.ScanToFolder", "/apps/Scan to Folder.app"},
                 {"com.kyr.quorvane.ScanToEmail", "/apps/Scan to E-mail.app"}, // not registered
                 {"org.example.Photos", "/apps/Photos.app"}};
    // The registry spells the identifier in lower case and the installed list in mixed case; the
    // profile must appear all the same.
    Store(PlistValue(PlistDictionary{{"Extension App List", Registry({{"com.kyr.quorvane.scantofolder", 201}})}}));
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    // Three is the default profile at index 0 plus the two added ones.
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
    // The default profile is not in this array, so it holds one entry fewer than
    // GetConfigSettingCount reports.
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
    // Element 0 here is the profile at index 1, because the default one is kept elsewhere.
    const PlistValue& p = gPropertyListJ2XXX->find("Scanning Settings")->array()->at(0);
    EXPECT_EQ(IntIn(&p, "Page Size Code"), 8);
    EXPECT_EQ(IntIn(&p, "QTbl"), 1);
    // Type 40 works on its own property list, and the same tool gets page size code 11 there
    // instead of 8.
    NConfigMethods::ChangeConfigWithDevice(40);
    const PlistValue& q = gPropertyListW730->find("Scanning Settings")->array()->at(0);
    EXPECT_EQ(IntIn(&q, "Page Size Code"), 11);
}

TEST_F(AutomaticProfilesTest, BundleListEntriesAskingForAProfileAreAddedOnce)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    // Set only after the open, so that the calls below are the first to see these entries.
    ConfigEnv().bundleListEntries = [](const std::string& file) {
        std::vector<QVBundleListEntry> out;
        if (file == "Contents/ExtAppList.plist") {
            // Apart from identifier and path the two entries differ only in the last number: One
            // has 1 and is added, Two has 0 and is passed over.
            out.push_back({"com.example.One", std::filesystem::path("/apps/One.app"), "/info.plist", true, 1, 1});
            out.push_back({"com.example.Two", std::filesystem::path("/apps/Two.app"), "/info.plist", true, 1, 0});
        }
        return out;
    };
    std::vector<std::string> added;
    // Only records the request and reports success, so no profile is really made and the vector
    // counts the attempts.
    ConfigEnv().addExtensionApp2Profile = [&](uint8_t, const std::string& id) {
        added.push_back(id);
        return QVResult{0};
    };
    EXPECT_EQ(AutoAddBundleListProfiles(32), 0u);
    // The second call finds the identifier in the stored "First Launch List" and must not ask
    // again.
    EXPECT_EQ(AutoAddBundleListProfiles(32), 0u);
    EXPECT_EQ(added, std::vector<std::string>{"com.example.One"});
    PlistValue stored = Stored();
    ASSERT_TRUE(stored.find("First Launch List"));
    EXPECT_EQ(*stored.find("First Launch List")->array()->at(0).string(), "com.example.One");
}

// The store's own wiring, without fakes: the application's resources, its tools and a
// viewer laid out in a temporary home, found through the desktop entries.
class ProductionProfilesTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        env = std::make_unique<ScopedEnv>();
        env->Set("QV_RESOURCES_DIR", res.string());
        env->Set("LANG", "en_US.UTF-8");
        // These variables take precedence over LANG, so a value from the developer's session would
        // override the English set above.
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
            env->Set(v, std::nullopt);
        // The strings file has to exist before the reload, which reads from the resources folder
        // named above.
        WriteFile(res / "strings/Test.strings", "\"DefaultSettingName\" = \"Default\";\n");
        ReloadLocalizedStrings();
        ASSERT_TRUE(platform::EnsureFolder(platform::PreferencesFolder()));
    }
    void TearDown() override
    {
        StoreTest::TearDown();
        // The environment object goes first; reloading before that would still read the strings of
        // this test.
        env.reset();
        ReloadLocalizedStrings();
    }
    // An application folder with its identifier, a program and its information file.
    static void Tool(const fs::path& app, const std::string& id, const std::string& label, PlistDictionary info = {})
    {
        platform::EnsureFolder(app / "Contents");
        platform::WritePlistFileAtomic(app / "Contents/Info.plist",
                                       PlistValue(PlistDictionary{{"CFBundleIdentifier", PlistValue(id)}}));
        // Set after the caller's keys were taken over, so the label passed in wins over a "Launch"
        // key in info.
        info["Launch"] = PlistValue(PlistDictionary{{"Label", PlistValue(label)}});
        platform::WritePlistFileAtomic(app / "Contents/QuorvaneInfo.plist", PlistValue(std::move(info)));
        // A bare shell header is enough, as the program is only looked up; mode 0700 lets its
        // owner execute it.
        WriteFile(app / "run", "#!/bin/sh\n");
        ::chmod((app / "run").c_str(), 0700);
    }
    void DesktopEntry(const std::string& id, const std::string& name, const fs::path& program)
    {
        // The user's own applications folder is one of the standard places for desktop entries.
        // Exec is quoted because the paths contain spaces, as in "Mail Tool.app".
        WriteFile(home.path() / ".local/share/applications" / (id + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=\"" + program.string() + "\"\n");
    }
    void BundleList(const char* file, const std::string& id, const fs::path& app)
    {
        // Each call writes a list with this single entry and replaces the file. The information
        // path is relative to the application's location, despite its leading slash.
        PlistArray list{PlistValue(PlistDictionary{{"Application Bundle", PlistValue(id)},
                                                   {"Application Location", PlistValue(app.string())},
                                                   {"Application Infoplist", "/Contents/QuorvaneInfo.plist"}})};
        platform::WritePlistFileAtomic(res / file, PlistValue(PlistDictionary{{"Extension App List", PlistValue(list)}}));
    }
    static std::vector<std::pair<std::string, long>> Profiles()
    {
        std::vector<std::pair<std::string, long>> out;
        // Starts at 1 to leave out the default profile, so the result can be compared with the
        // added ones alone.
        for (long n = 1; n < NConfigMethods::GetConfigSettingCount(); ++n) {
            std::optional<std::string> name;
            long app = 0;
            NConfigMethods::GetConfigAtIndex(n, kSettingName, &name);
            NConfigMethods::GetConfigAtIndex(n, kApplicationID, &app);
            out.emplace_back(name.value_or("?"), app);
        }
        return out;
    }

    // The base class is constructed first, so home already exists when this path is formed.
    fs::path res = home.path() / "usr/share/quorvane-manager";
    std::unique_ptr<ScopedEnv> env;
};

TEST_F(ProductionProfilesTest, RegisteredToolsGetTheirProfilesAtTheFirstOpenAndLater)
{
    // Only applications named in a bundle list are given these keys; the folder and mail tools get
    // their profiles without them.
    const PlistDictionary wantsProfile{{"NeedAddProfile", 1}, {"NeedUpdateProfile", 1}};
    // Beside the application, by identifier only, from the bundle's list, and a viewer.
    Tool(res / "Scan to Office/Scan to Folder.app", "com.kyr.quorvane.ScanToFolder", "Folder Tool");
    const fs::path mail = home.path() / "opt/Mail Tool.app";
    Tool(mail, "com.kyr.quorvane.ScanToEmail", "Mail Tool");
    DesktopEntry("com.kyr.quorvane.ScanToEmail", "Mail Tool", mail / "run");
    const fs::path notes = home.path() / "opt/Notes.app";
    Tool(notes, "com.example.Notes", "Notes", wantsProfile);
    BundleList("ExtAppList.plist", "com.example.Notes", notes);
    const fs::path photos = home.path() / "opt/Photos.app";
    Tool(photos, "org.example.Photos", "Photos");
    DesktopEntry("org.example.Photos", "Photos 2.1", photos / "run");
    // Ties viewer id 58 to an identifier; the desktop entry with that identifier then supplies the
    // name and program.
    platform::WritePlistFileAtomic(res / "PredefinedViewers.plist",
                                   PlistValue(PlistDictionary{{"58", "org.example.Photos"}}));

    // Registration has to come before the first open, which creates profiles for what is
    // registered by then.
    ASSERT_EQ(AddExtAppList(), 0u);
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    // Registered tools are numbered from 200 in the order they were added, while the viewer keeps
    // its own 58. Its name "Photos 2.1" comes from the desktop entry, not from the label "Photos"
    // in its folder.
    const std::vector<std::pair<std::string, long>> first = {
        {"Folder Tool", 200}, {"Mail Tool", 201}, {"Notes", 202}, {"Photos 2.1", 58}};
    EXPECT_EQ(Profiles(), first);
    long resolution = 0;
    NConfigMethods::GetConfigAtIndex(2, kResolutions, &resolution);
    EXPECT_EQ(resolution, 1); // the mail tool's own setting
    PlistValue stored = Stored();
    ASSERT_TRUE(stored.find("Scanning Settings"));
    EXPECT_EQ(stored.find("Scanning Settings")->array()->size(), first.size());

    // An application registered later that asks for a profile in the second list.
    const fs::path later = home.path() / "opt/Later.app";
    Tool(later, "com.example.Later", "Later", wantsProfile);
    BundleList("ExtAppList2.plist", "com.example.Later", later);
    std::string id = "com.example.Later", info = "/Contents/QuorvaneInfo.plist", location = later.string();
    ASSERT_EQ(AddExternAppByID(&id, &info, &location, 10, false), 0u);
    // The settings are still open and past their first reset, so this call is what has to pick up
    // the new application.
    ASSERT_EQ(NConfigMethods::AddProfileSettings(), 0u);
    auto now = first;
    // The next free number after 200, 201 and 202; the new profile goes to the end, behind the
    // viewer.
    now.emplace_back("Later", 203);
    EXPECT_EQ(Profiles(), now);
    // Reopening shows that the late profile was saved and that neither list adds its application
    // again.
    NConfigMethods::CloseConfig();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(Profiles(), now);
    const PlistValue* done = NConfigMethods::GetConfigObject(kFirstLaunchList, gPropertyListJ2XXX);
    ASSERT_TRUE(done && done->isArray());
    // Notes and Later are the two entries; the tools outside the bundle lists are not recorded
    // here.
    ASSERT_EQ(done->array()->size(), 2u); // the first-reset one is remembered, not added twice
    EXPECT_EQ(*done->array()->at(1).string(), "com.example.Later");
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// The viewer look-up is kept between calls (each walks every desktop entry), but an entry
// added, replaced or removed is seen at the next call.
TEST_F(ProductionProfilesTest, AViewerLookUpIsKeptUntilTheApplicationsChange)
{
    const fs::path photos = home.path() / "opt/Photos.app";
    Tool(photos, "org.example.Photos", "Photos");
    platform::WritePlistFileAtomic(res / "PredefinedViewers.plist",
                                   PlistValue(PlistDictionary{{"58", "org.example.Photos"}}));
    // Without the wait, two changes could fall within one tick of the file system's clock and the
    // kept answer would look current.
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }; // a new folder time
    // A failed look-up must not stick either: the entry added next has to be found.
    EXPECT_FALSE(FindViewer(58));
    pause();
    DesktopEntry("org.example.Photos", "Photos 2.1", photos / "run");
    // Looked up on another thread, then answered from what it kept.
    std::thread([] { (void)FindViewer(58); }).join();
    auto found = FindViewer(58);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Photos 2.1");
    pause();
    const fs::path entry = home.path() / ".local/share/applications/org.example.Photos.desktop";
    // The new text goes to a side file whose name does not end in .desktop, so it is no entry
    // until the rename puts it in place in one step.
    WriteFile(entry.string() + ".new", "[Desktop Entry]\nType=Application\nName=Photos 3\nExec=\"" +
                                           (photos / "run").string() + "\"\n");
    // Renaming changes the folder's time, whereas rewriting the entry in place would change only
    // the file's own time.
    fs::rename(entry.string() + ".new", entry);
    found = FindViewer(58);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Photos 3");
    pause();
    fs::remove(entry);
    // The program is still on disk; removing the desktop entry alone must make the viewer
    // disappear.
    EXPECT_FALSE(FindViewer(58));
}

} // namespace
} // namespace qv::test
