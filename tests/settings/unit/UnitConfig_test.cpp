/*
 * Checks how one preferences domain is loaded, repaired, edited and written back by UnitConfig.
 * Most tests write a property list straight into the domain's file, call OpenConfig and then ask
 * the getters. Some also read the file again, which tells a repair made in memory from one that
 * opening has already saved. UnitConfig is used without an object, so its state is shared by all
 * tests and is closed after each one. Custom page sizes are addressed by position, counted from 1,
 * but are chosen by an id that stays with the entry when positions shift.
 */
#include "settings/unit/UnitConfig.h"

#include <cstdio>
#include <memory>

#include "platform/folders/Folders.h"
#include "support/TempHome.h"

namespace qv::settings {
namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;
namespace fs = std::filesystem;

const char* const kDomain = "com.kyr.QuorvaneManager.Unite";

// Builds one stored page size entry. A null name or a negative id leaves that key out altogether,
// which is how the tests make entries that lack one.
PlistValue Page(const char* name, double w, double h, int unit, int id = -1)
{
    PlistValue e = PlistValue::MakeDictionary();
    if (name)
        e.set("Custom Pagesize Name", name);
    e.set("Width", w);
    e.set("Height", h);
    e.set("Unit", unit);
    if (id >= 0)
        e.set("Custom Pagesize ID", id);
    return e;
}

class UnitConfigTest : public test::TempHomeTest {
protected:
    void SetUp() override { ASSERT_TRUE(platform::EnsureFolder(platform::PreferencesFolder())); }
    // Without this the values opened by one test would still be held when the next one starts.
    void TearDown() override { UnitConfig::CloseConfig(); }

    void Store(PlistDictionary values)
    {
        ASSERT_EQ(platform::WritePlistFileAtomic(platform::PreferencesFile(kDomain), PlistValue(std::move(values))),
                  platform::PlistFileError::None);
    }
    // Goes to the file and past UnitConfig, so it shows what has really been saved.
    PlistValue Stored()
    {
        PlistValue v;
        platform::ReadPlistFile(platform::PreferencesFile(kDomain), v);
        return v;
    }
    long Get(Unite_ConfigKinds kind)
    {
        // No test expects -999, so it shows up when GetConfig leaves the output unwritten.
        long v = -999;
        UnitConfig::GetConfig(kind, &v);
        return v;
    }
    // Returns the ids in list order, so one comparison checks the count, the order and the ids
    // together.
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (int i = 1; i <= UnitConfig::GetCustomPagesCount(); ++i)
            ids.push_back(UnitConfig::GetCustomPageSizeIDByIndex(i));
        return ids;
    }
};

TEST_F(UnitConfigTest, RefusesToOpenWithoutPreferencesFolder)
{
    // Something that is no folder stands where the Preferences folder belongs.
    fs::remove_all(platform::PreferencesFolder());
    // Removing the folder would not be enough, since opening succeeds in a fresh home without one.
    // A plain file at its path is what makes opening fail.
    test::WriteFile(platform::PreferencesFolder(), "x");
    EXPECT_EQ(UnitConfig::OpenConfig(), kUnitPrefsNotAccessible);
    EXPECT_FALSE(UnitConfig::IsOpen());
    EXPECT_EQ(UnitConfig::SaveConfig(), kUnitPrefsNotAccessible);
}

TEST_F(UnitConfigTest, EmptyDomainOpensWithDefaultsAndSavesThemReadableByPlistlib)
{
    fs::remove_all(platform::PreferencesFolder()); // a fresh home
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    EXPECT_EQ(Get(kUniteProcessMode), 1);
    EXPECT_EQ(Get(kUnitePositionX), -1);
    EXPECT_EQ(Get(kUniteSepaPageSizeCode), 1);
    EXPECT_EQ(Get(kUniteCustomPagesizeCode), 0);
    EXPECT_EQ(UnitConfig::GetCustomPagesCount(), 0);

    // Only the mode and one page size are set. The position and the custom code printed below are
    // defaults, so saving has to write those too.
    UnitConfig::SetConfig(kUniteProcessMode, 2);
    std::string a4 = "A4 wide";
    UnitConfig::SetCustomPageConfig(1, &a4, 210.5, 297, 0);
    ASSERT_EQ(UnitConfig::SaveConfig(), kQVSuccess);

    // Python's plistlib reads the file, so its format is checked by something other than the
    // program's own reader and writer.
    std::string cmd = "python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                      "p=d['Custom Pagesizes'][0]; "
                      "print(d['Process Mode'], d['Position X'], d['Custom Pagesize Code'], "
                      "p['Custom Pagesize Name'], p['Width'], p['Height'], p['Unit'], p['Custom Pagesize ID'])\" '" +
                      platform::PreferencesFile(kDomain).string() + "'";
    // The deleter closes the pipe even when a fatal assertion leaves the test early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe.get()), nullptr);
    // The height was passed as 297 and comes back as 297.0, so sizes are stored as reals while
    // modes and codes stay integers. The 100 at the end is the id given to the first entry of an
    // empty list. fgets keeps the line break.
    EXPECT_STREQ(line, "2 -1 0 A4 wide 210.5 297.0 0 100\n");
}

