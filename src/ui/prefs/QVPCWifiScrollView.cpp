/*
 * Stacks rows of fixed height and remembers the selected one both by index and as a detached copy
 * that survives rebuilds. SetDevicesArray replaces the rows, sizes the content, places them and
 * then picks the selection: the remembered row after a user's choice, otherwise the connected one.
 * Clicks and arrow keys also end in SetSelectedItemWithIndex, which renews the copy and has the
 * key order rebuilt. The address row is created once, reused by each rebuild and placed last
 * unless m_bNeedClearSpecifiedItem is set.
 */
#include "ui/prefs/QVPCWifiScrollView.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include "core/Localization.h"
#include "ui/prefs/QVPCWifiItemView.h"

namespace qv::ui {
namespace {

// The document view: it takes the clicks the rows leave to it.
class ContentView : public QWidget {
public:
    explicit ContentView(QVPCWifiScrollView* list) : m_list(list) {}

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // Qt sends this in place of the second press, so the mark waits for the release that
        // follows, where the selection is made.
        m_double = true;
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            m_list->SelectAtPoint(e->position().toPoint(), false);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const bool twice = m_double;
        // Cleared before the call, because a double click there presses the row's button and so
        // runs outside code.
        m_double = false;
        m_list->SelectAtPoint(e->position().toPoint(), twice);
    }

private:
    QVPCWifiScrollView* m_list;
    bool m_double = false;
};

} // namespace

QVPCWifiScrollView::QVPCWifiScrollView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName("WifiScannerList");
    setAccessibleName("Wi-Fi scanners");
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    m_contentView = new ContentView(this);
    m_contentView->setAutoFillBackground(true);
    m_contentView->setPalette(QPalette(palette().color(QPalette::Base)));
    setWidget(m_contentView);
    m_itemViewSpecified =
        new QVPCWifiItemView(platform::PlistDictionary{{kRowName, LocalizedString("PCWifiSpecifiedItemViewName")},
                                                       {kRowState, 0}},
                             1, m_contentView);
    m_itemViewSpecified->ConnectionButton()->setObjectName("AddressRowButton");
    m_itemViewSpecified->hide();
}

QVPCWifiScrollView::~QVPCWifiScrollView() = default;

QVPCWifiItemView* QVPCWifiScrollView::SpecifiedWifiItemView() const
{
    // Null while the address row is not in the list, although the widget itself still exists.
    return !m_arrItemView.empty() && m_arrItemView.back() == m_itemViewSpecified ? m_itemViewSpecified : nullptr;
}

QVPCWifiItemView* QVPCWifiScrollView::SelectedItem() const
{
    // ClearAllItems empties the list without touching the index, so the index may point past the
    // end.
    return m_nSelectedIndex < m_arrItemView.size() ? m_arrItemView[m_nSelectedIndex] : nullptr;
}

void QVPCWifiScrollView::ClearAllItems()
{
    for (QVPCWifiItemView* row : m_arrItemView) {
        row->setToolTip({});
        row->hide();
        // A row's own button may be what started this rebuild: it goes after the event.
        if (row != m_itemViewSpecified)
            row->deleteLater();
    }
    m_arrItemView.clear();
}

void QVPCWifiScrollView::SetDevicesArray(std::vector<QVPCWifiItemView*> rows)
{
    ClearAllItems();
    m_arrItemView = std::move(rows);
    if (!m_bNeedClearSpecifiedItem) {
        m_itemViewSpecified->SetItemViewType(1);
        m_itemViewSpecified->SetDeviceInfo(
            {{kRowName, LocalizedString("PCWifiSpecifiedItemViewName")}, {kRowState, 0}});
        m_arrItemView.push_back(m_itemViewSpecified);
    }
    // Has to come before the width is read below, as it fits the content to the viewport.
    ViewAdapteItems();
    if (m_arrItemView.empty())
        return;
    const int width = m_contentView->width();
    for (size_t i = 0; i < m_arrItemView.size(); ++i) {
        QVPCWifiItemView* row = m_arrItemView[i];
        // The content view takes ownership of the rows passed in. Changing the parent also hides a
        // widget, hence the show at the end of the loop.
        row->setParent(m_contentView);
        row->setGeometry(0, int(i) * QVPCWifiItemView::kHeight, width, QVPCWifiItemView::kHeight);
        row->SetSelected(false);
        row->show();
    }
    // With m_bAutoRefresh off, the rebuild goes to the connected row and forgets earlier clicks;
    // later ones follow the user's choice once there is one.
    if (m_bAutoRefresh) {
        if (m_bClickedItem)
            KeepSelectedItem();
        else
            SelectConnectedItem();
    } else {
        SelectConnectedItem();
        m_bAutoRefresh = true;
        m_bClickedItem = false;
    }
}

