/*
 * Draws a strip of six tabs and turns clicks, arrow keys and hovering into a selection and a glow.
 * setRect must supply the geometry first, since painting and hit testing both read the widths it
 * computes. Clicks and keys meet in Select, which passes the new index to the callback given to
 * setController. Mouse moves set the hovered tab and start a timer that steps the glow levels
 * until none changes; without a callback that timer is not started.
 */
#include "ui/settings/MainWndTabTitleView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "core/Localization.h"
#include "settings/ConfigEnvironment.h"
#include "ui/settings/SettingsPictures.h"
#include "ui/settings/TabStripGeometry.h"

namespace qv::ui {
namespace {

constexpr const char* kTabTitleKeys[6] = {"Application", "Save", "Scanning", "FileOption", "PaperSize", "Compression"};
constexpr int kLangJapanese = 11;
const QColor kTint(0, 150, 255);

} // namespace

// The levels are a function-local static, so all instances share them and a newly built strip
// continues from the values an earlier one left. They start at zero.
std::array<float, 6>& MainWndTabTitleView::GlowLevels()
{
    static std::array<float, 6> levels{};
    return levels;
}

MainWndTabTitleView::MainWndTabTitleView(QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < 6; ++i) {
        m_arrTabItemName << QString::fromStdString(LocalizedString(kTabTitleKeys[i]));
        // Picture numbers start at 1 while tab indexes start at 0, so tab 0 takes picture 1.
        m_arrTabItemIcon[size_t(i)] = TabItemIcon(i + 1);
    }
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromStdString(LocalizedString("SettingTabsAccessName")));
    m_timerShine = new QTimer(this);
    m_timerShine->setInterval(50);
    // The timer ends itself: the first tick on which no level changes stops it, and the next hover
    // check starts it again.
    QObject::connect(m_timerShine, &QTimer::timeout, this, [this] {
        if (!drawTabShine())
            m_timerShine->stop();
    });
}

MainWndTabTitleView::~MainWndTabTitleView() = default;

void MainWndTabTitleView::setRect(const QRect& tabItem, const QRect& icon, const QRect& title)
{
    m_rectTabItem = tabItem;
    m_rectTabItemIcon = icon;
    m_rectTabItemTitle = title;
    std::vector<double> measured;
    const QFontMetricsF fm(font());
    // A little room after each title, so the next tab's line never touches it.
    for (const QString& name : m_arrTabItemName)
        measured.push_back(fm.horizontalAdvance(name) + 8);
    // The widths depend on the measured text, so a change of font or titles needs another setRect
    // call.
    m_tabWidths = TabItemWidths(measured, title.width(), title.x(), settings::CurrentLangId() == kLangJapanese);
}

void MainWndTabTitleView::setController(std::function<void(int)> tabSwitch)
{
    m_controller = std::move(tabSwitch);
    if (!m_controller)
        m_timerShine->stop();
}

// Stores the flag only: no repaint is requested, and the selection is corrected at the next paint.
// An index outside 0 to 5 is ignored.
void MainWndTabTitleView::setTabItemEnable(int index, bool enable)
{
    if (index >= 0 && index < 6)
        m_arrTabItemEnable[size_t(index)] = enable;
}

bool MainWndTabTitleView::tabItemEnabled(int index) const
{
    return index >= 0 && index < 6 && m_arrTabItemEnable[size_t(index)];
}

int MainWndTabTitleView::getSelectTabItemIndex() const
{
    for (int i = 0; i < 6; ++i)
        if (m_arrTabItemEnable[size_t(i)])
            return i;
    // With every tab disabled the answer is still 0, so callers can't take it as proof that tab 0
    // is enabled.
    return 0;
}

void MainWndTabTitleView::Select(int index)
{
    if (tabItemEnabled(index)) {
        // The index is stored before the callback runs, so code called from there already sees the
        // new selection. Choosing the current tab again calls it again.
        m_nSelectedTabItemIndex = index;
        if (m_nMovedTabItemIndex == index)
            m_nMovedTabItemIndex = -1;
        if (m_controller)
            m_controller(index);
    }
    repaint();
}

void MainWndTabTitleView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int hit = TabIndexAtClick(event->position().x(), m_tabWidths);
    if (hit >= 0)
        Select(hit);
    else
        repaint();
}

void MainWndTabTitleView::keyPressEvent(QKeyEvent* event)
{
    // Left and Right walk the enabled tabs, as a click would.
    const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
    if (step == 0)
        return QWidget::keyPressEvent(event);
    // Disabled tabs are skipped and the walk ends at either edge without wrapping. With tab 1
    // selected and tab 2 disabled, Right selects tab 3; on tab 5 it does nothing.
    for (int i = m_nSelectedTabItemIndex + step; i >= 0 && i < 6; i += step)
        if (tabItemEnabled(i)) {
            Select(i);
            break;
        }
}

