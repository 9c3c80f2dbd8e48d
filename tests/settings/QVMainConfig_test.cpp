// The application-wide numbered settings: key strings, checks and defaults on read, writes
// that reach the domain (and none that would change nothing), and write-back that keeps
// other writers' changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "StoreFixture.h"
#include "settings/QVMainConfig.h"

using namespace qv::settings;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

using MainConfigTest = StoreTest;

TEST(MainConfigKeys, KeyStrings)
{
    // A sample of the numbers without a string, including both ends of the gaps 50 to 56 and 87 to
    // 91. -1 and 136 lie just outside the range.
    for (long k : {16, 17, 30, 31, 32, 41, 45, 46, 50, 55, 56, 61, 80, 83, 87, 91, 119, -1, 136})
        EXPECT_FALSE(QVMainConfig::createKeyString(k)) << k;
    // 63 and 64 share one string, as do 26 and 27, and 28 and 29. Both numbers of such a pair
    // therefore reach the same stored entry, and a string does not lead back to a single number.
    const std::pair<long, const char*> named[] = {
        {63, "TAB ID"}, {64, "TAB ID"}, {75, "Show Scan Window"}, {94, "Device Type"},
        {103, "Connected Status For J2XXX"}, {118, "Timer Scan Window Height"}, {120, "Plist Version"},
        {125, "CS Custom Pagesizes"}, {135, "User Login Pop Show"}, {26, "Page Size Code"}, {92, "Quorvane QMPreSettings"},
    };
    for (auto [k, s] : named)
        EXPECT_EQ(QVMainConfig::createKeyString(k), s) << k;
    int count = 0;
    for (long k = 0; k <= 135; ++k)
        count += QVMainConfig::createKeyString(k) ? 1 : 0;
    // 0 to 135 makes 136 numbers, of which 24 have no string, leaving 112. Giving one of the gaps
    // a string means changing this count as well as the table in the next test.
    EXPECT_EQ(count, 136 - 24);
}

TEST(MainConfigKeys, EveryNumberHasItsTabledString)
{
    const std::map<long, std::string> tabled = {
        {0, "Non Viewer"}, {1, "Application ID"}, {2, "Save Folder"}, {3, "File naming method"},
        {4, "File name head"}, {5, "File index digits"}, {6, "File index start"}, {7, "Resolutions"},
        {8, "Color Mode"}, {9, "Button Defination"}, {10, "MMR2"}, {11, "Document mode"},
        {12, "Skip Blank Page"}, {13, "Katamuki Hosei"}, {14, "Muki Hosei"}, {15, "HighQualityImage"},
        {18, "File Format"}, {19, "File Split"}, {20, "Split Page Number"}, {21, "DoMarkerOCR"},
        {22, "MarkerMode"}, {23, "PDFSearchable"}, {24, "PDFPageOcr"}, {25, "PDFLagOcr"},
        {26, "Page Size Code"}, {27, "Page Size Code"}, {28, "Custom Pagesize Code"},
        {29, "Custom Pagesize Code"}, {33, "Multi crop"}, {34, "Mixed Paper Size Scan"},
        {35, "Mixed Paper Size Scan With Multifeed"}, {36, "QTbl"}, {37, "Continue Scan"},
        {38, "Continue Scan For J2180"}, {39, "CS Process Mode"}, {40, "CS Page Size Code"},
        {42, "CS Custom Pagesize Code"}, {43, "Setting Name"}, {44, "Extension App Settings"},
        {47, "First TimesScan Interval"}, {48, "Second TimesScan Interval"}, {49, "HW400 ContinueScan Mode"},
        {57, "Multifeed Delete Scanned File"}, {58, "Setting Index"}, {59, "First Launch Notevault2"},
        {60, "First Launch Notevault1"}, {62, "First Launch List"}, {63, "TAB ID"}, {64, "TAB ID"},
        {65, "Setting Window left"}, {66, "Setting Window top"}, {67, "Compress Rate 1"},
        {68, "Compress Rate 2"}, {69, "Compress Rate 3"}, {70, "Compress Rate 4"}, {71, "Compress Rate 5"},
        {72, "Status window left"}, {73, "Status window top"}, {74, "Show Content View"},
        {75, "Show Scan Window"}, {76, "Auto Connect"}, {77, "Predefine App List"}, {78, "Application List"},
        {79, "Custom Pagesizes"}, {81, "Extension App List"}, {82, "Quickmenu Settings"},
        {84, "Scanning Settings"}, {85, "Custom App Index"}, {86, "Extern App Index"},
        {92, "Quorvane QMPreSettings"}, {93, "Crop Report"}, {94, "Device Type"},
        {95, "Last Connected Devices"}, {96, "Connect Message"}, {97, "PowerOff"}, {98, "PowerOffTime"},
        {99, "Check Glaze paper"}, {100, "First Connect"}, {101, "Main Device Series"},
        {102, "Latest Used Device"}, {103, "Connected Status For J2XXX"}, {104, "Connected Status For HW400"},
        {105, "Escan Connected Status For J2XXX"}, {106, "Escan Connected Status For HW400"},
        {107, "Continue Scan Window Width"}, {108, "Continue Scan Window Height"}, {109, "Auto Connect Wifi"},
        {110, "Wifi Info"}, {111, "PC Wifi Window Left"}, {112, "PC Wifi Window Top"}, {113, "Specified IP"},
        {114, "Reception Port"}, {115, "Set Reception Port"}, {116, "NotFirstLaunch"},
        {117, "Timer Scan Window Width"}, {118, "Timer Scan Window Height"}, {120, "Plist Version"},
        {121, "CropMode Selection Window Width"}, {122, "CropMode Selection Window Height"},
        {123, "CropMode Selection Window X"}, {124, "CropMode Selection Window Y"},
        {125, "CS Custom Pagesizes"}, {126, "Wifi Connected Scanner"}, {127, "BatteryPowerOffTime"},
        {128, "Wifi Connected Mac Address"}, {129, "EScanMode"}, {130, "EScanModeForHW400"},
        {131, "Show EScan Message"}, {132, "J2XXX Support Escan"}, {133, "HW400 Support Escan"},
        {134, "QvCloud Mode"}, {135, "User Login Pop Show"}
    };
    // Runs one past each end of the range, and a number missing from the table must give no
    // string. A key added without its table row therefore fails here instead of going unnoticed.
    for (long k = -1; k <= 136; ++k) {
        auto it = tabled.find(k);
        if (it == tabled.end())
            EXPECT_FALSE(QVMainConfig::createKeyString(k)) << k;
        else
            EXPECT_EQ(QVMainConfig::createKeyString(k), it->second) << k;
    }
}

