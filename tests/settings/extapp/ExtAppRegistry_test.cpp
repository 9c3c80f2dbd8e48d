// Registration of extension applications and the refresh from registration files.
#include "settings/extapp/ExtAppRegistry.h"

#include <map>
#include <set>

#include "settings/extapp/ExtAppSettingFiles.h"
#include "settings/lists/AppLists.h"
#include "settings/ExtAppStoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistArray;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;
namespace fs = std::filesystem;

namespace qv::test {
namespace {

// Builds a small world of applications and registration files below the temporary home. App makes
// the application folder, Registration writes a file for it, and StoredList reads back what the
// registry saved.
class RegistryTest : public ExtAppStoreTest {
protected:
    void SetUp() override
    {
        // The base class is set up first; the application lookup is replaced after it.
        ExtAppStoreTest::SetUp();
        // Finds an application by looking in installed, so a test decides which identifiers
        // resolve. The captured map is read at each call, so entries added later count too. The
        // code pointer may be null.
        ExtAppServices().findApplication = [this](const std::string& id, int* code) -> std::optional<fs::path> {
            auto it = installed.find(id);
            if (code)
                *code = it == installed.end() ? kApplicationNotFound : 0;
            return it == installed.end() ? std::nullopt : std::optional<fs::path>(it->second);
        };
        ASSERT_TRUE(platform::EnsureFolder(platform::PreferencesFolder()));
    }
    // An application folder with its identifier; installed where the desktop would find it.
    fs::path App(const std::string& id, bool install = true)
    {
        fs::path app = home.path() / "Apps" / (id + ".app");
        fs::create_directories(app / "Contents");
        platform::WritePlistFileAtomic(app / "Contents/Info.plist", PlistValue(PlistDictionary{{"CFBundleIdentifier", PlistValue(id)}}));
        // With install false the folder exists but cannot be found by its identifier, which leaves
        // the AppPath of a registration file as the way to reach it.
        if (install)
            installed[id] = app;
        return app;
    }
    fs::path Registration(const fs::path& folder, const std::string& id, PlistDictionary content,
                          const std::string& suffix = ".reg.plist")
    {
        // The file name carries the identifier; the contents made by Valid do not repeat it.
        fs::path file = folder / (id + suffix);
        fs::create_directories(folder);
        EXPECT_EQ(platform::WritePlistFileAtomic(file, PlistValue(std::move(content))), platform::PlistFileError::None);
        return file;
    }
    // A complete registration that the refresh accepts. Tests copy it and spoil one entry, so that
    // this entry alone explains a refusal.
    static PlistDictionary Valid(const fs::path& app, int version = 1)
    {
        return {{"Launch", PlistDictionary{{"AppPath", PlistValue(app.string())}, {"Label", "Tool"}}},
                {"Info", PlistDictionary{{"FileVersion", PlistValue(version)}}},
                {"Application", PlistDictionary{{"SettingFile", "tool.plist"}}}};
    }
    // Reads the file each time and returns a copy. A missing list and a value that is not an array
    // both give an empty list.
    PlistArray StoredList()
    {
        PlistValue s = Stored();
        const PlistValue* l = s.find("Extension App List");
        return l && l->isArray() ? *l->array() : PlistArray{};
    }
    // Needs a record that holds its bundle as a string, because the result is dereferenced
    // unchecked. Command instead gives -999 for a missing id.
    static std::string Id(const PlistValue& record) { return *record.find("Application Bundle")->string(); }
    static long Command(const PlistValue& record) { return IntIn(&record, "Application Command"); }

    // Every file below the home with its size and time.
    std::map<fs::path, std::pair<uintmax_t, fs::file_time_type>> Files()
    {
        std::map<fs::path, std::pair<uintmax_t, fs::file_time_type>> out;
        // Folders are left out, so a newly created empty folder does not count as a change.
        for (const auto& e : fs::recursive_directory_iterator(home.path()))
            if (e.is_regular_file())
                out[e.path()] = {e.file_size(), e.last_write_time()};
        return out;
    }

