/*
 * Carries the settings window's requests to the application's UI coordinator. Make binds a host to
 * the coordinator published at that moment, and from then on nearly all methods pass straight
 * through to it. The host keeps no settings of its own, so what it returns is the coordinator's
 * present state. A few answers come from elsewhere: the updater check, the program file on disk
 * and the device state.
 */
#include "ui/settings/CoordinatorSettingsHost.h"

#include <filesystem>

#include "app/coordinator/DeviceStatePort.h"
#include "app/coordinator/OnlineUpdater.h"
#include "app/coordinator/QVUIController.h"
#include "app/coordinator/ScanJobPort.h"
#include "app/shell/SiblingApps.h"
#include "core/apps/BundlePaths.h"

namespace qv::ui {

std::unique_ptr<CoordinatorSettingsHost> CoordinatorSettingsHost::Make()
{
    // The cast gives null both when nothing is published and when the published object is not a
    // QVUIController.
    auto* ui = dynamic_cast<app::QVUIController*>(g_pUIController);
    if (!ui)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<CoordinatorSettingsHost>(new CoordinatorSettingsHost(*ui));
}

int CoordinatorSettingsHost::getScanIntValueWithType(int query) { return m_ui.getScanIntValueWithType(query); }
int CoordinatorSettingsHost::readIntValueFromMainConfigWithKey(int key) { return m_ui.readIntValueFromMainConfigWithKey(key); }
void CoordinatorSettingsHost::setWindowTypeWhenWindowOpen(int type) { m_ui.setWindowTypeWhenWindowOpen(type); }
void CoordinatorSettingsHost::setWindowTypeWhenWindowClose() { m_ui.setWindowTypeWhenWindowClose(); }
void CoordinatorSettingsHost::statusEndNotify() { m_ui.statusEndNotify(); }
void CoordinatorSettingsHost::updateDockIcon() { m_ui.updateDockIcon(); }
void CoordinatorSettingsHost::closeMainWindow() { m_ui.closeMainWindow(); }
void CoordinatorSettingsHost::ResetResolutions() { m_ui.ResetResolutions(); }
// Just the value 1 counts as on; any other value reads as off.
bool CoordinatorSettingsHost::quickMenuOn() { return m_ui.m_bQuickMenu == 1; }
int CoordinatorSettingsHost::quickMenuPreset() { return m_ui.m_iQuickMenu; }
void CoordinatorSettingsHost::setQuickMenu(bool on, int preset) { m_ui.setQuickMenu(on, preset); }
bool CoordinatorSettingsHost::isRegisterByExtApp() { return m_ui.isRegisterByExtApp(); }
bool CoordinatorSettingsHost::hasA3PlugIn() { return m_ui.m_bHasA3PlugIn; }
int32_t CoordinatorSettingsHost::latestCustomPageID(bool overhead) { return m_ui.latestCustomPageID(overhead); }
void CoordinatorSettingsHost::setLatestCustomPageID(bool overhead, int32_t id) { m_ui.setLatestCustomPageID(overhead, id); }
// This list and the next are handed out by reference, so a caller's changes land in the
// coordinator itself.
std::vector<std::string>& CoordinatorSettingsHost::extAppSettingFiles() { return m_ui.m_arrExtAppSettingFile; }
std::vector<std::string>& CoordinatorSettingsHost::newExtAppSettingFiles() { return m_ui.m_arrNewExtAppSettingFile; }
bool CoordinatorSettingsHost::onlineUpdaterInstalled() { return app::IsOnlineUpdaterInstalled(); }
void CoordinatorSettingsHost::launchOnlineUpdate() { m_ui.launchOnlineUpdate(); }
void CoordinatorSettingsHost::closeEscanMainWindow() { m_ui.closeEscanMainWindow(); }
bool CoordinatorSettingsHost::isPreCorrectionEnableForEScan() { return m_ui.isPreCorrectionEnableForEScan(); }

bool CoordinatorSettingsHost::imageConfirmInstalled()
{
    // The disk is asked on each call. With the error code, a failed check gives false instead of
    // an exception.
    std::error_code ec;
    return std::filesystem::is_regular_file(BundleFile(app::kImgConfirmProgram), ec);
}
int CoordinatorSettingsHost::isDevicesSupportEscan()
{
    // Without a device state the answer is 0, as if no device supported it.
    return m_ui.DeviceState() ? m_ui.DeviceState()->devicesSupportEscan() : 0;
}
void CoordinatorSettingsHost::setAppExitError(bool on) { m_ui.setAppExitError(on); }
void CoordinatorSettingsHost::terminateApp() { m_ui.scanJob().terminateApp(); }

} // namespace qv::ui