struct StoredCase {
    const char* what;
    PlistDictionary stored;
    long processMode, sepaCode, customCode;
};

// The separate size 21 depends on the custom code. It stays while the code names an existing
// entry, as 101 does, and falls back to 1 when the code is 0 or is cleared to 0. Size 17 does not
// depend on it and stays. A small code such as 3 is taken as a position, and the third entry gives
// id 102.
TEST_F(UnitConfigTest, StoredValuesAreRepairedWhenOpened)
{
    PlistArray three = {Page("a", 100, 100, 0, 100), Page("b", 100, 100, 0, 101), Page("c", 100, 100, 0, 102)};
    const StoredCase cases[] = {
        {"process mode 3 becomes 1", {{"Process Mode", 3}}, 1, 1, 0},
        {"unknown custom id clears the code and a custom separate size",
         {{"Custom Pagesize Code", 150}, {"Sepa Page Size Code", 21}, {"Custom Pagesizes", three}},
         1, 1, 0},
        {"no custom code clears a custom separate size", {{"Custom Pagesize Code", 0}, {"Sepa Page Size Code", 21}}, 1, 1, 0},
        {"an old position becomes an id", {{"Custom Pagesize Code", 3}, {"Custom Pagesizes", three}}, 1, 1, 102},
        {"a known id stays", {{"Custom Pagesize Code", 101}, {"Sepa Page Size Code", 21}, {"Custom Pagesizes", three}},
         1, 21, 101},
        {"a code of the wrong type is replaced", {{"Process Mode", "2"}, {"Sepa Page Size Code", 17}}, 1, 17, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.stored);
        // The config is opened again without being closed, so opening must replace the values left
        // by the row before.
        ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
        EXPECT_EQ(Get(kUniteProcessMode), c.processMode);
        EXPECT_EQ(Get(kUniteSepaPageSizeCode), c.sepaCode);
        EXPECT_EQ(Get(kUniteCustomPagesizeCode), c.customCode);
    }
}

// Both stored values need repair, but only one repair reaches the file: the code 3 is stored as
// 102, while process mode 3 is corrected in memory alone and stays in the file until a save.
TEST_F(UnitConfigTest, OnlyTheOldPositionIsSavedAtOnce)
{
    PlistArray three = {Page("a", 100, 100, 0, 100), Page("b", 100, 100, 0, 101), Page("c", 100, 100, 0, 102)};
    Store({{"Process Mode", 3}, {"Custom Pagesize Code", 3}, {"Custom Pagesizes", three}});
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    PlistValue stored = Stored();
    EXPECT_EQ(stored.find("Custom Pagesize Code")->integer(), 102);
    EXPECT_EQ(stored.find("Process Mode")->integer(), 3);
}

// A wrongly typed position is not replaced by its default, unlike a wrongly typed mode. It is left
// without a value, and saving fails and keeps the file as it was until a position is set.
TEST_F(UnitConfigTest, PositionOfWrongTypeIsDroppedAndBlocksSaveUntilSet)
{
    Store({{"Position X", "left"}});
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    EXPECT_EQ(UnitConfig::SaveConfig(), kQVErrConfigGeneral);
    // string() gives null for a value that is no string, so it is tested before being
    // dereferenced.
    EXPECT_EQ(Stored().find("Position X")->string() ? *Stored().find("Position X")->string() : "", "left");
    UnitConfig::SetConfig(kUnitePositionX, -1);
    EXPECT_EQ(UnitConfig::SaveConfig(), kQVSuccess);
}

