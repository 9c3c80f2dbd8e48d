// The painted title bar of the settings window: its left, main, centre and right parts and
// the window's title. The window is dragged from here. Main thread.
#pragma once

#include <QWidget>

namespace qv::ui {

class MainWndTitleView : public QWidget {
public:
    explicit MainWndTitleView(const QString& title, QWidget* parent = nullptr);
    // Widths of the left, main, centre and right parts.
    void setRect(int main, int center, int left, int right);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    int m_main = 0, m_center = 0, m_left = 0, m_right = 0;
};

} // namespace qv::ui
