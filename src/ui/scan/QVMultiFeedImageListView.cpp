/*
 * Shows the tail of the sheet list as a row of cells and turns panel clicks and arrow keys into a
 * keep or delete choice. setLayout comes first, as it stores the geometry and creates the click
 * areas; setController then fills the records, and relayout sizes the strip and numbers the cells.
 * After that setPositionMouseEventView computes where the click areas and check box belong, and
 * reflectMouseEventView moves them there. Painting also records the panel's place for the mouse
 * handler's hit test, so a choice by mouse relies on an earlier paint.
 */
#include "ui/scan/QVMultiFeedImageListView.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "core/Localization.h"
#include "ui/scan/MultiFeedColours.h"
#include "ui/scan/MultiFeedStripLayout.h"
#include "ui/scan/QVMultiFeedMouseEventView.h"
#include "ui/scan/QVMultiFeedWndController.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

QRect Shift(const QRect& r, int dx, int dy = 0) { return r.translated(dx, dy); }

// The image box's part that a page of this shape fills.
QRectF FitInBox(const QRectF& box, double ratio)
{
    // Ratios are height over width. In a 120 by 160 box (1.33) a page of ratio 0.5 takes the full
    // width and a height of 60, starting 50 lower; one of ratio 2 takes the full height and a
    // width of 80, starting 20 to the right.
    const double boxRatio = box.height() / box.width();
    if (ratio <= boxRatio) {
        const double h = box.width() * ratio;
        return {box.x(), box.y() + (box.height() - h) / 2, box.width(), h};
    }
    const double w = box.height() / ratio;
    return {box.x() + (box.width() - w) / 2, box.y(), w, box.height()};
}

} // namespace

QVMultiFeedImageListView::QVMultiFeedImageListView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_strMultiMessage = LocalizedString("MultiMessage");
    m_strDeleteTitle = LocalizedString("MultiDeleteTitle");
    m_strDeleteMessage = LocalizedString("MultiDeleteMessage");
    m_strUnDeleteTitle = LocalizedString("MultiUnDeleteTitle");
    m_strUnDeleteMessage = LocalizedString("MultiUnDeleteMessage");
    m_imgBackground = LoadWindowPicture("MultiListBack");
    m_imgDelete = LoadWindowPicture("Delete");
    m_imgMulti = LoadWindowPicture("MultiTitle");
    m_imgUnDeleteBackground = LoadWindowPicture("UnDeletedBackground_1");
    m_imgDeleteBackground = LoadWindowPicture("DeletedBackground_1");
}

// Call it once and before reflectMouseEventView: each call creates four new child areas, and that
// method dereferences them.
void QVMultiFeedImageListView::setLayout(const StripGeometry& geometry, QCheckBox* check, QLabel* enlargePrompt)
{
    m_g = geometry;
    m_chkNeedOpenWindow = check;
    m_txtEnlargePrompt = enlargePrompt;
    static const char* const kNames[4] = {"Enlarge (above)", "Enlarge (below)", "Enlarge (left)", "Enlarge (right)"};
    for (size_t i = 0; i < 4; ++i) {
        m_pMouseEventViews[i] = new QVMultiFeedMouseEventView(this);
        m_pMouseEventViews[i]->setGeometry(m_g.clickAreas[i]);
        m_pMouseEventViews[i]->setAccessibleName(kNames[i]);
    }
}

// Starts a new showing with keep chosen and the front side shown. The records are copies, so later
// changes to the sheet array do not reach the strip.
void QVMultiFeedImageListView::setController(QVMultiFeedWndController* controller,
                                             const std::vector<MultiFeedSheet>& sheets, bool simplex)
{
    m_arrImgList.clear();
    m_controller = controller;
    m_bMultiDelete = false;
    m_nFrontOrBack = 0;
    m_nSingleOrDouble = simplex ? 1 : 0;
    std::vector<int> states;
    for (const MultiFeedSheet& s : sheets)
        states.push_back(s.state);
    m_nMultiFed = 0;
    for (int s : states)
        m_nMultiFed += s == kSheetMultiFed ? 1 : 0;
    m_nAllRecords = int(sheets.size());
    m_nStartDrawImage = StripStartIndex(states, m_nMultiFed);
    // Only sheets from the start index on get a cell: with 10 sheets and a start of 7, sheets 7, 8
    // and 9 become cells 0, 1 and 2.
    for (size_t i = size_t(m_nStartDrawImage); i < sheets.size(); ++i)
        m_arrImgList.push_back(sheets[i]);
    relayout();
}

