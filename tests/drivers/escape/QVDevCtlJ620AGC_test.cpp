// Gain, offset and shading calibration judged by their outcome on the simulated scanner's
// sensor: where the dark and white levels land, a white page read back flat over the uneven
// sensor, a face that cannot reach its level, and the cache's expiries and renewals.
#include <opencv2/core.hpp>

#include "EscapeFixture.h"
#include "drivers/escape/ShadingTable.h"

namespace qv::test {
namespace {

class J620Calibration : public EscapeTest {
protected:
    void SetUp() override
    {
        EscapeTest::SetUp();
        RunMainFirmwareOnUsbPower();
        Open();
    }

    void Window(uint16_t xRes)
    {
        dev->m_stWindowInfo.uiXRes = xRes;
        dev->m_stWindowInfo.uiYRes = xRes;
    }

    // Whether the last DoAGC measured (switched the lamp off for the offsets).
    bool Measured()
    {
        const auto c = Commands();
        Model().ClearTranscript();
        return std::find(c.begin(), c.end(), "D000") != c.end();
    }

    // One sheet's calibration as the scan preparation runs it: the sheet counted first.
    QVResult Sheet()
    {
        ++dev->m_stCalibration.nScanCountForAGC;
        return dev->DoAGC();
    }
};

TEST_F(J620Calibration, DarkAndWhiteLandInTheConverterRangePerFace)
{
    for (uint16_t xRes : {150, 300, 600}) {
        SCOPED_TRACE(xRes);
        Window(xRes);
        ASSERT_EQ(dev->DoAGC(), 0u);
        EXPECT_EQ(Model().OpticalError(), 0);
        const auto& agc = dev->m_stCalibration.stAGCPrm[escape::ResolutionClass(xRes)].stAGC;
        const uint32_t pixels = xRes <= 300 ? 2592 : 5184;
        const uint32_t first = xRes > 300 ? 2342 : 1046;
        static constexpr uint16_t kUpper[2] = {34816, 29952}, kLower[2] = {31232, 26624};
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(f);
            const int offset = Model().AgcOffset(f), gain = Model().AgcGain(f);
            EXPECT_EQ(offset, int16_t(f ? agc.uiOff_Back : agc.uiOff_Front));
            EXPECT_EQ(gain, f ? agc.uiGain_Back : agc.uiGain_Front);
            uint32_t darkMin = 65535, darkMax = 0, whiteMax = 0, above = 0, reached = 0;
            for (int r = 0; r < 3; ++r) {
                for (uint32_t i = first; i < first + 500; ++i) {
                    const uint16_t d = Model().Sensor().Sample(f, r, i, pixels, offset, gain, 0.0, true);
                    darkMin = std::min<uint32_t>(darkMin, d);
                    darkMax = std::max<uint32_t>(darkMax, d);
                }
                for (uint32_t i = 0; i < pixels; ++i) {
                    const uint16_t w = Model().Sensor().Sample(f, r, i, pixels, offset, gain, 1.0, true);
                    whiteMax = std::max<uint32_t>(whiteMax, w);
                    above += w > kUpper[f];
                    reached += w >= kLower[f];
                }
            }
            EXPECT_GE(darkMin, 4096u - 200); // the search tolerates nine samples below
            EXPECT_LE(darkMax, 8192u);
            EXPECT_LT(above, 10u) << whiteMax;
            EXPECT_GE(reached, 10u) << whiteMax;
        }
    }
    // The last search's result record: offsets and gains as sent, both faces marked as not failed.
    const auto progress = Ring(0x401);
    ASSERT_FALSE(progress.empty());
    const auto& last = progress.back().data;
    EXPECT_EQ(last[2], 2);
    EXPECT_EQ(int8_t(last[4]), int8_t(Model().AgcOffset(0)));
    EXPECT_EQ(last[5], Model().AgcGain(0));
    EXPECT_EQ(last[6], 'x');
    EXPECT_EQ(last[9], 'x');
}

TEST_F(J620Calibration, ABackThatNeverReachesItsLevelIsAnOpticalError)
{
    Model().Sensor().SetFaceLevel(1, 0.25);
    Window(300);
    Model().ClearTranscript();
    EXPECT_EQ(dev->DoAGC(), 0xD004000Fu);
    EXPECT_EQ(Model().OpticalError(), 3);
    EXPECT_FALSE(dev->m_stCalibration.stAGCPrm[2].bEnable);
    EXPECT_EQ(dev->m_stCalibration.nLastSendAGC_SHD, -1);
    const auto ids = EventIds();
    ASSERT_NE(std::find(ids.begin(), ids.end(), 10000u), ids.end());
    const auto records = EventRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), Bytes({140, 0, 0, 0, 0, 0, 183, 33}));
    // Three gain runs, each with its own window; the failed block is never sent as a result.
    const auto c = Commands();
    EXPECT_EQ(std::count(c.begin(), c.end(), "D1"), 4);
    EXPECT_EQ(c.back(), "E4");
}