// Limits have a small tolerance: for unit 0 a width of 216.001 passes and 216.002 does not, and
// for unit 1 a width of 0.999 passes and 0.998 does not. Unit 2 is refused with a size that is
// fine in unit 0.
TEST_F(UnitConfigTest, SizeBoundsInBothUnits)
{
    struct Case {
        int unit;
        double w, h;
        bool kept;
    } cases[] = {
        {0, 216.001, 100, true}, {0, 216.002, 100, false}, {0, 25.4, 25.4, true},  {0, 25.398, 100, false},
        {0, 100, 297.001, true}, {0, 100, 297.002, false}, {1, 8.501, 5, true},    {1, 8.502, 5, false},
        {1, 5, 11.691, true},    {1, 5, 11.692, false},    {1, 0.999, 5, true},    {1, 0.998, 5, false},
        {2, 100, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.w << "x" << c.h);
        // The first entry is valid in every row, so a count of 1 means that the bad entry alone
        // was dropped and not the whole list.
        Store({{"Custom Pagesizes", PlistArray{Page("ok", 100, 100, 0, 100), Page("x", c.w, c.h, c.unit, 101)}}});
        ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
        EXPECT_EQ(UnitConfig::GetCustomPagesCount(), c.kept ? 2 : 1);
    }
}

// Of ten entries, three are dropped: the name that is too long, the missing name and the one that
// is no dictionary. Seven remain, and the first five are kept: a, c, f, g and h. Entry c gets 100
// + 1 = 101, which is free because the entry that held 101 is gone.
TEST_F(UnitConfigTest, BadEntryCostsOnlyThatEntryAndMissingIdIsSupplied)
{
    // 63 characters is one more than the longest name accepted.
    PlistValue longName = Page(std::string(63, 'n').c_str(), 100, 100, 0, 101);
    Store({{"Process Mode", 2},
           {"Custom Pagesize Code", 104},
           {"Custom Pagesizes", PlistArray{Page("a", 100, 100, 0, 100), longName, Page("c", 100, 100, 0),
                                           Page(nullptr, 100, 100, 0, 103), PlistValue("junk"),
                                           Page("f", 100, 100, 0, 104), Page("g", 100, 100, 0, 105),
                                           Page("h", 100, 100, 0, 106), Page("i", 100, 100, 0, 107),
                                           Page("j", 100, 100, 0, 108)}}});
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    EXPECT_EQ(Get(kUniteProcessMode), 2);
    // Entry "c" is at index 1 once the bad ones are gone; at most five are kept.
    EXPECT_EQ(Ids(), (std::vector<int>{100, 101, 104, 105, 106}));
    EXPECT_EQ(Get(kUniteCustomPagesizeCode), 104);
    PlistValue file = Stored();
    const PlistValue* stored = file.find("Custom Pagesizes");
    ASSERT_TRUE(stored && stored->isArray());
    // No save was called, so opening itself wrote the shortened list.
    EXPECT_EQ(stored->array()->size(), 5u);
}

// 62 characters of three bytes each make 186 bytes and are accepted; one more character is
// refused.
TEST_F(UnitConfigTest, NameLimitCountsCharactersNotBytes)
{
    std::string kana;
    for (int i = 0; i < 62; ++i)
        kana += "\xE3\x81\x82"; // three bytes each
    for (auto [name, kept] : {std::pair{kana, true}, {kana + "\xE3\x81\x82", false}}) {
        Store({{"Custom Pagesizes", PlistArray{Page("a", 100, 100, 0, 100), Page(name.c_str(), 100, 100, 0, 101)}}});
        ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
        EXPECT_EQ(UnitConfig::GetCustomPagesCount(), kept ? 2 : 1) << kept;
    }
}

// The supplied id is 100 plus the zero-based index, here 100 + 2, and opening stores it without a
// call to SaveConfig.
TEST_F(UnitConfigTest, MissingIdAtThirdPositionGets102AndIsSaved)
{
    Store({{"Custom Pagesizes",
            PlistArray{Page("a", 100, 100, 0, 100), Page("b", 100, 100, 0, 101), Page("c", 100, 100, 0)}}});
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    EXPECT_EQ(UnitConfig::GetCustomPageSizeIDByIndex(3), 102);
    PlistValue stored = Stored();
    EXPECT_EQ(stored.find("Custom Pagesizes")->array()->at(2).find("Custom Pagesize ID")->integer(), 102);
}

