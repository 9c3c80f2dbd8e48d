// The J840 class on its simulated scanner: identification, creation without correction
// values, the property limits, golden bytes of its mode pages and windows per setting,
// the page length after each sheet (business cards judged one by one) and the A3
// carrier-sheet test by length.
#include "CmdBlockFamilies.h"

namespace qv::test {
namespace {

using J840Test = FamilyTest<kJ840, QVDevCtlJ840>;

// The names are sixteen characters, padded with spaces. Each refused row repeats ids that pass
// with a null name, so the name alone causes the refusal.
TEST_F(J840Test, IdentifiesItsProducts)
{
    const IdentityCase cases[] = {
        {0x10FE, 10, nullptr, 0},
        {0x1155, 11, nullptr, 0},
        {0x1135, 12, nullptr, 0},
        {0x116F, 13, nullptr, 0},
        {0x1135, 12, "Quorvane J840   ", kQVErrBadProduct},
        {0x10FE, 10, "zk-7342RTW3     ", kQVErrBadProduct},
    };
    ExpectIdentities(cases);
    // Changed only after the identity cases, since a wrong vendor fails the same condition check
    // with its own code.
    Model().SetVendor("VELMORB ");
    EXPECT_EQ(Dev().DoCheckDeviceCondition(), kQVErrBadVendor);
}

TEST_F(J840Test, CreationReadsNoCorrectionValues)
{
    // A non-zero start makes the zero expected after creation prove that CreateDevice reset the
    // counter.
    g_nCount = 7;
    ASSERT_EQ(Dev().CreateDevice(), 0u);
    EXPECT_EQ(g_nCount.load(), 0);
    for (const std::string& t : Model().CommandTrace())
        EXPECT_TRUE(t.find("HOSEI") == std::string::npos && t.find("OFFSET") == std::string::npos) << t;
    // Comparing the whole structure with a zeroed one covers each correction value without naming
    // it, so a field added later is checked too.
    const QV7342_HOSEI_PARAMS zero{};
    EXPECT_EQ(std::memcmp(&Dev().m_stHoseiParams, &zero, sizeof zero), 0);
    std::string profile;
    EXPECT_EQ(Dev().DoInitailize(&profile), 0u);
    EXPECT_EQ(profile, "Quorvane J840.icm");
}

TEST_F(J840Test, PropertyLimits)
{
    struct Case {
        const char* name;
        // Applied after the valid baseline is filled in, so a case states only the one property it
        // pushes to or past its limit.
        std::function<void(QV_PROP_BLOCK&)> set;
        QVResult expected;
    };
    // Size limits are probed in steps of a hundredth of an inch. At 600 dpi, 34 in is 20400 lines
    // and passes, while 34.01 in is 20406 and is refused; 8.7 in is 5220 pixels and passes, 8.71
    // in is 5226 and is refused.
    const Case cases[] = {
        {"custom 8.7 in wide at 600 dpi", [](auto& p) { p.CUST_PAGE_WIDTH = 8.7; }, 0},
        {"custom 8.71 in wide", [](auto& p) { p.CUST_PAGE_WIDTH = 8.71; }, kQVErrReservation},
        {"custom 34 in long at 600 dpi", [](auto& p) { p.CUST_PAGE_LENGTH = 34; }, 0},
        {"custom 34.01 in long", [](auto& p) { p.CUST_PAGE_LENGTH = 34.01; }, kQVErrReservation},
        {"mixed sizes 2", [](auto& p) { p.MIXEDPAPERSIZE_SUPPORT = 2; }, 0},
        {"mixed sizes 3", [](auto& p) { p.MIXEDPAPERSIZE_SUPPORT = 3; }, kQVErrMixedPaperSize},
        {"601 dpi across", [](auto& p) { p.SCAN_RES_X = 601; }, kQVErrResolutionX},
        {"blank skip 2", [](auto& p) { p.BLANK_SKIP = 2; }, kQVErrBlankSkip},
    };
    for (const Case& c : cases) {
        QV_PROP_BLOCK& p = Dev().m_stProp;
        // The block belongs to the device and outlives the case, so without this reset one case's
        // bad value would fail the next.
        p = {};
        p.SCAN_FACE = 3;
        p.SCAN_RES_X = p.SCAN_RES_Y = 600;
        // This code goes with the custom width and length below; the custom-size cases depend on
        // it.
        p.PAGES_SIZE_CODE = 0x8002;
        p.CUST_PAGE_WIDTH = 8.5;
        p.CUST_PAGE_LENGTH = 11;
        c.set(p);
        EXPECT_EQ(Dev().DoCheckPropList(), c.expected) << c.name;
    }
}

// Golden bytes of the mode pages and the window of each setting.
struct SettingCase {
    // The name becomes part of the test's name, so it must be unique and hold only letters and
    // digits, or underscores.
    const char* name;
    uint32_t code;
    uint8_t mixed;
    uint8_t face;
    uint16_t res;
    // The eight bytes of each page alone; the test puts the four-byte list header in front before
    // comparing.
    std::vector<uint8_t> sizePage, mixedPage;
    // In 1/1200 inch whatever the resolution: A4 is 297 mm by 210 mm, which gives 14032 by 9921.
    uint32_t length, width;
    bool notCarrier;
};

class J840Settings : public J840Test, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(J840Settings, ModePagesAndWindow)
{
    const SettingCase& c = GetParam();
    binding->OpenTransportOnly();
    QV_PROP_BLOCK& p = Dev().m_stProp;
    p.PAGES_SIZE_CODE = c.code;
    p.MIXEDPAPERSIZE_SUPPORT = c.mixed;
    p.SCAN_FACE = c.face;
    p.SCAN_RES_X = p.SCAN_RES_Y = c.res;
    // The mode pages go out before the window, as in a scan. The command counts below are exact,
    // so a repeated or extra page fails the test as well as a wrong byte.
    ASSERT_EQ(Dev().DoScanModeSetting(), 0u);
    ASSERT_EQ(Dev().DoSetWindowInfo(), 0u);
    const auto modes = SentCommands(*binding->scanner, 0x15);
    ASSERT_EQ(modes.size(), 2u);
    const std::vector<uint8_t> head{0, 0, 0, 0};
    auto list = [&](const std::vector<uint8_t>& page) {
        std::vector<uint8_t> l = head;
        l.insert(l.end(), page.begin(), page.end());
        return l;
    };
    // Byte 4 is the length of the parameter list: four header bytes and an eight-byte page make
    // 12.
    EXPECT_EQ(modes[0].cdb, (std::vector<uint8_t>{0x15, 0x10, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(modes[0].data, list(c.sizePage));
    EXPECT_EQ(modes[1].data, list(c.mixedPage));

    const auto windows = SentCommands(*binding->scanner, 0x24);
    ASSERT_EQ(windows.size(), 1u);
    const std::vector<uint8_t>& w = windows[0].data;
    // A duplex scan describes both faces in one command, giving 8 + 2 * 64 = 136 bytes; a
    // one-sided scan sends 72.
    const size_t descriptors = c.face == 3 ? 2 : 1;
    ASSERT_EQ(w.size(), 8 + 64 * descriptors);
    // Each byte is widened before its shift, because a plain byte would be promoted to a signed
    // int and a high one shifted by 24 would not fit.
    auto be32 = [](const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; };
    for (size_t i = 0; i < descriptors; ++i) {
        const uint8_t* d = &w[8 + 64 * i];
        // The id follows the face and not the position: a back-only scan sends a single
        // descriptor, and it carries 0x80.
        EXPECT_EQ(d[0], c.face == 2 ? 0x80 : (i == 0 ? 0x00 : 0x80));
        EXPECT_EQ(be32(d + 14), c.width);
        EXPECT_EQ(be32(d + 18), c.length);
        // The paper size at offsets 54 and 58 must repeat the scan area at 14 and 18; changing one
        // pair alone breaks the window.
        EXPECT_EQ(be32(d + 54), c.width);
        EXPECT_EQ(be32(d + 58), c.length);
        EXPECT_EQ(d[32], 0x81);
        EXPECT_EQ(d[33], 5);
    }
    EXPECT_EQ(Dev().m_bNotCarrierSheetSize, c.notCarrier);
}

// The third byte of the 0x38 page is 0x80 only for mixed sizes 1 and 0x89 for both 0 and 2.
// AutoBack, with mixed sizes 2, is the row with 0xC0 in the size page.
INSTANTIATE_TEST_SUITE_P(
    Settings, J840Settings,
    ::testing::Values(
        SettingCase{"A4Duplex", 1, 0, 3, 300, {0x3C, 6, 0, 0x00, 0, 0x80, 0, 0}, {0x38, 6, 0x89, 0, 0, 0, 0, 0},
                    14032, 9921, true},
        SettingCase{"BizCardFront", 53, 1, 1, 300, {0x3C, 6, 0, 0x80, 0, 0x80, 0, 0}, {0x38, 6, 0x80, 0, 0, 0, 0, 0},
                    4252, 10448, true},
        SettingCase{"AutoBack", 0x8001, 2, 2, 200, {0x3C, 6, 0, 0x80, 0, 0xC0, 0, 0}, {0x38, 6, 0x89, 0, 0, 0, 0, 0},
                    17628, 10448, false},
        SettingCase{"LongPage", 0x8003, 0, 3, 200, {0x3C, 6, 0, 0x00, 0, 0x80, 0, 0}, {0x38, 6, 0x89, 0, 0, 0, 0, 0},
                    41424, 10448, false},
        SettingCase{"Postcard", 52, 1, 3, 600, {0x3C, 6, 0, 0x00, 0, 0x80, 0, 0}, {0x38, 6, 0x80, 0, 0, 0, 0, 0},
                    6992, 4724, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(J840Test, FullWindowDescriptorOfAnA4Page)
{
    binding->OpenTransportOnly();
    QV_PROP_BLOCK& p = Dev().m_stProp;
    p.PAGES_SIZE_CODE = 1;
    p.SCAN_FACE = 1;
    p.SCAN_RES_X = p.SCAN_RES_Y = 300;
    ASSERT_EQ(Dev().DoSetWindowInfo(), 0u);
    const auto windows = SentCommands(*binding->scanner, 0x24);
    ASSERT_EQ(windows.size(), 1u);
    // Numbers are big-endian: 0x012C is 300 dpi, 0x26C1 is the width 9921 and 0x36D0 the length
    // 14032. Comparing all 72 bytes also catches a stray value in the fields that should stay
    // zero.
    const std::vector<uint8_t> golden{
        0, 0, 0, 0, 0, 0, 0, 64,                                                   // header
        0x00, 0, 0x01, 0x2C, 0x01, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x26, 0xC1, // id, dpi, origin, width
        0, 0, 0x36, 0xD0, 0, 0, 0, 5, 8, 0, 0, 0, 0, 0, 0x81, 5, 0, 0, 0, 0, 0, 0, // length, composition
        0xC1, 0x80, 0x01, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0,                   // fixed bytes
        0, 0, 0x26, 0xC1, 0, 0, 0x36, 0xD0, 0, 0};                                   // paper width, length
    EXPECT_EQ(windows[0].data, golden);

}

TEST_F(J840Test, AnEScanJobAt200DpiOnTheKT900OverUsbCompressesHarder)
{
    // Rebinding replaces the device under test, so it must come before the transport is opened and
    // before any property is set.
    Rebind(0x10FE, 16);
    binding->OpenTransportOnly();
    QV_PROP_BLOCK& p = Dev().m_stProp;
    p.PAGES_SIZE_CODE = 53;
    p.SCAN_FACE = 1;
    p.SCAN_RES_X = p.SCAN_RES_Y = 200;
    p.ESCAN_MODE = 1;
    ASSERT_EQ(Dev().DoSetWindowInfo(), 0u);
    const auto windows = SentCommands(*binding->scanner, 0x24);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].data[8 + 33], 7);
    // Last byte of the big-endian length at offsets 18 to 21: 4724 is 0x1274. The table above
    // expects 4252 for the same page code on the default hardware.
    EXPECT_EQ(windows[0].data[8 + 21], 0x74); // 4724: the longer business card
    p.ESCAN_MODE = 0;
    ASSERT_EQ(Dev().DoSetWindowInfo(), 0u);
    // Both windows are on record by now, so the newest is taken from the back. Only ESCAN_MODE
    // changed between them, which ties the 7 and the 5 to it.
    EXPECT_EQ(SentCommands(*binding->scanner, 0x24).back().data[8 + 33], 5);
}

// The size must be resolved before anything is sent, so the refusal leaves the scanner without a
// half-described window.
TEST_F(J840Test, AnUnknownPageSizeSendsNoWindow)
{
    binding->OpenTransportOnly();
    Dev().m_stProp.PAGES_SIZE_CODE = 6; // B4
    Dev().m_stProp.SCAN_FACE = 1;
    EXPECT_EQ(Dev().DoSetWindowInfo(), kQVErrPageSize);
    EXPECT_TRUE(SentCommands(*binding->scanner, 0x24).empty());
}

TEST_F(J840Test, EachBusinessCardIsJudgedByItself)
{
    binding->OpenTransportOnly();
    QV_PROP_BLOCK& p = Dev().m_stProp;
    p.PAGES_SIZE_CODE = 53;
    p.SCAN_FACE = 1;
    p.SCAN_RES_X = p.SCAN_RES_Y = 300;
    // Upright (91 mm long), lying (55 mm long), upright.
    const uint32_t lengths[] = {1075, 650, 1075};
    // The verdict is written back into the property block, where the next sheet finds it. The
    // third card must return to 53 although the second left 0x8036 there; a judgement made only
    // from 53 would fail on it.
    const uint32_t codes[] = {53, 0x8036, 53};
    for (uint32_t l : lengths)
        Model().LoadSheets({{std::vector<uint8_t>(100, 1), {}, l}});
    ASSERT_EQ(Dev().LampControl(true), 0u);
    // The lamp is switched on once for the batch, while each sheet is loaded, scanned, adjusted
    // and released in that order. The adjustment is told whether the sheet is the first.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Dev().PaperControl(true), 0u);
        ASSERT_EQ(Dev().Scan(0x00), 0u);
        QV_IMAGEDATA_INFO info{};
        ASSERT_EQ(Dev().DoAdjustmentAfterPageScan(i == 0, &info), 0u);
        EXPECT_EQ(info.ulPageLength, lengths[i]);
        EXPECT_EQ(p.PAGES_SIZE_CODE, codes[i]) << i;
        EXPECT_TRUE(Dev().m_bChangeJPEGHeight);
        ASSERT_EQ(Dev().PaperControl(false), 0u);
    }
}

// Unlike a business card, a page of automatic size must leave the code alone, because the
// carrier-sheet test reads it after the length is known.
TEST_F(J840Test, AutomaticSizesKeepTheirCodeForTheCarrierSheetTest)
{
    binding->OpenTransportOnly();
    QV_PROP_BLOCK& p = Dev().m_stProp;
    p.SCAN_FACE = 3;
    p.SCAN_RES_X = p.SCAN_RES_Y = 300;
    for (uint32_t code : {0x8001u, 0x8003u}) {
        p.PAGES_SIZE_CODE = code;
        Model().LoadSheets({{std::vector<uint8_t>(100, 1), {}, 4350}});
        ASSERT_EQ(Dev().LampControl(true), 0u);
        ASSERT_EQ(Dev().PaperControl(true), 0u);
        ASSERT_EQ(Dev().Scan(0xFF), 0u);
        QV_IMAGEDATA_INFO info{};
        ASSERT_EQ(Dev().DoAdjustmentAfterPageScan(true, &info), 0u);
        EXPECT_EQ(p.PAGES_SIZE_CODE, code);
        // At 300 dpi, 4350 lines are 14.5 in and count as a carrier sheet, while 4300 lines, about
        // 14.33 in, do not. An unknown length of zero must also give false.
        EXPECT_TRUE(Dev().IsA3CarrierSheetSize(4350));
        EXPECT_FALSE(Dev().IsA3CarrierSheetSize(4300));
        EXPECT_FALSE(Dev().IsA3CarrierSheetSize(0));
        ASSERT_EQ(Dev().PaperControl(false), 0u);
    }
    // The same length under a fixed page size gives false, so length alone never decides.
    p.PAGES_SIZE_CODE = 1;
    EXPECT_FALSE(Dev().IsA3CarrierSheetSize(4350));
}

} // namespace
} // namespace qv::test
