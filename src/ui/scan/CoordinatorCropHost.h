// The crop windows' host in the application: each call goes to the published UI
// coordinator or scan job controller; null before both are published. Main thread.
#pragma once

#include "ui/scan/CropWindowHost.h"

namespace qv {
// Only pointers to these classes appear here, so declarations are enough; the .cpp includes their
// headers.
class QVScanController;
}
namespace qv::app {
class QVUIController;
}

namespace qv::ui {

// Owns neither object it points to; both must outlive the calls made through it.
class CoordinatorCropHost final : public CropWindowHost {
public:
    // Returns the shared host, which the caller must not delete, after pointing it at the objects
    // published now.
    static CoordinatorCropHost* Published();

    bool activeScan() override;
    void setCropReportOff() override;
    void updateDockIcon() override;
    void cropMsgWindowCloseCallBack() override;
    int sendEvent(const std::string& bundleId, int code) override;
    void openHelp(const std::string& urlKey) override;
    std::vector<std::shared_ptr<QV_SHEET_IMG>> sheets() override;
    int bookDivideType() override;
    bool eScanWithoutCorrectionCheck() override;
    std::optional<std::vector<std::filesystem::path>> cropInfoFiles() override;
    void setCropModeForQVCrop(int mode) override;
    // Returns 0 when the controller reports true and 0xF0000001 when it reports false.
    uint32_t setPlistByModeForCrop(int mode) override;
    uint32_t launchImgConfirm(const std::optional<std::vector<std::filesystem::path>>& files,
                              const std::string& confirmType) override;
    // Only records the code and notifies the monitor; finishScan is a separate call.
    void endJobWithResult(uint32_t code) override;
    int checkImageCombine(bool readCropInfo) override;
    void startImageCombine() override;
    void finishScan(bool discard, bool validate, bool launch) override;
    void setWindowTypeWhenWindowClose() override;
    int mainSetting(int key) override;
    void setMainSetting(int key, int value) override;

private:
    // Private, so the host comes only from Published(), which sets the pointers after
    // construction.
    CoordinatorCropHost(app::QVUIController* ui, QVScanController* scan) : m_ui(ui), m_scan(scan) {}
    app::QVUIController* m_ui;
    QVScanController* m_scan;
};

} // namespace qv::ui
