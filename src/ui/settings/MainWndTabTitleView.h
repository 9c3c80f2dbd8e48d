// The tab strip of the scan-settings window: six tabs with icon and title, painted. A click
// on an enabled tab selects it and has the owner swap the tab's view; the tab under the
// pointer glows blue while it is enabled and not selected. The glow is stepped by a 50 ms
// timer on the main thread that runs only while a level still changes. Main thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QTimer;

namespace qv::ui {

class MainWndTabTitleView : public QWidget {
public:
    explicit MainWndTabTitleView(QWidget* parent = nullptr);
    ~MainWndTabTitleView() override;

    // The tab band, the icon's place (x from the tab's left edge) and the title's place (x is
    // the title inset and part of every tab's width; width the minimum title width).
    void setRect(const QRect& tabItem, const QRect& icon, const QRect& title);
    // The owner's tab switch; empty while detached (the glow timer stops then).
    void setController(std::function<void(int)> tabSwitch);
    void setTabItemEnable(int index, bool enable);
    bool tabItemEnabled(int index) const;
    void selectTabItemIndex(int index) { m_nSelectedTabItemIndex = index; }
    // The first enabled tab, 0 when none is.
    int getSelectTabItemIndex() const;
    int selectedIndex() const { return m_nSelectedTabItemIndex; }
    int hoveredIndex() const { return m_nMovedTabItemIndex; }
    const std::vector<int>& tabWidths() const { return m_tabWidths; }
    // The pointer moved to x (strip coordinates), or left the strip (nullopt-like: -1e9).
    void checkIfMouseMovedIn(double x, double y);
    // One glow step; true when a level changed.
    bool drawTabShine();
    bool shineTimerActive() const;
    // Process-wide glow levels, one per tab.
    static std::array<float, 6>& GlowLevels();
    // Set while the window's middle part is collapsed or a child window is up: no hover.
    std::function<bool()> hoverBlocked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Select(int index);
    void StartShine();
    QImage TabIcon(int index, bool enabled) const;

    QRect m_rectTabItem, m_rectTabItemIcon, m_rectTabItemTitle;
    QStringList m_arrTabItemName;
    std::array<QImage, 6> m_arrTabItemIcon;
    std::array<bool, 6> m_arrTabItemEnable{true, true, true, true, true, true};
    std::vector<int> m_tabWidths;
    int m_nMovedTabItemIndex = -1;
    int m_nSelectedTabItemIndex = 0;
    std::function<void(int)> m_controller;
    QTimer* m_timerShine = nullptr;
};

} // namespace qv::ui
