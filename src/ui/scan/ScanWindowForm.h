// The top-level form of a scan-time window: Return presses its default button, Esc and the
// close box go to the controller's handlers instead of dismissing the form. Main thread.
#pragma once

#include <QDialog>

#include <functional>

namespace qv::ui {

class ScanWindowForm : public QDialog {
public:
    explicit ScanWindowForm(QWidget* parent = nullptr);

    // Esc; nothing happens without a handler.
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
};

} // namespace qv::ui
