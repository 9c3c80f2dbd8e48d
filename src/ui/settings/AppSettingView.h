// The application tab's values: the position of the chosen application in the application
// popup, and the profile's stored "Non Viewer" and "Application ID", which go back unchanged
// until the application tab gives them controls (the tab stays disabled until then).
// Main thread.
#pragma once

#include "ui/settings/SettingsTabView.h"

namespace qv::ui {

class AppSettingView final : public SettingsTabView {
public:
    explicit AppSettingView(QVMainWndController* owner);

    // Quick Menu mode hides the application-settings button; an extension application that
    // reserved the window chooses the application (x its position). The tab's controls
    // follow these states once it has them.
    void updateLayoutForQuickMenuMode(bool quickMenu);
    int updateAppSettingViewWithRegister(bool registered, long x);
    void setIsEnableAppSetBtn(bool on) { m_isEnableAppSetBtn = on; }

    bool m_isHideAppSetBtn = false, m_isEnableAppSetBtn = false;
    bool m_bReserved = false;
    int m_applicationID = 1; // popup position + 1
    long m_nonViewer = 1;    // key 0 as read
    long m_commandId = 0;    // key 1 as read
};

} // namespace qv::ui
