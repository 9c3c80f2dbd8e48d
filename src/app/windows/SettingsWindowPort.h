// The scan-settings and eScan settings windows as the coordinator drives them. Main thread.
#pragma once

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
};

} // namespace qv::app