TEST_F(MainConfigTest, ReadsCheckAndDefaultInTheCopyOnly)
{
    // Most of these values are ones a read refuses: 0 for the scan interval, 2 for the device
    // series and 5 for both Continue Scan keys. Only TAB ID holds a value that comes back as
    // stored.
    Store(PlistValue(PlistDictionary{{"First TimesScan Interval", PlistValue(0)},
                                     {"Main Device Series", PlistValue(2)},
                                     {"Continue Scan", PlistValue(5)},
                                     {"Continue Scan For J2180", PlistValue(5)},
                                     {"TAB ID", PlistValue(3)}}));
    QVMainConfig c;
    ASSERT_EQ(c.openConfig(32), 0u);
    // Defaults belong to the key, not to the stored value: the same 5 reads as 0 under 37 and as 1
    // under 38. Keys 95, 100 and 96 are not stored and give -1, 0 and 1. 17 has no key string and
    // gives -1.
    const std::pair<long, long> reads[] = {{95, -1}, {47, 4}, {101, -1}, {37, 0}, {38, 1}, {64, 3}, {100, 0}, {96, 1}, {17, -1}};
    for (auto [k, v] : reads)
        EXPECT_EQ(c.readIntValueForKey(k), v) << k;
    EXPECT_FALSE(c.readObjectValueForKey(17));
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "First TimesScan Interval"), 0); // not written back by a read
    // A plain read of 95 gave -1; setting its default explicitly makes it 32, the number passed to
    // openConfig.
    c.setDefaultSettingsForKey(95);
    EXPECT_EQ(c.readIntValueForKey(95), 32);
}

TEST_F(MainConfigTest, WritesReachTheDomainAtOnce)
{
    QVMainConfig c;
    ASSERT_EQ(c.openConfig(32), 0u);
    // The value comes first and the key number second. Both are integers, so swapped arguments
    // would still compile and address another key.
    c.saveConfigValue(1, 129);
    c.saveConfigValue(1, 17); // no key string: nothing
    PlistValue wifi(PlistDictionary{{"Ip", PlistValue("192.0.2.7")}});
    c.saveObjectConfigValue(&wifi, 110);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "EScanMode"), 1);
    EXPECT_EQ(*stored.find("Wifi Info")->find("Ip")->string(), "192.0.2.7");
    // The removal takes effect in both places, the stored domain and the open copy, with no
    // saveConfigToPlist call.
    c.removeObjectConfigValue(110);
    EXPECT_FALSE(Stored().find("Wifi Info"));
    EXPECT_FALSE(c.readObjectValueForKey(110));
}

