// The profile manager: the named profiles of one device family, renamed in place (with a
// question when the name is taken), deleted and reordered by dragging; the default profile
// (row 0) stays where and what it is. The standalone instance (the tray's "Profile
// Management…") opens and saves the settings store itself, offers to apply on closing and
// switches between the two families when both were used; an instance embedded in the profile
// area works on the scan-settings window's open store and leaves applying to it.
// Main thread.
#pragma once

#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/windows/CoordinatedWindow.h"
#include "app/windows/DeviceChangeAwareWindow.h"
#include "app/windows/QVMonitorWndController.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace qv::ui {

class ProfileListWidget;
class QVMainWndController;
class SettingsWindowHost;

class QVManagerSettingWndController final : public app::QVMonitorWndController,
                                            public app::CoordinatedWindow,
                                            public app::DeviceChangeAwareWindow,
                                            public app::QVSheetWndControllerDelegate {
public:
    // host: the coordinator, for the standalone instance; null for a profile area's instance,
    // which uses its scan-settings window's.
    explicit QVManagerSettingWndController(std::shared_ptr<SettingsWindowHost> host);
    // The standalone instance made before the coordinator is published: the host comes at
    // the first opening.
    explicit QVManagerSettingWndController(std::function<std::shared_ptr<SettingsWindowHost>()> hostMaker);
    ~QVManagerSettingWndController() override;

    // ---- CoordinatedWindow
    bool isWindowOpenning() const override { return app::QVMonitorWndController::isWindowOpenning(); }
    // 0, 0xF0000001 when the store cannot be opened, else the failing step's code.
    int openWindow() override;
    void closeWindow() override;
    void setEnable(bool enable) override { app::QVMonitorWndController::setEnable(enable); }
    bool isChildWindowOpenning() const override { return m_sheetWndCtl != nullptr; }

    // Embedded: over the scan-settings window, on its store.
    int openWnd(QVMainWndController* mainWindow);
    // The names and icons of the family shown; 0, the store's code, or 9.
    int readConfig() override;
    void saveAndCloseWindow();
    void updateSelectDeviceMenu() override;
    void updateSelectDeviceMenuImage();
    long getConnectedDeviceType(int n);
    void updateOperationButton();
    bool isValidName(const std::string& name) const;

    // ---- actions
    void selectDeviceAction(int item);
    void renameProfile();
    void removeProfile();
    void closeWndAction();
    void helpAction();
    bool windowShouldClose(app::QVMonitorWndController* sender) override;
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;

    // ---- the list's data source: end of an in-place edit, and dragging
    void setObjectValue(int row, const QString& text);
    bool shouldEditRow(int row) const;
    bool writeRows(int row);
    bool validateDrop(int target) const;
    bool acceptDrop(int target);

    // ---- state and widgets (the tests reach them too)
    const QStringList& profileNames() const { return m_arrProfileName; }
    const std::vector<QImage>& profileIcons() const { return m_arrProfileIcon; }
    int savedIndex() const { return m_nSavedIndex; }
    bool anyValueChanged() const { return m_bAnyWindowValueChanged; }
    bool embedded() const { return m_mainWindowController != nullptr; }
    ProfileListWidget* list() const { return m_tblProfileList; }
    QPushButton* removeButton() const { return m_profileRemoveBtn; }
    QToolButton* operationsButton() const { return m_profileOpBtn; }
    QToolButton* disabledOperationsButton() const { return m_profileDisableBtn; }
    QComboBox* selectDeviceButton() const { return m_btnSelectDevice; }
    QPushButton* closeButton() const { return m_btnClose; }
    app::QVSheetWndController* sheet() const { return m_sheetWndCtl.get(); }

private:
    void Build();
    SettingsWindowHost& Host() const;
    void ReloadList();
    void SelectRow(int row);
    void ShowSheet(int type, const std::string& text, int slot0, int slot1, int slot2, bool slot2Visible);
    void ConfirmReplace();
    // Queues the folder a profile gave up unless a remaining profile still names it.
    void QueueGivenUpFolder(const std::optional<std::string>& name);
    void FinishClose();

    std::shared_ptr<SettingsWindowHost> m_host;
    std::function<std::shared_ptr<SettingsWindowHost>()> m_hostMaker;
    QVMainWndController* m_mainWindowController = nullptr; // not owned
    std::unique_ptr<app::QVSheetWndController> m_sheetWndCtl;
    int m_nDraggedRow = 0;
    int m_nSavedIndex = 0;
    QStringList m_arrProfileName;
    std::vector<QImage> m_arrProfileIcon;
    int m_nSheetWindowType = 0;
    int m_nReplaceIndex = 0;
    std::string m_strRepeatName;
    bool m_bAnyWindowValueChanged = false;
    int m_iSelectDeviceType = 0;

    ProfileListWidget* m_tblProfileList = nullptr;
    QToolButton* m_profileOpBtn = nullptr;
    QToolButton* m_profileDisableBtn = nullptr;
    QPushButton* m_profileRemoveBtn = nullptr;
    QComboBox* m_btnSelectDevice = nullptr;
    QLabel* m_txtSelectDeviceName = nullptr;
    QFrame* m_boxSelectDeviceLine = nullptr;
    QPushButton* m_btnClose = nullptr;
    QPushButton* m_btnHelp = nullptr;
};

} // namespace qv::ui
