// The scan start on the virtual bus: a scan job controller with the simulated
// first-generation scanner attached, a UI coordinator that records what the start asks of
// it (its windows answer "shown" unless a test says otherwise) and a writable save folder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ScanControllerFixture.h"
#include "platform/folders/Folders.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/NExtAppConfigMethods.h"

namespace qv::test {

class StartUI : public RecordingUI {
public:
    struct Alert {
        std::string title, text;
        uint32_t code;
    };
    int readIntValueFromMainConfigWithKey(int key) override
    {
        auto it = mainConfig.find(key);
        // A key the test has not set reads as -1, the same answer the base class gives for every
        // key.
        return it == mainConfig.end() ? -1 : it->second;
    }
    bool quickMenuOn() override { return quickMenu; }
    int quickMenuPreset() override { return quickMenuPreset_; }
    void setQuickMenu(bool on, int preset) override
    {
        // Unlike the other recorded calls, this one changes later answers: quickMenuOn and
        // quickMenuPreset report what was set here.
        quickMenu = on;
        quickMenuPreset_ = preset;
    }
    void doWithError(int uiError, uint32_t driver) override { errors.push_back({uiError, driver}); }
    int openErrorWindow(int uiError, uint32_t, bool) override
    {
        // Just the UI error is kept; the code and the flag are dropped.
        errorWindows.push_back(uiError);
        return 0;
    }
    int openScanWindow(int scanType) override
    {
        scanWindows.push_back(scanType);
        // 0 stands for a window that was shown, so a test makes the opening fail by clearing
        // scanWindowShown.
        return scanWindowShown ? 0 : 1;
    }
    void closeScanWindow() override { ++scanWindowsClosed; }
    void msgAlert(const std::string& title, const std::string& text, uint32_t code) override
    {
        alerts.push_back({title, text, code});
    }
    void msgAlertWithErrCode(const std::string& title, const std::string& text, uint32_t code) override
    {
        // Shares one list with msgAlert, so a test sees the order of alerts but not which of the
        // two calls raised one.
        alerts.push_back({title, text, code});
    }
    bool wifiDisconnected() override { return wifiLost; }
    bool wifiBatteryRanOut() override { return batteryOut; }
    // Leaves batteryOut as it is.
    void clearWifiDisconnected() override { wifiLost = false; }
    int checkOCREngineExistWithExtAppConfig(const settings::QVExtAppConfigController*) override { return ocrEngineError; }
    bool languageCheckPakage() override { return basePackage; }
    bool isOCRLanguagePackageInstalled(int) override { return languagePackage; }
    bool isMarkerOCRLanguage(int) override { return true; }
    int32_t showDoc(const std::vector<std::filesystem::path>& files) override
    {
        handedOver.push_back(files);
        return 0;
    }

    std::map<int, int> mainConfig;
    bool quickMenu = false;
    int quickMenuPreset_ = 0;
    bool scanWindowShown = true;
    bool wifiLost = false, batteryOut = false;
    int ocrEngineError = 0;
    bool basePackage = true, languagePackage = true;
    std::vector<std::pair<int, uint32_t>> errors;
    std::vector<int> errorWindows;
    std::vector<int> scanWindows;
    int scanWindowsClosed = 0;
    std::vector<Alert> alerts;
    std::vector<std::vector<std::filesystem::path>> handedOver; // what the finish handed on
};

// Changes the stored default profile of the first-generation family.
template <typename Change>
void EditProfile(Change change)
{
    // Lets go of a configuration that may still be open before opening the one to change.
    settings::NConfigMethods::CloseConfig();
    // A failed assertion leaves only this function: the change is then not applied, and the caller
    // carries on unless it checks for the failure itself.
    ASSERT_EQ(settings::NConfigMethods::OpenConfig(1, false), 0u);
    change();
    ASSERT_EQ(settings::NConfigMethods::SaveConfig(), 0u);
    settings::NConfigMethods::CloseConfig();
}

class ScanStartTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::EnsureFolder(home.path() / "Pictures")); // the default save folder
        // Plugged in before Start, so the scanner is already on the bus when the controller is
        // constructed; the check on dev below relies on it.
        scanner = PlugFirstGeneration(1, 2);
        Start();
        // Has to follow Start, which sets the controller's UI to the base fixture's ui.
        controller->m_pUIController = &sui;
        g_pUIController = &sui;
        dev = controller->m_DeviceCtl;
        ASSERT_TRUE(dev && dev->m_bDeviceCreated);
        // Scans use the selected profile, not the Quick Menu.
        EditProfile([] { settings::NConfigMethods::SetConfig(settings::kQuickmenuMode, 0L); });
    }
    void TearDown() override
    {
        // dev is still null when SetUp stopped early, since GoogleTest runs TearDown even then.
        // The job is ended while the controller still exists.
        if (dev)
            dev->EndScanJob();
        settings::NConfigMethods::CloseConfig();
        settings::NExtAppConfigMethods::CloseConfig();
        ScanControllerTest::TearDown();
        // Read after the controller is gone, so errors caused by the shutdown itself count too;
        // the fixture's shared pointer keeps the scanner alive until then.
        for (const auto& e : scanner->Model().ProtocolErrors())
            ADD_FAILURE() << "scanner refused: " << e;
    }
    StartUI sui;
    std::shared_ptr<sim::SimCmdBlockScanner> scanner;
    QVDevCtl* dev = nullptr;
};

} // namespace qv::test
