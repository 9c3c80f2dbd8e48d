/*
 * Checks how an extension application's information file is turned into settings, by writing small
 * property lists below a temporary home and loading them. Two readers are compared: the static
 * NExtAppConfigMethods, which holds one loaded file at a time for the whole process, and
 * QVExtAppConfigController, where each object holds its own. A test writes a file, opens it with
 * one or both readers, then looks at the loaded dictionary or asks for single values. Because the
 * static reader's state is shared, the fixture closes it after each test. The label tests at the
 * end add an application folder and a replaceable preferred language.
 */
#include <filesystem>

#include "platform/folders/Folders.h"
#include "settings/ConfigEnvironment.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/extapp/QVExtAppConfigController.h"
#include "settings/extapp/ExtAppServices.h"
#include "support/TempHome.h"

namespace qv::settings {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;
namespace fs = std::filesystem;

// Write puts a property list below the temporary home, and LoadScanning builds on it to run one
// "Scanning" dictionary through the static reader.
class ExtAppInfoTest : public test::TempHomeTest {
protected:
    fs::path Write(const std::string& name, PlistDictionary root)
    {
        fs::path p = home.path() / "apps" / name;
        fs::create_directories(p.parent_path());
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(platform::WritePlistFileAtomic(p, PlistValue(std::move(root))), platform::PlistFileError::None);
        return p;
    }
    // Loads a file whose "Scanning" holds the given settings; nullopt when loading fails.
    std::optional<PlistDictionary> LoadScanning(PlistDictionary scanning, bool eScan = false)
    {
        fs::path p = Write("Info.plist", {{"Scanning", PlistValue(std::move(scanning))}});
        if (NExtAppConfigMethods::OpenConfig(p, eScan) != kQVSuccess)
            return std::nullopt;
        // Returns a copy, so the result stays usable after the next load or the close in TearDown.
        return *NExtAppConfigMethods::Loaded();
    }
    // The loaded file belongs to the static reader and not to the fixture, so without this the
    // next test would start with it still open.
    void TearDown() override { NExtAppConfigMethods::CloseConfig(); }
};

using Expected = std::vector<std::pair<const char*, std::optional<PlistValue>>>;

// One row of the table below. Keys of the result that expected does not list are not checked.
struct ScanCase {
    const char* what;
    PlistDictionary scanning;
    bool eScan;
    Expected expected; // nullopt: the key must be absent
};

// Loading a file succeeds even when single settings are refused: a bad value is left out and the
// rest is kept. The expected numbers are the stored ones, which often differ from those in the
// file. FileNameFormat 2 is stored as 3 and 3 as 4; PaperSize 3 is stored as 4 and also yields
// PaperSizeW730 with 6.
TEST_F(ExtAppInfoTest, ScanSettingsAreConvertedCheckedOrDropped)
{
    // Plain letters, so that nothing but the length can get this name refused.
    const std::string name51(51, 'n');
    // Some rows belong together. ScanMode 1, Compression 4 and RemoveScanMode 12 are dropped with
    // eScan and kept without it, so a changed limit has to satisfy both rows. PaperSize 12 is
    // refused for PaperSize but still gives PaperSizeW730 7, while 14 is refused for both.
    // MarkerIndex 2 is not stored itself: it becomes Marker OCR 1 with ExtMarkerMode 0, overriding
    // the Marker OCR 0 given beside it.
    const ScanCase cases[] = {
        {"conversions", {{"ScanMode", 99}, {"ColorMode", 5}, {"OcrPage", 0}, {"ScanningSide", 0}, {"MultiFeedControl", 2}},
         false, {{"ScanMode", 5}, {"ColorMode", 4}, {"OcrPage", 1}, {"ScanningSide", 1}, {"MultiFeedControl", 2}}},
        {"refused conversions", {{"ScanMode", 6}, {"OcrPage", 2}, {"MultiFeedControl", -1}, {"Rotation", 8}}, false,
         {{"ScanMode", std::nullopt}, {"OcrPage", std::nullopt}, {"MultiFeedControl", std::nullopt},
          {"Rotation", std::nullopt}}},
        {"wrong types", {{"Deskew", "1"}, {"SaveFolder", 3}, {"FileNameFormat", 2}, {"FileName", 7}}, false,
         {{"Deskew", std::nullopt}, {"SaveFolder", std::nullopt}, {"FileName", std::nullopt}}},
        {"file name format 3 drops the name", {{"FileNameFormat", 3}, {"FileName", "scan"}}, false,
         {{"FileNameFormat", 4}, {"FileName", std::nullopt}}},
        {"custom file name kept", {{"FileNameFormat", 2}, {"FileName", "scan"}, {"FileCounterDigits", 4}}, false,
         {{"FileNameFormat", 3}, {"FileName", "scan"}, {"FileCounterDigits", 4}}},
        {"hidden name", {{"FileNameFormat", 2}, {"FileName", ".scan"}}, false, {{"FileName", std::nullopt}}},
        {"slash", {{"FileNameFormat", 2}, {"FileName", "a/b"}}, false, {{"FileName", std::nullopt}}},
        {"colon", {{"FileNameFormat", 2}, {"FileName", "a:b"}}, false, {{"FileName", std::nullopt}}},
        {"51 characters", {{"FileNameFormat", 2}, {"FileName", name51}}, false, {{"FileName", std::nullopt}}},
        {"colour 3 with format 2", {{"ColorMode", 3}, {"Format", 2}}, false, {{"ColorMode", std::nullopt}, {"Format", 2}}},
        {"paper size out of range", {{"PaperSize", 12}}, false, {{"PaperSize", std::nullopt}, {"PaperSizeW730", 7}}},
        {"paper size", {{"PaperSize", 3}}, false, {{"PaperSize", 4}, {"PaperSizeW730", 6}}},
        {"paper size refused for both", {{"PaperSize", 14}}, false,
         {{"PaperSize", std::nullopt}, {"PaperSizeW730", std::nullopt}}},
        {"marker index", {{"MarkerIndex", 2}, {"Marker OCR", 0}}, false,
         {{"Marker OCR", 1}, {"ExtMarkerMode", 0}, {"MarkerIndex", std::nullopt}}},
        {"eScan limits",
         {{"ScanMode", 1}, {"ColorMode", 1}, {"Compression", 4}, {"BWBrightness", 0}, {"RemoveScanMode", 12}},
         true,
         {{"ScanMode", std::nullopt}, {"ColorMode", std::nullopt}, {"Compression", std::nullopt},
          {"BWBrightness", std::nullopt}, {"RemoveScanMode", std::nullopt}}},
        {"eScan accepts", {{"ScanMode", 2}, {"ColorMode", 5}, {"Compression", 3}, {"RemoveScanMode", 4}}, true,
         {{"ScanMode", 2}, {"ColorMode", 4}, {"Compression", 3}, {"RemoveScanMode", 4}}},
        {"same values outside eScan", {{"ScanMode", 1}, {"Compression", 4}, {"RemoveScanMode", 12}}, false,
         {{"ScanMode", 1}, {"Compression", 4}, {"RemoveScanMode", 12}}},
        {"the scan settings file must be a plain name", {{"SettingFile", "../../x"}}, false,
         {{"SettingFileInScanning", std::nullopt}}},
        {"plain scan settings file", {{"SettingFile", "conv.plist"}}, false, {{"SettingFileInScanning", "conv.plist"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<PlistDictionary> d = LoadScanning(c.scanning, c.eScan);
        // A failed load ends the whole test here, since the checks below dereference d.
        ASSERT_TRUE(d);
        for (const auto& [key, value] : c.expected) {
            // Uses find and reports a missing key by name; at() would throw and skip the remaining
            // keys and rows.
            auto it = d->find(key);
            if (!value)
                EXPECT_EQ(it, d->end()) << key;
            else if (it == d->end())
                ADD_FAILURE() << key << " missing";
            else
                EXPECT_EQ(it->second, *value) << key;
        }
    }
}

TEST_F(ExtAppInfoTest, SaveFolderMustExistUnlessTheApplicationRegisteredItself)
{
    fs::create_directories(home.path() / "Scans");
    // The tilde stands for the temporary home, and the stored value is the expanded absolute path,
    // not the text from the file.
    auto d = LoadScanning({{"SaveFolder", "~/Scans"}});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->at("SaveFolder"), PlistValue((home.path() / "Scans").string()));
    // The same load with a folder that was not created: the setting disappears, but the load
    // itself goes through.
    d = LoadScanning({{"SaveFolder", "~/Missing"}});
    EXPECT_FALSE(d->count("SaveFolder"));
    // With gIntApplicationType at 1, the missing folder that was just dropped is kept.
    gIntApplicationType = 1;
    d = LoadScanning({{"SaveFolder", "~/Missing"}});
    EXPECT_TRUE(d->count("SaveFolder"));
}

TEST_F(ExtAppInfoTest, SaveFolderLimitCountsCharactersNotBytes)
{
    // An existing folder whose path has exactly the given number of characters, most of
    // them three bytes long.
    auto folderOf = [&](size_t chars) {
        // Worked example for chars = 255 and a home path of 20 characters: the loop adds 61
        // characters three times, giving 81, 142 and 203, and stops because 203 + 71 is not below
        // 255. The last component is then a slash and 255 - 203 - 1 = 51 letters, which makes 255
        // in all.
        std::string path = home.path().string();
        std::string kana;
        // Sixty characters of three bytes make a 180-byte name, which stays within the 255 bytes
        // that common file systems allow for one path component.
        for (int i = 0; i < 60; ++i)
            kana += "\xE3\x81\x82";
        // 61 is the slash plus sixty characters. The extra 10 makes sure that, after the last
        // round, there is still room for a slash and a non-empty final name.
        while (Utf8Length(path) + 61 + 10 < chars)
            path += "/" + kana;
        path += "/" + std::string(chars - Utf8Length(path) - 1, 'x');
        fs::create_directories(path);
        return path;
    };
    // The two lengths on either side of the limit. Both folders exist, so the length is what
    // decides.
    for (auto [chars, valid] : {std::pair{size_t{255}, true}, {size_t{256}, false}}) {
        std::string path = folderOf(chars);
        ASSERT_EQ(Utf8Length(path), chars);
        // Guards the point of the test: with more than 255 bytes in both paths, a check that
        // counted bytes would refuse the valid one too.
        ASSERT_GT(path.size(), 255u);
        EXPECT_EQ(checkSaveFolderIsValide(path, 0) == kQVSuccess, valid) << chars;
    }
}

TEST_F(ExtAppInfoTest, OlderFormatAndCardFilingRules)
{
    // An out-of-range older AutoConnect fails the whole load.
    fs::path bad = Write("old.plist", {{"Application", PlistDictionary{{"AutoConnect", 3}}}});
    // Unlike a bad scan setting, which is just left out, this value makes OpenConfig fail and
    // leaves nothing loaded.
    EXPECT_EQ(NExtAppConfigMethods::OpenConfig(bad, false), kExtAppConfigFailed);
    EXPECT_EQ(NExtAppConfigMethods::Loaded(), nullptr);
    // Starts at 7 so that the 0 checked below proves GetConfig writes to its output even when it
    // fails.
    long v = 7;
    EXPECT_EQ(NExtAppConfigMethods::GetConfig(kExtOCRValidity, &v), kExtAppConfigFailed);
    EXPECT_EQ(v, 0);

    // The older layout keeps its scan settings in a dictionary inside an array and uses other key
    // names. QTbl comes back as Compression and Katamuki Hosei as Deskew, so later code needs the
    // current names alone. OCRValidity 5 is not refused but read as 0.
    fs::path old = Write("old2.plist", {{"Scanning Settings", platform::PlistArray{PlistDictionary{
                                                                   {"QTbl", 4}, {"Katamuki Hosei", 1}}}},
                                        {"Compress Tab", 1},
                                        {"OCRValidity", 5}});
    ASSERT_EQ(NExtAppConfigMethods::OpenConfig(old, false), kQVSuccess);
    EXPECT_EQ(NExtAppConfigMethods::Loaded()->at("Compression"), PlistValue(4));
    EXPECT_EQ(NExtAppConfigMethods::Loaded()->at("Deskew"), PlistValue(1));
    EXPECT_EQ(NExtAppConfigMethods::Loaded()->at("CompressionTab"), PlistValue(1));
    EXPECT_EQ(NExtAppConfigMethods::Loaded()->at("OCRValidity"), PlistValue(0));
    QVExtAppConfigController object;
    // The object reader opens the same older file without error but does not translate QTbl, so
    // Compression is absent.
    ASSERT_EQ(object.openConfig(old), kQVSuccess);
    EXPECT_FALSE(object.getConfigDictionary()->count("Compression"));

    // With the label "cardVIO", the AutoConnect 0 in the file is read back as 1.
    fs::path card = Write("card.plist", {{"Launch", PlistDictionary{{"Label", "cardVIO"}, {"AutoConnect", 0}}}});
    ASSERT_EQ(NExtAppConfigMethods::OpenConfig(card, false), kQVSuccess);
    EXPECT_EQ(NExtAppConfigMethods::GetConfig(kExtAutoConnect, &v), kQVSuccess);
    EXPECT_EQ(v, 1);
}

TEST_F(ExtAppInfoTest, ObjectReaderTakesNumberedLaunchBundles)
{
    // LaunchBundle gives the number of identifiers to take. With 3 these are the one without a
    // number, then 2 and 3; LaunchBundleID4 is in the file but beyond the count.
    fs::path p = Write("lb.plist", {{"LaunchBundle", 3},
                                    {"LaunchBundleID", "a"},
                                    {"LaunchBundleID2", "b"},
                                    {"LaunchBundleID3", "c"},
                                    {"LaunchBundleID4", "d"},
                                    {"NeedAddProfile", 1},
                                    {"Launch", PlistDictionary{{"NeedAENotify", 1}, {"HideAppList", 1}}}});
    QVExtAppConfigController object;
    ASSERT_EQ(object.openConfig(p), kQVSuccess);
    // A reference into the object's own dictionary, so object must stay open while d is used.
    const PlistDictionary& d = *object.getConfigDictionary();
    EXPECT_TRUE(d.count("LaunchBundleID3") && d.count("LaunchBundleID2") && d.count("LaunchBundleID"));
    EXPECT_FALSE(d.count("LaunchBundleID4"));
    // NeedAENotify sits inside "Launch" in the file, yet it is found at the top level of the
    // loaded dictionary, next to NeedAddProfile.
    EXPECT_TRUE(d.count("NeedAENotify") && d.count("NeedAddProfile"));
    int hide = 0;
    EXPECT_EQ(object.getIntConfig(kExtHideAppList, &hide), kQVSuccess);
    EXPECT_EQ(hide, 1);

    // The static reader treats the same file differently: the bundle count of 3 becomes 0, and
    // neither the numbered identifiers nor NeedAENotify are loaded.
    ASSERT_EQ(NExtAppConfigMethods::OpenConfig(p, false), kQVSuccess);
    EXPECT_EQ(NExtAppConfigMethods::Loaded()->at("LaunchBundle"), PlistValue(0));
    EXPECT_FALSE(NExtAppConfigMethods::Loaded()->count("NeedAENotify"));
    EXPECT_FALSE(NExtAppConfigMethods::Loaded()->count("LaunchBundleID2"));
}

TEST_F(ExtAppInfoTest, UnsafeOrMalformedFilesAreRefused)
{
    // The contents are raw text because the property list writer could not produce a truncated
    // file. The last row holds 1 << 20 = 1048576 letters, so together with its markup the file is
    // larger than one mebibyte.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a property list", "<plist><dict><key>x"},
        {"root is an array", "<plist version=\"1.0\"><array/></plist>"},
        {"settings file leaves its folder",
         "<plist version=\"1.0\"><dict><key>Application</key><dict><key>SettingFile</key><string>../../x</string>"
         "</dict></dict></plist>"},
        {"settings file is absolute",
         "<plist version=\"1.0\"><dict><key>Application</key><dict><key>SettingFile</key><string>/etc/passwd</string>"
         "</dict></dict></plist>"},
        {"settings file is not a string",
         "<plist version=\"1.0\"><dict><key>Application</key><dict><key>SettingFile</key><integer>1</integer>"
         "</dict></dict></plist>"},
        {"too large", "<plist version=\"1.0\"><dict><key>x</key><string>" + std::string(1 << 20, 'a') +
                          "</string></dict></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path p = home.path() / "bad.plist";
        test::WriteFile(p, c.bytes);
        EXPECT_EQ(NExtAppConfigMethods::OpenConfig(p, false), kExtAppConfigFailed);
        // A fresh object for each row, so the null dictionary checked below cannot be left over
        // from an earlier one.
        QVExtAppConfigController object;
        EXPECT_EQ(object.openConfig(p), kExtAppConfigFailed);
        EXPECT_EQ(object.getConfigDictionary(), nullptr);
    }
    EXPECT_EQ(NExtAppConfigMethods::OpenConfig(home.path() / "missing.plist", false), kExtAppConfigFailed);
    // The counterpart to the refused rows: the same key with a plain file name loads, so it is the
    // path in the value that gets a file refused and not the key.
    fs::path ok = Write("ok.plist", {{"Application", PlistDictionary{{"SettingFile", "com.example.app.plist"}}}});
    EXPECT_EQ(NExtAppConfigMethods::OpenConfig(ok, false), kQVSuccess);
    EXPECT_EQ(NExtAppConfigMethods::GetConfig(kExtSettingFile), "com.example.app.plist");
}

// Three numberings meet here: the number in the file, the stored one and the position in a popup.
// PaperSize 1 in the file is stored as 2 and comes back as position 4; the PaperSizeW730 made from
// it is stored as 4 and comes back as 7.
TEST_F(ExtAppInfoTest, ValuesComeBackAsPopupPositions)
{
    fs::path p = Write("ps.plist", {{"Scanning", PlistDictionary{{"PaperSize", 1}, {"CarrierSheetSpreadPaperSize", 2},
                                                                  {"CarrierSheetSeparatePaperSize", 9}}}});
    ASSERT_EQ(NExtAppConfigMethods::OpenConfig(p, false), kQVSuccess);
    // The positions depend on the language, so it is fixed before the first read.
    ConfigEnv().getLangId = [] { return 0; }; // the English popups
    long v = 0;
    ASSERT_EQ(NExtAppConfigMethods::GetConfig(kExtPaperSize, &v), kQVSuccess); // stored 2
    EXPECT_EQ(v, 4);
    ASSERT_EQ(NExtAppConfigMethods::GetConfig(kExtPaperSizeW730, &v), kQVSuccess); // stored 4
    EXPECT_EQ(v, 7);
    ASSERT_EQ(NExtAppConfigMethods::GetConfig(kExtCarrierSpreadSize, &v), kQVSuccess);
    EXPECT_EQ(v, 19);
    ASSERT_EQ(NExtAppConfigMethods::GetConfig(kExtCarrierSeparateSize, &v), kQVSuccess);
    EXPECT_EQ(v, 16);
    // ScanMode is not in the file; asking for it is an error, not a zero with success.
    EXPECT_EQ(NExtAppConfigMethods::GetConfig(kExtScanMode, &v), kExtAppConfigFailed);
    ResetConfigEnvironment();
}

TEST_F(ExtAppInfoTest, ConverterSaveFolderComesFromItsOwnSettingsFile)
{
    // The converter is recognised from its path, so the file has to lie in this application folder
    // and cannot be made with Write.
    fs::path info = home.path() / "Apps/SearchablePDFConverter.app/Contents/QuorvaneInfo.plist";
    fs::create_directories(info.parent_path());
    platform::WritePlistFileAtomic(info, PlistValue(PlistDictionary{
        {"Scanning", PlistDictionary{{"SaveFolder", "~/Fallback"}, {"SettingFile", "conv.plist"}}}}));
    ASSERT_EQ(NExtAppConfigMethods::OpenConfig(info, false), kQVSuccess); // the converter skips the folder check
    // conv.plist does not exist yet, so the folder comes from the information file itself. Reading
    // the value also creates the folder, as the next line checks.
    EXPECT_EQ(NExtAppConfigMethods::GetConfig(kExtSaveFolder), (home.path() / "Fallback").string());
    EXPECT_TRUE(fs::is_directory(home.path() / "Fallback"));
    // conv.plist is added without opening the information file again, so the new answer shows that
    // GetConfig looks for it at the time of the call.
    platform::EnsureFolder(platform::PreferencesFolder());
    platform::WritePlistFileAtomic(platform::PreferencesFolder() / "conv.plist",
                                   PlistValue(PlistDictionary{{"Scanning", PlistDictionary{{"SaveFolder", "~/PDFs"}}}}));
    EXPECT_EQ(NExtAppConfigMethods::GetConfig(kExtSaveFolder), (home.path() / "PDFs").string());
    EXPECT_TRUE(fs::is_directory(home.path() / "PDFs"));
}

// Pins where the key numbering of the two readers parts. A number a reader has no name for gives
// an empty string, as 72 does for the static reader, while the object reader still has a name for
// 81 and none for 82.
TEST_F(ExtAppInfoTest, KeyStringsOfTheTwoReaders)
{
    QVExtAppConfigController object;
    EXPECT_EQ(NExtAppConfigMethods::GetKeyString(72), "");
    EXPECT_EQ(object.getKeyString(72), "AENotifyBundleID");
    EXPECT_EQ(NExtAppConfigMethods::GetKeyString(78), "");
    EXPECT_EQ(object.getKeyString(81), "Active Setting Index");
    EXPECT_EQ(object.getKeyString(82), "");
    EXPECT_EQ(NExtAppConfigMethods::GetKeyString(32), "");
    EXPECT_EQ(NExtAppConfigMethods::GetKeyString(39), "SettingFile");
    // For one number, the old name and its current counterpart: this is the pair behind QTbl being
    // loaded as Compression.
    EXPECT_EQ(NExtAppConfigMethods::GetOldKeyString(7), "QTbl");
    EXPECT_EQ(NExtAppConfigMethods::GetKeyStringForOldType(7), "Compression");
    EXPECT_EQ(NExtAppConfigMethods::GetOldKeyString(11), "");
}

class ExtAppLabelTest : public ExtAppInfoTest {
protected:
    void SetUp() override
    {
        // French is the preferred language for these tests, which is why the label dictionaries
        // below use "French" and "fr".
        ExtAppServices().preferredLanguage = [] { return std::optional<std::string>("fr-FR"); };
        app = home.path() / "Apps" / "My Tool.app";
        fs::create_directories(app / "Contents");
        ASSERT_EQ(platform::WritePlistFileAtomic(app / "Contents/Info.plist",
                                                 PlistValue(PlistDictionary{{"CFBundleIdentifier", "com.example.tool"}})),
                  platform::PlistFileError::None);
    }
    // Writes the information file anew on each call, so a check sees just the sources passed to
    // it.
    std::string Label(PlistDictionary info)
    {
        platform::WritePlistFileAtomic(app / "Contents/QuorvaneInfo.plist", PlistValue(std::move(info)));
        // If GetLabel reported success without setting the label, "stale" would show up in the
        // comparison.
        std::string label = "stale";
        QVResult r = NExtAppConfigMethods::GetLabel(app.string(), "/Contents/QuorvaneInfo.plist", &label, false);
        // An error code is put in angle brackets, so it cannot be mistaken for a label.
        return r == kQVSuccess ? label : "<" + std::to_string(r) + ">";
    }
    // A member, so it is built before SetUp replaces the language function and destroyed after the
    // test has ended.
    ScopedExtAppServices services;
    fs::path app;
};

TEST_F(ExtAppLabelTest, LabelSourcesInOrder)
{
    const std::string seventy(70, 'L');
    const std::string sixtyTwo(62, 'L');
    // The label for the preferred language wins over the one in "Launch".
    EXPECT_EQ(Label({{"Languages", PlistDictionary{{"French", PlistDictionary{{"Label", "Outil"}}}}},
                     {"Launch", PlistDictionary{{"Label", "Tool"}}}}),
              "Outil");
    // An empty translated label counts as none, so "Launch" is next. Its 70 characters come back
    // whole.
    EXPECT_EQ(Label({{"Languages", PlistDictionary{{"French", PlistDictionary{{"Label", ""}}}}},
                     {"Launch", PlistDictionary{{"Label", seventy}}}}),
              seventy);
    // The short code "fr" is accepted as the language key as well as the English name.
    EXPECT_EQ(Label({{"Languages", PlistDictionary{{"fr", PlistDictionary{{"Label", "Vieil outil"}}}}}}),
              "Vieil outil");
    // A top-level label is cut to 62 characters, unlike the one from "Launch".
    EXPECT_EQ(Label({{"Label", seventy}}), sixtyTwo);
    // With no label anywhere, the folder name without its ".app" ending is used.
    EXPECT_EQ(Label({}), "My Tool");
    ExtAppServices().preferredLanguage = [] { return std::optional<std::string>(); };
    // Without a preferred language the call fails, even though a top-level label is there to use.
    EXPECT_EQ(Label({{"Label", "x"}}), "<4097>");
}

} // namespace
} // namespace qv::settings
