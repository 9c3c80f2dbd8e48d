// Reading stores written by older versions, and the verification of stored values.
#include <gtest/gtest.h>

#include <cstdlib>

#include "StoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

// Puts an old or partly invalid store into the preferences domain, opens it and checks what the
// open made of it. Fixture loads a saved plist, or a test builds a dictionary itself; Store writes
// it, and OpenConfig migrates and verifies the values into the global dictionaries that the checks
// read. The language and the hooks have to be set before OpenConfig, because the conversion
// happens there. Several verification tests give their store version 6340, the current one, so
// that no migration step alters the values first.
class MigrationTest : public StoreTest {
protected:
    // Returns void because ASSERT_EQ leaves the function with a plain return. The plist is read
    // and stored again, so the open rewrites the domain and not the data file.
    void Fixture(const char* name)
    {
        std::filesystem::path src = TestDataDir() / "settings" / name;
        PlistValue v;
        ASSERT_EQ(platform::ReadPlistFile(src, v), platform::PlistFileError::None) << src;
        Store(v);
    }
    // The stored code in the sheet-fed dictionary (no popup conversion).
    static long Raw(const PlistValue* d, const char* name) { return IntIn(d, name); }
};

TEST_F(MigrationTest, BelowVersion6009EveryStepApplies)
{
    Fixture("domain-v6000.plist");
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    // After the open this still holds the version that was read, 6000, and not the current 6340.
    EXPECT_EQ(V1010_PLIST_VERSION, 6000);
    const PlistValue* top = gPropertyListJ2XXX;
    EXPECT_EQ(Raw(top, "Page Size Code"), 9); // position 2 was Letter in English
    EXPECT_EQ(Raw(top, "CS Page Size Code"), 1);
    EXPECT_EQ(Raw(top, "CS Sepa Page Size Code"), 9);
    EXPECT_EQ(Raw(top, "BW Brightness Setting"), 1);
    EXPECT_EQ(Raw(top, "Mixed Paper Size Scan With Multifeed"), 1);

    // data() points at the first element, so "Setting Index" 1 means element 0: the index counts
    // from one. Profiles are converted with their own values. Here the carrier sheet size ends up
    // in the first key of the pair as 19, at the top level in the second as 9, and the other key
    // is 1 each time.
    const PlistValue* office = top->find("Scanning Settings")->array()->data();
    EXPECT_EQ(*office->find("Setting Name")->string(), "Office");
    EXPECT_EQ(Raw(office, "Page Size Code"), 10);
    EXPECT_EQ(Raw(office, "CS Page Size Code"), 19);
    EXPECT_EQ(Raw(office, "CS Sepa Page Size Code"), 1);
    EXPECT_EQ(Raw(office, "Mixed Paper Size Scan With Multifeed"), 2); // only the top level takes key 34
    EXPECT_EQ(Int(kResolutions), 3); // "Setting Index" 1 selects it
    // Raw looks straight into the overhead dictionary. Its 4 differs from 5, the default for type
    // 40, so it must come from the store and not from a reset.
    NConfigMethods::ChangeConfigWithDevice(40);
    EXPECT_EQ(Raw(gPropertyListW730, "Resolutions"), 4);
}

TEST_F(MigrationTest, BelowVersion6210TheOldCarrierSheetIndexIsConverted)
{
    Fixture("domain-v6200.plist");
    // Taken before the open, because OpenConfig rewrites the domain file; the .bak copy must equal
    // these bytes.
    const std::string before = ReadFile(DomainFile());
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(Raw(gPropertyListJ2XXX, "Page Size Code"), 2);
    EXPECT_EQ(Raw(gPropertyListJ2XXX, "CS Page Size Code"), 19);
    EXPECT_EQ(Raw(gPropertyListJ2XXX, "CS Sepa Page Size Code"), 1);
    // The overhead family was missing: only it was reset, and the store was rewritten
    // in the current version after a copy of the old one was kept.
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Plist Version"), 6340);
    EXPECT_EQ(IntIn(&stored, "CS Page Size Code"), 19);
    EXPECT_TRUE(stored.find("Settings For HW400"));
    EXPECT_EQ(ReadFile(DomainFile().string() + ".bak"), before);
    // The store on disk now has version 6340, so the reopened value must stay 19. Another
    // conversion would take that 19 for an old index.
    NConfigMethods::CloseConfig();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u); // current now: no second migration
    EXPECT_EQ(Raw(gPropertyListJ2XXX, "CS Page Size Code"), 19);
}

// The size ends up in CS Sepa Page Size Code as 7, and CS Page Size Code gets 1. In the 6200 store
// it is the other way round: the first key holds 19 and the second gets 1.
TEST_F(MigrationTest, UpToVersion6339TheCarrierSheetSizeIsSplit)
{
    Fixture("domain-v6300.plist");
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(Raw(gPropertyListJ2XXX, "CS Page Size Code"), 1);
    EXPECT_EQ(Raw(gPropertyListJ2XXX, "CS Sepa Page Size Code"), 7);
}

