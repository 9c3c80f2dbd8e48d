// The list of the Wi-Fi scanner list window: it owns and stacks the rows from the top, the
// address row last, and keeps one selected row, chosen by mouse or arrow keys and found again
// by MAC address after the automatic rebuilds that follow a user's choice. It never talks to
// the coordinator; the window controller hands it the rows. Main thread.
#pragma once

#include <QScrollArea>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;

namespace qv::ui {

class QVPCWifiItemView;

// The arrow keys as the window hands them on.
inline constexpr int kKeyUpArrow = 0xF700;
inline constexpr int kKeyDownArrow = 0xF701;

class QVPCWifiScrollView : public QScrollArea {
public:
    explicit QVPCWifiScrollView(QWidget* parent = nullptr);
    ~QVPCWifiScrollView() override;

    // The window controller's side: the key-view loop is rebuilt on every selection, and the
    // controller remembers the button the user reached.
    std::function<void()> rebuildNextKeyViewConnection;
    std::function<void(QPushButton*)> setResponderViewNow;

    void SetAutoRefresh(bool on) { m_bAutoRefresh = on; }
    void SetNeedClearSpecifiedItem(bool on) { m_bNeedClearSpecifiedItem = on; }
    // Takes the rows (the list owns them from here) and lays them out, the address row last.
    void SetDevicesArray(std::vector<QVPCWifiItemView*> rows);
    // The address row while it is in the list; null otherwise.
    QVPCWifiItemView* SpecifiedWifiItemView() const;
    const std::vector<QVPCWifiItemView*>& ItemViewArray() const { return m_arrItemView; }
    size_t SelectedItemIndex() const { return m_nSelectedIndex; }
    QVPCWifiItemView* SelectedItem() const;
    bool IsEdgeItemSelected() const { return m_bEdgeItemSelected; }
    bool IsItemClicked() const { return m_bClickedItem; }
    void SetItemClickedFlag(bool on);
    void ClearAllItems();
    void SetSelectedItemWithIndex(size_t index);
    // The arrows: true when the selection moved.
    bool keyDownWithChar(int ch);
    // A click or drag at a point of the document view; a double-click then presses the button.
    void SelectAtPoint(const QPoint& point, bool doubleClick);
    // The window became or stopped being key, or the colours changed.
    void RedrawSelected();
    QWidget* contentView() const { return m_contentView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ViewAdapteItems();
    void SelectConnectedItem();
    void KeepSelectedItem();
    void Post();

    QWidget* m_contentView = nullptr;
    QVPCWifiItemView* m_itemViewSpecified = nullptr; // kept across rebuilds
    std::vector<QVPCWifiItemView*> m_arrItemView;
    size_t m_nSelectedIndex = 0;
    std::unique_ptr<QVPCWifiItemView> m_selectedItemView;
    bool m_bEdgeItemSelected = false;
    bool m_bClickedItem = false;
    bool m_bAutoRefresh = true;
    bool m_bNeedClearSpecifiedItem = false;
};

} // namespace qv::ui
