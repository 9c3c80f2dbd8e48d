// A scan job controller for the coordinator's tests: its state is plain fields the test
// sets, and every operation is written into a shared log by name.
#pragma once

#include <string>
#include <vector>

#include "app/coordinator/ScanJobPort.h"

namespace qv::test {

// Stands in for the scan job with state a test can set and read directly. Operations are appended
// to the log in call order, and questions are answered silently from fields. A few setters do
// both, so a later question sees the new value, while others only log or only store; check which
// before relying on either. Device pointers are compared with the devices list and never
// dereferenced here, so they need not point at real devices. The log must outlive this object.
class RecordingScanJobPort : public app::ScanJobPort {
public:
    explicit RecordingScanJobPort(std::vector<std::string>& log) : m_log(&log) {}

    bool isDeviceConnected() override { return connected; }
    int hardWareType() override { return hwType; }
    QVDevCtl* activeDevice() override { return active; }
    // The event carries the device's address as an integer. It is matched against the devices list
    // rather than cast back, so an address that is not listed gives null.
    QVDevCtl* pressedDevice(const UserInfo& info) override
    {
        auto it = info.find("Device Pointer");
        if (it == info.end())
            return nullptr;
        // A value that is not an integer counts as 0, which matches nothing unless the test lists
        // a null device.
        const int64_t v = it->second.integer().value_or(0);
        for (auto& d : devices)
            if (reinterpret_cast<int64_t>(d.first) == v)
                return d.first;
        return nullptr;
    }
    // The first match wins, and -1 stands for a device that is not listed, null included unless
    // the test lists it.
    int deviceHardwareType(QVDevCtl* device) override
    {
        for (auto& d : devices)
            if (d.first == device)
                return d.second;
        return -1;
    }
    // The entry does not name the device, so a test checks active for that. The type follows from
    // the list: with {p, 30} listed, choosing p makes hardWareType() answer 30, and an unlisted
    // device makes it -1.
    void setActiveDevice(QVDevCtl* device) override
    {
        Log("setActiveDevice");
        active = device;
        hwType = deviceHardwareType(device);
    }
    // Records the request only; active and hwType keep their values, unlike after
    // setActiveDevice().
    void changeActiveDevice(int type) override { Log("changeActiveDevice " + std::to_string(type)); }
    bool activeDeviceScanningClosed() override { return scanningClosed; }
    // Kind 0 gives combinedType, kind 9 gives 3 and any other kind -1. combinedType does not
    // follow setActiveDevice(), so a test that changes the device may have to set it too.
    int scanIntValue(int kind) override { return kind == 0 ? combinedType : kind == 9 ? 3 : -1; }
    // Keeps only the latest status and logs nothing. The second argument is dropped.
    void publishMonitorStatus(int status, int) override { published = status; }
    // Gives the same answer for any argument.
    bool isDeviceConnecting(int) override { return activeConnecting; }
    uint32_t lastQVReturn() override { return lastReturn; }
    // Both logged in decimal and stored, so lastQVReturn() answers with the new code from here on.
    void setLastQVReturn(uint32_t code) override
    {
        Log("setLastQVReturn " + std::to_string(code));
        lastReturn = code;
    }
    void setScanCanceled(bool v) override { Log(v ? "setScanCanceled 1" : "setScanCanceled 0"); }
    void clearScannedPaperCount() override { Log("clearScannedPaperCount"); }
    void setStartScanMode(int mode) override { Log("setStartScanMode " + std::to_string(mode)); }
    bool absoluteErr() override { return absolute; }
    void setAbsoluteErr(bool v) override
    {
        Log(v ? "setAbsoluteErr 1" : "setAbsoluteErr 0");
        absolute = v;
    }
    bool scanOrProcessing() override { return processing; }
    // Stored without an entry, so the log cannot show when it changed relative to the logged
    // operations.
    void setScanOrProcessing(bool v) override { processing = v; }
    bool combineIMFRFileErr() override { return combineErr; }
    int imfrSaveImageError() override { return saveImageErr; }
    bool allWhitePageErr() override { return allWhite; }
    bool extAppScan() override { return extApp; }
    uint32_t pageCount() override { return pages; }
    void setCheckReflectionKavik(bool v) override { Log(v ? "setCheckReflectionKavik 1" : "setCheckReflectionKavik 0"); }
    void setCameraDetect(bool v) override { Log(v ? "setCameraDetect 1" : "setCameraDetect 0"); }
    std::string appBundleID() override { return bundleID; }
    bool longPageScan() override { return false; }
    bool eScanModeScan() override { return false; }
    bool isMultiDevError() override { return multiDevError; }
    int scanFinishFlag() override { return finishFlag; }
    bool isTimerScan() override { return timerScan; }
    int getLastScanType() override { return lastScanType; }
    bool checkCanDeviceAdd() override { return canAdd; }
    std::optional<std::string> saveFolderPath() override { return saveFolder; }
    uint64_t scanFileSize() override { return fileSize; }
    QV_SCANNING_SETTING scanningSetting() override { return setting; }

