// The eScan-mode start: when a scan runs in eScan mode, and what the eScan array changes,
// with the simulated scanner's device object standing in for an eScan-capable model.
#include "scan/ScanStartFixture.h"
#include "settings/ConfigKinds.h"

namespace qv::test {
namespace {

using settings::NConfigMethods;

class EScanUI : public StartUI {
public:
    bool isRegisterByExtApp() override { return registered; }
    long getEScanModeFromExtAppSettingFileByCommandId(long) override { return appEScanMode; }
    long checkAppWhetherSupportEScan(long) override { return 1; }
    bool registered = false;
    long appEScanMode = 0;
};

class EScanStartTest : public ScanStartTest {
protected:
    void SetUp() override
    {
        ScanStartTest::SetUp();
        controller->m_pUIController = &eui;
        g_pUIController = &eui;
        // The device object answers as a kT300-class scanner (type 32) that offers eScan.
        dev->m_ucHardWareType = 32;
        controller->m_ucHardWareType = 32;
        dev->m_stProp.DEVICEINFOMATION = 1;
        eui.mainConfig[129] = 1; // "EScanMode" of the sheet-fed family
    }
    EScanUI eui;
};

TEST_F(EScanStartTest, WhenTheScanRunsInEScanMode)
{
    struct Case {
        const char* what;
        uint8_t deviceInformation;
        int escanSetting;
        bool registered;
        int startMode;
        long appEScanMode;
        bool eScan;
    };
    const Case cases[] = {
        {"settings on, device offers it", 1, 1, false, 0, 0, true},
        {"device does not offer it", 0, 1, false, 0, 0, false},
        {"settings off", 1, 0, false, 2, 0, false},
        {"application asks for eScan", 1, 0, true, 2, 0, true},
        {"application asks for normal mode", 1, 1, true, 1, 2, false},
        {"application leaves it to its settings file: eScan", 1, 0, true, 0, 2, true},
        {"application leaves it to its settings file: normal", 1, 1, true, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev->m_stProp.DEVICEINFOMATION = c.deviceInformation;
        eui.mainConfig[129] = c.escanSetting;
        eui.registered = c.registered;
        eui.appEScanMode = c.appEScanMode;
        controller->m_siStartScanMode = c.startMode;
        EXPECT_EQ(controller->isUseEScanModeToScan(), c.eScan);
    }
    // Type 22 has no eScan mode, whatever its device information says.
    dev->m_ucHardWareType = 22;
    eui.registered = false;
    eui.mainConfig[129] = 1;
    dev->m_stProp.DEVICEINFOMATION = 1;
    EXPECT_FALSE(controller->isUseEScanModeToScan());
}

TEST_F(EScanStartTest, EScanJobWritesTheEScanArrayAndContinuesInEScanMode)
{
    ASSERT_EQ(controller->doScan(1, false), 0u);
    EXPECT_TRUE(controller->m_bIsEScanModeScan);
    EXPECT_EQ(dev->m_stProp.ESCAN_MODE, 1);
    EXPECT_EQ(dev->m_stProp.MONO_LEVEL, 138);
    EXPECT_EQ(dev->m_stProp.SCAN_FACE, 1); // the kT300 scans the front side only
    EXPECT_EQ(dev->m_stProp.BIZCARD_COMPRESS_LEVEL, 0);
    EXPECT_TRUE(dev->m_stProp.SCAN_RES_X == 200 || dev->m_stProp.SCAN_RES_X == 300);
    EXPECT_EQ(controller->m_ScanningSettingForQVCrop.iEScanMode, 1);
    EXPECT_EQ(eui.scanWindows, std::vector<int>{2});
    dev->EndScanJob();

    // The eScan settings' resolution and compression decide the job.
    settings::NConfigMethods::CloseConfig();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, true), 0u);
    NConfigMethods::SetConfig(settings::kResolutions, 3L);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();
    eui.monitorStatus = 0;
    ASSERT_EQ(controller->doScan(1, true), 0u); // a continued eScan job stays in eScan mode
    EXPECT_EQ(dev->m_stProp.SCAN_RES_X, 300);
    EXPECT_EQ(dev->m_stProp.ESCAN_MODE, 1);
}

} // namespace
} // namespace qv::test