void QVMultiFeedImageListView::relayout()
{
    const int n = int(m_arrImgList.size());
    // The width counts slots rather than sheets, since a multi-fed sheet paints three cell widths.
    resize(StripSlots(n, m_nMultiFed) * m_g.cell.width(), m_g.cell.height() + m_g.cell.y());
    std::vector<int> shown;
    for (const QVMultiFeedThumbnail& t : m_arrImgList)
        shown.push_back(t.state);
    // The strip holds just the tail, so the numbering also needs the start index and the full
    // count; the choice matters because a deleted sheet loses its number.
    const StripNumbers numbers = NumberStrip(shown, m_nStartDrawImage, m_nAllRecords, m_nMultiFed, m_bMultiDelete);
    m_numbers = numbers.numbers;
    m_total = numbers.total;
    update();
}

void QVMultiFeedImageListView::setPositionMouseEventView()
{
    const int n = int(m_arrImgList.size());
    if (n <= 0)
        return;
    // Offset of the last cell: four cells of width 150 with the first at 0 give 450, so a click
    // area at x 5 goes to 455. The results wait in members until reflectMouseEventView applies
    // them.
    const int shift = (n - 1) * m_g.cell.width() + m_g.cell.x();
    for (size_t i = 0; i < 4; ++i)
        m_ptNewMouseEventViews[i] = m_g.clickAreas[i].topLeft() + QPoint(shift, 0);
    m_ptChkNeedOpenWindow = m_g.checkBox + QPoint(shift, 0);
}

void QVMultiFeedImageListView::reflectMouseEventView()
{
    // The click areas and the check box follow the last cell; only a multi-fed sheet has them.
    const bool multi = m_nMultiFed > 0 && !m_arrImgList.empty();
    for (size_t i = 0; i < 4; ++i) {
        m_pMouseEventViews[i]->move(m_ptNewMouseEventViews[i]);
        m_pMouseEventViews[i]->resetCursorRects();
        m_pMouseEventViews[i]->setVisible(multi);
    }
    if (m_chkNeedOpenWindow) {
        m_chkNeedOpenWindow->move(m_ptChkNeedOpenWindow);
        m_chkNeedOpenWindow->setVisible(multi);
    }
}

void QVMultiFeedImageListView::displayFaceOrBack(int side)
{
    m_nFrontOrBack = side;
    repaint();
}

void QVMultiFeedImageListView::setNeedOpenWindowButtonEnable(bool enable)
{
    if (m_chkNeedOpenWindow)
        m_chkNeedOpenWindow->setEnabled(enable);
}

void QVMultiFeedImageListView::setNeedOpenWindowButtonStatue(int value)
{
    if (m_chkNeedOpenWindow)
        m_chkNeedOpenWindow->setChecked(value != 0);
}

// Changes the display only; telling the controller is left to Choose. The full relayout is needed
// because the choice also affects the numbers.
void QVMultiFeedImageListView::setMultiDelete(bool deleteChosen)
{
    m_bMultiDelete = deleteChosen;
    relayout();
}