    std::map<std::string, fs::path> installed;
};

TEST_F(RegistryTest, RefreshRegistersTheValidFileAndSkipsTheOthers)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    const fs::path user = UserRegistrationFolder();
    fs::path valid = App("com.example.valid");
    fs::path evil = App("com.example.evil");
    // The application itself can be found, so nothing but the truncated registration file can keep
    // it out.
    App("com.example.broken");
    Registration(user, "com.example.valid", Valid(valid));
    // Differs from a valid registration in SettingFile alone, whose path leads out of its folder.
    PlistDictionary evilContent = Valid(evil);
    evilContent["Application"] = PlistValue(PlistDictionary{{"SettingFile", "../../x"}});
    fs::path evilFile = Registration(user, "com.example.evil", evilContent);
    test::WriteFile(user / "com.example.broken.reg.plist", "<plist><dict><key>Launch");

    // Taken after all the test's own files are written and before the refresh, so every difference
    // found later was made by the calls in between.
    auto before = Files();
    testing::internal::CaptureStderr();
    // The refresh succeeds although two of the three files are refused; a bad file costs its own
    // application its place and no other.
    EXPECT_EQ(AddExtAppList(), 0u);
    std::string console = testing::internal::GetCapturedStderr();

    PlistArray list = StoredList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Id(list[0]), "com.example.valid");
    EXPECT_GE(Command(list[0]), 200);
    EXPECT_LE(Command(list[0]), 299);
    EXPECT_EQ(IntIn(&list[0], "Application Type"), 1);
    EXPECT_EQ(*list[0].find("Application Plist Install Location")->string(), (user / "com.example.valid.reg.plist").string());
    // Asks the open store, whereas the checks above read the file, so both have to agree.
    EXPECT_EQ(GetExtensionAppListCount(), 1);
    EXPECT_NE(console.find("CreateExtAppURL"), std::string::npos);

    // The unsafe registration is refused with the registration's error, and by name alone too.
    std::string id = "com.example.evil", info = evilFile.string(), loc = evil.string();
    // Here the information file is given by its full path and the last argument is true. The calls
    // that pass false give a path relative to the application's folder.
    EXPECT_EQ(SetExtensionAppList(&id, &info, &loc, 0, true), kExtAppRegisterFailed);

    // Nothing was written outside the Preferences folder.
    const std::string prefs = platform::PreferencesFolder().string();
    // A file that is new or has another size or time must have a path beginning with the
    // Preferences folder; rfind with position 0 tests just that beginning.
    for (const auto& [path, stamp] : Files()) {
        auto it = before.find(path);
        if (it == before.end() || it->second != stamp) {
            EXPECT_EQ(path.string().rfind(prefs, 0), 0u) << path;
        }
    }
}

TEST_F(RegistryTest, RefreshRegistersAtMostFiftyFiles)
{
    fs::path shared = App("com.example.shared");
    for (int i = 0; i < 60; ++i) {
        char id[64];
        // Two digits with a leading zero make the names sort in number order, so the first fifty
        // are bulk00 to bulk49.
        std::snprintf(id, sizeof id, "com.example.bulk%02d", i);
        // All sixty identifiers lead to one folder. The files hold no AppPath, so the location has
        // to come from this lookup.
        installed[id] = shared;
        Registration(UserRegistrationFolder(), id, {{"Info", PlistDictionary{{"FileVersion", 1}}}});
    }
    int next = -1;
    EXPECT_EQ(autoAddExtApp(0, &next), 0u);
    // next started at -1, so the 50 was written by the call.
    EXPECT_EQ(next, 50);
    PlistArray list = StoredList();
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(Id(list.front()), "com.example.bulk00");
    EXPECT_EQ(Id(list.back()), "com.example.bulk49");
    // A set drops duplicates: fifty entries with 200 as the lowest and 249 as the highest mean
    // that each id in that range was given out once.
    std::set<long> ids;
    for (const PlistValue& r : list)
        ids.insert(Command(r));
    EXPECT_EQ(ids.size(), 50u);
    EXPECT_EQ(*ids.begin(), 200);
    EXPECT_EQ(*ids.rbegin(), 249);
}

