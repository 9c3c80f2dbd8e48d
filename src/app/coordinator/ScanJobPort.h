// What the UI coordinator and the command dispatcher ask of the scan job controller: its
// members that the shell reads and writes, and the job operations it starts. The
// application implements it over the scan job controller; tests use a recording fake.
// Main thread, like the coordinator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/services/MonitorBridge.h"
#include "scan/start/QVScanningSetting.h"

namespace qv {
class QVDevCtl;
}

namespace qv::app {

class ScanJobPort {
public:
    virtual ~ScanJobPort() = default;

    // ---- state (members of the scan job controller) ----
    virtual bool isDeviceConnected() = 0;                 // m_IsDeviceConnected
    virtual int hardWareType() = 0;                       // m_ucHardWareType
    virtual QVDevCtl* activeDevice() = 0;                 // g_pobjActiveDeviceCtl
    // The device a button press names ("Device Pointer"); null when it has gone or closed since.
    virtual QVDevCtl* pressedDevice(const UserInfo& info) = 0;
    virtual int deviceHardwareType(QVDevCtl* device) = 0; // the device's m_ucHardWareType
    // Makes device the active one (g_pobjActiveDeviceCtl and m_ucHardWareType).
    virtual void setActiveDevice(QVDevCtl* device) = 0;
    // changeActiveDevice: by hardware type.
    virtual void changeActiveDevice(int deviceType) = 0;
    // The active device's scan-running flag is set and its device-open flag is clear.
    virtual bool activeDeviceScanningClosed() = 0;
    // getScanIntValueWithType: kinds answered by the scan job (0, 2..10); -1 otherwise.
    virtual int scanIntValue(int kind) = 0;
    // monitorStatusChanged: republishes the status for the poll and device threads.
    virtual void publishMonitorStatus(int status, int windowType) = 0;
    // isCurrentDeviceConnecting: a device of this hardware type is connected.
    virtual bool isDeviceConnecting(int hardwareType) = 0;

    virtual uint32_t lastQVReturn() = 0; // m_lastQVReturn
    virtual void setLastQVReturn(uint32_t code) = 0;
    virtual void setScanCanceled(bool) = 0;          // m_bScanCanceled
    virtual void clearScannedPaperCount() = 0;       // m_ulScannedPaperCount
    virtual void setStartScanMode(int mode) = 0;     // m_siStartScanMode
    virtual bool absoluteErr() = 0;                  // m_bAbsoluteErr
    virtual void setAbsoluteErr(bool) = 0;
    virtual bool scanOrProcessing() = 0;             // m_bScanOrProcessing
    virtual void setScanOrProcessing(bool) = 0;
    virtual bool combineIMFRFileErr() = 0;           // m_bCombineIMFRFileErr
    virtual int imfrSaveImageError() = 0;            // m_nIMFRSaveImageError
    virtual bool allWhitePageErr() = 0;              // m_bAllWhitePageErr
    virtual bool extAppScan() = 0;                   // m_bExtAppScan
    virtual uint32_t pageCount() = 0;                // m_u32PageCnt
    virtual void setCheckReflectionKavik(bool) = 0;  // m_bCheckReflection_Kavik
    virtual void setCameraDetect(bool) = 0;          // m_bIsCameraDetect
    virtual std::string appBundleID() = 0;           // m_strAppBundleID
    virtual bool longPageScan() = 0;                 // the long-page-scan flag
    virtual bool eScanModeScan() = 0;                // the eScan-mode-scan flag
    virtual bool isMultiDevError() = 0;              // getBIsMultiDevError above 0
    // The firmware file the last failed device open needed; empty when none was missing.
    virtual std::string missingFirmwareFile() { return {}; }
    virtual int scanFinishFlag() = 0;
    virtual bool isTimerScan() = 0;
    virtual int getLastScanType() = 0;
    virtual bool checkCanDeviceAdd() = 0;
    virtual std::optional<std::string> saveFolderPath() = 0; // getSaveFolder: as a path
    virtual uint64_t scanFileSize() { return 0; }            // m_u32ScanFileSize

    // ---- the job ----
    virtual uint32_t doScan(int scanType, bool isContinue) = 0;
    virtual void doScanFinish() = 0;
    virtual void finishScan(bool deleteFiles, bool imfrValidate, bool launchApp) = 0;
    // The arguments a finish kept while it waited for the OCR side (m_bOCRForDelete,
    // m_bOCRForIMFRValidate, m_bOCRForLaunchApp), for the finish that follows it.
    struct OCRFinishFlags {
        bool deleteFiles = false;
        bool imfrValidate = false;
        bool launchApp = false;
    };
    virtual OCRFinishFlags ocrFinishFlags() { return {}; }
    virtual void continueScan() = 0;
    virtual void flushScanPapeNumber() = 0;
    virtual void needAddDeviceByController() = 0;
    virtual void doScanCancelForJ2180() = 0;
    virtual void terminateAppWhenUSBDriverError() = 0;
    // Ends the application through its shutdown steps (the sheets closed first).
    virtual void terminateApp() {}
    virtual void setTimerScanFlagAsLightFlag() = 0;
    virtual void setTimerScanFlagAsScanStartFlag() = 0;
    virtual void setTimerScanStopFlag(int flag) = 0;
    virtual void cancelScan() = 0;
    virtual void setStopButtonClicked() = 0; // the overhead scanner's stop-button flag
    virtual int continueScanTime() = 0; // the snapshot's iContinueScanTime
    virtual int startScanTime() = 0;    // the snapshot's iStartScanTime

