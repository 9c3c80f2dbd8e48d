// The notice after an eScan-mode scan: which corrections the scan applied, or that every
// page was blank. Its check box writes main setting 131 at each click; closing it hands the
// scan's files on through the coordinator. One instance per notice. Main thread.
#pragma once

#include "app/windows/EScanMessageWindowPort.h"
#include "app/windows/QVMonitorWndController.h"

class QCheckBox;
class QLabel;

namespace qv::ui {

class QVEScanMessageWndController : public app::QVMonitorWndController, public app::EScanMessageWindowPort {
public:
    static constexpr int kShowEScanMessageKey = 131;

    // initControllerWithMessageType: a type outside 0..2 counts as 0.
    explicit QVEScanMessageWndController(int type);

    // openWindow: 0, 0xF0000001 without settings, or the window's code.
    int openWithMessage(const UserInfo& settings) override;
    bool isWindowOpenning() const override { return app::QVMonitorWndController::isWindowOpenning(); }
    void closeWindow() override;
    void setEnable(bool enable) override { app::QVMonitorWndController::setEnable(enable); }

    int messageType() const { return m_siWndType; }
    QCheckBox* checkBox() const { return m_chkShowMessage; }
    // The text of a line by its name ("Message", "Notice", "BlankSkip", "KataMuki",
    // "MukiHosei", "Fourth"); empty when it is hidden.
    QString lineText(const char* name) const;

    static void RegisterForm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Bind();

    int m_siWndType = 0;
    QCheckBox* m_chkShowMessage = nullptr;
    bool m_bClosing = false;
};

} // namespace qv::ui
