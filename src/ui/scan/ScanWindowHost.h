// What the scan window, its page strip and its continue layout ask of the UI coordinator,
// the scan job controller and the settings. The application's implementation
// (CoordinatorWindowHost) forwards; tests record. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/scan/ScanSummaryRules.h"
#include "ui/scan/ScanWindowRules.h"

namespace qv::ui {

// One sheet record of the job as the page strip rebuilds from it.
struct StripSheet {
    int hardwareType = 0;
    std::string frontPreview, backPreview; // preview files ("" none)
    std::vector<std::string> frontCrops;   // crop results' preview files
    bool frontBlank = false, backBlank = false;
    bool carrierSheet = false, combine = false, a3FirstHalf = false;
    bool firstCropBlank = false;
};

// What the continue layout reads when it opens.
struct ContinueLayoutFacts {
    int hardwareType = 0;       // the active device's
    int connectedDeviceType = 0;// query 0: 150 and above when two scanners are connected
    int scanFinishFlag = 0;     // 1 or 2: an A3 half waits
    bool eScanMode = false;
    bool longPageScan = false;
    bool timerScan = false;
    bool bookMode = false;
    bool cameraDetection = false;
    bool thumbnailBlank = false;
    int continueSetting = 0;    // the overhead continue setting and mode
    int continueMode = 0;
    std::string deviceName;     // the active device's display name
};

class ScanWindowHost {
public:
    virtual ~ScanWindowHost() = default;

    virtual int query(int kind) = 0;                  // getScanIntValueWithType:
    virtual bool flag(int kind) = 0;                  // getBoolValueWithType:
    virtual bool isFirstPageDrawed() = 0;
    virtual void setIsFirstPageDrawed(bool drawn) = 0;
    virtual void setWindowTypeWhenWindowOpen(int type) = 0;
    virtual void setWindowTypeWhenWindowClose() = 0;
    virtual bool isTimerScan() = 0;
    virtual bool cameraDetection() = 0;               // the job's camera page-turn detection
    virtual bool j2180A3Pending() = 0;                // the portable device's A3 half is pending
    virtual uint32_t sheetCount() = 0;                // the sheets scanned in the job so far
    virtual int pageCount() = 0;                      // query 7
    virtual void cancelScan() = 0;
    virtual void timerScanStopTimer() = 0;
    virtual void setTimerScanStopFlag(int flag) = 0;

    // settings: the application-wide ones (window sizes) and the profile's (origin)
    virtual int mainSetting(int key) = 0;             // -1 when absent
    virtual void setMainSetting(int key, int value) = 0;
    virtual int profileSetting(int key) = 0;          // -1 when absent
    virtual void setProfileSetting(int key, int value) = 0;
    virtual SummaryInputs summaryInputs(int scanType) = 0;

    // the page strip's rebuild
    virtual std::vector<StripSheet> stripSheets() = 0;

    // ---- the continue layout ----
    virtual ContinueLayoutFacts continueLayoutFacts() = 0;
    virtual void setScanControllerContinueScanWindow(bool open) = 0;
    virtual bool multiFeedNeedDeleteFile() = 0;
    virtual void updateDockIcon() = 0;
    virtual void statusEndNotify() = 0;
    virtual bool activeScan() = 0;
    virtual void notifyResidentApp(int code) = 0;
    virtual void postAddDeviceByController() = 0;
    virtual void setSheetIMGStatusWhenContinueScan() = 0;
    virtual bool activeDeviceOpen() = 0;
    virtual void openErrorWindowWhenSleepOrPowerOff() = 0;
    virtual void resumeJob() = 0;                     // the scan job controller's continueScan
    virtual void doCropBySetting(bool discard, bool validate, bool launch) = 0;
    virtual void endJobWithResult(int code) = 0;      // last result, then 'soer'
    virtual void sentJobEndCommandForJ2180() = 0;
    virtual void cancelReadForKT300Wifi() = 0;
    virtual bool connectedOverWifi() = 0;
    virtual void setQuorvaneWindowEnable(int windowType, bool enable) = 0;
    virtual void bringApplicationFront() = 0;
    virtual void openHelp(const std::string& urlKey) = 0;
    // setSettingToQVCropPlist:arrIndex:scanIndex:cropIndex:scanCount:isFace: — the crop
    // editor's exchange file for a page of the job; 0 when written.
    virtual uint32_t setSettingToQVCropPlist(const std::string& path, long sheetIndex, int scanIndex, int cropIndex,
                                             int scanCount, bool face) = 0;
};

} // namespace qv::ui
