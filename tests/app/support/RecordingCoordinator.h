// A UI coordinator for the dispatcher's tests: the answers are fields the test sets, and
// every call is written into a shared log by name (with its argument where it has one).
#pragma once

#include <string>
#include <vector>

#include "app/coordinator/CoordinatorCommands.h"

namespace qv::test {

// Separates what a dispatcher asks from what it orders: questions return fields set by the test
// and leave no trace, while orders are appended to the log in call order. Orders do not feed back
// into the answers, except resetOCRAlertReturnCode(), so a test that needs a changed state must
// set the field itself. The log is held by pointer and must outlive the coordinator.
class RecordingCoordinator : public app::CoordinatorCommands {
public:
    explicit RecordingCoordinator(std::vector<std::string>& log) : m_log(&log) {}

    int windowType() override { return winType; }
    uint32_t monitorStatus() override { return status; }
    // status keeps the test's value, so monitorStatus() answers the same before and after this
    // call.
    void updateMonitorStatus() override { Log("updateMonitorStatus"); }
    void updateDockMenu() override { Log("updateDockMenu"); }
    void updateDockIcon() override { Log("updateDockIcon"); }
    void doScanClick(const UserInfo&) override { Log("doScanClick"); }
    void doScanError() override { Log("doScanError"); }
    // Splits the code into four characters, highest byte first: 0x41424344 is logged as
    // "doUpdateScanStatus ABCD". The closing 0 ends the string, and a zero byte inside the code
    // ends it early, so code 0 leaves just the name and its trailing space.
    void doUpdateScanStatus(uint32_t code) override
    {
        const char c[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
        Log(std::string("doUpdateScanStatus ") + c);
    }
    void doScanCancel() override { Log("doScanCancel"); }
    bool isScanWindowPreviewShowComplete() override { return previewComplete; }
    bool isRegisterByExtApp() override { return registered; }
    bool getExtAppIgnoreScannerBtn() override { return ignoreButton; }
    void startFeedingWithScanningSide(int sides) override { Log("startFeedingWithScanningSide " + std::to_string(sides)); }
    void continueScanWhenCropIsOpenning() override { Log("continueScanWhenCropIsOpenning"); }
    void doScanFinishForJ2180() override { Log("doScanFinishForJ2180"); }
    void doHW400StopButtonClick() override { Log("doHW400StopButtonClick"); }
    void class1WaitStart() override { Log("class1WaitStart"); }
    void timerScanCountdownStart() override { Log("timerScanCountdownStart"); }
    void W730ScanCountdownStart() override { Log("W730ScanCountdownStart"); }
    void cancelTimerScan() override { Log("cancelTimerScan"); }
    void finishImageCombine(const UserInfo&) override { Log("finishImageCombine"); }
    // Logs both numbers before answering, so kind 1 and type 16 give "openDeviceSleepMessage 1 16"
    // whatever sleepMessageResult holds.
    int openDeviceSleepMessage(int kind, int type) override
    {
        Log("openDeviceSleepMessage " + std::to_string(kind) + " " + std::to_string(type));
        return sleepMessageResult;
    }
    void setBatteryDevDisconnectMsgCanShow(bool v) override { Log(v ? "setBatteryDevDisconnectMsgCanShow 1" : "setBatteryDevDisconnectMsgCanShow 0"); }
    void deviceChangeWithInfo(const UserInfo&) override { Log("deviceChangeWithInfo"); }
    void doDeviceChange() override { Log("doDeviceChange"); }
    void setBatteryInfo(const UserInfo&) override { Log("setBatteryInfo"); }
    void openBatteryMessage(const UserInfo&) override { Log("openBatteryMessage"); }
    // Comes back empty even after setBatteryInfo(), which logs its call but does not keep the
    // info.
    UserInfo getBatteryInfo() override { return {}; }
    void openOccupyErrWindow() override { Log("openOccupyErrWindow"); }
    void refreshWifiItem() override { Log("refreshWifiItem"); }
    void doWifiAutoConnected(const UserInfo&) override { Log("doWifiAutoConnected"); }
    void openUserLogInPopMessage() override { Log("openUserLogInPopMessage"); }
    int OCRAlertReturnCode() override { return ocrAlert; }
    // Clears the stored answer as well as logging, so a dispatcher that asks again after the reset
    // sees 0 rather than the old choice.
    void resetOCRAlertReturnCode() override
    {
        Log("resetOCRAlertReturnCode");
        ocrAlert = 0;
    }
    void refreshSearchablePDFWindow(const UserInfo&) override { Log("refreshSearchablePDFWindow"); }
    bool isContinueScanWindowOpenning() override { return continueOpen; }
    // continueOpen is not cleared, so isContinueScanWindowOpenning() stays true after the close
    // unless the test changes it.
    void closeContinueScanWindow() override { Log("closeContinueScanWindow"); }
    bool isErrorWindowOpenning() override { return errorOpen; }
    // The caution flag comes last: ui 5, raw 9 and caution give "openErrorWindow 5 9 1". errorOpen
    // is not raised by the call.
    int openErrorWindow(int ui, uint32_t raw, bool caution) override
    {
        Log("openErrorWindow " + std::to_string(ui) + " " + std::to_string(raw) + (caution ? " 1" : " 0"));
        return 0;
    }
    // Builds a predictable name from the type, so 16 becomes "Model16" and a test can recognise it
    // inside a message.
    std::string creatDeviceNameByNameFormat(int type) override { return "Model" + std::to_string(type); }
    void setFrontProcess() override { Log("setFrontProcess"); }
    void makeQuickMenuTaskTerminate() override { Log("makeQuickMenuTaskTerminate"); }
    std::optional<std::string> scanResultFilePath() override { return resultFile; }
    void setQMLaunched(bool v) override { Log(v ? "setQMLaunched 1" : "setQMLaunched 0"); }
    void openMainWindow() override { Log("openMainWindow"); }
    void openEscanMainWindow() override { Log("openEscanMainWindow"); }

    int winType = 0;
    uint32_t status = 0;
    // Starts true, unlike the other flags here, so a test of the waiting case must turn it off.
    bool previewComplete = true;
    bool registered = false, ignoreButton = false;
    int sleepMessageResult = 0;
    int ocrAlert = 0;
    bool continueOpen = false, errorOpen = false;
    // Unset means there is no result path, which is a different answer from a path that is present
    // but empty.
    std::optional<std::string> resultFile;

private:
    // Inside this class the name Log is this method, so the vector type is spelled out where the
    // log is passed or held.
    void Log(std::string s) { m_log->push_back(std::move(s)); }
    std::vector<std::string>* m_log;
};

} // namespace qv::test
