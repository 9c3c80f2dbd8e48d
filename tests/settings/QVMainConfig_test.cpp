// The application-wide numbered settings: key strings, checks and defaults on read, writes
// that reach the domain, and write-back that keeps other writers' changes.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "settings/QVMainConfig.h"

using namespace qv::settings;
using qv::platform::PlistValue;

namespace qv::test {
namespace {

using MainConfigTest = StoreTest;

TEST(MainConfigKeys, KeyStrings)
{
    for (long k : {16, 17, 30, 31, 32, 41, 45, 46, 50, 55, 56, 61, 80, 83, 87, 91, 119, -1, 136})
        EXPECT_FALSE(QVMainConfig::createKeyString(k)) << k;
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
    EXPECT_EQ(count, 136 - 24);
}

TEST_F(MainConfigTest, ReadsCheckAndDefaultInTheCopyOnly)
{
    Store(PlistValue(PlistDictionary{{"First TimesScan Interval", PlistValue(0)},
                                     {"Main Device Series", PlistValue(2)},
                                     {"Continue Scan", PlistValue(5)},
                                     {"Continue Scan For J2180", PlistValue(5)},
                                     {"TAB ID", PlistValue(3)}}));
    QVMainConfig c;
    ASSERT_EQ(c.openConfig(32), 0u);
    const std::pair<long, long> reads[] = {{95, -1}, {47, 4}, {101, -1}, {37, 0}, {38, 1}, {64, 3}, {100, 0}, {96, 1}, {17, -1}};
    for (auto [k, v] : reads)
        EXPECT_EQ(c.readIntValueForKey(k), v) << k;
    EXPECT_FALSE(c.readObjectValueForKey(17));
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "First TimesScan Interval"), 0); // not written back by a read
    c.setDefaultSettingsForKey(95);
    EXPECT_EQ(c.readIntValueForKey(95), 32);
}

TEST_F(MainConfigTest, WritesReachTheDomainAtOnce)
{
    QVMainConfig c;
    ASSERT_EQ(c.openConfig(32), 0u);
    c.saveConfigValue(1, 129);
    c.saveConfigValue(1, 17); // no key string: nothing
    PlistValue wifi(PlistDictionary{{"Ip", PlistValue("192.0.2.7")}});
    c.saveObjectConfigValue(&wifi, 110);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "EScanMode"), 1);
    EXPECT_EQ(*stored.find("Wifi Info")->find("Ip")->string(), "192.0.2.7");
    c.removeObjectConfigValue(110);
    EXPECT_FALSE(Stored().find("Wifi Info"));
    EXPECT_FALSE(c.readObjectValueForKey(110));
}

TEST_F(MainConfigTest, FailedObjectWriteLeavesTheCopyUnchanged)
{
    QVMainConfig c;
    ASSERT_EQ(c.openConfig(32), 0u);
    platform::EnsureFolder(DomainFile().parent_path());
    std::filesystem::create_directory(DomainFile()); // the domain cannot be written
    PlistValue list(PlistArray{PlistValue("aa:bb")});
    c.saveObjectConfigValue(&list, 128);
    EXPECT_FALSE(c.readObjectValueForKey(128));
}

TEST_F(MainConfigTest, WriteBackKeepsOtherWritersChanges)
{
    Store(PlistValue(PlistDictionary{{"PowerOffTime", PlistValue(240)}, {"Resolutions", PlistValue(1)}}));
    QVMainConfig stale;
    ASSERT_EQ(stale.openConfig(32), 0u);
    // Another writer changes the domain while the copy is open.
    QVMainConfig other;
    ASSERT_EQ(other.openConfig(32), 0u);
    other.saveConfigValue(60, 98);
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    NConfigMethods::SetConfig(kResolutions, 3L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);

    stale.setConfigValue(700, 107);
    EXPECT_EQ(stale.readIntValueForKey(47), 4); // repaired in the copy
    ASSERT_EQ(stale.saveConfigToPlist(), 0u);
    PlistValue stored = Stored();
    EXPECT_EQ(IntIn(&stored, "Continue Scan Window Width"), 700);
    EXPECT_EQ(IntIn(&stored, "First TimesScan Interval"), 4);
    EXPECT_EQ(IntIn(&stored, "PowerOffTime"), 60);
    EXPECT_EQ(IntIn(&stored, "Resolutions"), 3);
}

} // namespace
} // namespace qv::test
