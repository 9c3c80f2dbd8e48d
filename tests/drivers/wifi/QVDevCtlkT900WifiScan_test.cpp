// Scanning from a Wi-Fi scanner through the class, its reading loop and the page
// processing: a duplex job, a connection dropped half-way through a page, the framework
// calls by face and model, and the mapping of the framework's failures.
#include "WifiDeviceFixture.h"
#include "platform/wifi/WifiWire.h"

namespace qv::test {
namespace {

namespace ww = qv::platform::wifiwire;
using Codes = std::vector<std::string>;

class WifiScanTest : public WifiDeviceTest {
protected:
    void OpenKT900(uint16_t dpi, uint8_t face)
    {
        Make(16);
        ASSERT_EQ(Open(), 0u);
        QV_PROP_BLOCK& p = dev->m_stProp;
        p.SCAN_FACE = face;
        p.SCAN_RES_X = p.SCAN_RES_Y = dpi;
        p.PAGES_SIZE_CODE = 1;
        p.COLOR_MODE = 1;
        p.COMPRESS_LEVEL = 3;
    }
};

TEST_F(WifiScanTest, AKT900ScansADuplexJobToCorrectedPages)
{
    OpenKT900(150, 3);
    LoadSheets(3, 150);
    const size_t before = scanner->RequestTypes().size();
    RunJob();
    EXPECT_EQ(controller.Reports(), (Codes{"page", "page", "page", "page", "page", "page", "last"}));
    EXPECT_EQ(scanner->Model().SheetsLeft(), 0u);
    const auto all = scanner->RequestTypes();
    const std::vector<uint8_t> types(all.begin() + long(before), all.end());
    // The job: buffer cleared, pre-read record, parameters, feeder check, job start once,
    // then per sheet its start, both faces and its length.
    const std::vector<uint8_t> start(types.begin(), types.begin() + 6);
    EXPECT_EQ(start, (std::vector<uint8_t>{ww::kCancelScan, ww::kSetPreRead, ww::kSetParams, ww::kHardwareStatus,
                                           ww::kRequestSense, ww::kStartJob}));
    EXPECT_EQ(RequestsOf(ww::kStartJob).size(), 1u);
    EXPECT_EQ(RequestsOf(ww::kStartPaper).size(), 3u);
    EXPECT_EQ(RequestsOf(ww::kGetImage).size(), 6u);
    // The pre-read record and window as the scanner received them.
    const auto preRead = scanner->LastPreRead();
    ASSERT_EQ(preRead.size(), 32u);
    EXPECT_EQ(preRead[0] | preRead[1] << 8, 150);
    EXPECT_EQ(preRead[12], 5);
    const auto window = scanner->LastDescriptor();
    ASSERT_EQ(window.size(), 48u);
    EXPECT_EQ(window[2] | window[3] << 8, 150);
    EXPECT_EQ(window[8], 5); // the 150-dpi quality without a switch
    // The scanner's job stays open between scans; the release ends it.
    EXPECT_TRUE(dev->m_bBatchMode);
    EXPECT_EQ(dev->ReleaseDevice(true), 0u);
    EXPECT_EQ(RequestsOf(ww::kEndJob).size(), 1u);
}

TEST_F(WifiScanTest, AConnectionDroppedMidPageEndsTheJobAndKeepsThePagesDone)
{
    OpenKT900(150, 3);
    LoadSheets(3, 150);
    scanner->ScriptDropMidPage(1);
    RunJob();
    const Codes reports = controller.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], "page");
    EXPECT_EQ(reports[1], "page");
    EXPECT_EQ(reports[2], "error " + ResultCodeKey(platform::QVSVCPCWIFI_ERR_NETWORK));
    // The scanner is gone: the release cannot reach it but the object is closed.
    EXPECT_EQ(dev->ReleaseDevice(true), platform::QVSVCPCWIFI_ERR_NETWORK);
    EXPECT_FALSE(dev->m_bDeviceCreated);
}

