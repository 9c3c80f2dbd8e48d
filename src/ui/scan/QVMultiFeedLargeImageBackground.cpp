/*
 * Paints one frame piece as a picture under a colour that depends on the keep/delete choice, and
 * posts the page exchange when the left button is released.
 */
#include "ui/scan/QVMultiFeedLargeImageBackground.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "ui/scan/LastPageExchange.h"
#include "ui/scan/MultiFeedColours.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {

QVMultiFeedLargeImageBackground::QVMultiFeedLargeImageBackground(QWidget* parent)
    : QWidget(parent), m_imgBack(LoadWindowPicture("MultiListBack2"))
{
    SetPictureCursor(this, "ZoomOut");
}

void QVMultiFeedLargeImageBackground::displayBackground(bool deleteChosen)
{
    m_bMultiDelete = deleteChosen;
    update();
}

void QVMultiFeedLargeImageBackground::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    if (!m_imgBack.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(0, 0, width(), height()), m_imgBack);
        // Back to blending; in Source mode the tint below would replace the picture instead of
        // colouring it.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.fillRect(e->rect(), m_bMultiDelete ? kDeletedVeil : kKeptSheet);
}

// Accepting the press makes this widget receive the release that posts the exchange.
void QVMultiFeedLargeImageBackground::mousePressEvent(QMouseEvent* e) { e->accept(); }

void QVMultiFeedLargeImageBackground::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        LastPageExchange::Post(this);
}

} // namespace qv::ui
