// The error and multi-feed windows' host in the application: each call goes to the
// published UI coordinator or scan job controller. Made by the window registration for
// each window; both must be published by then (the coordinator makes windows only after
// its construction). Main thread.
#pragma once

#include "ui/scan/ErrorWindowHost.h"
#include "ui/scan/MultiFeedWindowHost.h"
#include "ui/scan/ScanWindowHost.h"

namespace qv {
// Declarations are enough here, as the header only uses pointers and references to these classes.
class QVScanController;
}
namespace qv::app {
class QVUIController;
}

namespace qv::ui {

// One object stands behind all three window interfaces, so the windows see the same job. It
// borrows both pointers and keeps no job state of its own; answers can change between two calls.
class CoordinatorWindowHost final : public ErrorWindowHost, public MultiFeedWindowHost, public ScanWindowHost {
public:
    // The published coordinator and scan job controller; null when either is missing.
    static CoordinatorWindowHost* Published();

    int query(int kind) override;
    int hardwareType() override;
    bool longPageScan() override;
    int disconnectedDeviceType() override;
    std::optional<std::string> deviceName(int hardwareType) override;
    std::optional<std::string> deviceNameByFormat(int deviceType) override;
    bool faceOrBackError() override;
    void addScannedPaperCount() override;
    // The larger of the controller's two counts, not their sum; sheetCount also takes the sheet
    // array into account.
    uint32_t scannedPaperCount() override;
    bool multiDevError() override;
    // Type of the active device, 0 when there is none; hardwareType reads the controller's own
    // value and needs no device.
    int currentDeviceHardwareType() override;
    // Empty while the controller has no save folder fault to report.
    std::optional<SaveFolderLoss> saveFolderLoss() override;
    void setLastScanError(int code) override;
    void updateDockIcon() override;
    void setWindowTypeWhenWindowOpen(int type) override;
    void setWindowTypeWhenWindowClose() override;
    void statusEndNotify() override;
    bool activeScan() override;
    void notifyResidentApp(int code) override;
    void postAddDeviceByController() override;
    void sentJobEndCommandForJ2180() override;
    void cancelReadForKT300Wifi() override;
    bool connectedOverWifi() override;
    bool changeActiveDevice(int hardwareType) override;
    ContinueFacts continueFacts() override;
    void setLanguagePackageErrorShowed() override;
    void clearWifiDisconnected() override;
    void setSheetIMGStatusWhenContinueScan() override;
    // Marks the job as continued after an error, then continues it; resumeJob only continues.
    void continueJob() override;
    bool cropWindowOpenedBefore() override;
    void finishScan(bool discard, bool validate, bool launch) override;
    void doCropBySetting(bool discard, bool validate, bool launch) override;
    void openErrorWindow(int code, uint32_t unknownCode, bool caution) override;

    // ---- the multi-feed review ----
    std::vector<MultiFeedSheet> sheets() override;
    bool simplexScan() override;
    bool deviceConnected() override;
    bool activeDeviceOpen() override;
    bool needOpenMultiFeedWindow() override;
    void setNeedOpenMultiFeedWindow(bool open) override;
    void setMultiFeedNeedDeleteFile(bool drop) override;
    int multiFeedDeleteSetting() override;
    void saveMultiFeedDeleteSetting(int value) override;
    // Removes the last sheet and frees its files; without sheets it does nothing.
    void discardLastSheet() override;
    void setLastSheetState(int state) override;
    int keepHeldPages() override;
    void disposeHeldPages() override;
    int imfrSaveImageError() override;
    // Derived from the sheet counts at the moment of the call; it does not follow later changes.
    void setIMFRStartIndex() override;
    void addIMFRScanCount() override;
    void resumeJob() override;
    void closeMultiFeedWindow() override;
    void openErrorWindowWhenSleepOrPowerOff() override;
    void updateMonitorStatus() override;

    // ---- the scan window ----
    bool flag(int kind) override;
    uint32_t sheetCount() override;
    bool isFirstPageDrawed() override;
    void setIsFirstPageDrawed(bool drawn) override;
    bool isTimerScan() override;
    bool cameraDetection() override;
    bool j2180A3Pending() override;
    int pageCount() override;
    void cancelScan() override;
    void timerScanStopTimer() override;
    void setTimerScanStopFlag(int flag) override;
    int mainSetting(int key) override;
    void setMainSetting(int key, int value) override;
    // Gives -1 when the profile store cannot be opened. May open and close the store itself.
    int profileSetting(int key) override;
    // Sets and saves the one key at once, opening the store if needed.
    void setProfileSetting(int key, int value) override;
    // The scan type comes from the caller and is copied through; everything else is gathered here.
    SummaryInputs summaryInputs(int scanType) override;
    std::vector<StripSheet> stripSheets() override;
    ContinueLayoutFacts continueLayoutFacts() override;
    void setScanControllerContinueScanWindow(bool open) override;
    bool multiFeedNeedDeleteFile() override;
    // Records the code as the last result first, then notifies the monitor.
    void endJobWithResult(int code) override;
    void setQuorvaneWindowEnable(int windowType, bool enable) override;
    void bringApplicationFront() override;
    void openHelp(const std::string& urlKey) override;
    uint32_t setSettingToQVCropPlist(const std::string& path, long sheetIndex, int scanIndex, int cropIndex,
                                     int scanCount, bool face) override;

    // Direct access for code that holds this concrete class; the references are valid only as long
    // as the published objects.
    app::QVUIController& ui() { return *m_ui; }
    QVScanController& scan() { return *m_scan; }

private:
    // Stores both pointers unchecked; Published() has ruled out null before it gets here.
    CoordinatorWindowHost(app::QVUIController* ui, QVScanController* scan) : m_ui(ui), m_scan(scan) {}
    app::QVUIController* m_ui;
    QVScanController* m_scan;
};

} // namespace qv::ui
