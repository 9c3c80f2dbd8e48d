// A host for the multi-feed review that records what the review asks of the scan job and
// answers from its fields.
#pragma once

#include <string>
#include <vector>

#include "ui/scan/QVMultiFeedWndController.h"

namespace qv::test {

// Behaves as a small model of the scan job: discarding or re-marking the last sheet edits records,
// so the next sheets() call shows the result. The window-open flag, the delete choice and the
// window type are stored without a log entry, while the job steps are logged in order. Closing the
// review reaches back into the controller under test when one is attached.
class FakeMultiFeedHost : public ui::MultiFeedWindowHost {
public:
    std::vector<ui::MultiFeedSheet> sheets() override { return records; }
    bool simplexScan() override { return simplex; }
    bool deviceConnected() override { return connected; }
    bool multiDevError() override { return false; }
    bool activeDeviceOpen() override { return connected; }
    bool needOpenMultiFeedWindow() override { return needOpen; }
    void setNeedOpenMultiFeedWindow(bool open) override { needOpen = open; }
    void setMultiFeedNeedDeleteFile(bool drop) override { deleteFile = drop; }
    int multiFeedDeleteSetting() override { return setting57; }
    void saveMultiFeedDeleteSetting(int value) override { setting57 = value; }
    void discardLastSheet() override
    {
        // records must hold at least one sheet here, since pop_back on an empty vector is
        // undefined; the same goes for back() in setLastSheetState.
        records.pop_back();
        Note("discard");
    }
    void setLastSheetState(int state) override
    {
        records.back().state = state;
        Note("state " + std::to_string(state));
    }
    int keepHeldPages() override
    {
        Note("keep");
        // Returns the same field as imfrSaveImageError, so both report one code.
        return saveError;
    }
    void disposeHeldPages() override { Note("dispose"); }
    int imfrSaveImageError() override { return saveError; }
    void setIMFRStartIndex() override { Note("startIndex"); }
    void addIMFRScanCount() override { Note("scanCount+1"); }
    void resumeJob() override { Note("resume"); }
    void finishScan(bool d, bool v, bool l) override
    {
        Note(std::string("finish ") + (d ? "1" : "0") + (v ? "1" : "0") + (l ? "1" : "0"));
    }
    void closeMultiFeedWindow() override
    {
        // As the coordinator does: the window's close when it is open.
        if (window && window->isWindowOpenning())
            window->closeWindow();
        // Logged after the window has closed, and also when no window is attached or it is already
        // shut.
        Note("closeReview");
    }
    void openErrorWindow(int code, uint32_t, bool) override { Note("error " + std::to_string(code)); }
    void openErrorWindowWhenSleepOrPowerOff() override { Note("sleepError"); }
    void updateMonitorStatus() override {}
    void updateDockIcon() override {}
    void setWindowTypeWhenWindowOpen(int type) override { windowType = type; }
    void setWindowTypeWhenWindowClose() override { windowType = 0; }

    void Note(const std::string& s) { log.push_back(s); }

    std::vector<ui::MultiFeedSheet> records;
    bool simplex = false, connected = true, needOpen = true, deleteFile = false;
    int setting57 = 0, saveError = 0, windowType = 0;
    // Not owned. A test that sets it must keep the controller alive for as long as
    // closeMultiFeedWindow may be called.
    ui::QVMultiFeedWndController* window = nullptr;
    std::vector<std::string> log;
};

} // namespace qv::test
