// The profile popup beside the tray's panel: the profiles of the family in use, or of both
// families side by side when a sheet-fed and the overhead scanner are connected, each
// family's current profile checked. A click or Return makes the highlighted profile the
// family's current one, saves the store and closes; Escape closes without a choice. Rows map
// to profiles, since a nameless profile is not listed. Main thread.
#pragma once

#include <QKeyEvent>

#include <vector>

#include "app/windows/CoordinatedWindow.h"
#include "app/windows/QVMonitorWndController.h"
#include "ui/prefs/ClickMenuGeometry.h"

class QFrame;

namespace qv::ui {

class QVClickMenuTitleView;
class QVClickMenuViewHW400;

class QVClickMenuWndControllerHW400 : public app::QVMonitorWndController, public app::CoordinatedWindow {
public:
    // The template row: its size, and the name, icon and check-mark rectangles in it.
    static constexpr int kRowWidth = 180;
    static constexpr int kRowHeight = 24;
    static constexpr int kTitleHeight = 24;
    static constexpr int kSeparatorWidth = 1;
    static constexpr int kNoticeWidth = 200;

    QVClickMenuWndControllerHW400();
    ~QVClickMenuWndControllerHW400() override;

    // 0, 0xF0000001 when the store cannot be opened, or the window's code.
    int openWindow() override;
    bool isWindowOpenning() const override { return app::QVMonitorWndController::isWindowOpenning(); }
    void closeWindow() override;
    void setEnable(bool enable) override { app::QVMonitorWndController::setEnable(enable); }
    int readConfig() override;
    void cancelAction() { closeWindow(); }
    // The key handling of the popup (Return, Enter, the arrows, Tab, Escape).
    void keyDown(const QKeyEvent& event);

    QVClickMenuViewHW400* leftMenu() const { return m_viewLeftMenu; }
    QVClickMenuViewHW400* rightMenu() const { return m_viewRightMenu; }
    QVClickMenuTitleView* titleView() const { return m_viewTitle; }
    // The profile index behind a row of a family's list (0 sheet-fed, 1 overhead).
    const std::vector<long>& profilesOfRows(int viewType) const { return m_profileOfRow[viewType]; }

    // Where the screen and the panel are; the pointer's screen and the tray icon unless set (tests).
    struct ScreenFacts {
        ScreenArea screen;
        std::optional<QRect> trayIcon;
        QPoint pointer;
    };
    static void SetScreenFacts(std::function<ScreenFacts()> facts);

    static void RegisterForm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Bind();
    void UpdateViewInfoWithViewType(int viewType);
    void UpdateLayout();
    QSize GetViewSize(int viewType, const ScreenFacts& facts, const DockPlacement& dock);
    void SetResporderMenuView(QVClickMenuViewHW400* view, bool display);
    QVClickMenuViewHW400* SetResporderMenuViewWithKeyDown(bool up);
    void ChooseAndClose(QVClickMenuViewHW400* view);
    void Arrow(bool up);
    void Switch(bool toRight);
    bool TwoScanners();

    QVClickMenuTitleView* m_viewTitle = nullptr;
    QVClickMenuViewHW400* m_viewLeftMenu = nullptr;
    QVClickMenuViewHW400* m_viewRightMenu = nullptr;
    QFrame* m_boxVerticalLine = nullptr;
    std::vector<long> m_profileOfRow[2];
    bool m_bStoreOpen = false;
};

} // namespace qv::ui
