// The check-scan helper's small window: an icon, a title and the message why the manager
// cannot scan now, and a Close button (Return or Escape close it too). Closing it in any
// way reports once through onClosed.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qv::checkscanmessage {

class CheckScanMessageWindow final : public QWidget {
public:
    CheckScanMessageWindow();

    // Fills and shows the window (again); an empty icon shows the application's own.
    void ShowMessage(const QString& title, const QString& message, const QPixmap& icon);

    std::function<void()> onClosed;
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* closeButton() const { return m_close; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_close;
};

} // namespace qv::checkscanmessage
