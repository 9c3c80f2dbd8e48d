// The consumables window: the page counters a sheet-fed scanner keeps for its wear parts
// beside their suggested replacement cycles (red once passed), and their resets after a
// confirmation. A scanner that went away closes it with the device-lost notice; one held
// by a mobile device or the cloud service gets the occupied notice. Created once. Main thread.
#pragma once

#include <memory>

#include "app/windows/CoordinatedWindow.h"
#include "app/windows/QVMonitorWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "ui/prefs/ConsumablesRules.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace qv::app {
class DeviceStatePort;
class QVSheetWndController;
class QVUIController;
}

namespace qv::ui {

class QVManipulateWndController : public app::QVMonitorWndController,
                                  public app::CoordinatedWindow,
                                  public app::QVSheetWndControllerDelegate {
public:
    static constexpr int kPictureMissing = -4960;

    QVManipulateWndController();
    ~QVManipulateWndController() override;

    // 0 when the window is shown with the counters; otherwise the code of the step that
    // failed (the device-lost notice has been shown when the device went away).
    int openWindow() override;
    bool isWindowOpenning() const override { return app::QVMonitorWndController::isWindowOpenning(); }
    void closeWindow() override;
    void setEnable(bool enable) override { app::QVMonitorWndController::setEnable(enable); }
    bool isChildWindowOpenning() const override;

    void resetPickRollerAction() { AskReset(true); }
    void resetPadASSYAction() { AskReset(false); }
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;
    app::QVSheetWndController* sheet() const { return m_pMsgBox.get(); }

    // The shown text of a field ("Total", "Roller", "Pad", "RollerCycle", "PadCycle"), and
    // whether it is red; empty when hidden.
    QString fieldText(const char* name) const;
    bool fieldRed(const char* name) const;
    QTabWidget* deviceTabs() const { return m_viewDeviceTab; }

    static void RegisterForm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Bind();
    int OnOpen();
    int UpdateLayout();
    void UpdateLayoutWithDeviceType(uint8_t code);
    void AskReset(bool roller);
    void OnClose();
    void DeviceLost();
    void OccupiedNotice();
    bool Occupied();
    // Reads counter which (1..3); false when the read fails or the device was released.
    bool ReadCounter(int which, int32_t* count);
    void ShowCount(const char* name, long count, long cycle, bool grouped);

    app::QVUIController* m_ui = nullptr;
    std::unique_ptr<app::QVSheetWndController> m_pMsgBox;
    QTabWidget* m_viewDeviceTab = nullptr;
    ResetKind m_iKSheetNum = ResetKind::Roller;
    long m_iConsumableRoller = 0;
    long m_iConsumableAssy = 0;
    bool m_bClosing = false;
};

} // namespace qv::ui
