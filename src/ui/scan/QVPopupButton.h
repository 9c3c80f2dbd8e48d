// The continue-scan window's Continue button: it can draw a small arrow at its right, and a
// press held for a second pops up its menu instead of clicking (a release or a drag within
// the second is an ordinary click; without a menu the held press clicks too). Main thread.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace qv::ui {

class QVPopupButton : public QPushButton {
public:
    explicit QVPopupButton(QWidget* parent = nullptr);

    // How long a press is held before the menu comes up.
    static constexpr int kLongClickMs = 1000;

    void shouldDrawArrow(bool draw);
    bool drawsArrow() const { return m_bDrawArrow; }
    // A null menu leaves the attached one in place.
    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const { return m_menuButtonMenu; }
    // What a press released after ms milliseconds does: true when the menu came up.
    bool menuShownAfterHold() const { return m_bMenuShown; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void LongPress();

    bool m_bDrawArrow = false;
    QImage m_imgDownBtn;
    QPointer<QMenu> m_menuButtonMenu;
    QTimer m_holdTimer;
    bool m_bMenuShown = false;
};

} // namespace qv::ui
