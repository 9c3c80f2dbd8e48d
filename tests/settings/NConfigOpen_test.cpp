// Opening the store: a new store, the defaults by device type and language, and what is
// written to the preferences domain.
#include <gtest/gtest.h>

#include <cstdio>

#include "StoreFixture.h"

using namespace qv::settings;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

// Opens the store in the fixture's home folder and checks both the values in memory and the file
// left on disk. A test usually sets the ui state or replaces ConfigEnv hooks, calls OpenConfig,
// and then reads through Int, from a dictionary filled by ResetConfig, or from the file with
// Stored. Hooks act during an open or a reset, so they are set before it. RunCommand lets other
// plist tools read the file as an independent check; it returns their standard output, or an empty
// string if the command can't be started, so a failing tool shows up as missing text.
std::string RunCommand(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

using OpenTest = StoreTest;

// Opening with type 32 still creates both families: the sheet-fed values at the top level and the
// overhead ones in a nested dictionary. Continue Scan shows that the latter has its own defaults,
// 1 instead of the 0 of type 32.
TEST_F(OpenTest, EmptyHomeCreatesBothFamiliesReadableByOtherTools)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Plist Version"), 6340);
    EXPECT_EQ(IntIn(&stored, "Device Type"), 40); // the family reset last
    EXPECT_EQ(IntIn(&stored, "Resolutions"), 5);
    EXPECT_EQ(IntIn(&stored, "Compress Rate 1"), 788);
    ASSERT_TRUE(stored.find("Quickmenu Settings"));
    const PlistValue* overhead = stored.find("Settings For HW400");
    ASSERT_TRUE(overhead && overhead->isDictionary());
    EXPECT_EQ(IntIn(overhead, "Continue Scan"), 1);
    EXPECT_FALSE(overhead->find("Compress Rate 1")); // shared keys live in the sheet-fed family only
    const PlistValue* folder = stored.find("Save Folder");
    ASSERT_TRUE(folder && folder->string());
    EXPECT_EQ(*folder->string(), (home.path() / "Pictures").string());

    const std::string file = DomainFile().string();
    // Reads one number from the top level and one from the nested dictionary. The expected text
    // ends in a newline because print adds one.
    EXPECT_EQ(RunCommand("python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                  "print(d['Plist Version'], d['Settings For HW400']['Resolutions'])\" '" + file + "'"),
              "6340 5\n");
    // Through the binary form and back, so that the tool has to parse every entry.
    const std::string bin = (home.path() / "domain.bin").string();
    // The && runs the second conversion only if the first succeeded, so a failure of either leaves
    // the searched key out of the output.
    EXPECT_NE(RunCommand("plistutil -i '" + file + "' -f bin -o '" + bin + "' && plistutil -i '" + bin + "' -o -")
                  .find("<key>Settings For HW400</key>"),
              std::string::npos);
}

struct DefaultCase {
    uint8_t type;
    long resolutions, katamuki, continueScan, qmIndex;
};

TEST_F(OpenTest, DefaultsFollowTheDeviceType)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    // Type 255 gets the same values as 32. Type 22 matches type 0 except for Katamuki Hosei, and
    // only 40 turns Continue Scan on.
    const DefaultCase cases[] = {{32, 5, 0, 0, 2}, {0, 1, 1, 0, 3}, {40, 5, 0, 1, 2}, {255, 5, 0, 0, 2}, {22, 1, 0, 0, 3}};
    for (auto c : cases) {
        // A new dictionary for each type keeps an entry of the previous reset from passing as a
        // default of this one.
        PlistValue d;
        ASSERT_EQ(NConfigMethods::ResetConfig(c.type, &d), 0u);
        EXPECT_EQ(IntIn(&d, "Resolutions"), c.resolutions) << int(c.type);
        EXPECT_EQ(IntIn(&d, "Katamuki Hosei"), c.katamuki) << int(c.type);
        EXPECT_EQ(IntIn(&d, "Continue Scan"), c.continueScan) << int(c.type);
        EXPECT_EQ(IntIn(&d, "Quickmenu Mode index"), c.qmIndex) << int(c.type);
        EXPECT_FALSE(d.find("Extension App Settings"));
    }
}

TEST_F(OpenTest, DefaultApplicationAndLanguage)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    PlistValue d;
    NConfigMethods::ResetConfig(32, &d);
    EXPECT_EQ(IntIn(&d, "Non Viewer"), 1); // neither organizer nor viewer
    EXPECT_EQ(IntIn(&d, "Application ID"), 0);

    // The second number is the default viewer. The dictionary is reused on purpose or not at no
    // cost to the check: the reset has to overwrite the earlier 1 and 0 with 0 and 58.
    ConfigEnv().getPredefApps = [] { return QVPredefApps{0, 58}; };
    NConfigMethods::ResetConfig(32, &d);
    EXPECT_EQ(IntIn(&d, "Non Viewer"), 0);
    EXPECT_EQ(IntIn(&d, "Application ID"), 58);

    lang = 11;
    NConfigMethods::ResetConfig(32, &d);
    EXPECT_EQ(IntIn(&d, "PDFLagOcr"), 10);
    EXPECT_EQ(IntIn(&d, "Muki Hosei"), 0);
    // The flags are asked for at each reset and not kept from the open: with 4, PDFLagOcr goes
    // from 10 to 1 and Muki Hosei from 0 to 1 in the same language.
    ConfigEnv().ocrParamFlags = [] { return 4u; };
    NConfigMethods::ResetConfig(32, &d);
    EXPECT_EQ(IntIn(&d, "PDFLagOcr"), 1);
    EXPECT_EQ(IntIn(&d, "Muki Hosei"), 1);
    ConfigEnv().isEnglishLanguageVersion = [] { return false; };
    lang = 3;
    NConfigMethods::ResetConfig(32, &d);
    EXPECT_EQ(IntIn(&d, "PDFLagOcr"), 1);
}

