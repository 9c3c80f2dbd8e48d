// The stored Quick Menu mode and its readers, presets, eScan settings in the preferences,
// the OCR language saver and the manager settings, routed through the profiles.
#include "settings/lists/QuickMenuSettings.h"

#include "settings/NConfigInternal.h"
#include "settings/StoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistArray;
using qv::platform::PlistDictionary;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

class QuickMenuTest : public StoreTest {};

// Two readers run over each row. GetQuickMenuModeWithSelectDevice reports an error when no usable
// mode is stored, while GetQuickMenuMode still succeeds and falls back to on with the device's
// default preset.
TEST_F(QuickMenuTest, StoredModeReaders)
{
    // A mode above 1 without an index key carries the preset in itself: a stored 3 is read as mode
    // 1, index 3. With both keys present they are read separately, and an index such as 7 is
    // replaced by 1 while the mode stays as stored.
    struct Case {
        const char* what;
        PlistDictionary stored;
        QVResult selectResult;
        // The -7 in the failing rows is the value both variables hold before the call, so those
        // rows also require that a failing reader leaves its outputs untouched.
        long mode, index;     // of GetQuickMenuModeWithSelectDevice when it succeeds
        unsigned char on;     // GetQuickMenuMode
        long onIndex;
    } cases[] = {
        {"old form: mode 3 is on with preset 3", {{"Quickmenu Mode", 3}}, 0, 1, 3, 1, 3},
        {"index out of range becomes 1", {{"Quickmenu Mode", 1}, {"Quickmenu Mode index", 7}}, 0, 1, 1, 1, 1},
        {"off with preset 4", {{"Quickmenu Mode", 0}, {"Quickmenu Mode index", 4}}, 0, 0, 4, 0, 4},
        {"unknown mode", {{"Quickmenu Mode", 5}}, kQVErrConfigGeneral, -7, -7, 1, 2},
        {"mode of the wrong type", {{"Quickmenu Mode", "1"}}, kQVErrConfigGeneral, -7, -7, 1, 2},
        {"nothing stored", {}, kQVErrConfigGeneral, -7, -7, 1, 2},
    };
    // The default device type 32 has the default preset 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(PlistValue(c.stored));
        PreferencesDomain::Application().DiscardPending();
        long m = -7, i = -7;
        EXPECT_EQ(GetQuickMenuModeWithSelectDevice(&m, &i, 0), c.selectResult);
        EXPECT_EQ(m, c.mode);
        EXPECT_EQ(i, c.index);
        // Neither 9 nor index 0 is expected in any row, so a reader that returns success without
        // writing its outputs is caught.
        unsigned char on = 9;
        long index = 0;
        EXPECT_EQ(GetQuickMenuMode(&on, &index), 0u);
        EXPECT_EQ(on, c.on);
        EXPECT_EQ(index, c.onIndex);
    }
}

// Select argument 0 reads the top-level keys and 1 reads the copy inside "Settings For HW400". The
// two places are never mixed: a value missing from one is not taken from the other.
TEST_F(QuickMenuTest, OverheadFamilyAndDeviceTypeDefaults)
{
    Store(PlistValue(PlistDictionary{{"Quickmenu Mode", 1}, {"Quickmenu Mode index", 4}}));
    long m = -7, i = -7;
    // Only top-level values exist at this point, so the overhead reader has to fail and leave m at
    // -7.
    EXPECT_EQ(GetQuickMenuModeWithSelectDevice(&m, &i, 1), kQVErrConfigGeneral);
    EXPECT_EQ(m, -7);
    // Type 40 does not fail on the same store. It answers with defaults, on with preset 2, and not
    // with the stored preset 4.
    EXPECT_EQ(GetQuickMenuModeWithDeviceType(&m, &i, 40), 0u);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(GetQuickMenuModeWithDeviceType(&m, &i, 0), 0u); // the sheet-fed stored values
    EXPECT_EQ(i, 4);
    // The eScan mode has a key of its own; the ordinary mode stored beside it does not stand in
    // for it.
    EXPECT_EQ(GetEScanQuickMenuModeWithSelectDevice(&m, 0), kQVErrConfigGeneral);
    EXPECT_EQ(GetQuickMenuModeWithSelectDevice(nullptr, &i, 0), kQVErrConfigGeneral);

    // The ordinary mode is 0 and the eScan mode 1, so a reader that took the wrong one of the two
    // keys would show.
    Store(PlistValue(PlistDictionary{{"Settings For HW400", PlistDictionary{{"Quickmenu Mode", 0},
                                                                            {"Quickmenu Mode index", 3},
                                                                            {"EScan Quickmenu Mode", 1}}}}));
    EXPECT_EQ(GetQuickMenuModeWithSelectDevice(&m, &i, 1), 0u);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(GetEScanQuickMenuModeWithSelectDevice(&m, 1), 0u);
    EXPECT_EQ(m, 1);
}

