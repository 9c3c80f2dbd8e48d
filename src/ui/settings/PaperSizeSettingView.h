// The paper-size tab: the page size of the sheet-fed family (fixed sizes, automatic
// detection and the user's custom sizes) and of the overhead scanner (the same plus maximum
// area, A3, B4 and double letter), the overhead scanner's paper type with pre-correction and
// multi-crop, and the mixed-paper-size choice of the sheet-fed scanners. The two groups are
// laid out by the selected device type; business-card mode reduces the popups. The tab
// keeps a language-independent page-size code; the popups show the fixed sizes in the
// English order or in the other one. It is also the model of those values (the window reads
// and writes them); the carrier-sheet values only pass through. Main thread.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

#include "app/windows/QVSheetWndController.h"
#include "app/windows/QVSheetWndControllerDelegate.h"
#include "ui/settings/SettingsTabView.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace qv::ui {

class QVBookDivideTypeOptionWndController;
class QVCarrierSheetWndController;
class QVCustomSizeOptionWndController;
class QVCustomSizeOptionWndControllerW730;

// Device classes of the selected type t (its low byte).
bool IsJ2180FamilyType(int t); // 30..39, 170 and above
bool IsPairType(int t);        // 150 and above

// The mixed-size list: position 0 is value 1 (length not checked), 1 is value 0 (checked),
// 2 is value 2 (the multi-feed variant); anything else reads as position 0 / value 0.
int ConvertMixPaperScan2Position(int value);
int ConvertMixPaperScanPosition2Value(int position);
// The two-bit value of type t in a whole value (bits 0-1 the other models, bits 2-3 the
// J2740 class; the J2180 family and the overhead scanner alone always 1), and the whole
// value with t's part replaced.
int GetSeparateMixedTypeFromWhole(int whole, int t);
int GetWholeMixedTypeFromSeparate(int whole, int part, int t);

class PaperSizeSettingView final : public SettingsTabView, public app::QVSheetWndControllerDelegate {
public:
    explicit PaperSizeSettingView(QVMainWndController* owner);
    ~PaperSizeSettingView() override;

    bool isChildWindowOpenning() const override;
    void makeChildWindowFront() override;
    QVMainWndController* mainController() const { return m_mainController; }

    // ---- child windows: the custom-size lists, the book-division sheet, the carrier sheet
    void openCustomOptionAction();
    void openCustomOptionActionW730();
    void openBookDivideTypeOptionAction();
    void a3Action();
    // The carrier-sheet window closed: changed, and whether the application must end.
    void carrierSheetWndCallback(bool changed, bool terminal);
    // The carrier-sheet window follows a change of the active hardware type.
    void updateA3ForDeviceChange();
    QVCustomSizeOptionWndController* customSizeList() const { return m_customSizeOptionWndController.get(); }
    QVCustomSizeOptionWndControllerW730* customSizeListW730() const
    {
        return m_customSizeOptionWndControllerW730.get();
    }
    QVBookDivideTypeOptionWndController* bookDivideSheet() const { return m_bookDivideTypeOptionWndController.get(); }
    QVCarrierSheetWndController* carrierSheetWindow() const { return m_carrierSheetWndController.get(); }
    QPushButton* customizeButton() const { return m_btnCustomize; }
    QPushButton* customizeButtonW730() const { return m_btnCustomizeW730; }
    QPushButton* optionButton() const { return m_btnOption; }
    QPushButton* carrierSheetButton() const { return m_btnCarrierSheet; }

    // ---- properties (popup indices: position − 1)
    int PageSizeCode() const;
    void setPageSizeCode(int index);
    int PageSizeCodeW730() const;
    void setPageSizeCodeW730(int index);
    int PaperType() const;
    void setPaperType(int index);
    int PreCorrection() const;
    // The eScan window where the defaults file does not allow it: pre-correction off and
    // locked, whatever the paper type or page size.
    void lockPreCorrection();
    void setPreCorrection(int v);
    int Multicrop() const;
    void setMulticrop(int v);
    int MixedPaperSizeScan() const;
    void setMixedPaperSizeScan(int position);
    int IMFRMode() const { return m_iIMFRMode - 1; }
    void setIMFRMode(int v);

