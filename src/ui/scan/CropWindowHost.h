// What the crop message and the crop-mode choice ask of the application: the scan job and
// the UI coordinator behind one face, so a test drives the windows with a fake. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicectl/imageproc/QVImageProcRecords.h"

namespace qv::ui {

class CropWindowHost {
public:
    virtual ~CropWindowHost() = default;

    // ---- the crop message ----
    virtual bool activeScan() = 0;          // m_bActiveScan of the scan job
    virtual void setCropReportOff() = 0;    // m_sCropReport = 0
    virtual void updateDockIcon() = 0;
    virtual void cropMsgWindowCloseCallBack() = 0;
    // The event 'qvsm'/'eced' with {"code": code} under 'qvec' to an application; 0, or the
    // send's result (-600: not running).
    virtual int sendEvent(const std::string& bundleId, int code) = 0;
    virtual void openHelp(const std::string& urlKey) = 0;

    // ---- the crop-mode choice ----
    virtual std::vector<std::shared_ptr<QV_SHEET_IMG>> sheets() = 0;
    virtual int bookDivideType() = 0; // the snapshot's iBookDivideType
    // An eScan scan whose defaults leave the checking of corrected pages off.
    virtual bool eScanWithoutCorrectionCheck() = 0;
    virtual std::optional<std::vector<std::filesystem::path>> cropInfoFiles() = 0; // getCropInfoPlist
    virtual void setCropModeForQVCrop(int mode) = 0;
    virtual uint32_t setPlistByModeForCrop(int mode) = 0; // 0 when written
    virtual uint32_t launchImgConfirm(const std::optional<std::vector<std::filesystem::path>>& files,
                                      const std::string& confirmType) = 0;
    virtual void endJobWithResult(uint32_t code) = 0; // last result, then 'soer'
    virtual int checkImageCombine(bool readCropInfo) = 0;
    virtual void startImageCombine() = 0;
    virtual void finishScan(bool discard, bool validate, bool launch) = 0;
    virtual void setWindowTypeWhenWindowClose() = 0;
    virtual int mainSetting(int key) = 0; // -1 when absent
    virtual void setMainSetting(int key, int value) = 0;
};

} // namespace qv::ui