void MainWndTabTitleView::checkIfMouseMovedIn(double x, double y)
{
    int hovered = -1;
    if (y >= 0 && y <= height() && x >= 0) {
        const int hit = TabIndexAtHover(x, m_tabWidths);
        if (hit >= 0 && tabItemEnabled(hit) && hit != m_nSelectedTabItemIndex)
            hovered = hit;
    }
    // Stays -1 over a disabled or the selected tab, so neither becomes the glow target. The timer
    // is started even then, because a tab left behind may still have to fade.
    m_nMovedTabItemIndex = hovered;
    StartShine();
}

void MainWndTabTitleView::mouseMoveEvent(QMouseEvent* event)
{
    if (!hoverBlocked || !hoverBlocked())
        checkIfMouseMovedIn(event->position().x(), event->position().y());
    QWidget::mouseMoveEvent(event);
}

void MainWndTabTitleView::leaveEvent(QEvent* event)
{
    // While hoverBlocked answers true the last hovered tab is kept, even when the mouse leaves.
    // Otherwise the point (-1, -1) fails the bounds test and clears it.
    if (!hoverBlocked || !hoverBlocked())
        checkIfMouseMovedIn(-1, -1);
    QWidget::leaveEvent(event);
}

void MainWndTabTitleView::StartShine()
{
    // Only a level that still has to move keeps the timer alive.
    if (m_controller && !m_timerShine->isActive())
        m_timerShine->start();
}

bool MainWndTabTitleView::shineTimerActive() const { return m_timerShine->isActive(); }

bool MainWndTabTitleView::drawTabShine()
{
    const bool changed = StepGlowLevels(GlowLevels().data(), 6, m_nMovedTabItemIndex);
    if (changed)
        update();
    return changed;
}

QImage MainWndTabTitleView::TabIcon(int index, bool enabled) const
{
    const QImage& icon = m_arrTabItemIcon[size_t(index)];
    if (enabled || icon.isNull())
        return icon;
    // A disabled tab's icon in grey, its transparency kept.
    QImage grey = icon.convertToFormat(QImage::Format_ARGB32);
    // ARGB32 holds colours not multiplied by alpha, so the grey value doesn't depend on
    // transparency. The non-const scanLine detaches the copy, leaving the stored icon in colour.
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return grey;
}

void MainWndTabTitleView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // The selected tab may have been disabled since the last paint; the first enabled one then
    // takes over before anything is drawn.
    if (!tabItemEnabled(m_nSelectedTabItemIndex))
        m_nSelectedTabItemIndex = getSelectTabItemIndex();
    const int h = height();
    int x = m_rectTabItem.x();
    const QColor line(150, 150, 150);
    for (int i = 0; i < 6 && i < int(m_tabWidths.size()); ++i) {
        const int w = m_tabWidths[size_t(i)];
        const QRect tab(x, 0, w, h);
        if (tab.intersects(event->rect())) {
            const bool enabled = m_arrTabItemEnable[size_t(i)];
            if (i == m_nSelectedTabItemIndex) {
                p.fillRect(QRect(x + 1, 0, w - 1, h), Qt::white);
            } else {
                QLinearGradient g(0, 0, 0, h);
                g.setColorAt(0, QColor(236, 236, 236));
                g.setColorAt(1, QColor(206, 206, 206));
                p.fillRect(tab, g);
                const float level = GlowLevels()[size_t(i)];
                if (enabled && level > 0.0f) {
                    QColor tint = kTint;
                    // Opacity peaks at 0.55 so the gradient shows through: level 0.5 gives 0.275,
                    // and levels above 1 are capped.
                    tint.setAlphaF(std::min(1.0f, level) * 0.55f);
                    p.fillRect(QRect(x, 1, w, h - 3), tint);
                }
            }
            p.fillRect(QRect(x, 0, 1, h), line);
            if (i == 5)
                p.fillRect(QRect(x + w, 0, 1, h), line);
            const QImage icon = TabIcon(i, enabled);
            if (!icon.isNull())
                p.drawImage(QRect(x + m_rectTabItemIcon.x(), m_rectTabItemIcon.y(), m_rectTabItemIcon.width(),
                                  m_rectTabItemIcon.height()),
                            icon);
            p.setPen(enabled ? Qt::black : QColor::fromRgbF(0.7f, 0.7f, 0.7f));
            p.drawText(QRect(x + m_rectTabItemTitle.x(), m_rectTabItemTitle.y(), w - m_rectTabItemTitle.x(),
                             m_rectTabItemTitle.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, m_arrTabItemName[i]);
        }
        // Advances for tabs outside the repainted area too, or the following tabs would shift
        // left.
        x += w;
    }
    if (hasFocus()) {
        // The keyboard focus rings the selected tab.
        int left = m_rectTabItem.x();
        for (int i = 0; i < m_nSelectedTabItemIndex && i < int(m_tabWidths.size()); ++i)
            left += m_tabWidths[size_t(i)];
        if (m_nSelectedTabItemIndex < int(m_tabWidths.size())) {
            p.setPen(QPen(kTint, 1, Qt::DotLine));
            // A one-pixel pen draws one pixel beyond the given size, hence the 4 and 5. A tab at
            // 100, 120 wide, gets a ring from 102 to 218.
            p.drawRect(QRect(left + 2, 2, m_tabWidths[size_t(m_nSelectedTabItemIndex)] - 4, h - 5));
        }
    }
}

} // namespace qv::ui
