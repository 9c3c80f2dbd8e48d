// The scan window as the coordinator drives it: its form, its layouts (scan or continue),
// page counts and status, previews and the overhead scanner's countdown. Main thread, except
// setScanningPreview, which a device thread calls (the window guards its preview queue).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/windows/CoordinatedWindow.h"
#include "core/services/MonitorBridge.h"
#include "scan/start/QVScanningSetting.h"

namespace qv::app {

class ContinueScanWindowPort;

class ScanWindowPort : public CoordinatedWindow {
public:
    // The running scan's settings (the scan job controller's snapshot), before opening.
    virtual void setScanningSettings(const QV_SCANNING_SETTING& settings) { (void)settings; }
    virtual void setShowScanWnd(bool show) = 0;
    // openWndNibFile: 0 when the window's form is loaded.
    virtual int openWndNibFile() = 0;
    virtual int openWnd(int mode, bool isScanWnd) = 0;
    virtual int updateLayout(int mode, bool isScanWnd) = 0;
    virtual void removeA3HalfSubViews() = 0;
    // m_wndControllerContinueScan: the continue-scan window (owned by the scan window).
    virtual ContinueScanWindowPort* continueScanWindow() = 0;
    virtual void scanComplete(uint16_t pages) = 0;
    virtual void updateSheetCount() = 0;
    virtual void updateStatus(uint32_t code) = 0;
    virtual void setScanningPreview(std::unique_ptr<QVScanPreview> preview) = 0;
    virtual bool scanActionBeginning() = 0;
    virtual void setActionBeginning(bool begun) = 0;
    virtual void createAndSetNewScanPreview() = 0;
    virtual void createAndSetNewScanPreviewForCountdown(int seconds) = 0;
    virtual void drawCountdownAnimation(double secondsLeft) = 0;
    virtual void cancelScanAction() = 0;
    virtual void setOriginalImageForW730(const std::string& path) = 0;
    virtual void setScanWindowScanCancelStatus(bool status) = 0;
    virtual bool isPreviewShowComplete() = 0;
    virtual void resetScanWindowWhenStartScan() = 0;
    virtual void createAndSetNewScanPreviewForClass1() = 0;
};

} // namespace qv::app
