// What the command dispatcher and the delegate's observers call on the UI coordinator. The
// coordinator implements it; the dispatcher's tests record the calls with a fake. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/services/MonitorBridge.h"

namespace qv::app {

class CoordinatorCommands {
public:
    virtual ~CoordinatorCommands() = default;

    virtual int windowType() = 0; // getScanIntValueWithType: 11
    virtual uint32_t monitorStatus() = 0;
    virtual void updateMonitorStatus() = 0;
    virtual void updateDockMenu() = 0;
    virtual void updateDockIcon() = 0;

    // scan flow
    virtual void doScanClick(const UserInfo& info) = 0;
    virtual void doScanError() = 0;
    virtual void doUpdateScanStatus(uint32_t code) = 0;
    virtual void doScanCancel() = 0;
    virtual bool isScanWindowPreviewShowComplete() = 0;
    virtual bool isRegisterByExtApp() = 0;
    virtual bool getExtAppIgnoreScannerBtn() = 0;

    // scan-window services and the overhead scanner
    virtual void startFeedingWithScanningSide(int sides) = 0;
    virtual void continueScanWhenCropIsOpenning() = 0;
    virtual void doScanFinishForJ2180() = 0;
    virtual void doHW400StopButtonClick() = 0;
    virtual void class1WaitStart() = 0;
    virtual void timerScanCountdownStart() = 0;
    virtual void W730ScanCountdownStart() = 0;
    virtual void cancelTimerScan() = 0;
    virtual void finishImageCombine(const UserInfo& info) = 0;

    // devices, battery, Wi-Fi, messages
    virtual int openDeviceSleepMessage(int kind, int deviceType) = 0;
    virtual void setBatteryDevDisconnectMsgCanShow(bool canShow) = 0;
    virtual void deviceChangeWithInfo(const UserInfo& info) = 0;
    virtual void doDeviceChange() = 0;
    virtual void setBatteryInfo(const UserInfo& info) = 0;
    virtual void openBatteryMessage(const UserInfo& info) = 0;
    virtual UserInfo getBatteryInfo() = 0;
    virtual void openOccupyErrWindow() = 0;
    virtual void refreshWifiItem() = 0;
    virtual void doWifiAutoConnected(const UserInfo& info) = 0;
    virtual void openUserLogInPopMessage() = 0;

    // searchable PDF progress
    virtual int OCRAlertReturnCode() = 0;
    virtual void resetOCRAlertReturnCode() = 0;
    virtual void refreshSearchablePDFWindow(const UserInfo& info) = 0;

    // device-creation errors
    virtual bool isContinueScanWindowOpenning() = 0;
    virtual void closeContinueScanWindow() = 0;
    virtual bool isErrorWindowOpenning() = 0;
    virtual int openErrorWindow(int uiError, uint32_t unknownCode, bool isCaution) = 0;
    virtual std::string creatDeviceNameByNameFormat(int deviceType) = 0;
    virtual void setFrontProcess() = 0;

    // quick-menu clean-up
    virtual void makeQuickMenuTaskTerminate() = 0;
    // m_urlScanResultFilePath as a path; nullopt when none.
    virtual std::optional<std::string> scanResultFilePath() = 0;
    virtual void setQMLaunched(bool launched) = 0;
    virtual void openMainWindow() = 0;
    virtual void openEscanMainWindow() = 0;
};

} // namespace qv::app
