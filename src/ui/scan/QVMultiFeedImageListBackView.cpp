/*
 * Loads the named picture once and stretches it over the whole widget; without a picture nothing
 * is painted.
 */
#include "ui/scan/QVMultiFeedImageListBackView.h"

#include <QPainter>

#include "ui/scan/WindowPictures.h"

namespace qv::ui {

QVMultiFeedImageListBackView::QVMultiFeedImageListBackView(const std::string& picture, QWidget* parent)
    : QWidget(parent), m_imgBack(LoadWindowPicture(picture))
{
}

void QVMultiFeedImageListBackView::paintEvent(QPaintEvent*)
{
    if (m_imgBack.isNull())
        return;
    QPainter p(this);
    // Source copies the picture's alpha too instead of blending it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(0, 0, width(), height()), m_imgBack);
}

} // namespace qv::ui