    // ---- calls of the window
    void updatePaperSizeMenuForCardModeForDevice(int deviceType);
    void updatePaperSizeMenuForCardMode();
    // The custom sizes' titles into the popup of deviceType's family (null: none).
    void setCustomSizeButtonMenuForDevice(const QStringList* titles, int deviceType);
    void updateControlStatusForDeviceChange();
    void setTipsForDeviceChanged();
    void updateControlStatusForCardMode(bool on);
    void updateControlStatusForPaperType(int paperType);
    void updatePaperTypeMenuOnlyCutSheet(bool on);
    // The effective paper type: PaperType with three entries, 1 with one entry, else 0.
    int getPaperTypeFromListPopupButtonIndex() const;
    void updateScanMixListMenu(bool multiFeed);
    void updateMixScanButton();
    void updateLayoutForDevices();
    void resetMixedScanSetting(int value) { m_MixedPaperSizeScan = value; }
    // The controls an extension application may fix: off while it does.
    void setBEnableChange(bool on);
    void setBEnableChangeW730(bool on);
    void setBEnablePaperType(bool on);
    void setBEnableMultiControl(bool on);
    void setBEnableMultiCrop(bool on) { SetEnableMultiCrop(on); }
    void setBEnablePreCorrection(bool on) { SetEnablePreCorrection(on); }
    // Shows every value in its control again (after the window set fields directly).
    void refreshControls();
    void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) override;

    // ---- controls (the tests reach them)
    QComboBox* pageSizeButton() const { return m_popbtnCustomSize; }
    QComboBox* pageSizeButtonW730() const { return m_popbtnCustomSizeW730; }
    QComboBox* paperTypeButton() const { return m_popbtnPaperType; }
    QComboBox* mixListButton() const { return m_btnScanMixList; }
    QCheckBox* preCorrectionBox() const { return m_chkPreCorrection; }
    QCheckBox* multiCropBox() const { return m_chkMultiCrop; }
    QGroupBox* sheetFedBox() const { return m_boxCustomSizeJ2X00; }
    QGroupBox* overheadBox() const { return m_boxCustomSizeW730; }
    app::QVSheetWndController* sheet() const { return m_SheetWindow.get(); }

    // ---- fields (the window reads and writes them)
    int m_PageSizeCode = 1, m_CustomSizeCode = 0;         // keys 26, 28
    int m_PageSizeCodeW730 = 1, m_CustomSizeCodeW730 = 0; // keys 27, 29
    int m_iPaperSizeForCutSheet = 1;                      // overhead position last chosen under cut sheet
    int m_iPaperType = 0, m_iExtPaperType = 0;            // key 30
    int m_iBookDivideType = 0, m_iPreCorrection = 0, m_iMulticrop = 0; // keys 31..33
    int m_nUintProcessMode = 0, m_nUintPageSizeCode = 0, m_nUintSepaPageSizeCode = 0, m_nUintCostomPagesCode = 0;
    int m_MixedPaperSizeScan = 0; // keys 34 (bits 0-1) and 35 (bits 2-3)
    int m_extPageSizeCode = 1, m_extPageSizeCodeW730 = 1; // popup positions while fixed
    int m_iExtAppMultiCrop = 0, m_iExtAppMultiPreCorrection = 0, m_iExtAppBookPreCorrection = 0;
    int m_extMixedPaperSizeScan = 0;
    bool m_bCardMode = false;
    int bEnableA3 = 1, bHiddenA3 = 1;
    bool m_bEnableChange = true, m_bEnableChangeW730 = true, m_bEnablePaperType = true, m_bEnableMultiCrop = true,
         m_bEnablePreCorrection = true, m_bEnableMultiControl = true, m_bEnableForMultiFeed = true;
    bool m_bHideTxtCustSupport = true, m_bHideTxtMixSizeSupport = false, m_bHideForRTW = false,
         m_bHideForNOMultiFeed = false, m_bHideForW730 = false;
    QString m_pageSizeAuto, m_pageSizeAutoW730;
    QStringList m_customTitles, m_customTitlesW730;

private:
    void Build();
    // The change is marked: the Quick Menu's custom entry and Apply (needReadEnd: only once
    // the window has read its settings).
    void MarkChange(bool needReadEnd);
    void ShowNotice(const char* textKey);
    void ShowPageSize();
    void ShowPageSizeW730();
    void ShowPaperType();
    void SetEnablePreCorrection(bool on);
    bool m_bPreCorrectionLocked = false;
    void SetEnableMultiCrop(bool on);
    void ShowFlags();
    int SheetFedPosition() const;
    int OverheadPosition() const;
    int DeviceType() const;
    bool Reading() const;

    QGroupBox* m_boxCustomSizeJ2X00 = nullptr;
    QGroupBox* m_boxCustomSizeW730 = nullptr;
    QComboBox* m_popbtnCustomSize = nullptr;
    QComboBox* m_popbtnCustomSizeW730 = nullptr;
    QComboBox* m_popbtnPaperType = nullptr;
    QComboBox* m_btnScanMixList = nullptr;
    QCheckBox* m_chkPreCorrection = nullptr;
    QCheckBox* m_chkMultiCrop = nullptr;
    QLabel* m_txtPaperSize = nullptr;
    QLabel* m_txtPaperSizeW730 = nullptr;
    QLabel* m_txtPaperType = nullptr;
    QLabel* m_txtScanMix = nullptr;
    QLabel* m_txtAction = nullptr;
    QLabel* m_txtMixSizeSupport = nullptr;
    QLabel* m_txtCustSupport = nullptr;
    QLabel* m_txtPaperPlace = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QPushButton* m_btnCustomize = nullptr;
    QPushButton* m_btnCustomizeW730 = nullptr;
    QPushButton* m_btnOption = nullptr;
    QPushButton* m_btnCarrierSheet = nullptr;
    std::unique_ptr<QVCarrierSheetWndController> m_carrierSheetWndController;
    std::unique_ptr<QVCustomSizeOptionWndController> m_customSizeOptionWndController;
    std::unique_ptr<QVCustomSizeOptionWndControllerW730> m_customSizeOptionWndControllerW730;
    std::unique_ptr<QVBookDivideTypeOptionWndController> m_bookDivideTypeOptionWndController;
    std::unique_ptr<app::QVSheetWndController> m_SheetWindow;
    QString m_strNotCheckLengthName, m_strCheckLengthName, m_strMultiFeedName;
    QString m_strSpecifiedLaterName, m_strCutSheetName, m_strBookName;
    int m_iIMFRMode = 1;
};

} // namespace qv::ui
