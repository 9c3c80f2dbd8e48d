// The UI coordinator's view of the scan job controller in the application: every call of the
// port goes to the one QVScanController and its record. Operations of parts this build does
// not have (the searchable-PDF assembly) are logged and do nothing. Main thread.
#pragma once

#include "app/coordinator/ScanJobPort.h"

namespace qv {
// A forward declaration is enough, because the class stores only a reference; the source file
// includes the full type.
class QVScanController;
}

namespace qv::app {

// Keeps no job state of its own, so a value set through the port is at once visible to the
// controller and to other code that reads its record. Nothing is cached here either: two calls in
// a row may give different answers when the job moves on in between.
class QVScanJobLink final : public ScanJobPort {
public:
    // The controller must outlive the link. Unlike QVDeviceStateLink, which can follow the
    // published controller, this link stays bound to the one it was given.
    explicit QVScanJobLink(QVScanController& controller) : m_c(controller) {}

    bool isDeviceConnected() override;
    int hardWareType() override;
    // A borrowed pointer that the caller must not delete, and which can be null.
    QVDevCtl* activeDevice() override;
    QVDevCtl* pressedDevice(const UserInfo& info) override;
    // Accepts null and answers -1, so the result of activeDevice() can be passed in unchecked.
    int deviceHardwareType(QVDevCtl* device) override;
    void setActiveDevice(QVDevCtl* device) override;
    void changeActiveDevice(int deviceType) override;
    bool activeDeviceScanningClosed() override;
    // A result of -1 can mean an unknown kind as well as a missing device; a caller that has to
    // tell them apart must know which kinds exist.
    int scanIntValue(int kind) override;
    void publishMonitorStatus(int status, int windowType) override;
    bool isDeviceConnecting(int hardwareType) override;
    uint32_t lastQVReturn() override;
    void setLastQVReturn(uint32_t code) override;
    void setScanCanceled(bool on) override;
    void clearScannedPaperCount() override;
    void setStartScanMode(int mode) override;
    bool absoluteErr() override;
    void setAbsoluteErr(bool on) override;
    bool scanOrProcessing() override;
    void setScanOrProcessing(bool on) override;
    bool combineIMFRFileErr() override;
    int imfrSaveImageError() override;
    bool allWhitePageErr() override;
    bool extAppScan() override;
    uint32_t pageCount() override;
    void setCheckReflectionKavik(bool on) override;
    void setCameraDetect(bool on) override;
    std::string appBundleID() override;
    bool longPageScan() override;
    bool eScanModeScan() override;
    bool isMultiDevError() override;
    std::string missingFirmwareFile() override;
    int scanFinishFlag() override;
    bool isTimerScan() override;
    int getLastScanType() override;
    bool checkCanDeviceAdd() override;
    std::optional<std::string> saveFolderPath() override;
    uint64_t scanFileSize() override;

    uint32_t doScan(int scanType, bool isContinue) override;
    void doScanFinish() override;
    void finishScan(bool deleteFiles, bool imfrValidate, bool launchApp) override;
    OCRFinishFlags ocrFinishFlags() override;
    void continueScan() override;
    void flushScanPapeNumber() override;
    void needAddDeviceByController() override;
    void doScanCancelForJ2180() override;
    void terminateAppWhenUSBDriverError() override;
    void terminateApp() override;
    void setTimerScanFlagAsLightFlag() override;
    void setTimerScanFlagAsScanStartFlag() override;
    void setTimerScanStopFlag(int flag) override;
    void cancelScan() override;
    void setStopButtonClicked() override;
    int continueScanTime() override;
    int startScanTime() override;

    void doSearchablePDFFinish() override;
    void doSearchablePDFError() override;
    void doCreatThreadError() override;
    void setFinishSearchablePDF(bool on) override;
    void doCancelSearchablePDF() override;

    // Returns a snapshot. Files added to the job later, or a call to clearResultFiles(), do not
    // change a list already handed out.
    std::vector<std::string> resultFiles() override;
    void clearResultFiles() override;
    void releaseSheetArray(bool withTemporaryFolders) override;
    void clearBizTempFiles() override;
    void deleteCropInfoArray() override;
    std::string thumbNailImgForErrWnd() override;
    // Not a plain query, although it returns a count: each call runs the controller's
    // occourIMFRErr() and may clean the sheet array.
    int prepareMultiFeedReview() override;
    void disposeMultiFeedHeldPages() override;
    bool isActiveScan() override;
    void occurScanError(uint32_t code) override;
    void handOffAfterCropMessage() override;
    void handOffAfterEScanNotice() override;
    uint32_t applyMultiFeedChoice(bool deleteSheet) override;

    // --- image confirmation ---
    bool hasSheets() override;
    // Walks the sheets until the first one that is not blank, so a fully blank job is the slowest
    // case.
    bool allSheetsBlank() override;
    int32_t activeAppID() override;
    uint32_t scannedSheetCount() override;
    // Returned by value; changing the copy does not alter the controller's setting.
    QV_SCANNING_SETTING scanningSetting() override;
    bool doBatchStarting() override;
    void setDoBatchStarting(bool on) override;
    void sentJobEndCommandForW730() override;
    void sentDoBatchCommandForW730(bool on) override;
    void setCropWndOpenStatus(bool on) override;
    // Gives 0 or one fixed error code, whereas the two calls after it hand back the controller's
    // own signed results.
    uint32_t setPlistByModeForCrop(int mode) override;
    int32_t startCombineCropFiles(bool readCropInfo) override;
    int32_t combinePDFForCrop() override;
    RenameNaming renameNaming() override;
    // The list of files is passed on by reference, so the controller can change it and the caller
    // must read it again afterwards.
    uint32_t savePanelDidEnd(const std::optional<std::filesystem::path>& panelPath,
                             const std::optional<std::string>& nameField, bool extensionHidden, int returnCode,
                             int digits, std::vector<std::filesystem::path>& files, bool replaceConfirmed) override;
    // --- end image confirmation ---

private:
    // Set once by the constructor and never rebound.
    QVScanController& m_c;
};

} // namespace qv::app