TEST_F(WifiScanTest, FacesAreAskedByFaceAndResolution)
{
    struct Case {
        uint8_t face;
        uint16_t dpi;
        std::vector<uint8_t> calls;
        bool front, back;
    };
    const Case cases[] = {
        {1, 300, {ww::kGetImage, ww::kGetImage}, true, false}, // the back is read and dropped
        {1, 600, {ww::kGetImageMutual}, true, false},
        {3, 300, {ww::kGetImage, ww::kGetImage}, true, true},
        {3, 600, {ww::kGetImageMutual}, true, true},
        {2, 300, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.face) << " at " << c.dpi);
        OpenKT900(c.dpi, c.face);
        scanner->Model().LoadSheets({{{1, 2, 3}, {4, 5}, 100}});
        ASSERT_EQ(dev->DoStartScan(), 0u);
        const size_t before = scanner->RequestTypes().size();
        char *front = nullptr, *back = nullptr;
        uint32_t frontSize = 0, backSize = 0;
        ASSERT_EQ(dev->DoGetImageData(&front, &frontSize, &back, &backSize), 0u);
        const auto types = scanner->RequestTypes();
        EXPECT_EQ(std::vector<uint8_t>(types.begin() + long(before), types.end()), c.calls);
        EXPECT_EQ(front != nullptr, c.front);
        EXPECT_EQ(back != nullptr, c.back);
        if (front) {
            EXPECT_EQ(std::vector<uint8_t>(front, front + frontSize), (std::vector<uint8_t>{1, 2, 3}));
        }
        if (back) {
            EXPECT_EQ(std::vector<uint8_t>(back, back + backSize), (std::vector<uint8_t>{4, 5}));
        }
        std::free(front);
        std::free(back);
        TearDown();
    }
}

TEST_F(WifiScanTest, FrameworkFailuresKeepTheScannerStatusForTheErrorMapping)
{
    OpenKT900(300, 3);
    struct Case {
        int32_t status;
        QVResult mapped;
    };
    for (const Case c : {Case{2, kQVErrNoPaper}, Case{8, platform::QVSVCPCWIFI_ERR_SCANNER_STATUS},
                         Case{-1, kQVErrReservation}}) {
        SCOPED_TRACE(c.status);
        scanner->ScriptFailure(ww::kStartPaper, platform::QVSVCPCWIFI_ERR_SCANNER_STATUS, c.status, 0, {0x03, 0x80, 0x03});
        const QVResult r = dev->DoStartScan();
        EXPECT_EQ(r, platform::QVSVCPCWIFI_ERR_SCANNER_STATUS);
        EXPECT_EQ(dev->DoCheckReturnError(r), c.mapped);
    }
    // The job is opened once, and a job that failed to open is not ended.
    EXPECT_EQ(dev->DoBatch(true), 0u);
    EXPECT_EQ(dev->DoBatch(true), 0u);
    EXPECT_EQ(RequestsOf(ww::kStartJob).size(), 1u);
    EXPECT_EQ(dev->DoBatch(false), 0u);
    scanner->ScriptFailure(ww::kStartJob, platform::QVSVCPCWIFI_ERR_NETWORK, 0);
    EXPECT_EQ(dev->DoBatch(true), platform::QVSVCPCWIFI_ERR_NETWORK);
    EXPECT_EQ(dev->DoBatch(false), 0u);
    EXPECT_EQ(RequestsOf(ww::kEndJob).size(), 1u);
}

TEST_F(WifiScanTest, SettingsAndCountersGoThroughTheFramework)
{
    Make(32);
    ASSERT_EQ(Open(), 0u);
    scanner->Model().SetCounters(10, 20, 30);
    ASSERT_TRUE(Hold());
    uint32_t c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(dev->DoGetCount(&c1, &c2, &c3), 0u);
    EXPECT_EQ((std::array<uint32_t, 3>{c1, c2, c3}), (std::array<uint32_t, 3>{10, 20, 30}));
    EXPECT_EQ(dev->DoClearCount(2), 0u);
    EXPECT_EQ(scanner->Model().Counters()[1], 0u);
    // The kT300's power-off value goes out with bit 7 set.
    ASSERT_EQ(dev->DoSetDevicePowerOffTime(4, 1), 0u);
    EXPECT_EQ(scanner->Model().PowerOff(), (std::array<uint8_t, 2>{0x84, 1}));
    uint8_t value = 0, unit = 0;
    ASSERT_EQ(dev->DoGetBatterySaveTime(&value, &unit), 0u);
    EXPECT_EQ(scanner->Model().BatterySave(), (std::array<uint8_t, 2>{value, unit}));
    dev->UnlockDevice();
    // The kT300's serial number became the property.
    EXPECT_STREQ(dev->m_stProp.DEVICE_SERIAL_NO, dev->m_szDeviceID);
    EXPECT_NE(dev->m_szDeviceID[0], '\0');
}

} // namespace
} // namespace qv::test
