// The floating wait window with a busy indicator and one of five texts, shown while the scan
// job combines images or merges files; the pointer shows busy meanwhile. Main thread.
#pragma once

#include <string>

#include "app/windows/QVMonitorWndController.h"
#include "app/windows/WaitWindowPort.h"

class QLabel;
class QProgressBar;

namespace qv::ui {

class QVWaitForMacOCRWndController final : public app::QVMonitorWndController, public app::WaitWindowPort {
public:
    QVWaitForMacOCRWndController();
    ~QVWaitForMacOCRWndController() override;

    // openWindow: 0, or the open failure after its alert. A kind outside 1..5 shows no text.
    int openWithWaitType(int waitType) override;
    void closeWindow() override;
    // closeWindow's result: 0xF0000001 when the window was never loaded.
    int closeWindowResult();
    bool isWindowOpenning() const override { return QVMonitorWndController::isWindowOpenning(); }
    void setEnable(bool enable) override { QVMonitorWndController::setEnable(enable); }

    std::string text() const;

private:
    QProgressBar* m_progressIndicator = nullptr;
    QLabel* m_txtContent = nullptr;
    bool m_busyCursor = false;
};

} // namespace qv::ui
