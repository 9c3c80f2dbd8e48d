// The eScan notice setting of the About window: one check box that writes main setting 131
// ("Show EScan Message") at each click. The About window stays covered while it is open.
// Main thread.
#pragma once

#include "app/windows/QVMonitorWndController.h"

class QCheckBox;

namespace qv::ui {

class QVEScanMessageSettingWndController : public app::QVMonitorWndController {
public:
    static constexpr int kShowEScanMessageKey = 131;

    // openWindow: 0, or the base class's code. about: the window it covers (not owned).
    int openWindow(app::QVMonitorWndController* about);
    void closeWindow() override;
    QCheckBox* checkBox() const { return m_chkShowMessage; }

    static void RegisterForm();

private:
    void Bind();

    app::QVMonitorWndController* m_aboutWndController = nullptr;
    QCheckBox* m_chkShowMessage = nullptr;
    bool m_bClosing = false;
};

} // namespace qv::ui