TEST_F(RegistryTest, RegisteringKeepsIdentityIdsAndLimits)
{
    fs::path a = App("com.example.a"), b = App("com.example.b");
    fs::create_directories(a / "Contents");
    platform::WritePlistFileAtomic(a / "Contents/QuorvaneInfo.plist", PlistValue(PlistDictionary{{"OCRValidity", 1}}));
    platform::WritePlistFileAtomic(b / "Contents/QuorvaneInfo.plist", PlistValue(PlistDictionary{{"OCRValidity", 1}}));
    std::string ia = "com.example.a", ib = "com.example.b", info = "/Contents/QuorvaneInfo.plist";
    std::string la = a.string(), lb = b.string();
    // The first application gets id 200 and the second 201. The fourth argument is the position in
    // the list, and it has no influence on the id.
    ASSERT_EQ(SetExtensionAppList(&ia, &info, &la, 0, false), 0u);
    ASSERT_EQ(SetExtensionAppList(&ib, &info, &lb, 1, false), 0u);
    ASSERT_EQ(SetExtensionAppList(&ib, &info, &lb, 0, false), 0u); // moves to the front, keeps its id
    PlistArray list = StoredList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Id(list[0]), "com.example.b");
    EXPECT_EQ(Command(list[0]), 201);
    EXPECT_EQ(Command(list[1]), 200);

    // Each row has one thing wrong. A location that does not exist or is not a folder has its own
    // error; an empty location, a missing information file and an unfit identifier share the
    // general one.
    struct Case {
        const char* what;
        std::string id, info, location;
        QVResult result;
    } cases[] = {
        {"location missing", "com.example.c", info, (home.path() / "nowhere").string(), kExtAppLocationMissing},
        {"location not a folder", "com.example.c", info, la + "/Contents/QuorvaneInfo.plist", kExtAppLocationMissing},
        {"no location", "com.example.c", info, "", kExtAppRegisterFailed},
        {"information file missing", "com.example.c", "/Contents/None.plist", la, kExtAppRegisterFailed},
        {"identifier with a path", "../com.example.c", info, la, kExtAppRegisterFailed},
        {"hidden identifier", ".hidden", info, la, kExtAppRegisterFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetExtensionAppList(&c.id, &c.info, &c.location, 5, false), c.result) << c.what;
    std::string none = "com.example.none";
    // No location is passed here, so the identifier has to be looked up. The lookup's own error
    // code is handed back unchanged.
    EXPECT_EQ(AddExternAppByID(&none, &info, nullptr, 0, false), static_cast<QVResult>(kApplicationNotFound));

    // Ids continue after the remembered one, skipping those in use and wrapping at 299.
    PlistArray full;
    // Fifty-one records, which take the ids 200 to 250.
    for (int i = 0; i <= 50; ++i)
        full.push_back(PlistValue(PlistDictionary{{"Application Bundle", PlistValue("x" + std::to_string(i))},
                                                  {"Application Command", 200 + i}}));
    // From 250 the next id is 251, which is free. From 299 the search wraps to 200, passes over
    // the 51 ids in use and also ends at 251.
    for (long index : {250L, 299L}) {
        Store(PlistValue(PlistDictionary{{"Extension App List", full}, {"Extern App Index", PlistValue(static_cast<int>(index))}}));
        // The file was replaced behind the domain's back, so what the domain holds in memory has
        // to go before the next call.
        PreferencesDomain::Application().DiscardPending();
        // Position 100 is past the end of the 51 records, so the new one is appended and back()
        // finds it.
        ASSERT_EQ(SetExtensionAppList(&ia, &info, &la, 100, false), 0u);
        EXPECT_EQ(Command(StoredList().back()), 251) << index;
        PlistValue stored = Stored();
        EXPECT_EQ(IntIn(&stored, "Extern App Index"), 251);
    }

    // A full registry refuses a new application and says so.
    while (full.size() < 100)
        full.push_back(full.back());
    // The list is padded to 100 with copies of its last record. The ids 251 to 299 are still free,
    // so it is the length of the list that causes the refusal.
    Store(PlistValue(PlistDictionary{{"Extension App List", full}}));
    PreferencesDomain::Application().DiscardPending();
    EXPECT_EQ(SetExtensionAppList(&ia, &info, &la, 0, false), kExtAppRegisterFailed);
    EXPECT_EQ(StoredList().size(), 100u);
}