// The store holds a registry but no settings, so the open fills in defaults. The registry has to
// be taken over before the default application is chosen, or 58 would win over 205.
TEST_F(OpenTest, OrganizerFromTheStoredRegistryWinsOverTheViewer)
{
    PlistDictionary rec{{"Application Bundle", PlistValue("COM.KYR.QuorvaneOrganizer")},
                        {"Application Command", PlistValue(205)}};
    Store(PlistValue(PlistDictionary{{"Extension App List", PlistValue(PlistArray{PlistValue(rec)})}}));
    ConfigEnv().getPredefApps = [] { return QVPredefApps{0, 58}; };
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(Int(kApplicationID), 205);
    // The Quick Menu settings always start with the default viewer.
    ui.qmOn = true;
    ui.qmPreset = 1;
    EXPECT_EQ(Int(kApplicationID), 58);
}

TEST_F(OpenTest, SecondOpenKeepsStoredValuesAndAddsNothing)
{
    int added = 0;
    ConfigEnv().addAutomaticProfiles = [&](uint8_t) { ++added; };
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(added, 2); // both families were new
    // A stored 4 passes the range check for key 3, while 5 would become 1. Getting 4 back shows
    // that the second open read the saved file and did not reset it.
    NConfigMethods::SetConfig(3, 4L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(Int(3), 4);
    // The store was complete and of the current version, so there was no old state to keep.
    EXPECT_FALSE(std::filesystem::exists(DomainFile().string() + ".bak"));
}

TEST_F(OpenTest, FirstOpenWritesTheNewStoreOnceAtTheEnd)
{
    // The first reset records the device type before it adds the profiles; a kill at that
    // moment must not leave a domain holding only that.
    std::vector<bool> storedDuringReset;
    // The hook runs inside each family's reset, which lets it look at the disk in the middle of
    // the open; hence one entry per family.
    ConfigEnv().addAutomaticProfiles = [&](uint8_t) { storedDuringReset.push_back(std::filesystem::exists(DomainFile())); };
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(storedDuringReset, (std::vector<bool>{false, false}));
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Device Type"), 40);
    EXPECT_TRUE(stored.find("Settings For HW400"));
    EXPECT_TRUE(stored.find("Resolutions"));
}

TEST_F(OpenTest, NewStoreThatCannotBeWrittenIsNotOpened)
{
    // A directory under the file's own name blocks the write even for root, which a change of
    // permissions would not.
    std::filesystem::create_directories(DomainFile()); // the domain cannot be written
    EXPECT_EQ(NConfigMethods::OpenConfig(32, false), kQVErrConfigGeneral);
    EXPECT_FALSE(NConfigMethods::IsOpen());
    // Nothing of the failed open waits for a later write.
    std::filesystem::remove(DomainFile());
    // Writes to the domain while the store is closed, which would carry along any entry the failed
    // open had left pending.
    ASSERT_EQ(NConfigMethods::SetCropReport(0), 0u);
    EXPECT_FALSE(Stored().find("Device Type"));
}

TEST_F(OpenTest, StoredProfilesBeyondTheLimitAreNotRead)
{
    // All fifty are in the file, but the count comes back as kMaxProfileCount: the surplus is cut
    // off.
    platform::PlistArray profiles(50, PlistValue(platform::PlistDictionary{{"Setting Name", PlistValue("P")}}));
    OpenStored({{"Scanning Settings", PlistValue(profiles)}});
    EXPECT_EQ(NConfigMethods::GetConfigSettingCount(), kMaxProfileCount);
}

TEST_F(OpenTest, UnusablePreferencesFolderIsReportedAndNothingOpens)
{
    QVResult shown = 0;
    ConfigEnv().preferencesUnavailable = [&](QVResult code) { shown = code; };
    std::filesystem::create_directories(platform::PreferencesFolder().parent_path());
    // A plain file takes the folder's place, so its parent had to be created first. The same code
    // must come back from the open and reach the hook.
    WriteFile(platform::PreferencesFolder(), "not a folder");
    EXPECT_EQ(NConfigMethods::OpenConfig(32, false), kQVErrConfigPreferencesAccess);
    EXPECT_EQ(shown, kQVErrConfigPreferencesAccess);
    EXPECT_TRUE(ui.appExitError);
    EXPECT_FALSE(NConfigMethods::IsOpen());
    EXPECT_EQ(NConfigMethods::SetCropReport(0), kQVErrConfigPreferencesAccess);
}

TEST_F(OpenTest, MissingHomeFolderFailsTheOpen)
{
    // A reset puts the Pictures folder below the home folder into Save Folder; with no home folder
    // the open fails and the store stays closed.
    ConfigEnv().homeFolder = [] { return std::optional<std::string>{}; };
    EXPECT_EQ(NConfigMethods::OpenConfig(32, false), kQVErrConfigResetFailed);
    EXPECT_FALSE(NConfigMethods::IsOpen());
}

TEST_F(OpenTest, SheetFedDeviceTypeComesFromTheApplicationWideSetting)
{
    // The argument 32 alone would give Resolutions 5, so the 1 below shows that the
    // application-wide setting decides the type.
    ui.mainConfig[103] = 0;
    ConfigEnv().defaultDeviceType2 = [] { return uint8_t{140}; }; // type 0
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(Int(kResolutions), 1);
    NConfigMethods::CloseConfig();
    // Without removing the file, the stored 1 would be kept and the new type would have no effect.
    std::filesystem::remove(DomainFile());
    ui.mainConfig.erase(103); // absent reads -1: type 255
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    EXPECT_EQ(Int(kResolutions), 5);
}

} // namespace
} // namespace qv::test
