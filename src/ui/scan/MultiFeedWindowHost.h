// What the multi-feed review asks of the UI coordinator and the scan job controller: the
// job's sheets as the strip shows them, the held pages of the multi-fed sheet, the stored
// keep/delete choice and the ways the job goes on. CoordinatorWindowHost forwards to both;
// tests record. Main thread, while the job is stopped at the multi-feed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace qv::ui {

// One record of the job's sheet array, as the strip and the large view read it.
struct MultiFeedSheet {
    int state = 1; // 1, 2 (multi-fed), 3 or 5
    std::optional<std::filesystem::path> face; // the preview image files
    std::optional<std::filesystem::path> back;
    bool carrier = false;
    bool faceBlank = false;
    bool backBlank = false;
    int rotate = 0;
    int a3Mode = 0;
    int uniteOrder = 1;
};

class MultiFeedWindowHost {
public:
    virtual ~MultiFeedWindowHost() = default;

    virtual std::vector<MultiFeedSheet> sheets() = 0;
    virtual bool simplexScan() = 0;    // m_nowScanType is 2
    virtual bool deviceConnected() = 0; // m_IsDeviceConnected
    virtual bool multiDevError() = 0;
    // The active device exists and is open.
    virtual bool activeDeviceOpen() = 0;

    // The coordinator's flags.
    virtual bool needOpenMultiFeedWindow() = 0;
    virtual void setNeedOpenMultiFeedWindow(bool open) = 0;
    virtual void setMultiFeedNeedDeleteFile(bool drop) = 0;
    // Setting 57, "Multifeed Delete Scanned File": read, and stored and saved.
    virtual int multiFeedDeleteSetting() = 0;
    virtual void saveMultiFeedDeleteSetting(int value) = 0;

    // The multi-fed sheet and its held pages.
    // Drops the last record and its files (files stay on disk under "DeleteFileMode").
    virtual void discardLastSheet() = 0;
    virtual void setLastSheetState(int state) = 0;
    // Saves the held pages into the job's output; the save error (also kept as the job's
    // m_nIMFRSaveImageError), 0 when both were written and the counts grew by one sheet.
    virtual int keepHeldPages() = 0;
    virtual void disposeHeldPages() = 0;
    virtual int imfrSaveImageError() = 0;
    // m_IMFRStartIndex = the records less the run's sheets; m_IMFRScanCount + 1.
    virtual void setIMFRStartIndex() = 0;
    virtual void addIMFRScanCount() = 0;

    // How the job goes on.
    virtual void resumeJob() = 0; // continueScan of the scan job controller
    virtual void finishScan(bool discard, bool validate, bool launch) = 0;
    virtual void closeMultiFeedWindow() = 0; // the coordinator's; it releases the window
    virtual void openErrorWindow(int code, uint32_t unknownCode, bool caution) = 0;
    virtual void openErrorWindowWhenSleepOrPowerOff() = 0;
    virtual void updateMonitorStatus() = 0;
    virtual void updateDockIcon() = 0;
    virtual void setWindowTypeWhenWindowOpen(int type) = 0;
    virtual void setWindowTypeWhenWindowClose() = 0;
};

} // namespace qv::ui
