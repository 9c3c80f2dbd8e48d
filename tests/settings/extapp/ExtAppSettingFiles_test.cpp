// An extension application's settings file and the numbered settings folders of the profiles.
#include "settings/extapp/ExtAppSettingFiles.h"

#include <fstream>

#include "settings/lists/AppLists.h"
#include "settings/NConfigInternal.h"
#include "settings/ExtAppStoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistArray;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;
namespace fs = std::filesystem;

namespace qv::test {
namespace {

class SettingFilesTest : public ExtAppStoreTest {
protected:
    // Builds one dictionary per entry, named P1, P2 and so on. A null entry leaves out
    // AppSettingsFolder, so Profiles({nullptr, nullptr}) gives two profiles that have no folder
    // yet.
    static PlistArray Profiles(std::vector<const char*> folders)
    {
        PlistArray a;
        int n = 0;
        for (const char* f : folders) {
            PlistDictionary d{{"Setting Name", PlistValue("P" + std::to_string(++n))}};
            if (f)
                d["AppSettingsFolder"] = PlistValue(f);
            a.push_back(PlistValue(d));
        }
        return a;
    }
    static fs::path Prefix() { return *getAppSettingsFolderPrefix(); }
    static fs::path SettingFile(const std::string& name) { return platform::PreferencesFolder() / name; }
};

TEST_F(SettingFilesTest, NewFolderSkipsNamesInUseAndFoldersOnDisk)
{
    // Each lower number is taken in a different way: 00001 by the top-level settings, 00003 by the
    // first profile, and 00002 only by the directory made next. The first number free in all three
    // places is 00004; looking at just the stored names would give 00002.
    OpenStored({{"AppSettingsFolder", "00001"}, {"Scanning Settings", Profiles({"00003"})}});
    fs::create_directories(Prefix() / "00002");
    std::optional<fs::path> made = getAppSettingsFolder();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->filename(), "00004");
    EXPECT_TRUE(fs::is_directory(*made));
}

TEST_F(SettingFilesTest, ReadingCopiesTheApplicationSettingsIntoTheProfile)
{
    OpenStored({{"Scanning Settings", Profiles({nullptr, nullptr})}});
    // Profile numbers start at 1, so 2 selects the second dictionary of the list, which is element
    // 1 of the stored array checked below.
    ASSERT_EQ(NConfigMethods::SetConfigSettingIndex(2), 0u);
    std::string file = "com.example.app.plist", id = "com.example.app";
    // No "Quorvane Settings": nothing changes, not even a folder.
    platform::WritePlistFileAtomic(SettingFile(file), PlistValue(PlistDictionary{{"Other", 1}}));
    EXPECT_EQ(ReadExtAppSettingList(&file, &id), 0u);
    EXPECT_FALSE(fs::exists(Prefix()));
    EXPECT_EQ(detail::ProfileDict(gPropertyList, 2)->find("Extension App Settings"), nullptr);

    platform::WritePlistFileAtomic(SettingFile(file),
                                   PlistValue(PlistDictionary{{"Quorvane Settings", PlistDictionary{{"Mode", 3}}}}));
    EXPECT_EQ(ReadExtAppSettingList(&file, &id), 0u);
    const PlistValue* profile = detail::ProfileDict(gPropertyList, 2);
    EXPECT_EQ(IntIn(profile->find("Extension App Settings")->find(id), "Mode"), 3);
    EXPECT_TRUE(fs::is_directory(Prefix() / "00001"));
    // The folder name is saved at once in the stored profile.
    PlistValue stored = Stored();
    EXPECT_EQ(*stored.find("Scanning Settings")->array()->at(1).find("AppSettingsFolder")->string(), "00001");

    // The dictionary is never closed, so the file can't be parsed. That is an error, while a
    // readable file that just lacks the key returns 0.
    test::WriteFile(SettingFile(file), "<plist><dict>");
    EXPECT_EQ(ReadExtAppSettingList(&file, &id), kExtAppConfigFailed);
}

TEST_F(SettingFilesTest, WritingMergesIntoTheApplicationFile)
{
    OpenStored({{"Scanning Settings", Profiles({"00007"})}});
    ASSERT_EQ(NConfigMethods::SetConfigSettingIndex(1), 0u);
    std::string file = "com.example.app.plist", id = "com.example.app";
    detail::ProfileDict(gPropertyList, 1)->set("Extension App Settings",
                                               PlistDictionary{{id, PlistDictionary{{"Mode", 4}}}});
    // Keep and Old play the part of data already in the application's file; both have to survive
    // the write below.
    platform::WritePlistFileAtomic(SettingFile(file),
                                   PlistValue(PlistDictionary{{"Keep", "me"}, {"Manager Settings", PlistDictionary{{"Old", 1}}}}));

    // Without the flag only the folder is made sure of.
    EXPECT_EQ(WriteExtAppSettingList(&file, &id, nullptr, false), 0u);
    EXPECT_TRUE(fs::is_directory(Prefix() / "00007"));
    PlistValue f;
    platform::ReadPlistFile(SettingFile(file), f);
    EXPECT_EQ(f.find("Quorvane Settings"), nullptr);

    // OCRValidity decides whether PDFPages is written: with 0 the key stays out of Manager
    // Settings, with 1 further down it is added as 0 next to the existing Old.
    PlistValue noOcr(PlistDictionary{{"OCRValidity", 0}});
    EXPECT_EQ(WriteExtAppSettingList(&file, &id, &noOcr, true), 0u);
    platform::ReadPlistFile(SettingFile(file), f);
    EXPECT_EQ(*f.find("Keep")->string(), "me");
    EXPECT_EQ(IntIn(f.find("Manager Settings"), "Old"), 1);
    EXPECT_EQ(f.find("Manager Settings")->find("PDFPages"), nullptr);
    EXPECT_EQ(IntIn(f.find("Quorvane Settings"), "Mode"), 4);
    EXPECT_EQ(IntIn(&f, "LaunchMode"), 1);

    PlistValue ocr(PlistDictionary{{"OCRValidity", 1}});
    EXPECT_EQ(WriteExtAppSettingList(&file, &id, &ocr, true), 0u);
    platform::ReadPlistFile(SettingFile(file), f);
    EXPECT_EQ(IntIn(f.find("Manager Settings"), "Old"), 1);
    EXPECT_EQ(IntIn(f.find("Manager Settings"), "PDFPages"), 0);

    // A profile with no copy writes an empty dictionary.
    std::string other = "com.example.other";
    // The file still holds Mode 4 from the writes above. Finding an empty dictionary shows that
    // Quorvane Settings is replaced whole, unlike Manager Settings, where Old outlived the new
    // key.
    EXPECT_EQ(WriteExtAppSettingList(&file, &other, nullptr, true), 0u);
    platform::ReadPlistFile(SettingFile(file), f);
    EXPECT_TRUE(f.find("Quorvane Settings")->dictionary()->empty());
}

TEST_F(SettingFilesTest, MissingProfileAndUnsafeNamesWriteNothing)
{
    OpenStored({{"Scanning Settings", Profiles({nullptr, nullptr})}});
    std::string id = "com.example.app";
    // Only two profiles exist, so there is no profile dictionary to copy from, and the write must
    // fail before it creates the file.
    gPropertyList->set("Setting Index", 3); // a profile beyond the list
    std::string file = "ok.plist";
    EXPECT_EQ(WriteExtAppSettingList(&file, &id, nullptr, true), kQVErrConfigGeneral);
    EXPECT_FALSE(fs::exists(SettingFile(file)));
    // Goes back to the top level, so that the failures below come from the names and not from the
    // missing profile.
    gPropertyList->set("Setting Index", 0);

    // The names cover steps to a parent, a leading dot, a separator inside and no name at all.
    // Reading refuses the same names as writing.
    const char* unsafe[] = {"../x", "../../outside.plist", ".hidden", "a/b.plist", ""};
    for (const char* name : unsafe) {
        std::string n = name;
        EXPECT_EQ(WriteExtAppSettingList(&n, &id, nullptr, true), kExtAppConfigFailed) << name;
        EXPECT_EQ(ReadExtAppSettingList(&n, &id), kExtAppConfigFailed) << name;
    }
    EXPECT_FALSE(fs::exists(platform::PreferencesFolder().parent_path() / "x"));
    EXPECT_FALSE(fs::exists(platform::PreferencesFolder().parent_path().parent_path() / "outside.plist"));
}

TEST_F(SettingFilesTest, DuplicatedProfileFolderContentsAreCopied)
{
    fs::path from = home.path() / "from", to = home.path() / "to";
    test::WriteFile(from / "a.txt", "a");
    test::WriteFile(from / "sub/b.txt", "b");
    fs::create_directories(to);
    // Despite its name, moveFiles copies: a.txt is still in the source afterwards. It descends
    // into sub and makes that directory in the target.
    moveFiles(from, to);
    EXPECT_EQ(test::ReadFile(to / "a.txt"), "a");
    EXPECT_EQ(test::ReadFile(to / "sub/b.txt"), "b");
    EXPECT_TRUE(fs::exists(from / "a.txt"));
    // The target has to exist already; a missing one is left missing and not created.
    moveFiles(from, home.path() / "missing");
    EXPECT_FALSE(fs::exists(home.path() / "missing"));
}

// A queued settings folder goes with its files; nothing outside the settings root, nor the
// root itself, is ever removed, and a folder name is one plain component only.
TEST_F(SettingFilesTest, QueuedFoldersGoOnlyFromInsideTheSettingsRoot)
{
    // A sibling of the settings root, so the path that goes through .. begins with the root's own
    // text yet ends up here. A plain comparison of prefixes would take it for an inside path.
    const fs::path outside = Prefix().parent_path() / "Other";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.plist") << "k";
    struct Case {
        fs::path path;
        bool removed;
    } cases[] = {{Prefix() / "00004", true},
                 {Prefix(), false},
                 {Prefix() / ".." / "Other", false},
                 {outside, false},
                 {Prefix() / "00009", false}}; // absent
    // The nested file makes the folder non-empty, so removing it has to be recursive.
    fs::create_directories(Prefix() / "00004" / "sub");
    std::ofstream(Prefix() / "00004" / "sub" / "a.plist") << "a";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(DeleteAppSettingsFolder(c.path.string()), c.removed);
    }
    EXPECT_FALSE(fs::exists(Prefix() / "00004"));
    EXPECT_TRUE(fs::exists(outside / "keep.plist"));
    EXPECT_TRUE(fs::is_directory(Prefix()));

    for (const char* bad : {"", ".", "..", "../Other", "a/b"})
        EXPECT_FALSE(AppSettingsFolderOf(bad)) << bad;
    // Only the name is judged here: 00004 was removed above, and its path is still returned.
    EXPECT_EQ(AppSettingsFolderOf("00004"), Prefix() / "00004");
}

} // namespace
} // namespace qv::test
