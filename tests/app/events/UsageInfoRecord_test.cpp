// The usage record's mappings: the cases where a wrong table entry would mislead whoever
// reads the record (format, brightness outside the table, errors, connection, units).
#include "app/events/UsageInfoRecord.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::app;

int64_t Int(const qv::platform::PlistValue& r, const char* key) { return *r.find(key)->integer(); }

TEST(UsageInfoRecord, MapsTheSnapshotAndTheScansOutcome)
{
    UsageContext c;
    c.hardwareType = 16;
    c.deviceName = "kT900";
    c.serialNumber = "SN";
    c.overWifi = true; // the kT900 over Wi-Fi keeps its serial number out
    c.settings.iFileFormat = 2;
    c.settings.iMonoLevel = 138;
    c.settings.iColorMode = 4;
    c.settings.iPageSizeCode = 32823;
    c.settings.iUintProcessPageSize = 21;
    c.settings.iCompressQTbl = 450;
    c.lastScanError = 21;
    c.namingMethod = 3;
    c.counterDigits = 4;
    c.quickMenuOn = true;
    c.quickMenuPreset = 7;
    auto r = CreateInfoForCollectTool(c);
    EXPECT_EQ(r.find("SerialNumber"), nullptr);
    EXPECT_EQ(Int(r, "ConnectType"), 1);
    EXPECT_EQ(Int(r, "FileFormat"), 1);
    EXPECT_EQ(Int(r, "BrightnessSetting"), 5);
    EXPECT_EQ(Int(r, "ColorMode"), 2);
    EXPECT_EQ(Int(r, "PageSize"), 11);
    EXPECT_EQ(Int(r, "UintPageSize_Seperate"), 99);
    EXPECT_EQ(Int(r, "Compression"), 2);
    EXPECT_EQ(Int(r, "ScanResult"), 1);
    EXPECT_EQ(Int(r, "ScanError"), 11);
    EXPECT_EQ(Int(r, "FileNamingMethod"), 4);
    EXPECT_EQ(Int(r, "QMMode"), 4);
    EXPECT_EQ(r.find("ExtAppName"), nullptr); // added by the hand-off

    // A clean PDF scan on a USB scanner of the unit-less family.
    UsageContext clean;
    clean.hardwareType = 22;
    clean.serialNumber = "SN";
    clean.settings.iUintProcessMode = 2;
    clean.settings.iUintProcessPageSize = 18;
    clean.settings.iMonoLevel = 255;
    r = CreateInfoForCollectTool(clean);
    EXPECT_EQ(*r.find("SerialNumber")->string(), "SN");
    EXPECT_EQ(Int(r, "FileFormat"), 0);
    EXPECT_EQ(Int(r, "ScanResult"), 0);
    EXPECT_EQ(Int(r, "ScanError"), 0);
    EXPECT_EQ(Int(r, "BrightnessSetting"), 10);
    EXPECT_EQ(Int(r, "UintProcessMode"), 0);
    EXPECT_EQ(Int(r, "UintPageSize_Unit"), 0);
    EXPECT_EQ(Int(r, "FileNamingMethod"), 10);
    EXPECT_EQ(Int(r, "QMMode"), 0);
}

} // namespace