TEST_F(J620Calibration, CacheExpiresAfter80Then180Then300SecondsAndRenewsOnSheetsAndClass)
{
    Window(300);
    ASSERT_EQ(dev->DoAGC(), 0u);
    EXPECT_TRUE(Measured());
    for (uint64_t validity : {80, 180, 300, 300}) {
        SCOPED_TRACE(validity);
        clock->Advance(std::chrono::seconds(validity - 1));
        ASSERT_EQ(Sheet(), 0u);
        EXPECT_FALSE(Measured());
        clock->Advance(std::chrono::seconds(1));
        ASSERT_EQ(Sheet(), 0u);
        EXPECT_TRUE(Measured());
    }
    // Thirty sheets on one result, the thirty-first measures again and starts over at 80 s.
    for (int sheet = 2; sheet <= 30; ++sheet) {
        ASSERT_EQ(Sheet(), 0u);
        ASSERT_FALSE(Measured()) << sheet;
    }
    ASSERT_EQ(Sheet(), 0u);
    EXPECT_TRUE(Measured());
    EXPECT_EQ(dev->m_stCalibration.nAGCTimeUseNo, 0u);
    // A class change measures, and so does coming back.
    Window(600);
    ASSERT_EQ(Sheet(), 0u);
    EXPECT_TRUE(Measured());
    Window(300);
    ASSERT_EQ(Sheet(), 0u);
    EXPECT_TRUE(Measured());
    // The first sheet of a job (the count set back) measures too.
    dev->m_stCalibration.nScanCountForAGC = 0;
    ASSERT_EQ(Sheet(), 0u);
    EXPECT_TRUE(Measured());
}

TEST_F(J620Calibration, ACachedClassResendsItsTableWithoutLampOrRead)
{
    Window(300);
    ASSERT_EQ(dev->DoAGC(), 0u);
    ASSERT_EQ(dev->DoShading(), 0u);
    Model().ClearTranscript();
    ASSERT_EQ(Sheet(), 0u);
    ASSERT_EQ(dev->DoShading(), 0u);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"D1", "C3", "C4"}));
    // With USB power, 225 and 226 dpi share the class but not the line layout: each is measured.
    Window(225);
    ASSERT_EQ(Sheet(), 0u);
    ASSERT_EQ(dev->DoShading(), 0u);
    EXPECT_EQ(dev->m_stCalibration.stShdPrm[2].ulSize, 84672u);
    Window(226);
    Model().ClearTranscript();
    ASSERT_EQ(Sheet(), 0u);
    ASSERT_EQ(dev->DoShading(), 0u);
    const auto c = Commands();
    EXPECT_NE(std::find(c.begin(), c.end(), "D2"), c.end());
    EXPECT_EQ(dev->m_stCalibration.stShdPrm[2].ulSize, 95232u);
}