void QVMultiFeedImageListView::paintEvent(QPaintEvent* e)
{
    if (m_arrImgList.empty())
        return;
    QPainter p(this);
    const int w = m_g.cell.width(), h = m_g.cell.height();
    const int n = int(m_arrImgList.size());
    const int k = m_nMultiFed;
    const int slots = StripSlots(n, k);
    if (m_txtEnlargePrompt) {
        QPalette pal = m_txtEnlargePrompt->palette();
        pal.setColor(QPalette::WindowText, m_bMultiDelete ? Qt::white : Qt::black);
        m_txtEnlargePrompt->setPalette(pal);
    }
    if (!m_imgBackground.isNull())
        p.drawImage(QRect(0, 0, slots * w, h + m_g.cell.y()), m_imgBackground);
    if (auto white = StripWhiteFill(n, k, QRectF(m_g.cell)))
        p.fillRect(*white, Qt::white);

    QFont bold16 = font();
    bold16.setBold(true);
    bold16.setPointSize(16);
    QFont bold12 = bold16;
    bold12.setPointSize(12);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    for (int i = 0; i < n; ++i) {
        const QVMultiFeedThumbnail& t = m_arrImgList[size_t(i)];
        const int x = m_g.cell.x() + i * w;
        const bool multi = t.state == kSheetMultiFed;
        const bool last = i == n - 1;
        // Cells outside the dirty area are skipped, except the last one of a strip with a
        // multi-fed sheet: its pass stores the panel rectangle for hit tests and moves the prompt.
        if (!QRect(x, m_g.cell.y(), multi ? 3 * w : w, h).intersects(e->rect()) && !(last && k > 0))
            continue;
        const bool dropped = multi && m_bMultiDelete;

        // The image: a half of the back preview for a carrier sheet of a duplex scan.
        int half = -1;
        std::optional<std::filesystem::path> file;
        bool blank;
        // A carrier sheet scanned in duplex with a3Mode 0 shows half of its back image for either
        // side; the side, rotation and unite order pick the half. Other sheets use the image of
        // the side itself.
        if (t.carrier && m_nSingleOrDouble == 0 && t.a3Mode == 0) {
            half = CarrierHalf(m_nFrontOrBack, t.rotate, t.uniteOrder);
            file = t.back;
            blank = t.backBlank;
        } else {
            const bool back = m_nFrontOrBack == 1;
            file = back ? t.back : t.face;
            blank = back ? t.backBlank : t.faceBlank;
        }
        // Stays null for a blank side, a missing path or a file that cannot be read. Only the
        // blank side gets the text below; the others leave the box empty.
        const QImage image = !blank && file ? QImage(QString::fromStdString(file->string())) : QImage();
        QRectF box(x + m_g.imageBox.x(), m_g.imageBox.y(), m_g.imageBox.width(), m_g.imageBox.height());
        if (dropped)
            box.translate(0, 20);
        QRectF fitted = box;
        QRectF source;
        if (!image.isNull() && !blank) {
            // The ratio comes from the part that is drawn, so a carrier half keeps its own shape,
            // not that of the full image.
            source = half >= 0 ? CarrierHalfSource(half, QSizeF(image.size())) : QRectF(image.rect());
            fitted = FitInBox(box, source.height() / source.width());
        }

        if (!multi)
            p.fillRect(QRect(x, m_g.cell.y(), w, h), kOrdinaryCell);
        else if (!dropped)
            p.fillRect(QRect(x, m_g.cell.y(), 3 * w, h), kKeptSheet);
        // The image box with its shadow below it.
        p.fillRect(box.translated(0, 5), QColor(0, 0, 0, 60));
        p.fillRect(box, kPageBackground);
        if (blank) {
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(LocalizedString("ScanningPreviewBlank")));
        } else if (!image.isNull()) {
            p.drawImage(fitted, image, source);
        }
        // Comes after the image so it covers the page, and before the icons, texts and panel so
        // they stay clear.
        if (dropped)
            p.fillRect(QRect(x, m_g.cell.y(), 3 * w, h), kDeletedVeil);
        if (multi && !m_imgMulti.isNull())
            p.drawImage(QRect(x + m_g.titleIcon.x(), m_g.titleIcon.y(), m_g.titleIcon.width(), m_g.titleIcon.height()),
                        m_imgMulti);
        if (dropped) {
            if (!m_imgDelete.isNull())
                p.drawImage(QPoint(x + m_g.deleteIcon.x(), m_g.deleteIcon.y()), m_imgDelete);
        } else if (size_t(i) < m_numbers.size()) {
            p.setFont(font());
            p.setPen(Qt::black);
            p.drawText(QRect(x + m_g.pageCount.x(), m_g.pageCount.y(), m_g.pageCount.width(), m_g.pageCount.height()),
                       Qt::AlignHCenter | Qt::AlignTop,
                       QString("%1 / %2").arg(m_numbers[size_t(i)]).arg(m_total));
        }
        if (multi) {
            // Kept for mousePressEvent and the focus frame: a cell at x 450 with a panel offset of
            // 150 puts it at 600.
            m_rectDeleteBackground = Shift(m_g.panel, x);
            const QImage& panel = m_bMultiDelete ? m_imgDeleteBackground : m_imgUnDeleteBackground;
            if (!panel.isNull())
                p.drawImage(m_rectDeleteBackground, panel);
            p.setFont(bold16);
            p.setPen(m_bMultiDelete ? Qt::white : Qt::black);
            p.drawText(Shift(m_g.message, x), Qt::TextWordWrap, QString::fromStdString(m_strMultiMessage));
            // From here x counts from the panel, not from the cell: a title offset of 14 lands at
            // 614 when the panel starts at 600.
            const int px = m_rectDeleteBackground.x();
            p.setPen(Qt::black);
            p.drawText(Shift(m_g.keepTitle, px), Qt::TextWordWrap, QString::fromStdString(m_strUnDeleteTitle));
            p.drawText(Shift(m_g.deleteTitle, px), Qt::TextWordWrap, QString::fromStdString(m_strDeleteTitle));
            p.setFont(bold12);
            p.drawText(Shift(m_g.keepMessage, px), Qt::TextWordWrap, QString::fromStdString(m_strUnDeleteMessage));
            p.drawText(Shift(m_g.deleteMessage, px), Qt::TextWordWrap, QString::fromStdString(m_strDeleteMessage));
            if (m_txtEnlargePrompt)
                m_txtEnlargePrompt->move(px, m_txtEnlargePrompt->y());
        }
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(m_rectDeleteBackground.adjusted(1, 1, -2, -2));
    }
}