// The ignored call still returns 0, so a caller cannot tell from the result whether the mode was
// stored. While the flag is set, GetQuickMenuMode reports off with preset 1 whatever was asked
// for.
TEST_F(QuickMenuTest, SetQuickMenuModeIsIgnoredWhileAnExtensionApplicationHoldsTheScanner)
{
    ui.registeredByExtApp = true;
    EXPECT_EQ(SetQuickMenuMode(1, 4), 0u);
    EXPECT_EQ(Stored().find("Quickmenu Mode"), nullptr);
    // The start values are the opposite of what is expected, so both outputs must really be
    // written.
    unsigned char on = 1;
    long index = 0;
    GetQuickMenuMode(&on, &index);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(index, 1);
    ui.registeredByExtApp = false;
    EXPECT_EQ(SetQuickMenuMode(1, 4), 0u);
    PlistValue s = Stored();
    EXPECT_EQ(IntIn(&s, "Quickmenu Mode"), 1);
    EXPECT_EQ(IntIn(&s, "Quickmenu Mode index"), 4);
}

// The places are the plain and the Quick Menu part, each for the sheet-fed and the overhead
// family. Saving fills dictionaries that are already there and does not create the missing parents
// of a Quick Menu part.
TEST_F(QuickMenuTest, StoredEScanSettingsInTheirFourPlaces)
{
    Store(PlistValue(PlistDictionary{{"Device Type", 32}}));
    // Nothing to put the Quick Menu part into: nothing is stored.
    EXPECT_EQ(SaveConfigForEScan(0, true, kResolutions, 3), kQVErrConfigGeneral);
    EXPECT_EQ(Stored().find("EScan Settings"), nullptr);
    // The overhead copy fails even for the plain part, because "Settings For HW400" itself is
    // absent.
    EXPECT_EQ(SaveConfigForEScan(1, false, kResolutions, 3), kQVErrConfigGeneral);

    Store(PlistValue(PlistDictionary{
        {"EScan Settings", PlistDictionary{{"Quickmenu Settings", PlistDictionary{}}}},
        {"Settings For HW400", PlistDictionary{{"EScan Settings", PlistDictionary{{"Quickmenu Settings", PlistDictionary{}}}}}}}));
    struct Place {
        unsigned char overhead;
        bool qm;
        // Each place gets a different number, so a write that landed in the wrong one is seen when
        // reading back. The last row, with overhead 2, goes over the 1 written by the first row.
        long value;
    } places[] = {{0, false, 1}, {0, true, 2}, {1, false, 3}, {1, true, 4}, {2, false, 5}};
    for (const auto& p : places)
        EXPECT_EQ(SaveConfigForEScan(p.overhead, p.qm, kResolutions, p.value), 0u);
    // Only an overhead argument of exactly 1 selects the overhead copy.
    for (const auto& p : places) {
        long v = 0;
        EXPECT_EQ(GetConfigForEScan(p.overhead, p.qm, kResolutions, &v), 0u);
        EXPECT_EQ(v, p.overhead != 1 && !p.qm ? 5 : p.value); // 2 wrote the sheet-fed copy
    }
    // The copy has to stay in a named variable, because find returns pointers into it.
    PlistValue s = Stored();
    EXPECT_EQ(IntIn(s.find("EScan Settings"), "Resolutions"), 5);
    EXPECT_EQ(IntIn(s.find("EScan Settings")->find("Quickmenu Settings"), "Resolutions"), 2);
    EXPECT_EQ(IntIn(s.find("Settings For HW400")->find("EScan Settings")->find("Quickmenu Settings"), "Resolutions"), 4);
    std::optional<std::string> str;
    EXPECT_EQ(SaveConfigForEScan(0, false, kSaveFolder, std::string("/scans")), 0u);
    EXPECT_EQ(GetConfigForEScan(0, false, kSaveFolder, &str), 0u);
    EXPECT_EQ(str, "/scans");
}

// Opens a store with two profiles, P1 and P2, for the tests that work on the loaded gPropertyList.
class QuickMenuStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        PlistArray profiles;
        for (int i = 1; i <= 2; ++i)
            profiles.push_back(PlistValue(PlistDictionary{{"Setting Name", PlistValue("P" + std::to_string(i))}}));
        Store(PlistValue(PlistDictionary{{"Device Type", 32}, {"Plist Version", 6340}, {"Scanning Settings", profiles}}));
        // A fatal failure in SetUp keeps the test body from running, so the tests may use
        // gPropertyList without checking that the store was opened.
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    }
};

