// The reading-mode sheet of the scanning tab: black-and-white brightness, text only, deskew,
// high quality, bleed-through and, for the overhead scanner, dark mode, contents correction
// and the timer-scan settings; document unite for the portable one-sided models. It copies
// the scanning tab's values in when it opens and the changed, enabled values that no
// extension application fixes back on OK (turning on Apply). A window-modal window over the
// settings window, which is disabled meanwhile. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/windows/QVMonitorWndController.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace qv::ui {

class QVMainWndController;

class QVReadModeOptionWndController final : public app::QVMonitorWndController,
                                            public app::QVSheetWndControllerDelegate {
public:
    QVReadModeOptionWndController();
    ~QVReadModeOptionWndController() override;

    // 0 when shown; colorMode 1 auto, 2 colour, 3 black and white, 4 grey.
    uint32_t openWindow(QVMainWndController* mainWindow, uint32_t colorMode);
    int readConfig() override;
    int saveConfig() override;
    void closeWindow() override;
    void updateLayout();
    void setTipsForDeviceChanged();
    void updateTimeScanTabInfoAndLayout();
    bool saveTimeScanTabInfo();
    void okAction();
    void cancelAction();
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;

    // Actions of the controls (the tests press them too).
    void BWBrightnessSettingAction();
    void textOnlySettingAction();
    void reduceBleedThroughSettingAction();
    void darkModeSettingAction();
    void contentsCorrectionSettingAction();
    void checkSenmeihoseiAction();
    void timeScanSettingChanged();

    // Controls.
    QSlider* brightnessSlider() const { return m_sliderBrightness; }
    QCheckBox* brightnessBox() const { return m_chkBrightnessSetting; }
    QCheckBox* textOnlyBox() const { return m_chkTextOnly; }
    QCheckBox* deskewBox() const { return m_chkKatamuki; }
    QCheckBox* highQualityBox() const { return m_chkSenmeihosei; }
    QCheckBox* bleedThroughBox() const { return m_chkBleedThrough; }
    QCheckBox* docUniteBox() const { return m_chkDocUnite; }
    QCheckBox* darkModeBox() const { return m_chkDarkMode; }
    QCheckBox* contentsCorrectionBox() const { return m_chkContentsCorrection; }
    QComboBox* contentsCorrectionPopup() const { return m_popContentsCorrection; }
    QTabWidget* tabs() const { return m_tabReadOptionTableView; }
    QCheckBox* startScanBox() const { return m_chkTimeScanStartScanSetting; }
    QSpinBox* startScanTime() const { return m_txtTimeScanStartScanTime; }
    QCheckBox* continueScanBox() const { return m_chkTimeScanContinueScanSetting; }
    QComboBox* continueModePopup() const { return m_popTimeScanContinueScanMode; }
    QSpinBox* continueScanTime() const { return m_txtTimeScanContinueScanTime; }
    app::QVSheetWndController* notice() const { return m_SheetWindow.get(); }
    QPushButton* okButton() const { return m_btnOK; }

    bool m_bExtApp = false;
    uint32_t m_iColorMode = 1;
    int m_iBleedThroughStatus = 0, m_iTextOnlyStatus = 0;
    int m_siPaperSize = 1;

private:
    void Build();
    std::optional<long> Fixed(int extKey) const;
    int SelectedType() const;
    bool BlackAndWhitePossible() const;
    void SliderLabels();
    void ContinueControls();
    void ShowNotice(const char* key);

    QVMainWndController* m_inMainWindow = nullptr;
    std::unique_ptr<app::QVSheetWndController> m_SheetWindow;
    QSlider* m_sliderBrightness = nullptr;
    QCheckBox *m_chkBrightnessSetting = nullptr, *m_chkTextOnly = nullptr, *m_chkKatamuki = nullptr,
              *m_chkSenmeihosei = nullptr, *m_chkBleedThrough = nullptr, *m_chkDocUnite = nullptr,
              *m_chkDarkMode = nullptr, *m_chkContentsCorrection = nullptr;
    QComboBox* m_popContentsCorrection = nullptr;
    QLabel *m_txtBrightnessLight = nullptr, *m_txtBrightnessNormal = nullptr, *m_txtBrightnessDark = nullptr,
           *m_txtContentsCorrection = nullptr;
    QTabWidget* m_tabReadOptionTableView = nullptr;
    QWidget* m_tabTimerScan = nullptr;
    QCheckBox *m_chkTimeScanStartScanSetting = nullptr, *m_chkTimeScanContinueScanSetting = nullptr;
    QComboBox* m_popTimeScanContinueScanMode = nullptr;
    QSpinBox *m_txtTimeScanStartScanTime = nullptr, *m_txtTimeScanContinueScanTime = nullptr;
    QLabel *m_txtTimeScanStartScanInfo = nullptr, *m_txtTimeScanContinueScanInfo = nullptr;
    QPushButton *m_btnOK = nullptr, *m_btnCancel = nullptr, *m_btnHelp = nullptr;
};

} // namespace qv::ui
