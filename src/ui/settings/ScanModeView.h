// The scanning tab: image quality, colour mode, scanning side, rotation of the output pages,
// blank-page skipping and continuous scanning. It is also the model of those values (and of
// the reading-mode values); the window reads the profile into its fields and writes them
// back. Where an extension application fixes a value, the fixed value is kept apart and the
// control disabled. Main thread.
#pragma once

#include <QIcon>
#include <QString>

#include <memory>
#include <cstdint>
#include <optional>

#include "ui/settings/SettingsTabView.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qv::ui {

class QVReadModeOptionWndController;

class ScanModeView final : public SettingsTabView {
public:
    explicit ScanModeView(QVMainWndController* owner);
    ~ScanModeView() override;

    // The reading-mode sheet.
    bool isChildWindowOpenning() const override;
    void makeChildWindowFront() override;
    void optionAction();
    QVReadModeOptionWndController* readModeSheet();
    QPushButton* optionButton() const { return m_btnOption; }

    // ---- properties (what the controls show and set)
    int Resolutions() const;
    void setResolutions(int position);
    int ColorMode() const;
    void setColorMode(int position);
    int ButtonDefination() const;
    void setButtonDefination(int position);
    int ContinueScan() const;
    void setContinueScan(int value);

    // The eScan window's tab: two image qualities (codes 2 and 3) and two colour modes
    // (colour 2, grey 4); every other stored code shows the first item.
    void setEScanMode();
    bool eScanMode() const { return m_bEScan; }

    // ---- layout calls of the window
    void updateMenuItemStatusForCardMode(bool cardMode);
    void updateResolutionMenuByRemoveScanModeCode(bool remove, int mask);
    void updateScanSideMenu();
    void updateContinueScanButtonStatus(int oneSided);
    void updateColorModeMenu();
    void setTipsForDeviceChanged();
    void updateScanModeViewLayout();
    void setMukihosei(int code);
    void setMukihoseiUnable();
    void setSkipBlankPage(int value);
    void resetContinueScanValue(int value) { m_continueScan = value; }
    int changeColorModeConfigValueToMenuIndex(int code) const;
    bool bEnableChangeColorMode() const { return m_bEnableChangeColorMode != 0; }
    bool bEnableChangeImgQuality() const { return m_bEnableChangeImgQuality != 0; }
    // While off, the control shows the extension application's value (the Ext fields).
    void setBEnableChangeImgQuality(bool on);
    void setBEnableChangeColorMode(bool on);
    void setBEnableChangeScanSide(bool on);
    void setBEnableContinueScan(bool on);
    int getCurrentSelectedScanSide() const;
    bool blackAndWhiteAllowed() const;

    // ---- user actions
    void MukihoseiAction(int position);
    void skipBlankPageAction(bool checked);

    // ---- controls (the tests reach them)
    QComboBox* imageQualityButton() const { return m_btnImgQuality; }
    QComboBox* colorModeButton() const { return m_btnColorMode; }
    QComboBox* scanSideButton() const { return m_btnScanSide; }
    QComboBox* mukihoseiButton() const { return m_btnMukihoseiMode; }
    QCheckBox* blankSkipBox() const { return m_chkBlackSkip; }
    QCheckBox* continueScanBox() const { return m_btnContinueScan; }
    QCheckBox* continueScan4J2180Box() const { return m_btnContinueScan4J2180; }

    // ---- fields (the window reads and writes them)
    bool m_bMukihoseiLastModeIsNewType = true;
    int m_resolutions = 1, m_colorMode = 1, m_buttonDefination = 1;
    int m_continueScan = 0;
    int m_iContinueScanJ2180 = 0, m_iContinueScanW730 = 0;
    uint8_t m_bEnableChangeImgQuality = 1, m_bEnableChangeColorMode = 1, m_bEnableChangeScanSide = 1;
    bool m_bCardMode = false;
    int m_nMMR2 = 0, m_nDocMode = 0, m_nBlnkSkip = 0, m_nKataMuki = 0, m_nMukihosei = 0, m_nSenmeihosei = 0;
    int m_nExtResolutions = 0, m_nExtColorMode = 0;
    uint8_t m_bEnableContinueScan = 1;
    int m_extContinueScan = 0, m_extButtonDefination = 1;
    int m_iBleedThrough = 0, m_iBrightnessSetting = 0;
    int m_iTimeScanStartScanSetting = 0, m_iTimeScanStartScanTime = 0, m_iTimeScanContinueScanSetting = 0,
        m_iTimeScanContinueScanMode = 0, m_iTimeScanContinueScanTime = 0;
    int m_iReadOptionDarkMode = 0, m_iIsDoContentsCorrection = 1, m_iContentsCorrectionType = 1, m_iDocUnite = 1;
    int m_iExtAppRemoveScanMode = 0;
    bool m_bIsRemoveScanMode = false;

private:
    bool m_bEScan = false;
    void Build();
    void FillResolutionItems(const std::vector<int>& codes);
    QIcon ColorPicture(const QString& title) const;
    void SelectResolutionItem(int position);
    void updateMukihoseiMenuByScanSide(int side);
    int WholeContinueScan(int w, int b, int t);
    // A user edit once reading has finished: the preset rule (short form) and Apply.
    void Edited();
    int DeviceType() const;

    QComboBox* m_btnImgQuality = nullptr;
    QComboBox* m_btnColorMode = nullptr;
    QComboBox* m_btnScanSide = nullptr;
    QComboBox* m_btnMukihoseiMode = nullptr;
    QCheckBox* m_chkBlackSkip = nullptr;
    QCheckBox* m_btnContinueScan = nullptr;
    QCheckBox* m_btnContinueScan4J2180 = nullptr;
    QLabel* m_txtScanSide = nullptr;
    QPushButton* m_btnOption = nullptr;
    QPushButton* m_btnHelp = nullptr;
    std::unique_ptr<QVReadModeOptionWndController> m_readModeOptionWndController;
    QString m_strDuplexScanTitle, m_strSimplexScanTitle;
    QString m_strAutoDetection, m_strColor, m_strGray, m_strBlackAndWhite;
};

} // namespace qv::ui
