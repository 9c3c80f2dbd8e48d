/*
 * Draws one list of profiles and turns pointer, wheel and key moves into a highlight and a scroll
 * position. Two indexes into the names carry the state: the first visible row and the highlighted
 * row. Pointer moves and presses go through MovedTo, which tells the popup through onBecomeActive
 * and starts the auto-scroll timer when the list is longer than its view. The popup must supply
 * the rectangles, the visible row count and the names before rows can be drawn or hit. In Quick
 * Menu mode the rows give way to a notice, and clicks and scrolling do nothing.
 */
#include "ui/prefs/QVClickMenuViewHW400.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "core/Localization.h"
#include "ui/scan/WindowPictures.h"

namespace qv::ui {
namespace {

const QColor kHighlight = QColor::fromRgbF(0.2f, 0.416f, 0.77255f);
const QColor kPlain = QColor::fromRgbF(0.96f, 0.96f, 0.96f);

} // namespace

QVClickMenuViewHW400::QVClickMenuViewHW400(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus); // the popup takes the keys
}

// The item's height is the row pitch for both painting and hit testing; the other three rectangles
// are shifted to each row's corner when drawn.
void QVClickMenuViewHW400::setRect(QRect item, QRect name, QRect image, QRect struck)
{
    m_rectItem = item;
    m_rectName = name;
    m_rectImg = image;
    m_rectStruck = struck;
}

// The names alone set count(), and the view goes back to the top. Images and the selected row are
// not reset, so they should be set again along with a new list.
void QVClickMenuViewHW400::setProfileNameArray(const QStringList& names)
{
    m_arrStrName = names;
    m_iBeginShowIndex = 0;
    m_iMovedIndex = 0;
    setAccessibleDescription(names.join(QStringLiteral(", ")));
}

int QVClickMenuViewHW400::MovedLinesCount() const { return viewQuickMode() ? 0 : m_iMovedIndex - m_iBeginShowIndex; }

void QVClickMenuViewHW400::setMovedLinesCount(int offset, bool display)
{
    // The inner max keeps the upper bound at 0 for an empty list; std::clamp must not get a bound
    // of -1 below its lower bound of 0.
    m_iMovedIndex = std::clamp(m_iBeginShowIndex + offset, 0, std::max(count() - 1, 0));
    if (display)
        update();
}

void QVClickMenuViewHW400::moveUp()
{
    if (count() == 0)
        return;
    // Wraps to the last page: with 10 profiles and 4 visible rows the highlight goes to 9 and the
    // first visible row to 6.
    if (m_iMovedIndex <= 0) {
        m_iMovedIndex = count() - 1;
        m_iBeginShowIndex = std::max(count() - m_iScrollNumber, 0);
    } else {
        --m_iMovedIndex;
        if (m_iMovedIndex < m_iBeginShowIndex)
            m_iBeginShowIndex = m_iMovedIndex;
    }
    update();
}

void QVClickMenuViewHW400::moveDown()
{
    if (count() == 0)
        return;
    if (m_iMovedIndex >= count() - 1) {
        m_iMovedIndex = 0;
        m_iBeginShowIndex = 0;
    } else {
        ++m_iMovedIndex;
        // Scrolls just far enough to make the highlight the last visible row: with 4 rows shown
        // from 0, moving to row 4 makes row 1 the first.
        if (m_iMovedIndex >= m_iBeginShowIndex + m_iScrollNumber)
            m_iBeginShowIndex = m_iMovedIndex - m_iScrollNumber + 1;
    }
    update();
}

void QVClickMenuViewHW400::ViewTimerRelease() { m_timer.reset(); }

void QVClickMenuViewHW400::ScrollDown()
{
    // The highlight advances with the rows, so it stays at the same height under a resting
    // pointer.
    if (m_iBeginShowIndex + m_iScrollNumber < count()) {
        ++m_iBeginShowIndex;
        m_iMovedIndex = std::min(m_iMovedIndex + 1, count() - 1);
    }
}

void QVClickMenuViewHW400::ScrollUp()
{
    if (m_iBeginShowIndex > 0) {
        --m_iBeginShowIndex;
        m_iMovedIndex = std::max(m_iMovedIndex - 1, 0);
    }
}

void QVClickMenuViewHW400::scrollMenuItemTimeAction()
{
    // Leaving the list does not stop the timer, it only makes the ticks idle; ViewTimerRelease
    // ends it.
    if (!m_bMouseEntered || viewQuickMode())
        return;
    // In a list 200 high, a pointer at y 190 is 10 from the bottom and scrolls down, while one at
    // y 10 scrolls up.
    const int fromBottom = height() - m_lastPointerY;
    if (fromBottom >= 0 && fromBottom < kStripHeight)
        ScrollDown();
    else if (m_lastPointerY >= 0 && m_lastPointerY < kStripHeight)
        ScrollUp();
    update();
}