TEST_F(RegistryTest, RegistrationFilePrecedence)
{
    const fs::path local = LocalRegistrationFolder(), user = UserRegistrationFolder();
    fs::path v = App("com.example.versions"), u = App("com.example.user"), bak = App("com.example.bak");
    fs::path goneApp = App("com.example.gone", false);
    // Two files for one identifier in the same folder: the one with the higher FileVersion, 5, is
    // registered.
    Registration(local, "com.example.versions", Valid(v, 3), ".a.plist");
    Registration(local, "com.example.versions", Valid(v, 5), ".b.plist");
    // Version 9 in the local folder loses to version 1 in the user's folder, so the folder is
    // decided before the version.
    Registration(local, "com.example.user", Valid(u, 9));
    fs::path userFile = Registration(user, "com.example.user", Valid(u, 1));
    fs::path old = Registration(user, "com.example.bak", Valid(bak, 1));
    // A waiting ".bak" with a newer version takes the place of the registration file. The
    // registered path stays the same, the file then holds version 2 and the ".bak" is gone.
    Registration(user, "com.example.bak", Valid(bak, 2), ".reg.plist.bak");
    fs::create_directories(goneApp.parent_path());
    PlistDictionary gone = Valid(goneApp);
    // The identifier is not installed and AppPath leads nowhere, so no location can be found for
    // this application.
    gone["Launch"] = PlistValue(PlistDictionary{{"AppPath", "/nowhere"}});
    fs::path goneUser = Registration(user, "com.example.gone", gone);
    fs::path goneLocal = Registration(local, "com.example.gone", gone);

    EXPECT_EQ(autoAddExtApp(0, nullptr), 0u);
    std::map<std::string, std::string> registered;
    for (const PlistValue& r : StoredList())
        registered[Id(r)] = *r.find("Application Plist Install Location")->string();
    EXPECT_EQ(registered.size(), 3u);
    EXPECT_EQ(registered["com.example.versions"], (local / "com.example.versions.b.plist").string());
    EXPECT_EQ(registered["com.example.user"], userFile.string());
    EXPECT_EQ(registered["com.example.bak"], old.string());
    PlistValue replaced;
    platform::ReadPlistFile(old, replaced);
    EXPECT_EQ(replaced.find("Info")->find("FileVersion")->integer(), 2);
    EXPECT_FALSE(fs::exists(old.string() + ".bak"));
    // A registration whose application cannot be found is deleted from the user's folder, while
    // the copy in the local folder stays.
    EXPECT_FALSE(fs::exists(goneUser));
    EXPECT_TRUE(fs::exists(goneLocal));
}

// Neither application is installed, so each is reached through the AppPath in its file. After one
// folder is removed, the second refresh must drop that record and leave the other as it was.
TEST_F(RegistryTest, RepeatedRefreshKeepsTheCommandIdOfAnApplicationKnownOnlyByItsFolder)
{
    fs::path app = App("com.example.folder", false);
    Registration(UserRegistrationFolder(), "com.example.folder", Valid(app));
    fs::path gone = App("com.example.gone", false);
    Registration(UserRegistrationFolder(), "com.example.gone", Valid(gone));
    ASSERT_EQ(autoAddExtApp(0, nullptr), 0u);
    ASSERT_EQ(StoredList().size(), 2u);
    fs::remove_all(gone);
    ASSERT_EQ(autoAddExtApp(0, nullptr), 0u);
    PlistArray list = StoredList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(Id(list[0]), "com.example.folder");
    // An application registered afresh would get an id after the last one given out, so 200 shows
    // that the existing record was recognised.
    EXPECT_EQ(Command(list[0]), 200);
    // The registration file goes together with the record.
    EXPECT_FALSE(fs::exists(UserRegistrationFolder() / "com.example.gone.reg.plist"));
}

