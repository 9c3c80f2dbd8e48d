// What a scan job's reading and image threads call on the scan job controller: the page
// hand-off into page intake, the failed job's report and the few members the loops read
// or write. The controller installs one while it is published, so the device layer reaches
// page intake without knowing the scan layer. Called on the job's threads.
#pragma once

#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"

namespace qv {

class QVScanController;

class QVScanJobHandOff final : public QVImageScanServices, public QVScanJobServices {
public:
    explicit QVScanJobHandOff(QVScanController& controller) : m_c(controller) {}

    // ---- page image processing ----
    QVSheetImageArray& sheetArray() override;
    int32_t imfrStartIndex() override;
    uint32_t scanComplete(QV_PAGE_IMG* page, bool lastPage) override;
    QV_A3_PAGESIZE_PROPERTY a3PageSizeProperty() override;
    int paperSize(uint32_t pageSizeCode, uint32_t hardwareType, double* width, double* height) override;
    int32_t scanningOCRLanguageID() override;
    int32_t scanningDocuniteMode() override;
    void invalidateFirstDocUniteSheetIMG(int32_t index) override;
    void addBizTempFile(const std::filesystem::path& file) override;
    void setTallovexHasBigPage(bool on) override;
    bool writeSheetImgAndImgParamToCropPlist(QV_SHEET_IMG* sheet, const QVSVC_IMAGE_PARAMS* params, long sheetIndex,
                                             bool face) override;
    void setScanFlag(int32_t flag) override;
    int32_t scanFinishFlag() override;
    void setA3Image(QVIMG* image, ImageDescriptionHandle desc) override;
    void releaseA3Image() override;
    QVIMG* previousFaceImage() override;
    ImageDescriptionHandle previousFaceDesc() override;

    // ---- reading loops ----
    uint32_t occurScanError(uint32_t code) override;
    bool getCropSheetImgIsValid(QV_SHEET_IMG* sheet) override;
    void removeSheetImageWithIndex(int index) override;
    void setIMFRStartIndex(int32_t index) override;
    int32_t imfrScanCount() override;
    bool isDeviceConnected() override;
    uint32_t pdfSimilarSize() override;
    bool pdfMakeThreadLock() override;
    void setFaceOrBackErr(int32_t which) override;
    bool continueScan() override;
    int32_t continueFeeding() override;
    bool errorContinueScan() override;
    void resetErrorContinueScan() override;
    int32_t scanMode() override;
    int32_t timerScanFlag() override;
    void clearTimerScanFlag(int32_t bits) override;
    int32_t timerScanStopFlag() override;
    bool checkTurnedPage() override;
    void setCheckTurnedPage(bool on) override;
    bool checkReflection() override;
    int32_t continueScanSetting() override;

private:
    QVScanController& m_c;
    ImageDescription* m_previousDesc = nullptr; // handle target for previousFaceDesc
};

} // namespace qv
