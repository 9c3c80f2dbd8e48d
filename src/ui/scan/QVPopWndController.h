// The balloon near the tray icon that says why a click on the icon does not open the
// settings (Quick Menu mode, e-Scan mode, or the scanner reserved by an extension
// application). It closes itself at its sixth one-second tick. Main thread.
#pragma once

#include <QRect>

#include <functional>
#include <string>

#include "app/windows/CoordinatedWindow.h"
#include "app/windows/QVMonitorWndController.h"
#include "ui/scan/ClockTimer.h"

class QLabel;

namespace qv::ui {

class QVPopWndController final : public app::QVMonitorWndController, public app::CoordinatedWindow {
public:
    // What the balloon says and where the tray icon is.
    struct Facts {
        bool registeredByExtApp = false; // isRegisterByExtApp
        std::string registerAppName;     // getRegisterApplicationName
        bool eScanModeMessage = false;   // isLeftPopShowEscanModeMSG
        QRect trayIcon;                  // empty when the desktop does not say
    };

    // init: the form "PopWindow"; no timer, count 0.
    QVPopWndController();
    ~QVPopWndController() override;

    // openWindow: 0, the base's open error, or 0xF0000001 without a text.
    int openWindow() override;
    void closeWindow() override;
    bool isWindowOpenning() const override { return QVMonitorWndController::isWindowOpenning(); }
    void setEnable(bool enable) override { QVMonitorWndController::setEnable(enable); }

    // Where the facts come from; by default the coordinator and its tray icon.
    std::function<Facts()> facts;
    int tickCount() const { return m_nTimeCount; }
    std::string text() const;

private:
    void DrawView();
    void RePositionWindow(const QRect& trayIcon);

    QLabel* m_txtContext = nullptr;
    ClockTimer m_timer;
    int m_nTimeCount = 0;
};

} // namespace qv::ui
