// The searchable-PDF progress window: while the OCR helper turns a finished scan into
// searchable PDF files it shows the units done (pages, or files when the helper writes one
// file per so many pages), a bar and the remaining time, and asks before it lets the user
// stop the work. Window type 9 while open, 10 while its stop question is up. The
// coordinator makes one for each scan. Main thread.
#pragma once

#include <QTimer>

#include <string>

#include "app/windows/QVMonitorWndController.h"
#include "app/windows/SearchablePDFWindowPort.h"
#include "ui/scan/SearchablePDFProgress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qv::ui {

class QVSearchablePDFWndController final : public app::QVMonitorWndController, public app::SearchablePDFWindowPort {
public:
    // initWithUIController: the form "SearchablePDFInfoWindow", counts 0.
    QVSearchablePDFWndController();
    ~QVSearchablePDFWndController() override;

    // SearchablePDFWindowPort
    void initWindow() override;
    void setOCRSettingPageMode(int pageMode, int pageCntSplit, int pageSplitCnt) override;
    void setOCRTitleWithMarkerOCR(int markerOCR, int searchablePDF) override;
    int openWindowWithPageCount(int pages) override;
    void refreshWindowWithFinishedPageIndex(int finishedPages, int totalPages, int64_t totalTimeMs,
                                            int maxProcessNumber) override;
    void refreshOCRWindow() override;
    void startAction() override;
    int OCRAlertReturnCode() override { return m_iAlertReturnCode; }
    void resetOCRAlertReturnCode() override { m_iAlertReturnCode = 0; }

    // CoordinatedWindow
    bool isWindowOpenning() const override { return QVMonitorWndController::isWindowOpenning(); }
    // The coordinator opens it through openWindowWithPageCount.
    int openWindow() override { return openWindowWithPageCount(m_iPages); }
    void closeWindow() override;
    void setEnable(bool enable) override { QVMonitorWndController::setEnable(enable); }

    // cancelWindow: the stop question (Cancel, Esc, the close box).
    void cancelWindow();
    bool windowShouldClose(QVMonitorWndController* sender) override;
    int saveConfig() override { return 0; }

    // What the window shows (tests).
    int finishedUnits() const { return m_iFinishPageCount; }
    int totalUnits() const { return m_iFullPageCount; }
    std::string countLine() const;
    std::string remainTimeText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawCounts();
    void DrawBar();
    int CurrentWindowType() const;

    QProgressBar* m_progrebarAllPage = nullptr;
    QLabel* m_txtOneFileInfo = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QLabel* m_txtRemainTime = nullptr;
    QLabel* m_txtMarkerOCRTitle = nullptr;
    QLabel* m_txtSearchablePDFTitle = nullptr;
    int m_iFullPageCount = 0;
    int m_iPages = 0; // the page count it was last opened for
    int m_iFinishPageCount = 0;
    RemainTimeState m_remain; // m_s32LastRemainTime and m_strRemainTimeText
    OcrUnitSettings m_units; // m_iOcrPageMode, m_iPageCntSplit, m_iPageSplitCnt
    int64_t m_iTotalTime = 0;
    int m_iMaxProcessNumber = 0;
    int m_iAlertReturnCode = 0;
    int m_iIsDoMarkerOCR = 0;
    int m_iIsDoSearchablePDF = 0;
    bool m_bAnimating = false;
    bool m_bAsking = false;
    QTimer m_timer; // the 0.25 s refresh, running only while the window is up
    QTimer m_lingerTimer; // hides the finished window a second after its close
};

} // namespace qv::ui
