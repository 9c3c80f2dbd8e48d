// The carrier-sheet window: how originals scanned in a carrier sheet are processed (1: the
// two halves united into one spread page, 2: each side a page of its own) and the output
// size of each mode, with the carrier sheet's own custom sizes in separate mode. It works
// on the page-combining settings directly: the paper-size tab writes the profile's values
// there before it opens the window, OK saves them, and closing tells the tab whether
// anything changed. Values an extension application fixes are shown, never saved. A
// window over the settings window, which is disabled meanwhile. Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "app/windows/QVMonitorWndController.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qv::ui {

class PaperSizeSettingView;
class QVA3CustomSizeOptionWndController;
class QVMainWndController;

class QVCarrierSheetWndController final : public app::QVMonitorWndController {
public:
    QVCarrierSheetWndController();
    ~QVCarrierSheetWndController() override;

    // 0; -50 without a view or when the page-combining settings cannot be opened for the
    // Preferences folder; 0xF0000001 otherwise.
    uint32_t openCarrierSheetWindow(uint8_t hardwareType, PaperSizeSettingView* view);
    int readConfig() override;
    int saveConfig() override;
    void closeWindow() override;
    bool windowShouldClose(app::QVMonitorWndController* sender) override;
    void okAction();
    void cancelAction();
    void closeWndAction();
    void openA3CustomOptionAction();

    // Popup indices (position − 1) of the mode and the page size in force.
    int procMode() const { return getUseCSMode() - 1; }
    void setProcMode(int index);
    int A3PaperSizeCode() const { return getUseCSPaperSizeIndex() - 1; }
    void setA3PaperSizeCode(int index);
    int getUseCSMode() const;
    int getUseCSPaperSizeIndex() const;

    void updateForA3ModeChange();
    void updateA3Pics();
    void updateControlStatus();
    void updateLayoutForExtApp();
    void setPageSizeItem(int mode, int position);
    // The custom items again, then position selected (the custom-size list calls it).
    void updateCustPageListPopupButton(int position);
    void setDeviceType(uint8_t hardwareType) { m_uiHareWareType = hardwareType; }
    uint8_t deviceType() const { return m_uiHareWareType; }
    bool isChildWindowOpenning() const;
    void makeChildWindowFront();

    QVMainWndController* settingsWindow() const { return m_wndMain; }
    QVA3CustomSizeOptionWndController* customSizeList() const { return m_wndA3CustomSizeOption.get(); }
    QComboBox* modeButton() const { return m_btnMode; }
    QComboBox* imageSizeButton() const { return m_btnImageSize; }
    QPushButton* customButton() const { return m_btnCustom; }
    QPushButton* okButton() const { return m_btnOK; }
    QPushButton* cancelButton() const { return m_btnCancel; }
    QLabel* detailText() const { return m_txtDetail; }
    bool changed() const { return m_bChanged; }

    int m_procMode = 1, m_pageCodeUnit = 1, m_pageCodeSepa = 1, m_A3PaperSizeCode = 1;
    bool m_bIsExtAppCSMode = false, m_bIsExtAppCSUnitPageSize = false, m_bIsExtAppCSSepaPageSize = false;
    int m_siExtAppCSMode = 1, m_siExtAppCSUnitPageSizeIndex = 1, m_siExtAppCSSepaPageSizeIndex = 1;

private:
    void Build();
    void ShowSelection(int index);

    bool m_bExtApp = false;
    QVMainWndController* m_wndMain = nullptr;
    PaperSizeSettingView* m_viewPaperSizeSetting = nullptr;
    std::unique_ptr<QVA3CustomSizeOptionWndController> m_wndA3CustomSizeOption;
    uint8_t m_uiHareWareType = 0;
    bool m_bChanged = false;
    bool m_bTerminal = false;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnCustom = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QComboBox* m_btnMode = nullptr;
    QComboBox* m_btnImageSize = nullptr;
    QLabel* m_txtDetail = nullptr;
    QLabel* m_imgPicture = nullptr;
};

} // namespace qv::ui
