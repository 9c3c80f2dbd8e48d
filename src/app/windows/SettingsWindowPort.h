// The scan-settings and eScan settings windows as the coordinator drives them. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/windows/CoordinatedWindow.h"

namespace qv::app {

class SettingsWindowPort : public CoordinatedWindow {
public:
    virtual void saveAndCloseWindow() = 0;
    virtual void registerWindowSettingsWithApplication(int applicationId) = 0;
    // m_bExtAppSettingDlg and m_strExtAppName.
    virtual bool extAppSettingDlg() const = 0;
    virtual std::string extAppName() const = 0;
    // The setting application a settings window started ('asdl' to 'asdt'):
    // m_psnLaunchedAppSetting (0 none), the registry record of the chosen extension
    // application (m_applicationID - 1 - the viewer count), and clearing m_bExtAppSettingDlg.
    virtual void setLaunchedAppSetting(int64_t process) { (void)process; }
    virtual int64_t launchedAppSetting() const { return 0; }
    virtual long chosenExtAppRecord() const { return 0; }
    virtual void setExtAppSettingDlg(bool on) { (void)on; }
};

} // namespace qv::app
