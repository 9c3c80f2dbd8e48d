// The J620 family's scan preparation and paper handling, one step at a time on the
// simulated scanner: the property check, the asked and raw windows, the tone table, the
// lamp, the paper load, the scan start without the image plug-in, the card snap; and the
// J2460 and J2460i additions: the long press, the power-off setting, the batch mode and the
// sleep notice.
#include "EscapeFixture.h"
#include "core/services/ShellGlobals.h"
#include "support/RecordingMonitorBridge.h"

namespace qv::test {
namespace {

// Stands in for the scan services and counts the clicks a button poll raises. The tests only
// create it and never hand it to the device.
class ClickCounter : public FakeScanServices {
public:
    // The comma expression counts the click and then returns 0.
    uint32_t scanClick(QVDevCtl*) override { return ++clicks, 0; }
    int clicks = 0;
};

// Opens a USB-powered J620 with a valid job already set: both sides, 200 dpi, A4. Each test
// changes only the properties it is about.
class J620Scan : public EscapeTest {
protected:
    void SetUp() override
    {
        EscapeTest::SetUp();
        RunMainFirmwareOnUsbPower();
        Open();
        QV_PROP_BLOCK& p = dev->m_stProp;
        p.SCAN_FACE = 3;
        p.SCAN_RES_X = p.SCAN_RES_Y = 200;
        p.PAGES_SIZE_CODE = 1;
    }
};

TEST_F(J620Scan, ThePropertyCheckRefusesWhatTheFamilyCannotScan)
{
    struct Case {
        const char* name;
        void (*set)(QV_PROP_BLOCK&);
        QVResult expected;
    };
    // The cases bracket the limits: the widest custom page lies between 8.64 and 8.65 inches, the
    // longest between 14.855 and 14.86. Each axis of the resolution has its own error code.
    const Case cases[] = {
        {"A4 at 200 dpi", [](QV_PROP_BLOCK&) {}, 0},
        {"600 by 601 dpi", [](QV_PROP_BLOCK& p) { p.SCAN_RES_X = 600, p.SCAN_RES_Y = 601; }, 0xD004001D},
        {"0 dpi across", [](QV_PROP_BLOCK& p) { p.SCAN_RES_X = 0; }, 0xD004001C},
        {"no face", [](QV_PROP_BLOCK& p) { p.SCAN_FACE = 0; }, 0xD0040025},
        {"custom 8.64 in wide", [](QV_PROP_BLOCK& p) { p.PAGES_SIZE_CODE = 0x8002, p.CUST_PAGE_WIDTH = 8.64, p.CUST_PAGE_LENGTH = 14.855; }, 0},
        {"custom 8.65 in wide", [](QV_PROP_BLOCK& p) { p.PAGES_SIZE_CODE = 0x8002, p.CUST_PAGE_WIDTH = 8.65, p.CUST_PAGE_LENGTH = 5; }, 0xD004001B},
        {"custom 14.86 in long", [](QV_PROP_BLOCK& p) { p.PAGES_SIZE_CODE = 0x8002, p.CUST_PAGE_WIDTH = 4, p.CUST_PAGE_LENGTH = 14.86; }, 0xD004001B},
        // 0.03 in at 200 dpi is 6 lines: it passes the range test but makes a window of 0 lines.
        {"custom under 8 lines", [](QV_PROP_BLOCK& p) { p.PAGES_SIZE_CODE = 0x8002, p.CUST_PAGE_WIDTH = 4, p.CUST_PAGE_LENGTH = 0.03; }, 0xD004001B},
        {"custom 8 lines", [](QV_PROP_BLOCK& p) { p.PAGES_SIZE_CODE = 0x8002, p.CUST_PAGE_WIDTH = 4, p.CUST_PAGE_LENGTH = 0.04; }, 0},
        {"colour mode 4", [](QV_PROP_BLOCK& p) { p.COLOR_MODE = 4; }, 0xD004001E},
        {"mixed sizes 3", [](QV_PROP_BLOCK& p) { p.MIXEDPAPERSIZE_SUPPORT = 3; }, 0xD0040034},
        {"compress type 2", [](QV_PROP_BLOCK& p) { p.COMPRESS_TYPE = 2; }, 0xD0040023},
    };
    for (const Case& c : cases) {
        // The block is put back after each case, so every result comes from a single change to the
        // valid job.
        const QV_PROP_BLOCK saved = dev->m_stProp;
        c.set(dev->m_stProp);
        EXPECT_EQ(dev->DoCheckPropList(), c.expected) << c.name;
        dev->m_stProp = saved;
    }
}

TEST_F(J620Scan, TheWindowsOfAnA4PageAndTheFrontsLag)
{
    ASSERT_EQ(dev->DoSetWindowInfo(), 0u);
    const J620_WINDOW_INFO& w = dev->m_stWindowInfo;
    // A4 at 200 dpi is about 1653 by 2338 pixels; both come down to a multiple of 8, 1648 and
    // 2336. Three bytes a pixel make a line of 4944 bytes.
    EXPECT_EQ(w.ulWidth, 1648u);
    EXPECT_EQ(w.ulLength, 2336u);
    EXPECT_EQ(w.ulBytesPerLine, 4944u);
    EXPECT_TRUE(dev->m_bNotCarrierSheetSize);

    struct RawCase {
        uint16_t dpi;
        bool usbPower;
        bool frontAhead; // the memory's offsets put the front's sensor before the back's
        uint32_t bytesPerLine, ulY, frontSkip, lengthOver;
    };
    // USB power changes the bytes of a raw line but not the lag. The raw length is the asked
    // length plus the front's skipped lines plus 2, for example 150 + 2.
    const RawCase cases[] = {
        {300, false, false, 24576, 0, 150, 152},  // half an inch of lag at 300 dpi
        {300, true, false, 47616, 0, 150, 152},
        {600, true, false, 48192, 0, 300, 302},
        {300, false, true, 24576, 0, 0, 2}, // no lag
    };
    for (const RawCase& c : cases) {
        dev->m_stProp.SCAN_RES_X = dev->m_stProp.SCAN_RES_Y = c.dpi;
        dev->m_stUSBInfo.USBPower = c.usbPower;
        // Zero offsets leave the basic lag of 3000, which comes out as 150 lines at 300 dpi and
        // 300 at 600.
        dev->m_stParaFromEEPROM = {};
        if (c.frontAhead) {
            // 10 x (-256 - 254) + 3000 is below 0.
            dev->m_stParaFromEEPROM.s8YOffset[0] = dev->m_stParaFromEEPROM.s8YUserOffset[0] = -128;
            // The front's offsets add up to -256 and the back's to 254, so the lag would be -5100
            // + 3000 = -2100. It is held at 0 lines, not passed on as a negative skip.
            dev->m_stParaFromEEPROM.s8YOffset[1] = dev->m_stParaFromEEPROM.s8YUserOffset[1] = 127;
        }
        // The asked window comes first, because the raw length is built on its length.
        ASSERT_EQ(dev->DoSetWindowInfo(), 0u);
        dev->CalcRawWindowInfo();
        const J620_WINDOW_INFO* raw = dev->m_stRawWindowInfo;
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(raw[0].ulBytesPerLine, c.bytesPerLine);
        // A transfer takes the whole lines that fit in 524288 bytes: 21 of 24576, 11 of 47616 or
        // 10 of 48192.
        EXPECT_EQ(raw[0].uiDMALines, 524288 / c.bytesPerLine);
        EXPECT_EQ(raw[0].ulULY, c.ulY);
        EXPECT_EQ(raw[0].ulSkipLine, c.frontSkip);
        EXPECT_EQ(raw[1].ulSkipLine, 0u);
        EXPECT_EQ(raw[0].ulLength, dev->m_stWindowInfo.ulLength + c.lengthOver);
        // Only the front skips lines, yet both sides have the same raw length.
        EXPECT_EQ(raw[1].ulLength, raw[0].ulLength);
    }
    dev->m_stProp.PAGES_SIZE_CODE = 0x8037; // A3 is not this family's
    EXPECT_EQ(dev->DoSetWindowInfo(), 0xD0040009u);
}

TEST_F(J620Scan, TheToneTableGoesOutAsThreeRisingChannels)
{
    ASSERT_EQ(dev->DoSendLUTTable(), 0u);
    const std::vector<uint16_t> lut = Model().Lut();
    ASSERT_EQ(lut.size(), 3u * 4096);
    EXPECT_EQ(lut[0], 0u);
    EXPECT_EQ(lut[4095], 4095u);
    // Brightened by the gamma: the middle input comes out at 2/3 of the scale.
    EXPECT_NEAR(lut[2048], 4095 * std::pow(0.5, 1 / 1.8), 24);
    // Equal neighbours are allowed, a step down is not. An ASSERT stops at the first bad entry
    // instead of reporting thousands.
    for (size_t i = 1; i < 4096; ++i)
        ASSERT_LE(lut[i - 1], lut[i]) << i;
    EXPECT_TRUE(std::equal(lut.begin(), lut.begin() + 4096, lut.begin() + 4096));
    EXPECT_TRUE(std::equal(lut.begin(), lut.begin() + 4096, lut.begin() + 8192));
    // Raw lines without reversal go out inverted.
    dev->m_stControlPara.ucCompType = 0;
    EXPECT_EQ(dev->ToneTableWords()[0], 4095u);
}

TEST_F(J620Scan, TheLampIsAskedAgainUntilItComesOnWithinTwoMinutes)
{
    // One second inside the two-minute limit; the 200 seconds further down lie beyond it.
    Model().SetLampWarmUp(std::chrono::seconds(119));
    // Any count other than 0 would do: it makes the reset by a successful lamp start visible.
    dev->m_stCalibration.nScanCountForAGC = 7;
    const auto start = platform::Now();
    ASSERT_EQ(dev->DoTryLampOn(), 0u);
    EXPECT_GE(platform::ElapsedMs(start, platform::Now()), 119000);
    EXPECT_EQ(Model().Lamp(), 1);
    EXPECT_EQ(dev->m_stCalibration.nScanCountForAGC, 0u);
    // Asked every 100 ms, not back to back.
    const auto commands = Commands();
    // 119 seconds at ten questions a second are 1190, and the one at the start makes 1191.
    EXPECT_NEAR(double(std::count(commands.begin(), commands.end(), "D001")), 1191, 2);

    Model().SetLampWarmUp(std::chrono::seconds(200));
    EXPECT_NE(dev->DoTryLampOn(), 0u);
    Model().ClearProtocolErrors();
}

TEST_F(J620Scan, AnEmptyHopperIsNoPaperOnlyOnTheFirstSheet)
{
    bool first = true, noMore = false;
    Model().LoadSheets(0);
    EXPECT_EQ(dev->DoLoadPaper(&first, &noMore), 0xD0040006u);
    // A refused load must leave the flag set, so that the next try still counts as the first
    // sheet.
    EXPECT_TRUE(first);
    Model().LoadSheets(1);
    ASSERT_EQ(dev->DoLoadPaper(&first, &noMore), 0u);
    EXPECT_FALSE(first);
    EXPECT_FALSE(noMore);
    EXPECT_EQ(Model().SheetsLeft(), 0);
    // The hopper is empty now: the job ends normally.
    ASSERT_EQ(dev->DoLoadPaper(&first, &noMore), 0u);
    EXPECT_TRUE(noMore);
}

TEST_F(J620Scan, WithoutTheImagePlugInNoSheetStarts)
{
    void* const saved = gIPPDylib_MiniDriver;
    gIPPDylib_MiniDriver = nullptr;
    Model().ClearTranscript();
    // EXPECT does not leave the test on failure, so the line that restores the global pointer is
    // reached either way.
    EXPECT_EQ(dev->DoStartScan(), 53u);
    // The missing plug-in is noticed before any command goes to the scanner.
    EXPECT_TRUE(Trace().empty());
    gIPPDylib_MiniDriver = saved;
}

TEST_F(J620Scan, ACancelledPageIsNoPage)
{
    // Dummy pointers and sizes that are not zero, so that the call's clearing of them shows. They
    // are never read through or freed.
    char* front = reinterpret_cast<char*>(1);
    char* back = reinterpret_cast<char*>(1);
    uint32_t frontSize = 7, backSize = 7;
    // A duplex page needs both pairs.
    EXPECT_EQ(dev->DoGetImageData(&front, &frontSize, nullptr, nullptr), 0xD0000001u);
    // Cancelled before its streams were finished, with no thread's error stored.
    dev->CancelReadImageData();
    EXPECT_EQ(dev->DoGetImageData(&front, &frontSize, &back, &backSize), 0xD0020009u);
    EXPECT_EQ(front, nullptr);
    EXPECT_EQ(backSize, 0u);
    // A thread's error wins over the cancelled take.
    dev->CancelReadImageData();
    dev->m_ulImageProcessError = 0xD0040005;
    EXPECT_EQ(dev->DoGetImageData(&front, &frontSize, &back, &backSize), 0xD0040005u);
}

TEST_F(J620Scan, ABusinessCardSnapsToTheNearerCardSize)
{
    struct Case {
        double inches;
        uint32_t code, paperLength;
    };
    // In 1/1200 inch, 4251 is 3.54 inches and 2598 is 2.17. 3.0 is nearer to the first and 2.5 to
    // the second.
    const Case cases[] = {{3.0, 53, 4251}, {2.5, 0x8036, 2598}};
    for (const Case& c : cases) {
        // SetSimilarSize may have replaced the code in the case before, so each case starts from
        // the business card again.
        dev->m_stProp.PAGES_SIZE_CODE = 53;
        ASSERT_EQ(dev->DoSetWindowInfo(), 0u);
        dev->SetSimilarSize(c.inches);
        EXPECT_EQ(dev->m_stProp.PAGES_SIZE_CODE, c.code) << c.inches;
        EXPECT_EQ(dev->m_stWindowInfo.ulPaperLength, c.paperLength) << c.inches;
        // 200 * 4251 / 1200 is 708 and comes down to 704 lines; 2598 gives 433 and then 432.
        EXPECT_EQ(dev->m_stWindowInfo.ulLength, (200 * c.paperLength / 1200) & ~7u);
    }
}

TEST_F(J620Scan, TheButtonPollReportsAPress)
{
    ClickCounter ctl;
    bool pressed = false;
    ASSERT_EQ(dev->DoButtonDectect(&pressed), 0u);
    EXPECT_FALSE(pressed);
    // The same long press that sets m_bButtonPressed on the J2460 below.
    Model().PressButton(1, true);
    ASSERT_EQ(dev->DoButtonDectect(&pressed), 0u);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ctl.clicks, 1);
    EXPECT_FALSE(dev->m_bButtonPressed) << "the J620 knows no long press";
}

// ---- the J2460 and J2460i ----

template <uint16_t ProductId>
class J2460T : public EscapeTestT {
protected:
    J2460T() : EscapeTestT(ProductId) {}
    void SetUp() override
    {
        EscapeTestT::SetUp();
        RunMainFirmwareOnUsbPower();
        Open();
    }
};
using J2460 = J2460T<0x11ED>;
using J2460i = J2460T<0x128D>;

TEST_F(J2460, TheLongPressAsksForALongPage)
{
    ClickCounter ctl;
    // The long press goes first, so the short one also has to clear the flag it left.
    for (bool longPress : {true, false}) {
        Model().PressButton(1, longPress); // ADF byte 1: 0x05, then 0x01
        bool pressed = false;
        ASSERT_EQ(dev->DoButtonDectect(&pressed), 0u);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(dev->m_bButtonPressed.load(), longPress);
    }
    EXPECT_EQ(ctl.clicks, 2);
}

TEST_F(J2460, TheIdentityIsTheJ2460s)
{
    std::string profile;
    ASSERT_EQ(dev->DoInitailize(&profile), 0u);
    EXPECT_EQ(profile, "Quorvane J2460.icm");
    EXPECT_EQ(dev->DoCheckDeviceCondition(), 0u);
    // This text begins with the J2460's own name and is still refused, so a matching beginning is
    // not enough.
    Model().SetProductText("Quorvane J2460i ");
    EXPECT_EQ(dev->DoCheckDeviceCondition(), 0xD0040002u);
}

TEST_F(J2460i, ThePowerOffSettingKeepsWhatTheDeviceCannotTake)
{
    auto& j = dynamic_cast<QVDevCtlJ2460i&>(*dev);
    struct Case {
        bool enable;
        uint32_t minutes;
        uint8_t reported;
        std::array<uint8_t, 2> sent;
    };
    // The first byte sent has the enable flag in its top bit and the time below it in steps of 15
    // minutes: 30 gives 2, so 0x82, and 1890 gives 126. 3 minutes goes out as 127, 0xFF with the
    // flag. Each reported flag is the opposite of the asked one, which shows that the flag comes
    // from the request even when the time is kept.
    const Case cases[] = {
        {true, 30, 0x04, {0x82, 30}},
        {false, 1890, 0x84, {126, 30}},
        {true, 3, 0x04, {0xFF, 30}},
        {false, 20, 0x84, {4, 30}}, // 20 minutes is no step of 15: the device's time stays
    };
    for (const Case& c : cases) {
        // The 99 is the device's second value; it is not taken over, and 30 is sent in every case.
        Model().SetPowerOff(c.reported, 99);
        ASSERT_EQ(j.DoSetPowerOff(c.enable, c.minutes, 0), 0u);
        EXPECT_EQ(Model().PowerOff(), c.sent) << c.minutes;
    }
    ASSERT_EQ(j.DoBatch(true), 0u);
    ASSERT_EQ(j.DoBatch(false), 0u);
    // The byte sent is the reverse of the argument: true sends 0 and false sends 1.
    EXPECT_EQ(Model().Batches(), (std::vector<uint8_t>{0, 1}));
}

TEST_F(J2460i, ASleepIsPostedOnceAndAPressWinsOverIt)
{
    ClickCounter ctl;
    RecordingMonitorBridge monitor;
    auto& j = dynamic_cast<QVDevCtlJ2460i&>(*dev);
    bool pressed = false;
    Model().SetAsleep(true);
    ASSERT_EQ(j.DoButtonDectect(&pressed), 0u);
    EXPECT_EQ(monitor.Count("deas"), 0) << "not armed yet";
    j.m_bAutoSleepArmed = true;
    // The scanner stays asleep over three polls, and only the first of them may post.
    for (int poll = 0; poll < 3; ++poll)
        ASSERT_EQ(j.DoButtonDectect(&pressed), 0u);
    // An ASSERT, because the next line takes the first notice by index.
    ASSERT_EQ(monitor.Count("deas"), 1);
    EXPECT_EQ(monitor.Of("deas")[0].at("Auto_Sleep_Device_Type").integer(), std::optional<int64_t>(23));
    // The scanner still reports sleep here. The poll must deliver the click and post no further
    // notice.
    Model().PressButton(1);
    ASSERT_EQ(j.DoButtonDectect(&pressed), 0u);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ctl.clicks, 1);
    // Woken and asleep again: a new sleep, a new notice.
    Model().SetAsleep(false);
    // This poll has to see the scanner awake; that is what makes the following sleep a new one.
    ASSERT_EQ(j.DoButtonDectect(&pressed), 0u);
    Model().SetAsleep(true);
    ASSERT_EQ(j.DoButtonDectect(&pressed), 0u);
    EXPECT_EQ(monitor.Count("deas"), 2);
}

} // namespace
} // namespace qv::test
