// The settings window's host on the application's UI coordinator (g_pUIController).
// Main thread.
#pragma once

#include <memory>

#include "ui/settings/SettingsWindowHost.h"

namespace qv::app {
class QVUIController;
}

namespace qv::ui {

// An adapter that lets the settings window work against the SettingsWindowHost interface without
// knowing the coordinator. It is made through Make alone, so an instance has a coordinator from
// the start and its methods need no null check for it.
class CoordinatorSettingsHost final : public SettingsWindowHost {
public:
    // Null when no coordinator is published.
    static std::unique_ptr<CoordinatorSettingsHost> Make();

    int getScanIntValueWithType(int query) override;
    int readIntValueFromMainConfigWithKey(int key) override;
    void setWindowTypeWhenWindowOpen(int type) override;
    void setWindowTypeWhenWindowClose() override;
    void statusEndNotify() override;
    void updateDockIcon() override;
    void closeMainWindow() override;
    void ResetResolutions() override;
    bool quickMenuOn() override;
    int quickMenuPreset() override;
    void setQuickMenu(bool on, int preset) override;
    bool isRegisterByExtApp() override;
    bool hasA3PlugIn() override;
    int32_t latestCustomPageID(bool overhead) override;
    void setLatestCustomPageID(bool overhead, int32_t id) override;
    std::vector<std::string>& extAppSettingFiles() override;
    std::vector<std::string>& newExtAppSettingFiles() override;
    bool onlineUpdaterInstalled() override;
    void launchOnlineUpdate() override;
    void closeEscanMainWindow() override;
    bool isPreCorrectionEnableForEScan() override;
    bool imageConfirmInstalled() override;
    int isDevicesSupportEscan() override;
    void setAppExitError(bool on) override;
    void terminateApp() override;

private:
    explicit CoordinatorSettingsHost(app::QVUIController& ui) : m_ui(ui) {}
    // Not owned: the coordinator must outlive this host. A reference cannot be bound anew, so if
    // g_pUIController later points to another coordinator, a new host has to be made.
    app::QVUIController& m_ui;
};

} // namespace qv::ui
