// The J2180 class as a whole: the property check before a job, the carrier-sheet size and
// the decoding of its device memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/folders/Folders.h"
#include "platform/imaging/QvSvcTypes.h"
#include "tests/drivers/j2180/J2180Fixture.h"

namespace qv::test {
namespace {

// Property block that DoCheckPropList accepts, so each case below can change a field or two and
// trace the result to that change. Size code 0x8002 is the custom size, which makes the width and
// length count. Both sit just inside their limits: 8.65 and 14.86 inches are already refused, as
// is 601 dpi.
QV_PROP_BLOCK ValidProps()
{
    QV_PROP_BLOCK p{};
    p.SCAN_FACE = 1;
    p.SCAN_RES_X = p.SCAN_RES_Y = 600;
    p.PAGES_SIZE_CODE = 0x8002;
    p.CUST_PAGE_WIDTH = 8.64;
    p.CUST_PAGE_LENGTH = 14.855;
    return p;
}

TEST(J2180Class, PropertyChecks)
{
    struct Case {
        const char* name;
        std::function<void(QV_PROP_BLOCK&)> change;
        QVResult result;
    };
    // The 9-pixel case works at 600 dpi, where 0.01 inch is 6 pixels. Size code 0x8001 passes with
    // a width of 99 because the custom dimensions are then not checked. The face 0 case breaks the
    // face and the resolution together and expects the face's code, which fixes the order of those
    // two checks.
    const Case cases[] = {
        {"8.64 x 14.855 in at 600 dpi", [](QV_PROP_BLOCK&) {}, 0},
        {"8.65 in wide", [](QV_PROP_BLOCK& p) { p.CUST_PAGE_WIDTH = 8.65; }, 0xD004001B},
        {"14.86 in long", [](QV_PROP_BLOCK& p) { p.CUST_PAGE_LENGTH = 14.86; }, 0xD004001B},
        {"under 9 pixels", [](QV_PROP_BLOCK& p) { p.CUST_PAGE_WIDTH = 0.01; }, 0xD004001B},
        {"any size outside custom", [](QV_PROP_BLOCK& p) { p.PAGES_SIZE_CODE = 0x8001, p.CUST_PAGE_WIDTH = 99; }, 0},
        {"back side", [](QV_PROP_BLOCK& p) { p.SCAN_FACE = 2; }, 0xD0040025},
        {"both sides", [](QV_PROP_BLOCK& p) { p.SCAN_FACE = 3; }, 0xD0040025},
        {"face 0 before all else", [](QV_PROP_BLOCK& p) { p.SCAN_FACE = 0, p.SCAN_RES_X = 0; }, 0xD0040025},
        {"601 dpi across", [](QV_PROP_BLOCK& p) { p.SCAN_RES_X = 601; }, 0xD004001C},
        {"0 dpi down", [](QV_PROP_BLOCK& p) { p.SCAN_RES_Y = 0; }, 0xD004001D},
        {"mixed sizes 3", [](QV_PROP_BLOCK& p) { p.MIXEDPAPERSIZE_SUPPORT = 3; }, 0xD0040034},
        {"colour mode 4", [](QV_PROP_BLOCK& p) { p.COLOR_MODE = 4; }, 0xD004001E},
        {"gamma 2", [](QV_PROP_BLOCK& p) { p.GAMMA_CONV_TYPE = 2; }, 0xD0040020},
        {"blank skip 2", [](QV_PROP_BLOCK& p) { p.BLANK_SKIP = 2; }, 0xD0040021},
        {"direction 2", [](QV_PROP_BLOCK& p) { p.DIRECTION_ADJUST = 2; }, 0xD004002A},
        {"inclination 2", [](QV_PROP_BLOCK& p) { p.INCLINATION_ADJUST = 2; }, 0xD0040022},
        {"compression 2", [](QV_PROP_BLOCK& p) { p.COMPRESS_TYPE = 2; }, 0xD0040023},
    };
    QVDevCtlJ2180 dev;
    for (const Case& c : cases) {
        // One device serves all the cases, so the whole block is renewed first; otherwise the
        // previous case's bad value would still be there.
        dev.m_stProp = ValidProps();
        c.change(dev.m_stProp);
        EXPECT_EQ(dev.DoCheckPropList(), c.result) << c.name;
    }
}

TEST(J2180Class, CarrierSheetSize)
{
    struct Case {
        uint32_t pageSize, lines;
        uint16_t yRes;
        // The line count is judged against the vertical resolution. At 300 dpi the limit falls
        // between 4318 and 4319 lines, about 14.4 inches, and 8638 lines at 600 dpi are the same
        // length as 4319 at 300. Size code 0x8002 gives false even for 99999 lines.
        bool a3;
    } cases[] = {{0x8001, 4319, 300, true}, {0x8001, 4318, 300, false}, {0x8003, 4319, 300, true},
                 {0x8002, 99999, 300, false}, {0x8001, 0, 300, false}, {0x8001, 8638, 600, true}};
    QVDevCtlJ2180 dev;
    for (const Case& c : cases) {
        dev.m_stProp.PAGES_SIZE_CODE = c.pageSize;
        dev.m_stProp.SCAN_RES_Y = c.yRes;
        EXPECT_EQ(dev.IsA3CarrierSheetSize(c.lines), c.a3) << c.lines << " at " << c.yRes;
    }
}

// The profile name that initialisation returns must also exist as a file in the resources folder,
// so renaming one without the other fails here.
TEST(J2180Class, InitialisesWithItsProfileAndFourGammaTables)
{
    QVDevCtlJ2180 dev;
    std::string profile;
    ASSERT_EQ(dev.DoInitailize(&profile), 0u);
    EXPECT_EQ(profile, "Quorvane J2180.icm");
    EXPECT_TRUE(std::filesystem::exists(platform::ResourcesFolder() / profile));
    EXPECT_TRUE(dev.m_pDocGammaLUT && dev.m_pBizCardGammaLUT && dev.m_pGammaCSNml && dev.m_pGammaCSDoc);
    // The carrier-sheet tables reach the page processing.
    QVSVC_IMAGE_GLOBAL_PARAMS params;
    dev.CreateSvcImgGlobalParams(&params);
    EXPECT_EQ(params.pCSNmlGammaLUT, dev.m_pGammaCSNml);
    EXPECT_EQ(params.pCSDocGammaLUT, dev.m_pGammaCSDoc);
}

// Values a fresh object holds before any scanner is bound. bSend starts true, the value it also
// has once a scan start has sent the shading; a new calibration sets it to false.
TEST(J2180Class, Defaults)
{
    QVDevCtlJ2180 dev;
    EXPECT_EQ(dev.m_stControlPara.ucCompType, 0x81);
    EXPECT_EQ(dev.m_stControlPara.ucCompArg, 5);
    EXPECT_EQ(dev.m_stAGCData.uiGain_Front, 0x2700);
    EXPECT_TRUE(dev.m_stEffectiveClb.bSend[2] && dev.m_stEffectiveClb.bSend[3]);
    EXPECT_EQ(dev.m_ulButtonPressTime, UINT64_MAX);
    EXPECT_EQ(dev.m_nUseFactoryAGC, 1);
    EXPECT_FALSE(dev.isMultiScan()); // no driver bound
}

// Opens the device and brings up its main firmware before each test, so that the memory commands
// have something to answer them.
class J2180Memory : public J2180Test {
protected:
    void SetUp() override
    {
        J2180Test::SetUp();
        Open();
        RunMainFirmwareOnUsbPower();
    }
};

TEST_F(J2180Memory, Decoding)
{
    // All bytes start at zero, so a nonzero result below can come only from the bytes set here.
    std::array<uint8_t, 256> e{};
    e[0x30] = 0x34, e[0x31] = 0x12, e[0x3C] = 0x01;
    e[0x35] = 0x9B;
    e[0x0A] = 0x35;
    e[0x38] = 0x83;
    e[0xA3] = 90, e[0xA4] = 0, e[0xA5] = 110;
    Model().SetEeprom(e);
    uint32_t c1, c2, c3;
    ASSERT_EQ(dev->DoGetCount(&c1, &c2, &c3), 0u);
    // The second counter is spread over three bytes: 0x34 at 0x30 is the lowest, 0x12 at 0x31 the
    // middle and 0x01 at 0x3C the highest, which gives 0x011234.
    EXPECT_EQ(c2, 0x011234u);
    ASSERT_EQ(dev->GetParamsFromEEPROM(), 0u);
    const J620_PARA_FROM_EEPROM& p = dev->m_stParaFromEEPROM;
    EXPECT_EQ(p.s8XUserOffset[0], -35);
    EXPECT_EQ(p.s8YUserOffset[0], -12);
    EXPECT_EQ(p.s8YMagnification[0], 21);
    EXPECT_EQ(p.s8YMagnification[1], 21);
    EXPECT_EQ(p.s8YUserMagnificaiton[0], 3); // every model takes it
    EXPECT_EQ(p.s8YUserMagnificaiton[1], 3);
    EXPECT_EQ(p.u8WhtAdjColor[0][2], 110);
    // Byte 0x09, the factory temperature, was left at zero.
    EXPECT_EQ(p.u8Thermistor, 0);
}

TEST_F(J2180Memory, TemperatureCorrection)
{
    // The correction starts at a drop of 24 from the factory temperature: 30 against 6 gives 5,
    // while 30 against 7, a drop of 23, gives 0. A factory byte of 0xFF gives no correction
    // however low the reading is. A reading of 0xFF fails the call.
    struct Case {
        uint8_t factory, reading;
        QVResult result;
        int8_t correction;
        uint8_t kept; // u8Thermistor after the call
    } cases[] = {{30, 6, 0, 5, 30}, {30, 7, 0, 0, 30}, {0xFF, 3, 0, 0, 0xFF}, {30, 0xFF, 0xD004000D, 0, 0}};
    for (const Case& c : cases) {
        std::array<uint8_t, 256> e{};
        e[0x09] = c.factory;
        Model().SetEeprom(e);
        Model().SetThermistor(c.reading);
        // Cleared for each row, so that a correction or temperature from the row before cannot
        // pass for this row's result.
        dev->m_stParaFromEEPROM = {};
        EXPECT_EQ(dev->GetParamsFromEEPROM(), c.result) << int(c.reading);
        EXPECT_EQ(dev->m_stParaFromEEPROM.s8YThermistorMagnification[0], c.correction) << int(c.reading);
        EXPECT_EQ(dev->m_stParaFromEEPROM.u8Thermistor, c.kept) << int(c.reading);
    }
}

TEST_F(J2180Memory, FirstUseDateAndPrnu)
{
    std::array<uint8_t, 256> e{};
    // A date is already stored, so SetFirstReadDate must succeed without replacing it.
    e[0x60] = 24, e[0x61] = 5, e[0x62] = 6;
    Model().SetEeprom(e);
    ASSERT_EQ(dev->SetFirstReadDate(), 0u);
    EXPECT_EQ(Model().Eeprom()[0x60], 24); // kept
    // A list of 70 marked pixels keeps the lowest 64, and reads back the same.
    std::strcpy(dev->m_szFirmwareRevision, "0A10");
    // Marks pixels 100 to 169. The lowest 64 of them are 100 to 163, hence the checks on both
    // sides of that edge below.
    for (uint32_t i = 0; i < 70; ++i)
        dev->m_byPRNUMap[0][100 + i] = 1;
    ASSERT_EQ(dev->Save_PRNU(), 0u);
    EXPECT_EQ(Model().CommittedEeprom()[0x63], 1);
    // Wiping the map in memory makes sure that the marks counted below were read back from the
    // device.
    std::memset(dev->m_byPRNUMap, 0, sizeof dev->m_byPRNUMap);
    // Set by hand to match the 1 just committed at byte 0x63, since the parameters are not read
    // again after the save.
    dev->m_stParaFromEEPROM.u8PrnuVersion = 1;
    ASSERT_EQ(dev->Load_PRNU(), 0u);
    int marked = 0;
    for (uint8_t m : dev->m_byPRNUMap[0])
        marked += m;
    EXPECT_EQ(marked, 64);
    EXPECT_EQ(dev->m_byPRNUMap[0][163], 1);
    EXPECT_EQ(dev->m_byPRNUMap[0][164], 0);
    // Clearing must reach the committed memory as well as the object's own valid flag.
    ASSERT_EQ(dev->Clear_PRNU(), 0u);
    EXPECT_EQ(Model().CommittedEeprom()[0x63], 0);
    EXPECT_EQ(dev->m_wPRNUValid, 0);
}

} // namespace
} // namespace qv::test