// A white sheet read back through the device's own shading: flat within two levels across
// the uneven sensor on both faces. A dust speck on the white reference is cleaned only by
// the dust correction; a weak stretch of pixels that the second memory lists is left to the
// shading, which flattens it, but taken for dust when the list is not in use.
TEST_F(J620Calibration, AWhitePageOverTheUnevenSensorComesOutFlat)
{
    for (uint32_t p = 2000; p < 2004; ++p)
        Model().Sensor().AddDust(0, p, 0.07);
    std::array<uint8_t, 256> second{};
    second.fill(0);
    for (size_t e = 0; e < 4; ++e) {
        const uint16_t p = uint16_t(3000 + e);
        second[4 * e] = uint8_t(p);
        second[4 * e + 1] = uint8_t(p >> 8);
        second[4 * e + 2] = second[4 * e + 3] = 0xFF; // no back entry
    }
    Model().SetSecondEeprom(second);
    std::memcpy(dev->m_szFirmRevision, "0B01", 5); // a revision that keeps the list
    struct Case {
        uint8_t version;
        bool listInUse;
        int streakAt; // the front's sensor pixel out of line, -1 none
    };
    for (const Case& c : {Case{1, true, -1}, Case{1, false, 1500}, Case{0, false, 1000}}) {
        SCOPED_TRACE(int(c.version) * 10 + c.listInUse);
        dev->m_stParaFromEEPROM.u8PrnuVersion = c.version;
        // In use: read from the scanner; not: an empty list already loaded.
        dev->m_usPRNUValid = c.listInUse ? 0 : 1;
        std::memset(dev->m_ucPRNUMap, 0, sizeof dev->m_ucPRNUMap);
        dev->m_stCalibration = {};
        Window(300);
        ASSERT_EQ(dev->DoAGC(), 0u);
        ASSERT_EQ(dev->DoShading(), 0u);

        const cv::Mat white(200, 2592, CV_8UC3, cv::Scalar(230, 230, 230));
        Model().SetPage(white, white);
        J620_WINDOW_INFO raw{};
        raw.ucImageComposition = 5;
        raw.uiXRes = raw.uiYRes = 300;
        raw.ulLength = 176;
        raw.uiDMALines = 176;
        ASSERT_EQ(dev->SetWindow(&raw, J620_WND_SCAN, 0), 0u);
        ASSERT_EQ(dev->StartGetImageDataOfPage(), 0u);
        ASSERT_EQ(dev->GetImageDataCmd(), 0u);
        const uint32_t L = 19920, lineBytes = 2 * L + 3 * 2592;
        std::vector<uint8_t> data(size_t(176) * lineBytes + 8);
        uint32_t got = 0;
        ASSERT_EQ(dev->GetImageData(data.data(), uint32_t(data.size()), &got), 0u);
        ASSERT_EQ(Model().FaceDelay(0, 300), 150u);
        const uint8_t* line = data.data() + size_t(160) * lineBytes; // both faces on the paper
        for (int f = 0; f < 2; ++f)
            for (int r = 0; r < 3; ++r) {
                SCOPED_TRACE(f * 10 + r);
                std::vector<uint8_t> v;
                for (uint32_t n = 0; n < 2592; ++n)
                    v.push_back(line[size_t(r) * L + 3 * n + size_t(f)]);
                std::vector<uint8_t> sorted = v;
                std::nth_element(sorted.begin(), sorted.begin() + 1296, sorted.end());
                const int median = sorted[1296];
                EXPECT_NEAR(median, 232, 3);
                int worst = 0, at = -1;
                for (uint32_t n = 0; n < 2592; ++n)
                    if (std::abs(v[n] - median) > worst) {
                        worst = std::abs(v[n] - median);
                        at = int(n);
                    }
                if (f == 0 && c.streakAt >= 0) {
                    EXPECT_GT(worst, 2);
                    EXPECT_NEAR(at, c.streakAt, 1);
                } else {
                    EXPECT_LE(worst, 2) << "pixel " << at << " median " << median;
                }
            }
        ASSERT_EQ(dev->CancelScan(), 0u);
    }
}

// The calibration reads each hardware type asks for with USB power off and on: one line
// block and the trailer for the gain and offset searches, sixteen for the shading. The
// scanner refuses a read of any other length.
class J620CalibrationReads : public EscapeTestOf<QVDevCtlJ620>, public ::testing::WithParamInterface<uint16_t> {
protected:
    J620CalibrationReads() : EscapeTestOf(GetParam()) {}
};

TEST_P(J620CalibrationReads, BlockSizesFollowTheTypeAndUsbPower)
{
    // Per resolution, L with USB power off on the other types, off on the J2460i, on.
    struct Case {
        uint16_t xRes;
        uint32_t L[3];
    };
    const Case cases[] = {{150, {51072, 48192, 86592}}, {300, {49152, 48576, 95232}}, {600, {96384, 96384, 96384}}};
    Model().SetMainFirmware(true);
    Open();
    for (bool power : {false, true}) {
        Model().SetUsbBits(power, true);
        dev->m_stUSBInfo.USBPower = power ? 1 : 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.xRes) + (power ? " dpi, powered" : " dpi"));
            const uint32_t L = c.L[power ? 2 : dev->m_ucHardWareType == 23 ? 1 : 0];
            dev->m_stCalibration = {};
            dev->m_stCalibration.nLastSendAGC_SHD = -1;
            dev->m_stWindowInfo.uiXRes = dev->m_stWindowInfo.uiYRes = c.xRes;
            Model().ClearTranscript();
            ASSERT_EQ(dev->DoAGC(), 0u);
            ASSERT_EQ(dev->DoShading(), 0u);
            std::vector<size_t> gain, shading;
            for (const auto& t : Model().Transcript())
                if (!t.toDevice && t.bytes.size() > 1000)
                    (t.bytes.size() > 2 * size_t(L) ? shading : gain).push_back(t.bytes.size());
            EXPECT_FALSE(gain.empty());
            for (size_t n : gain)
                EXPECT_EQ(n, L + 8);
            EXPECT_EQ(shading, (std::vector<size_t>{16 * size_t(L) + 8, 16 * size_t(L) + 8}));
            EXPECT_EQ(dev->m_stCalibration.stShdPrm[escape::ResolutionClass(c.xRes)].ulSize, L);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, J620CalibrationReads, ::testing::Values(0x1156, 0x117F, 0x11ED, 0x128D),
                         [](const auto& info) { return "Type" + std::to_string(HardwareType(info.param)); });

} // namespace
} // namespace qv::test
