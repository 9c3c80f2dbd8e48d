// The About window: the application's picture, name and version, the home-page link, the
// support address, the OCR-engine credit, a line on the companion OCR application and, when
// a connected family supports eScan, the button of the eScan notice setting. It refuses to
// close while that setting is open. Main thread.
#pragma once

#include <memory>

#include "app/windows/AboutWindowPort.h"
#include "app/windows/QVMonitorWndController.h"

class QLabel;
class QPushButton;

namespace qv::ui {

class QVEScanMessageSettingWndController;

// The support address shows except in the English-language version outside Japanese (11).
bool AboutShowsEmail(bool englishVersion, int languageId);
// The OCR engine's credit shows while the engine can recognise text here.
bool AboutShowsEngineCredit();

class QVAboutWndController : public app::QVMonitorWndController, public app::AboutWindowPort {
public:
    QVAboutWndController();
    ~QVAboutWndController() override;

    int openWithFacts(const app::AboutWindowFacts& facts) override;
    bool isWindowOpenning() const override { return app::QVMonitorWndController::isWindowOpenning(); }
    void closeWindow() override;
    void setEnable(bool enable) override { app::QVMonitorWndController::setEnable(enable); }
    bool isChildWindowOpenning() const override;
    bool windowShouldClose(app::QVMonitorWndController* sender) override;

    // eScanSettingAction: opens the eScan notice setting unless it is up.
    void eScanSettingAction();
    QVEScanMessageSettingWndController* eScanSetting() const { return m_EScanSettingWndCtl.get(); }
    const app::AboutWindowFacts& facts() const { return m_facts; }

    static void RegisterForm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Bind();

    std::unique_ptr<QVEScanMessageSettingWndController> m_EScanSettingWndCtl;
    app::AboutWindowFacts m_facts;
    bool m_bClosing = false;
};

} // namespace qv::ui
