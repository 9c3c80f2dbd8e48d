/*
 * Paints the chosen side of the sheet, or a text when it has no image, and lays a veil and mark
 * over it once deletion is chosen.
 */
#include "ui/scan/QVMultiFeedLargeImageView.h"

#include <QPaintEvent>
#include <QPainter>

#include "core/Localization.h"
#include "ui/scan/MultiFeedColours.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {

QVMultiFeedLargeImageView::QVMultiFeedLargeImageView(QWidget* parent) : QVLastPageView(parent) {}

void QVMultiFeedLargeImageView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QRect visible = e->rect();
    p.fillRect(visible, kPageBackground);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QImage& side = sideImage();
    if (!side.isNull()) {
        // Stretches the whole image to the display rectangle, which therefore sets the
        // proportions.
        p.drawImage(m_rectMouseEventAndDisplayRect, side, QRectF(side.rect()));
    } else {
        p.setPen(Qt::white);
        p.drawText(m_rectMouseEventAndDisplayRect, Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(LocalizedString("ScanningPreviewBlank")));
    }
    if (m_bDeleteIcon) {
        p.fillRect(visible, kDeletedVeil);
        const QImage mark = LoadWindowPicture("Delete");
        if (!mark.isNull()) {
            // Centres the mark on the part of the page in view, so it stays visible when the page
            // is larger than the scroll view.
            const QRect shown = rect().intersected(visibleRegion().boundingRect());
            p.drawImage(shown.center() - QPoint(mark.width() / 2, mark.height() / 2), mark);
        }
    }
}

} // namespace qv::ui
