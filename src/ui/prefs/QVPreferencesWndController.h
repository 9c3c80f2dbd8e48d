// The preferences window: a list of categories (by the scanners connected when it opens)
// beside the view of the selected one. The device-change message option is stored at each
// click, the reception port when the user asks to close (an out-of-range port keeps the
// window open behind an alert), everything else when it closes; only the power settings
// that changed are sent to the scanners. Main thread.
#pragma once

#include <string>
#include <vector>

#include "app/windows/PreferencesWindowPort.h"
#include "app/windows/QVMonitorWndController.h"
#include "ui/prefs/PreferencesRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QRadioButton;
class QStackedWidget;

namespace qv::ui {

class QVPreferencesWndController : public app::QVMonitorWndController, public app::PreferencesWindowPort {
public:
    QVPreferencesWndController();

    // openWindowWithSelectCategory: 0, 0xF0000001 (settings store), the window's code, or
    // -50 when category is not a row of the list (nothing is shown then).
    int openWithSelectCategory(int category) override;
    bool isWindowOpenning() const override { return app::QVMonitorWndController::isWindowOpenning(); }
    void closeWindow() override;
    void setEnable(bool enable) override { app::QVMonitorWndController::setEnable(enable); }
    bool isChildWindowOpenning() const override;
    // The close request (close box, Escape, Close): checks and stores the port.
    bool windowShouldClose(app::QVMonitorWndController* sender) override;

    // The category rows of this opening, and the one shown.
    const std::vector<QVPreferenceItem>& categories() const { return m_arrSettingCategory; }
    PreferenceCategory shownCategory() const;
    void selectCategory(int row);
    // Text-change handler of the port field and the Default button.
    void changePort();
    void defaultAction();
    // The invalid-port alert while it is up.
    QMessageBox* portAlert() const { return m_portAlert; }

    QRadioButton* autoConnectOn() const { return m_radioAutoConnectOn; }
    QRadioButton* autoConnectOff() const { return m_radioAutoConnectOff; }
    QCheckBox* showScanWindow() const { return m_nibCheckBox; }
    QCheckBox* deviceChangeMessage() const { return m_nibCheckBoxDevChangeMsg; }
    QComboBox* sleepPopup() const { return m_nibSleepPopUpButton; }
    QComboBox* batteryPopup() const { return m_popBtnBatteryOff; }
    QLabel* powerOffTitle() const { return m_lablePowerOffTimer; }
    QCheckBox* glossyPaper() const { return m_nibCheckBoxcheckGlazePaper; }
    QLineEdit* portField() const { return m_txtPort; }

    static void RegisterForm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Bind();
    int LoadControls(uint8_t t);
    void ReloadSettingCategory(uint8_t t, bool cloudMode);
    void SavePowerSetting();
    void AlertDidEnd();

    QRadioButton* m_radioAutoConnectOn = nullptr;
    QRadioButton* m_radioAutoConnectOff = nullptr;
    QCheckBox* m_nibCheckBox = nullptr;
    QCheckBox* m_nibCheckBoxDevChangeMsg = nullptr;
    QComboBox* m_nibSleepPopUpButton = nullptr;
    QLabel* m_lablePowerOffTimer = nullptr;
    QComboBox* m_popBtnBatteryOff = nullptr;
    QLabel* m_lableBatteryOffTimer = nullptr;
    QCheckBox* m_nibCheckBoxcheckGlazePaper = nullptr;
    QLineEdit* m_txtPort = nullptr;
    QListWidget* _tableViewSettingCategory = nullptr;
    QStackedWidget* _boxForSettingsView = nullptr;
    QMessageBox* m_portAlert = nullptr;

    std::string m_strPort;
    int m_nPortValue = 0;
    std::vector<QVPreferenceItem> m_arrSettingCategory;
    uint8_t m_deviceType = 0; // query 0 of this opening
    bool m_bClosing = false;
};

} // namespace qv::ui