TEST_F(QuickMenuStoreTest, PresetBecomesTheCustomSettingsAndKeepsTheExtensionSettings)
{
    ASSERT_NE(NConfigMethods::GetConfigObject(kQMPreSettings, gPropertyList), nullptr);
    PlistValue* qm = NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyList);
    ASSERT_TRUE(qm);
    // Planted in the custom settings before the preset is copied over them. Presets know nothing
    // of this key, so it survives only if the copy carries it across.
    qm->set("Extension App Settings", PlistDictionary{{"com.example.app", PlistDictionary{{"x", 1}}}});
    long r = 0;
    GetQMPredefSettingListValue(3, kResolutions, &r);
    EXPECT_EQ(r, 1); // preset 3 scans at resolution 1
    SetQMPredefToQMCustom(3);
    // Fetched again because the copy may have replaced the dictionary that the earlier pointer
    // refers to.
    qm = NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyList);
    EXPECT_EQ(IntIn(qm, "Resolutions"), 1);
    ASSERT_TRUE(qm->find("Extension App Settings"));
    EXPECT_TRUE(qm->find("Extension App Settings")->find("com.example.app"));
    SetQMPredefToQMCustom(5); // no such preset: nothing changes
    EXPECT_EQ(IntIn(NConfigMethods::GetConfigObject(kQuickmenuSettings, gPropertyList), "Resolutions"), 1);
}

// The source keys and the result keys differ: PDFSearchable becomes ManagerOCR, and File Split
// together with Split Page Number becomes Split Page Num. The split count is 0 while File Split is
// 0, even though 5 is stored.
TEST_F(QuickMenuStoreTest, ManagerSettingsFromTheirSource)
{
    PlistValue* p2 = detail::ProfileDict(gPropertyList, 2);
    p2->set("PDFSearchable", 1);
    p2->set("PDFPageOcr", 0);
    p2->set("PDFLagOcr", 11);
    p2->set("File Split", 0);
    p2->set("Split Page Number", 5);
    ASSERT_EQ(NConfigMethods::SetConfigSettingIndex(2), 0u);
    PlistValue m;
    ASSERT_EQ(GetManagerSettings(&m, false), 0u);
    EXPECT_EQ(IntIn(&m, "ManagerOCR"), 1);
    EXPECT_EQ(IntIn(&m, "PDFPageOCR"), 0);
    EXPECT_EQ(IntIn(&m, "PDFLagOCR"), 11);
    EXPECT_EQ(IntIn(&m, "Split Page Num"), 0);
    // p2 points into the loaded list, so this change reaches the next call without selecting the
    // profile again.
    p2->set("File Split", 1);
    ASSERT_EQ(GetManagerSettings(&m, false), 0u);
    EXPECT_EQ(IntIn(&m, "Split Page Num"), 5);

    // The Quick Menu helper with a fixed preset: fixed values whatever the settings say.
    ui.qmPreset = 2;
    // The expected values 0, 1, 10 and 0 all differ from the 1, 0, 11 and 5 that profile 2 gives,
    // so none of them can have come from the profile.
    PlistValue q;
    ASSERT_EQ(GetManagerSettings(&q, true), 0u);
    EXPECT_EQ(IntIn(&q, "ManagerOCR"), 0);
    EXPECT_EQ(IntIn(&q, "PDFPageOCR"), 1);
    EXPECT_EQ(IntIn(&q, "PDFLagOCR"), 10);
    EXPECT_EQ(IntIn(&q, "Split Page Num"), 0);
    EXPECT_EQ(GetManagerSettings(nullptr, true), kQVErrConfigGeneral);
}

// SetConfig and SavePDFOcrLag must agree on the place, which follows from the Quick Menu state and
// the selected profile. Both are therefore set before the value is written.
TEST_F(QuickMenuStoreTest, OcrLanguageIsSavedIntoTheRoutedPlace)
{
    struct Case {
        const char* what;
        long profile;
        bool qm;
    } cases[] = {{"top level", 0, false}, {"second profile", 2, false}, {"Quick Menu settings", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.qmOn = c.qm;
        ui.qmPreset = c.qm ? 1 : 0;
        ASSERT_EQ(NConfigMethods::SetConfigSettingIndex(c.profile), 0u);
        // The numbers are 12 for the top level, 12 + 2 = 14 for the second profile and 12 + 10 =
        // 22 for the Quick Menu, so a value saved in the wrong place is recognised.
        NConfigMethods::SetConfig(kPDFLagOcr, 12L + c.profile + (c.qm ? 10 : 0));
        ASSERT_EQ(SavePDFOcrLag(), 0u);
    }
    PlistValue s = Stored();
    EXPECT_EQ(IntIn(&s, "PDFLagOcr"), 12);
    // Profile numbers count from 1 with 0 meaning the top level, so profile 2 is array element 1.
    EXPECT_EQ(IntIn(&s.find("Scanning Settings")->array()->at(1), "PDFLagOcr"), 14);
    EXPECT_EQ(IntIn(s.find("Quickmenu Settings"), "PDFLagOcr"), 22);
}

} // namespace
} // namespace qv::test
