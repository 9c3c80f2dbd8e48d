// Carrier-sheet settings of a scan: the choice, the mirror in the page-combining domain
// and the page-size record of the carrier-sheet image processing.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/folders/Folders.h"
#include "scan/start/CarrierSheetSettings.h"
#include "support/TempHome.h"

namespace qv::scan {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;

// The last test writes this domain's plist directly, so the name must match the domain that
// ReadCurrentCarrierSheetSettings reads; otherwise the 2 stored there would never come back.
const char* const kUniteDomain = "com.kyr.QuorvaneManager.Unite";

TEST(CarrierSheetSettings, OutputImageSizeCodes)
{
    struct Case {
        long mode, spread, separate;
        int custom;
        int32_t expected;
    };
    // Mode 1 looks only at the spread size, so custom code 3 with spread 1 still ends as 99. Mode
    // 2 looks at the separate size unless a custom code is set: size 5 alone gives 0, but with
    // custom code 3 it gives 22 and with 1 it gives 20. Codes outside the known ones, such as
    // custom 6, give 99, and mode 3 gives 0.
    const Case cases[] = {
        {1, 18, 0, 0, 3},  {1, 19, 0, 0, 6},  {1, 20, 0, 0, 8},  {1, 1, 0, 3, 99},
        {2, 0, 2, 0, 100}, {2, 0, 5, 0, 0},   {2, 0, 9, 0, 7},   {2, 0, 17, 0, 13},
        {2, 0, 18, 0, 99}, {2, 0, 1, 0, 99},  {2, 0, 5, 3, 22},  {2, 0, 5, 1, 20},
        {2, 0, 5, 6, 99},  {3, 18, 5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarrierOutputImageSize(c.mode, c.spread, c.separate, c.custom), c.expected)
            << c.mode << "/" << c.spread << "/" << c.separate << "/" << c.custom;
}

TEST(CarrierSheetSettings, ApplicationValuesOverTheProfile)
{
    QVCarrierSheetSources s;
    // The order is process mode, spread size, separate size, custom code.
    s.profile = {2, 18, 21, 104};
    EXPECT_EQ(ChooseCarrierSheetSettings(s).customCode, 104); // separate size 21 is the custom size
    s.extApp = true;
    s.extMode = 2;
    s.extSeparate = 7;
    EXPECT_EQ(ChooseCarrierSheetSettings(s).separateSize, 21); // not accepted by the coordinator
    s.extSeparateAccepted = true;
    const QVCarrierSheetSettings v = ChooseCarrierSheetSettings(s);
    EXPECT_EQ(v.separateSize, 7);
    // The custom code belongs to separate size 21, so replacing that size with 7 drops 104 to 0.
    EXPECT_EQ(v.customCode, 0);
    s.extMode = 1;
    EXPECT_EQ(ChooseCarrierSheetSettings(s).processMode, 1);
}

class CarrierDomainTest : public test::TempHomeTest {
protected:
    void SetUp() override { ASSERT_TRUE(platform::EnsureFolder(platform::PreferencesFolder())); }
    // Builds one custom page entry. Unit 0 sizes reach the record unchanged, while unit 1 sizes
    // are inches and are multiplied by 25.4.
    static PlistValue Page(double w, double h, int unit, int id)
    {
        PlistValue e = PlistValue::MakeDictionary();
        e.set("Custom Pagesize Name", "size");
        e.set("Width", w);
        e.set("Height", h);
        e.set("Unit", unit);
        e.set("Custom Pagesize ID", id);
        return e;
    }
};

TEST_F(CarrierDomainTest, RecordFromTheMirroredSettings)
{
    platform::PlistArray pages{Page(100, 150, 0, 101), Page(4, 6, 1, 102), Page(120, 200, 0, 103)};
    const PlistValue customPages{pages};
    // Custom code 103 is the ID of the third page, which is what turns into output size 22 below.
    ASSERT_EQ(WriteCurrentCarrierSheetSettings({2, 18, 5, 103}, &customPages, false), 0u);

    // None of the values written is 9, so a setting that the read fails to fill in shows up.
    QVCarrierSheetSettings back{9, 9, 9, 9};
    ASSERT_EQ(ReadCurrentCarrierSheetSettings(&back), 0u);
    EXPECT_EQ(back.processMode, 2);
    EXPECT_EQ(back.spreadSize, 18);
    EXPECT_EQ(back.separateSize, 5);
    EXPECT_EQ(back.customCode, 103);

    QV_A3_PAGESIZE_PROPERTY record;
    // Filling with 0xFF makes every double a NaN, so the zero checks on the missing entries pass
    // only if the call really writes them.
    std::memset(&record, 0xFF, sizeof record);
    ASSERT_EQ(ChangeLocalPaperSizeParam(&record), 0u);
    EXPECT_EQ(record.procType, 2);
    EXPECT_EQ(record.outputImageSize, 22); // custom entry 3, whatever the separate size says
    EXPECT_DOUBLE_EQ(record.A3custPageSize[0].dHorizontal, 100);
    EXPECT_DOUBLE_EQ(record.A3custPageSize[0].dVertical, 150);
    EXPECT_DOUBLE_EQ(record.A3custPageSize[1].dHorizontal, 4 * 25.4);
    EXPECT_DOUBLE_EQ(record.A3custPageSize[1].dVertical, 6 * 25.4);
    EXPECT_DOUBLE_EQ(record.A3custPageSize[2].dVertical, 200);
    EXPECT_EQ(record.A3custPageSize[3].dHorizontal, 0); // missing entries are zero
    EXPECT_EQ(record.A3custPageSize[4].dVertical, 0);

    // The record's bytes as the image processing receives them.
    unsigned char bytes[88];
    // 88 bytes are two 32-bit integers followed by five pairs of doubles: 8 + 5 * 16.
    std::memcpy(bytes, &record, sizeof bytes);
    const int32_t head[2] = {2, 22};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
    double first[2];
    std::memcpy(first, bytes + 8, sizeof first);
    EXPECT_DOUBLE_EQ(first[0], 100);
    EXPECT_DOUBLE_EQ(first[1], 150);

    // Null custom pages leave the stored sizes alone. Mode 1 takes spread 19, giving 6, and
    // ignores separate size 5.
    ASSERT_EQ(WriteCurrentCarrierSheetSettings({1, 19, 5, 0}, nullptr, false), 0u);
    ASSERT_EQ(ChangeLocalPaperSizeParam(&record), 0u);
    EXPECT_EQ(record.procType, 1);
    EXPECT_EQ(record.outputImageSize, 6);
    EXPECT_DOUBLE_EQ(record.A3custPageSize[0].dHorizontal, 100); // the sizes stay in the domain
}

TEST_F(CarrierDomainTest, ReadingLeavesMissingKeysAlone)
{
    platform::WritePlistFileAtomic(platform::PreferencesFile(kUniteDomain),
                                   PlistValue(PlistDictionary{{"Process Mode", PlistValue(2)}}));
    // The file holds just the process mode, so the other fields must keep the 7 they start with.
    QVCarrierSheetSettings v{7, 7, 7, 7};
    ASSERT_EQ(ReadCurrentCarrierSheetSettings(&v), 0u);
    EXPECT_EQ(v.processMode, 2);
    EXPECT_EQ(v.spreadSize, 7);
    EXPECT_EQ(v.customCode, 7);
}

} // namespace
} // namespace qv::scan
