// The top-level form of a scan-time window: Return presses its default button, Esc and the
// close box go to the controller's handlers instead of dismissing the form. Main thread.
#pragma once

#include <QDialog>
#include <QLabel>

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
    void closeEvent(QCloseEvent* e) override;
};

// A text of a form at its place, top-left aligned, wrapped when asked, with its name.
QLabel* FormLabel(QWidget* parent, const QRect& at, const QString& text, const char* name, bool wrap);

} // namespace qv::ui