    // Type 2 with cont set is logged as "doScan 2 1". Reports 0 and leaves processing and
    // activeScan alone, so a test that needs a running scan sets them itself.
    uint32_t doScan(int type, bool cont) override
    {
        Log("doScan " + std::to_string(type) + (cont ? " 1" : " 0"));
        return 0;
    }
    void doScanFinish() override { Log("doScanFinish"); }
    // The three flags are joined without spaces: true, false, true reads "finishScan 101".
    void finishScan(bool a, bool b, bool c) override
    {
        Log(std::string("finishScan ") + (a ? "1" : "0") + (b ? "1" : "0") + (c ? "1" : "0"));
    }
    OCRFinishFlags ocrFinishFlags() override { return ocrFinish; }
    void continueScan() override { Log("continueScan"); }
    void flushScanPapeNumber() override { Log("flushScanPapeNumber"); }
    void needAddDeviceByController() override { Log("needAddDeviceByController"); }
    // The entry starts with a capital D, unlike the method's name, and expected log lines must
    // match it exactly. The same holds for the searchable PDF finish, error and cancel calls and
    // for the thread error.
    void doScanCancelForJ2180() override { Log("DoScanCancelForJ2180"); }
    void terminateAppWhenUSBDriverError() override { Log("terminateAppWhenUSBDriverError"); }
    void terminateApp() override { Log("terminateApp"); }
    void setTimerScanFlagAsLightFlag() override { Log("setTimerScanFlagAsLightFlag"); }
    void setTimerScanFlagAsScanStartFlag() override { Log("setTimerScanFlagAsScanStartFlag"); }
    void setTimerScanStopFlag(int flag) override { Log("setTimerScanStopFlag " + std::to_string(flag)); }
    void cancelScan() override { Log("cancelScan"); }
    void setStopButtonClicked() override { Log("setStopButtonClicked"); }
    int continueScanTime() override { return continueTime; }
    int startScanTime() override { return startTime; }
    void doSearchablePDFFinish() override { Log("DoSearchablePDFFinish"); }
    void doSearchablePDFError() override { Log("DoSearchablePDFError"); }
    void doCreatThreadError() override { Log("DoCreatThreadError"); }
    void setFinishSearchablePDF(bool v) override { Log(v ? "setFinishSearchablePDF 1" : "setFinishSearchablePDF 0"); }
    void doCancelSearchablePDF() override { Log("DoCancelSearchablePDF"); }
    std::vector<std::string> resultFiles() override { return files; }
    // files is left untouched, so resultFiles() still returns the same list afterwards.
    void clearResultFiles() override { Log("clearResultFiles"); }
    void releaseSheetArray(bool v) override { Log(v ? "releaseSheetArray 1" : "releaseSheetArray 0"); }
    void clearBizTempFiles() override { Log("clearBizTempFiles"); }
    int prepareMultiFeedReview() override
    {
        Log("prepareMultiFeedReview");
        return reviewSheets;
    }
    // Logged under a shorter name than the method's.
    void disposeMultiFeedHeldPages() override { Log("disposeHeldPages"); }
    bool isActiveScan() override { return activeScan; }
    int32_t activeAppID() override { return activeApp; }
    // Does not store the code; lastQVReturn() changes only through setLastQVReturn() or the field.
    void occurScanError(uint32_t code) override { Log("occurScanError " + std::to_string(code)); }
    void handOffAfterCropMessage() override { Log("handOffAfterCropMessage"); }
    void handOffAfterEScanNotice() override { Log("handOffAfterEScanNotice"); }
    uint32_t applyMultiFeedChoice(bool deleteSheet) override
    {
        Log(deleteSheet ? "applyMultiFeedChoice 1" : "applyMultiFeedChoice 0");
        return 0;
    }

    // Starts true, so a test of the disconnected case must clear it.
    bool connected = true;
    bool extApp = false;   // a scan an extension application asked for
    int32_t activeApp = 0; // the active-application scan's command id
    int hwType = 16;
    QVDevCtl* active = nullptr;
    // Both lookups search this list from the front, so if a pointer is listed twice the first type
    // counts.
    std::vector<std::pair<QVDevCtl*, int>> devices; // fake device pointers and their types
    bool scanningClosed = false;
    int combinedType = 16;
    // Stays -1 until a status is published, which lets a test tell no call from a published 0.
    int published = -1;
    bool activeConnecting = true;
    uint32_t lastReturn = 0;
    bool absolute = false, processing = false, combineErr = false, allWhite = false;
    int saveImageErr = 0;
    uint32_t pages = 0;
    std::string bundleID;
    bool multiDevError = false;
    int finishFlag = 0;
    bool timerScan = false;
    int lastScanType = 0;
    bool canAdd = false;
    std::optional<std::string> saveFolder;
    uint64_t fileSize = 0;
    OCRFinishFlags ocrFinish;
    // The braces value-initialise the struct, so a test can fill in just the members it needs.
    QV_SCANNING_SETTING setting{};
    // The two defaults differ, so a test can tell which of the times was used.
    int continueTime = 4, startTime = 5;
    std::vector<std::string> files;
    int reviewSheets = -1; // the sheets the multi-feed review finds; -1 none kept here
    bool activeScan = false;

private:
    void Log(std::string s) { m_log->push_back(std::move(s)); }
    std::vector<std::string>* m_log;
};

} // namespace qv::test
