// A scan-window host that records what the window asks and answers from plain fields.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/scan/ScanWindowHost.h"

namespace qv::test {

// Feeds the scan window from number-keyed maps and plain fields, and logs its main requests as
// text. Some answers share storage: the window type is also query kind 11, and the page count is
// query kind 7. Settings written by the window can be read back, with main and profile kept in
// separate maps so that equal keys do not collide. Several log entries differ from the method's
// name, so expectations must use the logged text.
class FakeScanWindowHost : public ui::ScanWindowHost {
public:
    std::map<int, int> queries{{0, 0}, {1, 0}, {6, 0}, {7, 0}, {11, 0}};
    // Only kind 2 starts true; any other kind reads false until a test sets it.
    std::map<int, bool> flags{{2, true}};
    bool firstPageDrawn = false;
    bool timerScan = false;
    int windowType = 0;
    std::vector<std::string> log;
    std::map<int, int> main, profile;
    ui::SummaryInputs summary;
    std::vector<ui::StripSheet> sheets;
    ui::ContinueLayoutFacts facts;
    int stopFlag = 0;
    int endResult = -1;
    bool deviceOpen = true;
    uint32_t sheetsScanned = 0;

    // Indexing inserts a zero for a kind not yet present, so an unknown kind answers 0, unlike the
    // settings, which answer -1.
    int query(int kind) override { return queries[kind]; }
    bool flag(int kind) override { return flags[kind]; }
    bool isFirstPageDrawed() override { return firstPageDrawn; }
    void setIsFirstPageDrawed(bool drawn) override { firstPageDrawn = drawn; }
    // Both copies are written together so that query(11) follows the window. A test that assigns
    // windowType directly leaves query(11) at its old value.
    void setWindowTypeWhenWindowOpen(int type) override { windowType = queries[11] = type; }
    void setWindowTypeWhenWindowClose() override { windowType = queries[11] = 0; }
    bool isTimerScan() override { return timerScan; }
    bool cameraDetection() override { return false; }
    bool j2180A3Pending() override { return false; }
    uint32_t sheetCount() override { return sheetsScanned; }
    int pageCount() override { return queries[7]; }
    void cancelScan() override { log.push_back("cancelScan"); }
    void timerScanStopTimer() override { log.push_back("timerScanStopTimer"); }
    // Stored without a log entry, so a test reads stopFlag instead.
    void setTimerScanStopFlag(int f) override { stopFlag = f; }
    int mainSetting(int key) override { return main.count(key) ? main[key] : -1; }
    void setMainSetting(int key, int value) override { main[key] = value; }
    int profileSetting(int key) override { return profile.count(key) ? profile[key] : -1; }
    void setProfileSetting(int key, int value) override { profile[key] = value; }
    ui::SummaryInputs summaryInputs(int scanType) override
    {
        // Works on a copy: the caller's scan type replaces the one in the answer, while the
        // summary set by the test stays untouched.
        ui::SummaryInputs in = summary;
        in.scanType = scanType;
        return in;
    }
    std::vector<ui::StripSheet> stripSheets() override { return sheets; }
    ui::ContinueLayoutFacts continueLayoutFacts() override { return facts; }
    void setScanControllerContinueScanWindow(bool open) override { log.push_back(open ? "continue open" : "continue closed"); }
    bool multiFeedNeedDeleteFile() override { return false; }
    void updateDockIcon() override {}
    void statusEndNotify() override { log.push_back("statusEndNotify"); }
    bool activeScan() override { return false; }
    void notifyResidentApp(int) override {}
    void postAddDeviceByController() override {}
    void setSheetIMGStatusWhenContinueScan() override { log.push_back("setSheetIMGStatusWhenContinueScan"); }
    bool activeDeviceOpen() override { return deviceOpen; }
    void openErrorWindowWhenSleepOrPowerOff() override { log.push_back("sleepError"); }
    void resumeJob() override { log.push_back("continueScan"); }
    // Only the launch flag is visible in the log; the first two arguments are ignored.
    void doCropBySetting(bool, bool, bool launch) override { log.push_back(launch ? "doCropBySetting launch" : "doCropBySetting"); }
    void endJobWithResult(int code) override
    {
        // The log entry carries no code, so the code is kept here. The initial -1 lets a test see
        // that no result has arrived.
        endResult = code;
        log.push_back("soer");
    }
    void sentJobEndCommandForJ2180() override { log.push_back("jobEnd"); }
    void cancelReadForKT300Wifi() override {}
    bool connectedOverWifi() override { return false; }
    void setQuorvaneWindowEnable(int type, bool on) override { log.push_back("enable " + std::to_string(type) + (on ? " on" : " off")); }
    void bringApplicationFront() override {}
    void openHelp(const std::string& key) override { log.push_back("help " + key); }
    uint32_t setSettingToQVCropPlist(const std::string& path, long sheetIndex, int scanIndex, int cropIndex,
                                     int scanCount, bool face) override
    {
        // Writes every argument in order, so a swapped index shows up: path "/a" with 0, 1, 2, 3
        // and true gives "crop plist /a 0 1 2 3 front".
        log.push_back("crop plist " + path + " " + std::to_string(sheetIndex) + " " + std::to_string(scanIndex) + " " +
                      std::to_string(cropIndex) + " " + std::to_string(scanCount) + (face ? " front" : " back"));
        return cropPlistResult;
    }
    // Returned by setSettingToQVCropPlist after it has logged, so the request is recorded whatever
    // result a test chooses.
    uint32_t cropPlistResult = 0;
};

} // namespace qv::test