// With no "Plist Version" the oldest steps apply, so the stored 2 is taken as a popup position:
// English turns it into code 9, language 11 keeps 2. Closing at the end of each round lets the
// next OpenConfig read the newly stored dictionary.
TEST_F(MigrationTest, StoreWithoutVersionIsVersionZero)
{
    for (auto [language, code] : {std::pair{0, 9L}, {11, 2L}}) {
        Store(PlistValue(PlistDictionary{{"Device Type", PlistValue(32)}, {"Page Size Code", PlistValue(2)}}));
        lang = language;
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        EXPECT_EQ(Raw(gPropertyListJ2XXX, "Page Size Code"), code) << language;
        NConfigMethods::CloseConfig();
    }
}

// The stored value is a PlistValue and not a number, so that a case can hold the wrong type, such
// as a string under an integer key.
struct BadValue {
    uint32_t key;
    PlistValue stored;
    long expected;
};

TEST_F(MigrationTest, OutOfRangeValuesAreReplacedAsTabled)
{
    // Some pairs mark a limit: key 10 keeps -5 but turns -6 into 0, and key 20 turns 0 into 1 but
    // keeps 900. A number can be valid for one key and not for its neighbour: 19 stays in key 40
    // and becomes 1 in key 41. The 788 that replaces 2000 in key 67 is also the value in a new
    // store.
    const BadValue cases[] = {
        {0, PlistValue(2), 0},       {3, PlistValue(5), 1},      {5, PlistValue(7), 3},
        {6, PlistValue(2), 1},       {7, PlistValue(0), 1},      {8, PlistValue(5), 1},
        {10, PlistValue(-6), 0},     {10, PlistValue(-5), -5},   {14, PlistValue(8), 1},
        {20, PlistValue(0), 1},      {20, PlistValue(900), 900}, {21, PlistValue(2), 1},
        {25, PlistValue(-1), 10},    {35, PlistValue(3), 0},     {36, PlistValue(6), 3},
        {40, PlistValue(5), 1},      {40, PlistValue(19), 19},   {41, PlistValue(19), 1},
        {41, PlistValue(12), 1},     {42, PlistValue(50), 0},    {42, PlistValue(104), 104},
        {47, PlistValue(0), 4},      {48, PlistValue(0), 0},     {54, PlistValue(3), 1},
        {7, PlistValue("high"), 1},  {12, PlistValue(true), 1},  {63, PlistValue(7), 1},
        {65, PlistValue(-3), -1},    {67, PlistValue(2000), 788}, {58, PlistValue(3), 0},
        {59, PlistValue(-77), -77},  {57, PlistValue("x"), 0},
    };
    PlistDictionary domain{{"Device Type", PlistValue(32)}, {"Plist Version", PlistValue(6340)}};
    for (const auto& c : cases) {
        // Each case starts from a fresh copy with a single entry under test, so no other case can
        // cause the replacement.
        PlistDictionary one = domain;
        one[*GetKeyString(static_cast<short>(c.key))] = c.stored;
        Store(PlistValue(one));
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        EXPECT_EQ(IntIn(gPropertyListJ2XXX, GetKeyString(static_cast<short>(c.key))->c_str()), c.expected)
            << "key " << c.key;
        NConfigMethods::CloseConfig();
    }
}

TEST_F(MigrationTest, FileNameHeadLimitCountsCharacters)
{
    // Fifty kana take 150 bytes and are kept, while 51 one-byte letters are refused, so the limit
    // can't be a byte count. A value that is not a string also becomes "Untitled".
    std::string kana;
    for (int i = 0; i < 50; ++i)
        kana += "\xE3\x81\x82"; // three bytes each
    const std::pair<PlistValue, std::string> cases[] = {
        {PlistValue(kana), kana},
        {PlistValue(kana + "x"), "Untitled"},
        {PlistValue(std::string(51, 'x')), "Untitled"},
        {PlistValue(7), "Untitled"},
    };
    for (const auto& [stored, expected] : cases) {
        OpenStored({{"File name head", stored}});
        const PlistValue* v = gPropertyListJ2XXX->find("File name head");
        ASSERT_TRUE(v && v->string());
        EXPECT_EQ(*v->string(), expected);
    }
}