    // ---- searchable PDF ----
    virtual void doSearchablePDFFinish() = 0;
    virtual void doSearchablePDFError() = 0;
    virtual void doCreatThreadError() = 0;
    virtual void setFinishSearchablePDF(bool) = 0;
    virtual void doCancelSearchablePDF() = 0;

    // ---- the job's result files (quick-menu clean-up) ----
    virtual std::vector<std::string> resultFiles() = 0; // m_ArrayFilesURL as paths
    virtual void clearResultFiles() = 0;
    virtual void releaseSheetArray(bool withTemporaryFolders) = 0;
    virtual void clearBizTempFiles() = 0; // m_arrBizTempFile
    // deleteCropInfoArray: the crop-info files and what they name, never the result files.
    virtual void deleteCropInfoArray() {}

    // getThumbNailImgForErrWnd: the last page's thumbnail for the error window; empty for none.
    virtual std::string thumbNailImgForErrWnd() { return {}; }
    // The multi-feed review's start: the job marked cancelled (occourIMFRErr) and the sheets
    // that hold nothing dropped (cleanSheetArray); the records left. -1: this port keeps no
    // sheet records (the review opens as it is).
    virtual int prepareMultiFeedReview() { return -1; }
    // The review's held pages freed unsaved.
    virtual void disposeMultiFeedHeldPages() {}
    virtual bool isActiveScan() { return false; }            // m_bActiveScan
    virtual int32_t activeAppID() { return 0; }              // m_nActiveAppID
    virtual void occurScanError(uint32_t code) { (void)code; } // records it and posts 'soer'
    // ---- windows that held the job, on their close ----
    // The hand-off the crop message or the eScan notice held, then the job's end.
    virtual void handOffAfterCropMessage() {}
    virtual void handOffAfterEScanNotice() {}
    // The multi-feed review's keep/delete choice applied: 0, or a kept page's save error.
    virtual uint32_t applyMultiFeedChoice(bool deleteSheet)
    {
        (void)deleteSheet;
        return 0;
    }

    // --- image confirmation ---
    // What the crop handling after a scan reads of the job.
    virtual bool hasSheets() { return false; }                  // m_arrSheetImage is not empty
    // Every sheet of the job is blank: all its cut images, or, without them, its front side.
    virtual bool allSheetsBlank() { return false; }
    virtual uint32_t scannedSheetCount() { return 0; }          // m_uiScannedPaperCount
    virtual QV_SCANNING_SETTING scanningSetting() { return {}; } // m_ScanningSettingForQVCrop
    virtual bool doBatchStarting() { return false; }            // m_bDoBatchStarting
    virtual void setDoBatchStarting(bool on) { (void)on; }
    virtual void sentJobEndCommandForW730() {}
    virtual void sentDoBatchCommandForW730(bool on) { (void)on; }
    virtual void setCropWndOpenStatus(bool on) { (void)on; }    // m_bIsCropWndOpened
    // The crop process of the scan job controller. Where a build has none, each answers a
    // failure, so the scan ends with an error the user sees rather than a silent success.
    // setPlistByModeForCrop: — rewrites the crop-info files for a mode; 0 when done.
    virtual uint32_t setPlistByModeForCrop(int mode)
    {
        (void)mode;
        return 0xF0000001;
    }
    // startCombineCropFiles: — collects the cropped results: 0, -50005 (nothing to combine
    // for this scan), -50004 (too many pages), another negative code on failure.
    virtual int32_t startCombineCropFiles(bool readCropInfo)
    {
        (void)readCropInfo;
        return -50010;
    }
    // dealWithcombinePDFForCrop — starts combining (the end arrives as 'cbfe'); 0 when started,
    // else the code the end would have carried.
    virtual int32_t combinePDFForCrop() { return -50010; }
    // The naming settings the rename panel proposes from: "File naming method", the custom
    // name text and "File index digits" (of the extension application when the job is for one).
    struct RenameNaming {
        int method = 0;
        std::string name;
        int digits = 0;
    };
    virtual RenameNaming renameNaming() { return {}; }
    // savePanelDidEnd:returnCode:digitValue:returnFiles: — the panel's outcome: 0 done, non-zero
    // when the panel is to be shown again (a refused name, a failed move). replaceConfirmed:
    // the panel asked whether to replace the file of the chosen name and the user said yes.
    virtual uint32_t savePanelDidEnd(const std::optional<std::filesystem::path>& panelPath,
                                     const std::optional<std::string>& nameField, bool extensionHidden, int returnCode,
                                     int digits, std::vector<std::filesystem::path>& files, bool replaceConfirmed)
    {
        (void)panelPath, (void)nameField, (void)extensionHidden, (void)returnCode, (void)digits, (void)files,
            (void)replaceConfirmed;
        return 0;
    }
    // --- end image confirmation ---
};

} // namespace qv::app