TEST_F(RegistryTest, ValidationRemovesBrokenRecordsAndRepairsMissingFields)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    fs::path a = App("com.example.a"), b = App("com.example.b");
    for (const fs::path& app : {a, b})
        platform::WritePlistFileAtomic(app / "Contents/QuorvaneInfo.plist", PlistValue(PlistDictionary{{"OCRValidity", 0}}));
    fs::path reg = Registration(UserRegistrationFolder(), "com.example.b", Valid(b));
    // Builds a record with chosen gaps: an empty string or nullopt leaves that field out
    // altogether.
    auto record = [](const fs::path& app, const char* id, std::optional<int> cmd, std::optional<int> type,
                     const std::string& rel, const std::string& abs) {
        PlistDictionary d{{"Application Bundle", PlistValue(id)}, {"Application Location", PlistValue(app.string())}};
        if (!rel.empty())
            d["Application Plist Location"] = PlistValue(rel);
        if (!abs.empty())
            d["Application Plist Install Location"] = PlistValue(abs);
        if (cmd)
            d["Application Command"] = PlistValue(*cmd);
        if (type)
            d["Application Type"] = PlistValue(*type);
        return PlistValue(d);
    };
    const std::string info = "/Contents/QuorvaneInfo.plist";
    // The remembered index. A record without an id gets the next one after it, here 211.
    NConfigMethods::SetConfigObject(kExternAppIndex, PlistValue(210), gPropertyListJ2XXX);
    // The order of the records matters. The first is complete and stays. The second lacks id and
    // type and gets 211 and 0. The next three are removed: the information file is missing, the id
    // 300 is past 299, and "junk" is no dictionary. The last keeps 206 and gets type 0.
    NConfigMethods::SetConfigObject(
        kExtensionAppList,
        PlistValue(PlistArray{record(b, "com.example.b", 205, 1, "", reg.string()),
                              record(a, "com.example.a", std::nullopt, std::nullopt, info, ""),
                              record(a, "com.example.gone", 207, 0, "/Contents/Missing.plist", ""),
                              record(a, "com.example.badid", 300, 0, info, ""),
                              PlistValue("junk"),
                              record(b, "com.example.b2", 206, std::nullopt, info, "")}),
        gPropertyListJ2XXX);
    EXPECT_EQ(VerifyValidateExAppList(), 0u);
    std::vector<std::pair<std::string, std::pair<long, long>>> got;
    // Positions in the list are counted from 1, so the loop includes the count itself.
    for (int n = 1; n <= GetExtensionAppListCount(); ++n) {
        long cmd = -1, type = -1;
        GetExtensionAppListConfig(n, kExtAppFieldCommand, &cmd);
        GetExtensionAppListConfig(n, kExtAppFieldType, &type);
        got.push_back({*GetExtensionAppListConfigString(n, kExtAppFieldBundle), {cmd, type}});
    }
    using P = std::pair<std::string, std::pair<long, long>>;
    EXPECT_EQ(got, (std::vector<P>{P{"com.example.b", {205, 1}}, P{"com.example.a", {211, 0}},
                                  P{"com.example.b2", {206, 0}}}));
    PlistValue stored = Stored();
    EXPECT_EQ(stored.find("Extension App List")->array()->size(), 3u);
    // Filling in a missing type sets the index to that record's id. The last record repaired that
    // way has 206, so the index ends there although 211 was given out.
    EXPECT_EQ(IntIn(&stored, "Extern App Index"), 206);
}

TEST_F(RegistryTest, ValidationNeverHandsOutAnIdInUse)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    fs::path a = App("com.example.a");
    platform::WritePlistFileAtomic(a / "Contents/QuorvaneInfo.plist", PlistValue(PlistDictionary{{"OCRValidity", 0}}));
    auto record = [&](const char* id, std::optional<int> cmd, std::optional<int> type) {
        PlistDictionary d{{"Application Bundle", PlistValue(id)},
                          {"Application Location", PlistValue(a.string())},
                          {"Application Plist Location", PlistValue("/Contents/QuorvaneInfo.plist")}};
        if (cmd)
            d["Application Command"] = PlistValue(*cmd);
        if (type)
            d["Application Type"] = PlistValue(*type);
        return PlistValue(d);
    };
    // Supplying the first record's type moves the index back to 205, below the id of the second.
    NConfigMethods::SetConfigObject(kExternAppIndex, PlistValue(210), gPropertyListJ2XXX);
    // The third record has no id. The next one after 205 would be 206, but the second record holds
    // it, so the search goes on to 207.
    NConfigMethods::SetConfigObject(kExtensionAppList,
                                    PlistValue(PlistArray{record("com.example.x", 205, std::nullopt),
                                                          record("com.example.y", 206, 0),
                                                          record("com.example.z", std::nullopt, 0)}),
                                    gPropertyListJ2XXX);
    // The three records share one folder and one information file; validation keeps them all, as
    // it does not ask for different locations.
    EXPECT_EQ(VerifyValidateExAppList(), 0u);
    std::vector<long> ids;
    for (int n = 1; n <= GetExtensionAppListCount(); ++n) {
        long cmd = -1;
        GetExtensionAppListConfig(n, kExtAppFieldCommand, &cmd);
        ids.push_back(cmd);
    }
    EXPECT_EQ(ids, (std::vector<long>{205, 206, 207}));
}