// A write may replace an existing position or append directly after the last one. Other positions
// are ignored without an error, and the list never grows beyond five.
TEST_F(UnitConfigTest, WritingPositionsAndIds)
{
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    std::string n = "s";
    UnitConfig::SetCustomPageConfig(2, &n, 100, 100, 0); // two above an empty list
    UnitConfig::SetCustomPageConfig(0, &n, 100, 100, 0);
    EXPECT_EQ(UnitConfig::GetCustomPagesCount(), 0);
    UnitConfig::SetCustomPageConfig(1, &n, 100, 100, 0);
    EXPECT_EQ(Ids(), std::vector<int>{100});

    // A list made by an earlier run: new ids go above every stored id.
    PlistArray stored;
    // The highest id is not the last one, so the new id 505 can only come from the maximum;
    // counting on from the last entry would give 503.
    for (int id : {500, 504, 502})
        stored.push_back(Page("p", 100, 100, 0, id));
    Store({{"Custom Pagesizes", stored}});
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    UnitConfig::SetCustomPageConfig(4, nullptr, 120, 130, 1);
    EXPECT_EQ(Ids(), (std::vector<int>{500, 504, 502, 505}));
    // With four entries, position 6 would leave a gap and is ignored. Position 5 then appends id
    // 506, after which position 6 is next in line but over the limit.
    UnitConfig::SetCustomPageConfig(6, &n, 100, 100, 0);
    UnitConfig::SetCustomPageConfig(5, &n, 100, 100, 0);
    UnitConfig::SetCustomPageConfig(6, &n, 100, 100, 0);
    EXPECT_EQ(UnitConfig::GetCustomPagesCount(), 5);

    // Replacing keeps the id; deleting never renumbers.
    std::string renamed = "renamed";
    // Position 2 holds id 504, which moves to position 1 once the first entry is deleted. Position
    // 9 does not exist, and deleting it does nothing.
    UnitConfig::SetCustomPageConfig(2, &renamed, 50, 60, 0);
    UnitConfig::DeleteCustomPage(1);
    UnitConfig::DeleteCustomPage(9);
    EXPECT_EQ(Ids(), (std::vector<int>{504, 502, 505, 506}));
    std::string name = "unchanged";
    double w = 0, h = 0;
    int8_t unit = -1;
    UnitConfig::GetCustomPageConfig(1, &name, &w, &h, &unit);
    EXPECT_EQ(name, "renamed");
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 60);
    EXPECT_EQ(unit, 0);
    // Position 3 is now id 505, the entry written with a null name above.
    UnitConfig::GetCustomPageConfig(3, &name, &w, nullptr, &unit); // no name: stops at once
    EXPECT_EQ(name, "renamed");
    EXPECT_EQ(UnitConfig::GetCustomPageSizeIndexByID(505), 3);
    // 0 can mean "not found" because positions start at 1.
    EXPECT_EQ(UnitConfig::GetCustomPageSizeIndexByID(99), 0);
}

// Deleting an entry does not by itself settle the code that chose it. The next open finds no entry
// with id 101, clears the code to 0 and so also resets the separate size 21 to 1.
TEST_F(UnitConfigTest, DeletingTheChosenSizeFallsBackOnNextOpen)
{
    Store({{"Custom Pagesizes", PlistArray{Page("a", 100, 100, 0, 100), Page("b", 100, 100, 0, 101)}},
           {"Custom Pagesize Code", 101},
           {"Sepa Page Size Code", 21}});
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    ASSERT_EQ(UnitConfig::GetCustomPageSizeIndexByID(101), 2);
    UnitConfig::DeleteCustomPage(2);
    ASSERT_EQ(UnitConfig::SaveConfig(kUniteCustomPagesizes), kQVSuccess);
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    EXPECT_EQ(Get(kUniteCustomPagesizeCode), 0);
    EXPECT_EQ(Get(kUniteSepaPageSizeCode), 1);
    EXPECT_EQ(UnitConfig::GetCustomPagesCount(), 1);
}

TEST_F(UnitConfigTest, DamagedDomainFileOpensWithDefaultsAndIsNotOverwrittenByReading)
{
    test::WriteFile(platform::PreferencesFile(kDomain), "<plist><dict><key>Process");
    ASSERT_EQ(UnitConfig::OpenConfig(), kQVSuccess);
    EXPECT_EQ(Get(kUniteProcessMode), 1);
    // Compared as raw text, because the cut-off list cannot be parsed.
    EXPECT_EQ(test::ReadFile(platform::PreferencesFile(kDomain)), "<plist><dict><key>Process");
}

} // namespace
} // namespace qv::settings