TEST_F(MainConfigTest, FailedObjectWriteLeavesTheCopyUnchanged)
{
    QVMainConfig c;
    ASSERT_EQ(c.openConfig(32), 0u);
    // create_directory makes a single level only, so the parent folder has to exist first. The
    // path is blocked after openConfig, so that the write is what meets it.
    platform::EnsureFolder(DomainFile().parent_path());
    std::filesystem::create_directory(DomainFile()); // the domain cannot be written
    PlistValue list(PlistArray{PlistValue("aa:bb")});
    c.saveObjectConfigValue(&list, 128);
    // The copy must not show a list that never reached the domain, or later reads would disagree
    // with what is stored.
    EXPECT_FALSE(c.readObjectValueForKey(128));
}

TEST_F(MainConfigTest, WriteBackKeepsOtherWritersChanges)
{
    Store(PlistValue(PlistDictionary{{"PowerOffTime", PlistValue(240)}, {"Resolutions", PlistValue(1)}}));
    QVMainConfig stale;
    // Its copy holds PowerOffTime 240 and Resolutions 1 from here on, both out of date by the time
    // it saves.
    ASSERT_EQ(stale.openConfig(32), 0u);
    // Another writer changes the domain while the copy is open.
    QVMainConfig other;
    ASSERT_EQ(other.openConfig(32), 0u);
    other.saveConfigValue(60, 98);
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    // The numbered settings and the family settings share one domain, so this save changes an
    // entry that the stale copy also holds.
    NConfigMethods::SetConfig(kResolutions, 3L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);

    // Unlike saveConfigValue, this changes the open copy; saveConfigToPlist below brings it to the
    // domain.
    stale.setConfigValue(700, 107);
    EXPECT_EQ(stale.readIntValueForKey(47), 4); // repaired in the copy
    // The save merges only what this copy changed: the 700 and the repaired 4 are written, while
    // 60 and 3 from the other writers stay. Writing the whole copy would bring back 240 and 1.
    ASSERT_EQ(stale.saveConfigToPlist(), 0u);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Continue Scan Window Width"), 700);
    EXPECT_EQ(IntIn(&stored, "First TimesScan Interval"), 4);
    EXPECT_EQ(IntIn(&stored, "PowerOffTime"), 60);
    EXPECT_EQ(IntIn(&stored, "Resolutions"), 3);
}

// A save that leaves the stored entries as they are writes no file: a start-up that finds
// nothing to repair leaves the domain untouched.
TEST_F(MainConfigTest, SavingWhatIsStoredWritesNothing)
{
    Store(PlistValue(PlistDictionary{{"EScanMode", PlistValue(1)}, {"Wifi Info", PlistValue(PlistArray{})}}));
    // A write puts a new file in place of the old one, so the inode number tells of a rewrite even
    // when the content is the same. 0 stands for a file that cannot be found.
    auto inode = [] {
        struct stat st {};
        return ::stat(DomainFile().c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    // Without this check a missing file would give 0 both times and the comparison below would
    // pass for nothing.
    ASSERT_NE(before, ino_t(0));
    QVMainConfig c;
    ASSERT_EQ(c.openConfig(32), 0u);
    // Each call up to the save asks for what is already stored: the same 1, an equal empty array,
    // the removal of an absent key, and the same 1 again through the copy.
    c.saveConfigValue(1, 129);
    const PlistValue empty = PlistValue::MakeArray();
    c.saveObjectConfigValue(&empty, 110);
    c.removeObjectConfigValue(128); // not stored
    c.setConfigValue(1, 129);
    EXPECT_EQ(c.saveConfigToPlist(), 0u);
    EXPECT_EQ(inode(), before);
    // A real change is written.
    c.saveConfigValue(0, 129);
    // Going from 1 to 0 must replace the file, which also shows that the inode comparison above
    // can detect a write.
    EXPECT_NE(inode(), before);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "EScanMode"), 0);
}

} // namespace
} // namespace qv::test