TEST_F(RegistryTest, ValidationInEScanModeKeepsTheFullRegistry)
{
    fs::path a = App("com.example.a");
    platform::WritePlistFileAtomic(a / "Contents/QuorvaneInfo.plist", PlistValue(PlistDictionary{{"OCRValidity", 0}}));
    auto record = [&](const char* id, int cmd, const char* info) {
        return PlistValue(PlistDictionary{{"Application Bundle", PlistValue(id)},
                                          {"Application Location", PlistValue(a.string())},
                                          {"Application Plist Location", PlistValue(info)},
                                          {"Application Command", PlistValue(cmd)},
                                          {"Application Type", PlistValue(0)}});
    };
    const PlistValue good = record("com.example.a", 201, "/Contents/QuorvaneInfo.plist");
    const PlistValue other = record("com.example.b", 202, "/Contents/QuorvaneInfo.plist");
    const PlistValue broken = record("com.example.c", 203, "/Contents/Missing.plist");
    // Written with Store because OpenStored would open the store with its second argument false,
    // and this test needs true.
    Store(PlistValue(PlistDictionary{{"Device Type", PlistValue(32)},
                                     {"Plist Version", PlistValue(6340)},
                                     {"Extension App List", PlistArray{good, other}},
                                     {"Extension App List For Escan", PlistArray{good, broken}}}));
    // Opening validates the eScan list, which loses the record whose information file is missing.
    ASSERT_EQ(NConfigMethods::OpenConfig(32, true), 0u);
    EXPECT_EQ(GetExtensionAppListCount(), 1);
    PlistValue stored = Stored();
    // The full list still has both records. Had the shortened eScan list been written under this
    // key, "com.example.b" would be lost.
    EXPECT_EQ(stored.find("Extension App List")->array()->size(), 2u);
    EXPECT_EQ(stored.find("Extension App List For Escan")->array()->size(), 1u);
}

TEST_F(RegistryTest, EScanListKeepsTheApplicationsTheCoordinatorAccepts)
{
    // StoreUIController accepts 150, which lies between 100 and 199, and refuses 200.
    Store(PlistValue(PlistDictionary{
        {"Extension App List", PlistArray{PlistValue(PlistDictionary{{"Application Command", 200}}),
                                          PlistValue(PlistDictionary{{"Application Command", 150}})}}}));
    EXPECT_EQ(AddExtAppListForEscan(), 0u);
    PlistValue stored = Stored();
    // The accepted records go under a key of their own.
    const PlistValue* escan = stored.find("Extension App List For Escan");
    ASSERT_TRUE(escan && escan->isArray());
    ASSERT_EQ(escan->array()->size(), 1u);
    EXPECT_EQ(IntIn(&escan->array()->at(0), "Application Command"), 150);
}

TEST_F(RegistryTest, HiddenApplicationsStayOutOfTheOpenStore)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    fs::path app = App("com.example.hidden");
    PlistDictionary content = Valid(app);
    // HideAppList has to be inside "Launch", so it is set in the nested dictionary and not in the
    // root.
    content["Launch"].set("HideAppList", 1);
    Registration(UserRegistrationFolder(), "com.example.hidden", content);
    EXPECT_EQ(autoAddExtApp(0, nullptr), 0u);
    // A hidden application is registered and saved like any other; it is left out when the list
    // for the open store is made, as the last two checks show.
    EXPECT_EQ(StoredList().size(), 1u);
    EXPECT_EQ(GetExtensionAppListCount(), 0);
    EXPECT_EQ(createExtAppList(PlistValue(StoredList())).array()->size(), 0u);
}

} // namespace
} // namespace qv::test