QSize QVClickMenuViewHW400::SizeForStringDrawing(const QString& text, int width, const QFont& font)
{
    const QFontMetrics fm(font);
    // The 13 taken off matches the text width in paintEvent, so the measured wrapping agrees with
    // the drawn one; the great height leaves the text room to grow.
    return fm.boundingRect(QRect(0, 0, std::max(width - 13, 1), 100000), Qt::TextWordWrap, text).size();
}

void QVClickMenuViewHW400::MovedTo(int y)
{
    m_lastPointerY = y;
    // The popup is told even in Quick Menu mode, before the checks that end the method for a list
    // without rows.
    if (onBecomeActive)
        onBecomeActive(this, false);
    // The height check also guards the division below while setRect has not been called yet.
    if (viewQuickMode() || count() == 0 || m_rectItem.height() <= 0)
        return;
    // With first visible row 3, row height 20 and y 45, the highlight lands on 3 + 2 = 5.
    m_iMovedIndex = std::clamp(m_iBeginShowIndex + y / m_rectItem.height(), 0, count() - 1);
    update();
    if (count() > m_iScrollNumber && !m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(kAutoScrollMs);
        QObject::connect(m_timer.get(), &QTimer::timeout, this, [this] { scrollMenuItemTimeAction(); });
        m_timer->start();
    }
}

void QVClickMenuViewHW400::enterEvent(QEnterEvent*) { m_bMouseEntered = true; }

void QVClickMenuViewHW400::leaveEvent(QEvent*)
{
    m_bMouseEntered = false;
    m_iMovedIndex = m_iBeginShowIndex;
    // Lies outside both strips, so a tick does not scroll when the keyboard makes this list active
    // again.
    m_lastPointerY = -1;
    update();
}

void QVClickMenuViewHW400::mouseMoveEvent(QMouseEvent* event) { MovedTo(int(event->position().y())); }

void QVClickMenuViewHW400::mousePressEvent(QMouseEvent* event)
{
    // Moves the highlight to the pressed row first, so moveIndex() is up to date when onClicked
    // runs.
    MovedTo(int(event->position().y()));
    if (!viewQuickMode() && count() > 0 && onClicked)
        onClicked(this);
}

void QVClickMenuViewHW400::wheelEvent(QWheelEvent* event)
{
    if (viewQuickMode())
        return;
    if (event->angleDelta().y() < 0)
        ScrollDown();
    else
        ScrollUp();
    update();
}

void QVClickMenuViewHW400::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect dirty = event->rect();
    p.fillRect(dirty, kPlain);
    if (viewQuickMode()) {
        p.setPen(Qt::black);
        p.drawText(QRect(6, 0, width() - 13, height()), Qt::AlignCenter | Qt::TextWordWrap,
                   QString::fromStdString(LocalizedString("QMModeContext")));
        return;
    }
    const QImage up = LoadWindowPicture("arrow_up"), down = LoadWindowPicture("arrow_down");
    const QImage on = LoadWindowPicture("struck_on"), off = LoadWindowPicture("struck_off");
    if (up.isNull() || down.isNull() || on.isNull() || off.isNull())
        return;
    const int rowH = m_rectItem.height();
    // With 3 profiles and 5 visible rows last is 2; for an empty list it is -1 and the loop does
    // not run.
    const int last = std::min(m_iBeginShowIndex + m_iScrollNumber, count()) - 1;
    for (int i = m_iBeginShowIndex; i <= last; ++i) {
        const QRect row(0, (i - m_iBeginShowIndex) * rowH, width(), rowH);
        if (!row.intersects(dirty))
            continue;
        // The highlight shows only in the active list, so of two lists the one left behind keeps
        // its index without showing it.
        const bool lit = m_bMouseEntered && i == m_iMovedIndex;
        p.fillRect(row, lit ? kHighlight : kPlain);
        // Images are matched to names by index; a shorter image array or a null image just leaves
        // that row without an icon.
        if (size_t(i) < m_arrImgProfile.size() && !m_arrImgProfile[size_t(i)].isNull())
            p.drawImage(m_rectImg.translated(row.topLeft()), m_arrImgProfile[size_t(i)]);
        if (i == m_iSeletctedIndex)
            p.drawImage(m_rectStruck.translated(row.topLeft()), lit ? on : off);
        p.setPen(lit ? Qt::white : Qt::black);
        p.drawText(m_rectName.translated(row.topLeft()), Qt::AlignVCenter | Qt::AlignLeft, m_arrStrName[i]);
        // The strips are drawn after the row's own content so that they cover it, and only where
        // more rows lie beyond that end.
        if (count() > m_iScrollNumber) {
            auto strip = [&](const QRect& r, const QImage& arrow) {
                p.fillRect(r, kPlain);
                p.drawImage(QPoint(r.center().x() - arrow.width() / 2, r.center().y() - arrow.height() / 2), arrow);
            };
            if (i == m_iBeginShowIndex && i != 0)
                strip(QRect(0, row.top(), width(), kStripHeight), up);
            if (i == last && i != count() - 1)
                strip(QRect(0, height() - kStripHeight, width(), kStripHeight), down);
        }
    }
}

} // namespace qv::ui