// An Application ID of 2 is a position here, and becomes 56, the command of the second viewer.
// Position 7 is past the end of the lists and gives 0 with Non Viewer set to 1. This happens even
// in a store of the current version.
TEST_F(MigrationTest, OldApplicationPositionBecomesACommandIdAndIsSaved)
{
    auto rec = [](int cmd) { return PlistValue(PlistDictionary{{"Application Command", PlistValue(cmd)}}); };
    PlistDictionary d{{"Device Type", PlistValue(32)},        {"Plist Version", PlistValue(6340)},
                      {"Application ID", PlistValue(2)},       {"Scanning Settings",
                                                                PlistValue(PlistArray{PlistValue(PlistDictionary{
                                                                    {"Setting Name", PlistValue("P1")},
                                                                    {"Application ID", PlistValue(7)}})})},
                      {"Extension App List", PlistValue(PlistArray{rec(201), rec(202)})},
                      {"Application List", PlistValue(PlistArray{rec(100)})}};
    Store(PlistValue(d));
    // Has to be installed before OpenConfig, which calls it. The hook itself puts the viewer list
    // into the dictionary; without that list, position 2 could not lead to 56.
    ConfigEnv().getPredefApps = [] {
        // The viewer list is rebuilt at every reset; three viewers are installed.
        PlistArray viewers;
        for (int c : {51, 56, 58})
            viewers.push_back(PlistValue(PlistDictionary{{"Application Command", PlistValue(c)}}));
        NConfigMethods::SetConfigObject(kPredefineAppList, PlistValue(viewers), gPropertyListJ2XXX);
        return QVPredefApps{0, 51};
    };
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Application ID"), 56);
    // Read back from disk, because a command ID kept only in memory would leave the position in
    // the store, and a later open could resolve it against a different viewer list.
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Application ID"), 56);
    const PlistValue* p1 = gPropertyListJ2XXX->find("Scanning Settings")->array()->data();
    EXPECT_EQ(IntIn(p1, "Application ID"), 0); // 7 > 3 viewers + 2 extensions + 1 listed
    EXPECT_EQ(IntIn(p1, "Non Viewer"), 1);
}

// Positions count from one: profile A holds 2 and gets 101, the ID of the second size. B already
// holds that ID and keeps it. C holds 150, which no stored size has, and gets 0.
TEST_F(MigrationTest, CustomSizePositionsAndUnknownIds)
{
    auto size = [](int id) {
        return PlistValue(PlistDictionary{{"Custom Pagesize Name", PlistValue("S")},
                                          {"Width", PlistValue(100.0)},
                                          {"Height", PlistValue(100.0)},
                                          {"Unit", PlistValue(1)},
                                          {"Custom Pagesize ID", PlistValue(id)}});
    };
    PlistDictionary d{{"Device Type", PlistValue(32)},
                      {"Plist Version", PlistValue(6340)},
                      {"Custom Pagesizes", PlistValue(PlistArray{size(100), size(101)})},
                      {"Custom Pagesize Code", PlistValue(3)},
                      {"Page Size Code", PlistValue(11)},
                      {"Scanning Settings",
                       PlistValue(PlistArray{
                           PlistValue(PlistDictionary{{"Setting Name", PlistValue("A")}, {"Custom Pagesize Code", PlistValue(2)}}),
                           PlistValue(PlistDictionary{{"Setting Name", PlistValue("B")}, {"Custom Pagesize Code", PlistValue(101)}}),
                           PlistValue(PlistDictionary{{"Setting Name", PlistValue("C")}, {"Custom Pagesize Code", PlistValue(150)}})})}};
    Store(PlistValue(d));
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    // Position 3 is past the two stored sizes. Page Size Code 11 is the custom entry, which means
    // nothing without a custom size, so it falls back to 1.
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Custom Pagesize Code"), 0);
    EXPECT_EQ(IntIn(gPropertyListJ2XXX, "Page Size Code"), 1);
    const PlistArray& p = *gPropertyListJ2XXX->find("Scanning Settings")->array();
    EXPECT_EQ(IntIn(&p[0], "Custom Pagesize Code"), 101);
    EXPECT_EQ(IntIn(&p[1], "Custom Pagesize Code"), 101);
    EXPECT_EQ(IntIn(&p[2], "Custom Pagesize Code"), 0);
}

// The eScan settings have narrower limits than the top level: Resolutions 5 is a normal default
// there but becomes 2 here, and a CS Custom Pagesize Code above 100 is kept there but becomes 0
// here.
TEST_F(MigrationTest, EScanLimits)
{
    PlistDictionary es{{"Resolutions", PlistValue(5)}, {"Color Mode", PlistValue(3)},
                       {"CS Custom Pagesize Code", PlistValue(101)}, {"Application ID", PlistValue(205)}};
    Store(PlistValue(PlistDictionary{{"Device Type", PlistValue(32)}, {"Plist Version", PlistValue(6340)},
                                     {"EScan Settings", PlistValue(es)}}));
    ASSERT_EQ(NConfigMethods::OpenConfig(32, true), 0u);
    const PlistValue* e = gPropertyListJ2XXX->find("EScan Settings");
    EXPECT_EQ(IntIn(e, "Resolutions"), 2);
    EXPECT_EQ(IntIn(e, "Color Mode"), 2);
    EXPECT_EQ(IntIn(e, "CS Custom Pagesize Code"), 0);
    EXPECT_EQ(IntIn(e, "Application ID"), 0); // the coordinator refuses it for eScan
    EXPECT_EQ(IntIn(e, "Non Viewer"), 1);
    EXPECT_EQ(Int(kResolutions), 2); // routed reads use the eScan settings
}

} // namespace
} // namespace qv::test
