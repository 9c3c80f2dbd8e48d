// The scan window: the window every scanner's scan shows, with its status line, counts, a
// summary of the settings in force, the page strip and Cancel (the scanning layout, window
// type 17), and the continue layout (type 14) in which the continue-scan controller of the
// same form asks whether to scan more sheets into the job. Its preview queue takes page
// previews from the job's device threads; a 0.1 s tick draws them into the strip. Made
// once at start-up; only the UI coordinator opens, switches and closes it. Main thread,
// except setScanningPreview.
#pragma once

#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

#include "app/windows/QVMonitorWndController.h"
#include "app/windows/ScanWindowPort.h"
#include "scan/start/QVScanningSetting.h"
#include "ui/scan/ScanPreviewQueue.h"

namespace qv::ui {

class QVContinueScanWndControllerW730;
class ScanWindowHost;
class ScanWindowW730Form;
class QVScanWindowScrollerViewW730;

class QVScanWndControllerW730 final : public app::QVMonitorWndController, public app::ScanWindowPort {
public:
    using HostResolver = std::function<ScanWindowHost*()>;
    using LockResolver = std::function<std::mutex*()>;

    // init: the form "ScanWindowW730"; the host and the preview lock are looked up when
    // needed (both are published after the window is made).
    QVScanWndControllerW730(HostResolver host, LockResolver previewLock);
    ~QVScanWndControllerW730() override;
    // Registers the forms "ScanWindowW730" and "ScanPreviewW730" (once).
    static void RegisterForm();

    // ---- the coordinator's port ----
    bool isWindowOpenning() const override { return QVMonitorWndController::isWindowOpenning(); }
    int openWindow() override { return openWnd(0, true); }
    void closeWindow() override;
    void setEnable(bool enable) override { QVMonitorWndController::setEnable(enable); }
    void setScanningSettings(const QV_SCANNING_SETTING& settings) override;
    void setShowScanWnd(bool show) override { m_bShowScanWnd = show; }
    int openWndNibFile() override;
    int openWnd(int mode, bool isScanWnd) override;
    int updateLayout(int mode, bool isScanWnd) override;
    void removeA3HalfSubViews() override;
    app::ContinueScanWindowPort* continueScanWindow() override;
    void scanComplete(uint16_t pages) override;
    void updateSheetCount() override;
    void updateStatus(uint32_t code) override;
    void setScanningPreview(std::unique_ptr<QVScanPreview> preview) override;
    bool scanActionBeginning() override { return m_bScanBeginning; }
    void setActionBeginning(bool begun) override { m_bScanBeginning = begun; }
    void createAndSetNewScanPreview() override;
    void createAndSetNewScanPreviewForCountdown(int seconds) override;
    void drawCountdownAnimation(double secondsLeft) override;
    void cancelScanAction() override;
    void setOriginalImageForW730(const std::string& path) override;
    void setScanWindowScanCancelStatus(bool status) override;
    bool isPreviewShowComplete() override { return m_arrScanningPreview.empty(); }
    void resetScanWindowWhenStartScan() override;
    void createAndSetNewScanPreviewForClass1() override;

    // ---- actions ----
    void pauseTimerScanAction();
    void clickESCAction();
    bool windowShouldClose(app::QVMonitorWndController* sender) override;
    int saveConfig() override;

    // ---- for the continue layout and the tests ----
    ScanWindowW730Form* form() const;
    QVScanWindowScrollerViewW730* strip() const;
    QVContinueScanWndControllerW730* continueController() const { return m_wndControllerContinueScan.get(); }
    ScanWindowHost* host() const { return m_host ? m_host() : nullptr; }
    bool showScanWnd() const { return m_bShowScanWnd; }
    int paperType() const { return m_iPaperType; }
    bool timerRunning() const { return m_animationTimer.isActive(); }
    int idleTicks() const { return m_iPreviewLastTime; }
    // One tick of the preview timer (the tests drive it).
    void timerAction();
    // The size the page views have.
    static QSize PageViewSize();

private:
    void drawPreview(QVScanPreview& record);
    QImage makePreviewImage(const QVScanPreview& record);
    void drawAnimation();
    void drainPreviews();
    void playImages();
    void stopImages();
    int readConfig() override;
    void readAndSetWindowSizeFromPlist();
    void readAndSetWindowSizeFromPlistWhenTimerScan();
    void saveWindowSizeToPlist();
    void saveWindowSizeToPlistWhenTimerScan();
    void chooseTimerScanPanel();
    void windowDidResize();
    void baseCancel();
    void stopUnfinishedLastView();
    void ShowScanningParts(bool show);
    bool TimerScan();
    int HardwareType();

    HostResolver m_host;
    LockResolver m_lock;
    std::mutex m_fallbackLock;
    ScanPreviewQueue m_arrScanningPreview;
    std::unique_ptr<QVContinueScanWndControllerW730> m_wndControllerContinueScan;
    QTimer m_animationTimer;
    uint32_t m_ScanType = 0;
    int m_iPreviewLastTime = 14;
    int m_iContinueScan4J2180 = 0;
    int m_iPaperType = 0;
    int m_iContinueScanModeSetting = 0;
    int m_iContinueScanMode = 0;
    bool m_bShowScanWnd = true;
    bool m_bScanBeginning = false;
    bool m_bWasShownWhileScanning = false;
    bool m_bCloseBoxEnabled = true;
    QV_SCANNING_SETTING m_ScanningSettings{};
};

} // namespace qv::ui
