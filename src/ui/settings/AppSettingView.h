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

    int m_applicationID = 1; // popup position + 1
    long m_nonViewer = 1;    // key 0 as read
    long m_commandId = 0;    // key 1 as read
};

} // namespace qv::ui
