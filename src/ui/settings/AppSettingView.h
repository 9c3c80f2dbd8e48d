// The application tab: the application that receives the profile's scanned files (none, a
// pre-installed viewer, an extension application or a listed one), or the Quick Menu in
// Quick Menu mode. The pop-up shows the list in its own order (AppListOrder.h) and the view
// keeps the choice in both orders; its buttons open the Quick Menu plug-in's windows and the
// chosen extension application's settings. Main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/windows/QVSheetWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "platform/plist/PlistValue.h"
#include "ui/settings/AppListOrder.h"
#include "ui/settings/SettingsTabView.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qv::ui {

class QuickMenuPlugIn;

class AppSettingView final : public SettingsTabView, public app::QVSheetWndControllerDelegate {
public:
    explicit AppSettingView(QVMainWndController* owner);
    ~AppSettingView() override;

    bool isChildWindowOpenning() const override;
    void makeChildWindowFront() override;

    // A1: the window's applications in memory order.
    void setApplicationToMenu(const platform::PlistArray& applications);
    // ApplicationID: a pop-up position once the window has read its settings, a memory
    // position while it reads.
    int ApplicationID() const { return m_iApplicationIDOfUI - 1; }
    void setApplicationID(int position);
    // A4.
    void updateLayoutForQuickMenuMode(bool quickMenu);
    // A5: reserved by the extension application at memory position x; 0 or 0xF0000001.
    uint32_t updateAppSettingViewWithRegister(bool reserved, int x);
    void setIsHideAppSetBtn(bool hide);
    void setIsEnableAppSetBtn(bool enable);
    bool isHideAppSetBtn() const { return m_isHideAppSetBtn; }
    bool isEnableAppSetBtn() const { return m_isEnableAppSetBtn; }

    // Actions.
    void addOrRemoveAction();
    void quickMenuSettingAction();
    void appSettingAction();
    // A3: mode 1 the Quick Menu settings window, 2 the application-list window; 0, the
    // plug-in's result, or 0xF0000001.
    uint32_t launchQVForSmartQM(int mode);
    // The dictionary the application-list window gets; nullopt when the list cannot be read.
    std::optional<platform::PlistDictionary> copyDictAppInfo() const;

    AppListCounts counts() const;

    QComboBox* applicationButton() const { return m_btnApplication; }
    QComboBox* quickMenuButton() const { return m_btnQuickMenuButton; }
    QPushButton* addOrRemoveButton() const { return m_btnAddOrRemoveButton; }
    QPushButton* quickMenuSettingButton() const { return m_btnQuickMenuSetting; }
    QPushButton* appSettingButton() const { return m_btnAppSetting; }
    QLabel* reservedLabel() const { return m_txtExtAppReserved; }
    // The notice that the Quick Menu plug-in is not installed, while it is open.
    app::QVSheetWndController* sheet() const { return m_SheetWindow.get(); }
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;

    // Where the Quick Menu settings plug-in lies (a test points it at its own).
    std::filesystem::path m_quickMenuPlugInPath;

    int m_applicationID = 1;      // memory position + 1
    int m_iApplicationIDOfUI = 1; // pop-up position + 1
    int m_iPreAppCount = 0;
    int m_iExtAppCount = 0;

private:
    QComboBox* m_btnApplication = nullptr;
    QPushButton* m_btnAddOrRemoveButton = nullptr;
    QLabel* m_txtExtAppReserved = nullptr;
    QComboBox* m_btnQuickMenuButton = nullptr;
    QPushButton* m_btnQuickMenuSetting = nullptr;
    QPushButton* m_btnAppSetting = nullptr;
    QLabel* m_txtTitleBar = nullptr;
    // The choice at both positions; after reading, the window lays itself out for it.
    void Choose(int memoryPosition, int uiPosition);
    bool m_isHideAppSetBtn = false;
    bool m_isEnableAppSetBtn = false;
    std::unique_ptr<QuickMenuPlugIn> m_bundleInstance;
    std::unique_ptr<app::QVSheetWndController> m_SheetWindow;
    // Either button's plug-in window; without the plug-in the user is told it is missing.
    void RunQuickMenuPlugIn(int mode);
};

} // namespace qv::ui