void QVMultiFeedImageListView::Choose(bool deleteChosen)
{
    // Choosing the same side again changes nothing and is not reported.
    if (m_bMultiDelete == deleteChosen)
        return;
    setMultiDelete(deleteChosen);
    repaint();
    if (!m_controller)
        return;
    // Only a delete makes this call, and it comes before the choice is reported; a keep leaves the
    // setting alone.
    if (deleteChosen)
        m_controller->setNeedOpenMultiFeedWindow(true);
    m_controller->setMultiPageDelete(deleteChosen);
}

void QVMultiFeedImageListView::mousePressEvent(QMouseEvent* e)
{
    if (m_nMultiFed == 0)
        return;
    const QPoint at = e->position().toPoint();
    // The areas count from the panel's corner in both axes: with the panel at (600, 44) a keep
    // area at (4, 4) starts at (604, 48).
    const QRect keep = Shift(m_g.keepArea, m_rectDeleteBackground.x(), m_rectDeleteBackground.y());
    const QRect drop = Shift(m_g.deleteArea, m_rectDeleteBackground.x(), m_rectDeleteBackground.y());
    // A click outside both areas reports the current choice again.
    if (StrictlyInside(keep, at))
        Choose(false);
    else if (StrictlyInside(drop, at))
        Choose(true);
    else if (m_controller)
        m_controller->setMultiPageDelete(m_bMultiDelete);
}

void QVMultiFeedImageListView::keyPressEvent(QKeyEvent* e)
{
    // The keyboard's way to the choice: left keeps, right deletes.
    if (m_nMultiFed > 0 && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
        Choose(e->key() == Qt::Key_Right);
        return;
    }
    // Other keys, and the arrows when there is no multi-fed sheet, go on to the base class, which
    // leaves them to the parent.
    QWidget::keyPressEvent(e);
}

} // namespace qv::ui
