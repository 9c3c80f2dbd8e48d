// A text field that asks its window's controller whether the window may close when the
// user releases Esc in it. Main thread.
#pragma once

#include <QLineEdit>

namespace qv::app {
class QVMonitorWndController;
}

namespace qv::ui {

class QVEscTextField : public QLineEdit {
public:
    explicit QVEscTextField(QWidget* parent = nullptr);

    // The controller to ask (not owned).
    void setWindowController(app::QVMonitorWndController* controller) { m_wndController = controller; }

protected:
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    app::QVMonitorWndController* m_wndController = nullptr;
};

} // namespace qv::ui
