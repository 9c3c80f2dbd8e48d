// A host for the scan-time windows that records what they ask and answers from its fields.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "ui/scan/ErrorWindowHost.h"

namespace qv::test {

// Keeps a small amount of live state beside the log. Counting a sheet, opening or closing a
// window, and the two calls that update the continue facts change fields without a log entry, so a
// test checks those through the fields or the matching getter. Requests that end, continue or crop
// the scan are only logged, and change nothing that is answered later. Entries go in through Note
// and are looked up with Has.
class FakeErrorWindowHost : public ui::ErrorWindowHost {
public:
    int query(int kind) override { return kind == 0 ? deviceType : kind == 1 ? activeType : 0; }
    // One field answers this, the disconnected type and the current device's type, so a test
    // cannot make the three differ.
    int hardwareType() override { return type; }
    bool longPageScan() override { return false; }
    int disconnectedDeviceType() override { return type; }
    std::optional<std::string> deviceName(int t) override { return "Scanner " + std::to_string(t); }
    std::optional<std::string> deviceNameByFormat(int t) override { return "Scanner " + std::to_string(t); }
    bool faceOrBackError() override { return backFailed; }
    // Raises only the hand count, which may not show in the total: with flushedSheets at 5, going
    // from 2 to 3 still leaves scannedPaperCount at 5.
    void addScannedPaperCount() override { ++sheets; }
    // As the coordinator's: the larger of the sheets flushed from the job and those counted
    // by hand.
    uint32_t scannedPaperCount() override { return std::max(flushedSheets, sheets); }
    bool multiDevError() override { return false; }
    int currentDeviceHardwareType() override { return type; }
    void setLastScanError(int code) override { Note("lastError " + std::to_string(code)); }
    void updateDockIcon() override {}
    void setWindowTypeWhenWindowOpen(int t) override { windowType = t; }
    void setWindowTypeWhenWindowClose() override { windowType = 0; }
    void statusEndNotify() override { Note("statusEnd"); }
    bool activeScan() override { return active; }
    void notifyResidentApp(int code) override { Note("notify " + std::to_string(code)); }
    void postAddDeviceByController() override {}
    void sentJobEndCommandForJ2180() override { Note("jobEndJ2180"); }
    void cancelReadForKT300Wifi() override { Note("cancelRead"); }
    bool connectedOverWifi() override { return false; }
    // Accepts the change but leaves activeType as it was, so query(1) answers the same afterwards.
    bool changeActiveDevice(int) override { return true; }
    ui::ContinueFacts continueFacts() override { return facts; }
    void setLanguagePackageErrorShowed() override { facts.languageErrorShown = true; }
    void clearWifiDisconnected() override { facts.wifiDisconnected = false; }
    void setSheetIMGStatusWhenContinueScan() override { Note("markSheets"); }
    void continueJob() override { Note("continue"); }
    bool cropWindowOpenedBefore() override { return cropBefore; }
    void finishScan(bool d, bool v, bool l) override { Note(Flags("finish", d, v, l)); }
    void doCropBySetting(bool d, bool v, bool l) override { Note(Flags("crop", d, v, l)); }
    void openErrorWindow(int code, uint32_t unknown, bool caution) override
    {
        // The suffix appears only for a caution: code 5 with unknown 0 gives "openError 5 0", or
        // "openError 5 0 caution".
        Note("openError " + std::to_string(code) + " " + std::to_string(unknown) + (caution ? " caution" : ""));
    }

    // Packs the flags as three digits in parameter order, so finishScan(true, false, true) logs
    // "finish 101".
    static std::string Flags(const char* what, bool d, bool v, bool l)
    {
        return std::string(what) + " " + (d ? "1" : "0") + (v ? "1" : "0") + (l ? "1" : "0");
    }
    void Note(const std::string& s) { log.push_back(s); }
    bool Has(const std::string& s) const
    {
        // Compares whole entries, not prefixes: looking for "finish" does not find "finish 100".
        for (const std::string& l : log)
            if (l == s)
                return true;
        return false;
    }

    int type = 20, deviceType = 20, activeType = 20, windowType = 0;
    uint32_t sheets = 2;
    uint32_t flushedSheets = 0;
    bool backFailed = false; // the last sheet's back failed after its front was kept
    bool active = false, cropBefore = false;
    // The lambda runs once for each new host, so a test starts with connecting set and the other
    // facts at their own defaults.
    ui::ContinueFacts facts = [] {
        ui::ContinueFacts f;
        f.connecting = true;
        return f;
    }();
    std::vector<std::string> log;
};

} // namespace qv::test
