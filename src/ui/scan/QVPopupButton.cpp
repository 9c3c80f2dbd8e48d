/*
 * Decides between a click and a menu by how long the left button is held: a press starts a
 * one-shot timer, and a move or release stops it. If the timer fires first, a flag is set that
 * makes the release skip QPushButton, so no click follows the menu; the next press clears it.
 */
#include "ui/scan/QVPopupButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/scan/WindowPictures.h"

namespace qv::ui {

QVPopupButton::QVPopupButton(QWidget* parent) : QPushButton(parent)
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(kLongClickMs);
    QObject::connect(&m_holdTimer, &QTimer::timeout, this, [this] { LongPress(); });
}

void QVPopupButton::shouldDrawArrow(bool draw)
{
    if (m_imgDownBtn.isNull())
        m_imgDownBtn = LoadWindowPicture("arrow_up");
    m_bDrawArrow = draw;
    update();
}

void QVPopupButton::setPopupMenu(QMenu* menu)
{
    if (menu)
        m_menuButtonMenu = menu;
}

void QVPopupButton::paintEvent(QPaintEvent* e)
{
    QPushButton::paintEvent(e);
    if (!m_bDrawArrow || m_imgDownBtn.isNull())
        return;
    QPainter p(this);
    const QSizeF s = m_imgDownBtn.size();
    // The left edge lies 1.5 arrow widths from the right: a 10-wide arrow in a 100-wide button
    // starts at 85, leaving 5 free.
    p.drawImage(QRectF(width() - 1.5 * s.width(), (height() - s.height()) / 2, s.width(), s.height()), m_imgDownBtn);
}

void QVPopupButton::mousePressEvent(QMouseEvent* e)
{
    m_bMenuShown = false;
    if (e->button() == Qt::LeftButton && m_menuButtonMenu)
        m_holdTimer.start();
    QPushButton::mousePressEvent(e);
}

void QVPopupButton::mouseMoveEvent(QMouseEvent* e)
{
    // A drag within the second is an ordinary press.
    m_holdTimer.stop();
    QPushButton::mouseMoveEvent(e);
}

void QVPopupButton::mouseReleaseEvent(QMouseEvent* e)
{
    m_holdTimer.stop();
    if (m_bMenuShown) {
        setDown(false);
        return;
    }
    QPushButton::mouseReleaseEvent(e);
}

void QVPopupButton::LongPress()
{
    // The QPointer reads null once the menu is deleted, and then nothing pops up.
    if (!m_menuButtonMenu || !isDown())
        return;
    m_bMenuShown = true;
    setDown(false);
    m_menuButtonMenu->popup(mapToGlobal(QPoint(width() / 2, height())));
}

} // namespace qv::ui
