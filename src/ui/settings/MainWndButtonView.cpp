/*
 * Paints a picture loaded once at construction. When that picture is null, a vertical grey
 * gradient with a one-pixel darker line across the top stands in, so the area is still covered.
 */
#include "ui/settings/MainWndButtonView.h"

#include <QPainter>

#include "ui/settings/SettingsPictures.h"

namespace qv::ui {

MainWndButtonView::MainWndButtonView(QWidget* parent) : QWidget(parent), m_imgButtonBack(FramePicture("MainWndButtonBack")) {}

void MainWndButtonView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_imgButtonBack.isNull()) {
        p.drawImage(rect(), m_imgButtonBack);
        return;
    }
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(232, 232, 232));
    g.setColorAt(1, QColor(212, 212, 212));
    p.fillRect(rect(), g);
    p.fillRect(QRect(0, 0, width(), 1), QColor(170, 170, 170));
}

} // namespace qv::ui
