// The form "ScanWindowW730": the scan window's controls for both of its layouts. Scanning:
// the icon and status line at the top, the summary of the settings, the counts, the page
// strip in the middle and Cancel below it. Continue: icon, title and message at the top,
// the strip, the info panel beside it, Continue and Finish below. The strip stretches with
// the window; the rest keeps to the edges. Main thread.
#pragma once

#include <QLabel>
#include <QPushButton>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "ui/scan/ScanWindowForm.h"

namespace qv::ui {

class QVContinueScanInfoView;
class QVErrorMessageWndTitleView;
class QVErrorMessageWndView;
class QVPopupButton;
class QVScanWindowHelpTextField;
class QVScanWindowScrollerViewW730;

class ScanWindowW730Form : public ScanWindowForm {
public:
    ScanWindowW730Form();

    static constexpr int kMinWidth = 600;
    static constexpr int kMinHeight = 404;

    // The arrow keys' characters, for the strip.
    std::function<void(uint16_t)> onArrow;
    std::function<void()> onResized;

    // ---- the scanning layout ----
    QLabel* m_txtPageCount;
    QLabel* m_txtPageCountUnit;
    QLabel* m_txtSheetCount;
    QLabel* m_txtSheetCountUnit;
    QLabel* m_txtScanMode;
    QWidget* m_boxDivision2;
    QVErrorMessageWndTitleView* m_viewScanStatus;
    QLabel* m_imgViewScanWndIcon;
    QLabel* m_imgWndLine;
    std::array<QLabel*, 7> m_txtScanInfo;      // app, quality, colour, side, format, paper size, others
    std::array<QLabel*, 7> m_txtScanInfoTitle; // their captions
    QPushButton* m_btnHelp;
    QPushButton* m_btnFirstResponder;
    QPushButton* m_btnScanCancel;
    QPushButton* m_btnPauseButton;
    QWidget* m_boxDivision;
    QVErrorMessageWndView* m_viewScanningPreview;
    QVScanWindowScrollerViewW730* m_viewScanWindowScrollerView;
    QWidget* m_viewTimerScanBackgroundView;
    QVContinueScanInfoView* m_viewTimerScanDetailView;
    QVContinueScanInfoView* m_viewTimerScanAbstractView;

    // ---- the continue layout ----
    QLabel* m_imgContinueWndIcon;
    QVErrorMessageWndTitleView* m_viewContinueWndTitle;
    QLabel* m_txtContinueMsg;
    QLabel* m_imgViewFinishScanIcon;
    QWidget* m_boxContinueDivision;
    QWidget* m_viewContinueScanInfoBaseView;
    QVContinueScanInfoView* m_viewSingleDeviceDetailInfoView;
    QVContinueScanInfoView* m_viewSingleDeviceAbstractInfoView;
    QVContinueScanInfoView* m_viewDetailInfoView;
    QVContinueScanInfoView* m_viewAbstractInfoView;
    QVPopupButton* m_btnContinue;
    QVPopupButton* m_btnMultiDevContinueScanButton;
    QPushButton* m_btnFinish;
    QPushButton* m_btnContinueFirstResponder;
    QVScanWindowHelpTextField* m_txtTrouble;

    // The counts with their units, "1 page" and "2 pages".
    void showPageCount(uint32_t pages);
    void showSheetCount(uint32_t sheets);

    // Tab goes through the controls in this order.
    static void SetKeyOrder(std::initializer_list<QWidget*> order);

    // Places every control for the current size.
    void relayout();

protected:
    void resizeEvent(QResizeEvent* e) override;
};

} // namespace qv::ui
