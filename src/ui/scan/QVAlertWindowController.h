// The question window after a scan for the errors of an extension application and of the
// searchable PDF's space (codes 81 to 84): its answer decides whether the scan is finished
// as cancelled. Main thread.
#pragma once

#include <optional>
#include <string>

#include "app/windows/AlertWindowPort.h"
#include "app/windows/QVMonitorWndController.h"

class QLabel;
class QPushButton;

namespace qv::app {
class ScanJobPort;
}

namespace qv::ui {

class QVAlertWindowController final : public app::QVMonitorWndController, public app::AlertWindowPort {
public:
    // init: the form "QVAlertWindow"; code 0.
    QVAlertWindowController();
    ~QVAlertWindowController() override;

    // 0 when shown; -50 for code 0; else the failure, after the failure alert.
    int openWindowWithErrorCode(int code) override;
    int openWindow() override { return openWindowWithErrorCode(m_lErrorCode); }
    void closeWindow() override;
    bool isWindowOpenning() const override { return QVMonitorWndController::isWindowOpenning(); }
    void setEnable(bool enable) override { QVMonitorWndController::setEnable(enable); }

    // confirmAction (Yes or OK) and denyAction (No).
    void confirmAction();
    void denyAction();
    // getSaveFolderPath: the scan's save folder; nothing when it has none.
    std::optional<std::string> getSaveFolderPath();

    QPushButton* yesButton() const { return m_btnYES; }
    QPushButton* noButton() const { return m_btnNO; }
    std::string message() const;

private:
    int UpdateControlsInfo();
    void Finish(bool yesPressed);
    app::ScanJobPort* Scan() const;

    QLabel* m_txtErrorMessage = nullptr;
    QPushButton* m_btnYES = nullptr;
    QPushButton* m_btnNO = nullptr;
    QLabel* m_imgViewCaution = nullptr;
    int m_lErrorCode = 0;
};

} // namespace qv::ui
