/*
 * The picture is loaded once at construction and scaled to the current size at every paint; a null
 * picture gives flat light grey.
 */
#include "ui/settings/MainWndTabBackView.h"

#include <QPainter>

#include "ui/settings/SettingsPictures.h"

namespace qv::ui {

MainWndTabBackView::MainWndTabBackView(QWidget* parent) : QWidget(parent), m_imgTabBack(FramePicture("TabBack")) {}

void MainWndTabBackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_imgTabBack.isNull())
        p.drawImage(rect(), m_imgTabBack);
    else
        p.fillRect(rect(), QColor(246, 246, 246));
}

} // namespace qv::ui
