// What the error and caution window asks of the UI coordinator and the scan job controller.
// The application's implementation (CoordinatorWindowHost) forwards to both; tests record.
// Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/scan/ErrorWindowRules.h"

namespace qv::ui {

class ErrorWindowHost {
public:
    virtual ~ErrorWindowHost() = default;

    // ---- what the texts read ----
    virtual int query(int kind) = 0;   // the coordinator's getScanIntValueWithType:
    virtual int hardwareType() = 0;    // the scan job's m_ucHardWareType
    virtual bool longPageScan() = 0;   // m_bLongPageSizeScan
    virtual int disconnectedDeviceType() = 0;
    virtual std::optional<std::string> deviceName(int hardwareType) = 0;       // createDeviceName:
    virtual std::optional<std::string> deviceNameByFormat(int deviceType) = 0; // creatDeviceNameByNameFormat:
    virtual bool faceOrBackError() = 0; // getFaceOrBackOccurError is 1
    virtual void addScannedPaperCount() = 0;
    virtual uint32_t scannedPaperCount() = 0;
    virtual bool multiDevError() = 0;
    virtual int currentDeviceHardwareType() = 0; // the hardware type of the current device object
    // The save folder that stopped the job (gone -43, or refusing files -5000) and where
    // the pages scanned so far will be kept; nullopt when no folder did.
    struct SaveFolderLoss {
        std::string folder;
        int32_t rc = 0;
        std::string keptIn;
    };
    virtual std::optional<SaveFolderLoss> saveFolderLoss() { return std::nullopt; }

    // ---- the coordinator's state ----
    virtual void setLastScanError(int code) = 0;
    virtual void updateDockIcon() = 0;
    virtual void setWindowTypeWhenWindowOpen(int type) = 0;
    virtual void setWindowTypeWhenWindowClose() = 0;
    virtual void statusEndNotify() = 0;
    virtual bool activeScan() = 0; // m_bActiveScan
    // The resident extension application is told (2 opened, 0 closed).
    virtual void notifyResidentApp(int code) = 0;
    // "AddDeviceByController", served after the current event.
    virtual void postAddDeviceByController() = 0;

    // ---- the device ----
    virtual void sentJobEndCommandForJ2180() = 0;
    virtual void cancelReadForKT300Wifi() = 0;
    virtual bool connectedOverWifi() = 0; // getScannnerConnectStatusUSBorWIFI is 2
    // changeActiveDevice: — false when it fails.
    virtual bool changeActiveDevice(int hardwareType) = 0;

    // ---- the job ----
    // What Continue finds about the scanner (the flags of the coordinator and the job).
    virtual ContinueFacts continueFacts() = 0;
    // Remembers that the language-package error was shown; clears the Wi-Fi lost flag.
    virtual void setLanguagePackageErrorShowed() = 0;
    virtual void clearWifiDisconnected() = 0;
    virtual void setSheetIMGStatusWhenContinueScan() = 0;
    // setErrorContinueScan, continueScan of the job, then the Dock icon.
    virtual void continueJob() = 0;
    virtual bool cropWindowOpenedBefore() = 0;
    virtual void finishScan(bool discard, bool validate, bool launch) = 0;
    virtual void doCropBySetting(bool discard, bool validate, bool launch) = 0;
    // The coordinator's openErrorWindow:ssUnKnowCd:isCaution: (replaces this window).
    virtual void openErrorWindow(int code, uint32_t unknownCode, bool caution) = 0;
};

} // namespace qv::ui
