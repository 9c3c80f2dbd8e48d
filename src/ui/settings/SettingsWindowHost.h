// What the scan-settings window asks of the UI coordinator: the device queries, the window
// type and monitor status, the Quick Menu state, the lists of extension-application setting
// files, and closing the window. The application's coordinator answers through
// CoordinatorSettingsHost; tests give a fake. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ui {

class SettingsWindowHost {
public:
    virtual ~SettingsWindowHost() = default;
    // getScanIntValueWithType: (2, 3, 4 split a pair code and count the devices; 1 the active type).
    virtual int getScanIntValueWithType(int query) = 0;
    // -1 when the application-wide key is absent.
    virtual int readIntValueFromMainConfigWithKey(int key) = 0;
    virtual void setWindowTypeWhenWindowOpen(int type) = 0;
    virtual void setWindowTypeWhenWindowClose() = 0;
    virtual void statusEndNotify() = 0;
    virtual void updateDockIcon() = 0;
    // Closes the window and lets it go once the current handler has returned.
    virtual void closeMainWindow() = 0;
    virtual void ResetResolutions() = 0;
    // m_bQuickMenu, m_iQuickMenu.
    virtual bool quickMenuOn() = 0;
    virtual int quickMenuPreset() = 0;
    virtual void setQuickMenu(bool on, int preset) = 0;
    virtual bool isRegisterByExtApp() = 0;
    virtual bool hasA3PlugIn() = 0;
    virtual int32_t latestCustomPageID(bool overhead) = 0;
    virtual void setLatestCustomPageID(bool overhead, int32_t id) = 0;
    // getExtAppSettingFile (superseded files) and getNewExtAppSettingFile (new files).
    virtual std::vector<std::string>& extAppSettingFiles() = 0;
    virtual std::vector<std::string>& newExtAppSettingFiles() = 0;
    // The online updater: whether it is installed, and launchOnlineUpdate (starts it, or
    // tells the user it is missing).
    virtual bool onlineUpdaterInstalled() = 0;
    virtual void launchOnlineUpdate() = 0;
    // The eScan settings window: closeEscanMainWindow, and isPreCorrectionEnableForEScan.
    virtual void closeEscanMainWindow() { closeMainWindow(); }
    virtual bool isPreCorrectionEnableForEScan() { return false; }
    // Pre-correction hands the pages to the image-confirmation program: is it installed?
    virtual bool imageConfirmInstalled() { return true; }
    // isDevicesSupportEscan: 0 none, 1 the sheet-fed device, 2 the overhead one, 3 both.
    virtual int isDevicesSupportEscan() { return 0; }
    // m_bAppExitError, and the scan job controller's terminateApp (the application ends
    // through its shutdown steps).
    virtual void setAppExitError(bool on) = 0;
    virtual void terminateApp() = 0;
};

} // namespace qv::ui