void QVPCWifiScrollView::ViewAdapteItems()
{
    const int sum = int(m_arrItemView.size()) * QVPCWifiItemView::kHeight;
    const int visible = viewport()->height();
    // Three rows (108) in a viewport 200 high give a content height of 198, while ten rows give
    // 360 and scroll.
    const int height = sum > visible ? sum : visible - 2;
    m_contentView->resize(viewport()->width(), std::max(height, 0));
    for (QVPCWifiItemView* row : m_arrItemView)
        row->resize(m_contentView->width(), QVPCWifiItemView::kHeight);
}

void QVPCWifiScrollView::Post()
{
    if (rebuildNextKeyViewConnection)
        rebuildNextKeyViewConnection();
}

void QVPCWifiScrollView::SetSelectedItemWithIndex(size_t index)
{
    // An index out of range changes neither the selection nor the copy, but the key order is still
    // rebuilt, since the rows may just have been replaced.
    if (index >= m_arrItemView.size()) {
        Post();
        return;
    }
    for (QVPCWifiItemView* row : m_arrItemView)
        row->SetSelected(false);
    m_nSelectedIndex = index;
    QVPCWifiItemView* row = m_arrItemView[index];
    row->SetSelected(true);
    Post();
    ensureWidgetVisible(row, 0, 0);
    // A copy, because the row itself is deleted by a later rebuild while KeepSelectedItem still
    // needs something to compare with.
    m_selectedItemView = QVPCWifiItemView::CopyOf(*row);
}

void QVPCWifiScrollView::SelectConnectedItem()
{
    for (size_t i = 0; i < m_arrItemView.size(); ++i)
        if (m_arrItemView[i]->ItemViewType() == 0 && m_arrItemView[i]->DeviceState() == 1) {
            SetSelectedItemWithIndex(i);
            return;
        }
    // Without a connected scanner the first row is taken; in an empty list index 0 is out of range
    // and only the key order is rebuilt.
    SetSelectedItemWithIndex(0);
}

void QVPCWifiScrollView::KeepSelectedItem()
{
    // Looks for the same scanner, not the same position: one chosen at index 1 is found at index 3
    // after two others appear above it. If it is gone, the first row is selected.
    if (m_selectedItemView)
        for (size_t i = 0; i < m_arrItemView.size(); ++i)
            if (m_arrItemView[i]->isEqualToItemView(*m_selectedItemView)) {
                SetSelectedItemWithIndex(i);
                return;
            }
    SetSelectedItemWithIndex(0);
    if (m_arrItemView.empty())
        m_selectedItemView.reset();
}

void QVPCWifiScrollView::SetItemClickedFlag(bool on)
{
    m_bClickedItem = on;
    if (on && m_nSelectedIndex < m_arrItemView.size()) {
        if (setResponderViewNow)
            setResponderViewNow(m_arrItemView[m_nSelectedIndex]->ConnectionButton());
        // Selecting the same index again renews the copy from the row's present information.
        SetSelectedItemWithIndex(m_nSelectedIndex);
    }
}

bool QVPCWifiScrollView::keyDownWithChar(int ch)
{
    m_bEdgeItemSelected = false;
    size_t index = m_nSelectedIndex;
    if (ch == kKeyUpArrow && index > 0)
        --index;
    else if (ch == kKeyDownArrow && index + 1 < m_arrItemView.size())
        ++index;
    // With three rows, Down at index 1 moves to 2 and returns true; Down at index 2 marks the edge
    // and returns false. Other keys also end here.
    if (index == m_nSelectedIndex) {
        m_bEdgeItemSelected = true;
        return false;
    }
    // The user's choice, as a click is: the next refresh keeps it rather than going back to
    // the connected row.
    m_bClickedItem = true;
    SetSelectedItemWithIndex(index);
    return true;
}

void QVPCWifiScrollView::SelectAtPoint(const QPoint& point, bool doubleClick)
{
    const int rows = int(m_arrItemView.size());
    // The content can be taller than its rows, so a point below the last one selects nothing. With
    // three rows, y 75 gives index 2 and y 108 is outside.
    if (rows == 0 || point.y() < 0 || point.y() >= rows * QVPCWifiItemView::kHeight)
        return;
    const size_t target = size_t(point.y() / QVPCWifiItemView::kHeight);
    m_bClickedItem = true;
    if (setResponderViewNow && SelectedItem())
        setResponderViewNow(SelectedItem()->ConnectionButton());
    if (target == m_nSelectedIndex) {
        Post();
        // The selection stays, but the focus may have moved, and the fill and the name's colour
        // depend on it.
        m_arrItemView[target]->Redraw();
    } else {
        SetSelectedItemWithIndex(target);
    }
    // Comes after the selection, so the press goes to the button of the row under the pointer.
    if (doubleClick && SelectedItem())
        SelectedItem()->ConnectionButton()->click();
}

void QVPCWifiScrollView::RedrawSelected()
{
    if (QVPCWifiItemView* row = SelectedItem())
        row->Redraw();
}

void QVPCWifiScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The content is not resized by the scroll area, as setWidgetResizable is off, so its width
    // and that of the rows are renewed here.
    ViewAdapteItems();
    if (QVPCWifiItemView* row = SelectedItem())
        ensureWidgetVisible(row, 0, 0);
}

} // namespace qv::ui
