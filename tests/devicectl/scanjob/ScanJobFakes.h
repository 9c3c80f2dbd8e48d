// Recording fakes of what a scan job talks to: the scan job controller (sheet array,
// pages, end of the job) and the bridge to the main thread (four-character codes).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "../ControllerDefaults.h"
#include "core/ResultCodes.h"
#include "core/services/MonitorBridge.h"
#include "support/RecordingMonitorBridge.h"
#include "core/services/ScanControllerServices.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"

namespace qv::test {

using RecordingMonitor = RecordingMonitorBridge;

// The scan job controller: the sheet array and the reports of a job, in order. Published
// as the process's scan job controller for its lifetime.
class FakeScanJobController : public ControllerDefaults<QVScanControllerServices>, public QVImageScanServices,
                              public QVScanJobServices {
public:
    FakeScanJobController() : m_previous(g_pScanControllerServices) { g_pScanControllerServices = this; }
    ~FakeScanJobController() override { g_pScanControllerServices = m_previous; }

    // What a job reports.
    uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
    {
        Report(last ? (page ? "last+page" : "last") : (page ? "page" : "empty"));
        return 0;
    }
    uint32_t occurScanError(uint32_t code) override
    {
        Report("error " + ResultCodeKey(code));
        return 0;
    }
    bool getCropSheetImgIsValid(QV_SHEET_IMG*) override { return cropValid; }
    void removeSheetImageWithIndex(int index) override
    {
        if (index >= 0 && m_sheets.Remove(size_t(index)))
            ++removed;
    }

    QVSheetImageArray& sheetArray() override { return m_sheets; }
    int32_t imfrStartIndex() override { return startIndex; }
    void setIMFRStartIndex(int32_t index) override { startIndex = index; }
    int32_t imfrScanCount() override { return scanCount; }
    bool isDeviceConnected() override { return connected; }
    uint32_t pdfSimilarSize() override { return pdfSize; }
    bool pdfMakeThreadLock() override { return pdfLock; }
    void setFaceOrBackErr(int32_t which) override { faceOrBackErr = which; }
    bool continueScan() override { return continued; }
    bool errorContinueScan() override { return errorContinued; }
    void resetErrorContinueScan() override { errorContinued = false; }
    int32_t continueFeeding() override { return continueFeed; }

    // The kT300's carrier-sheet halves: the half state and the kept first half.
    void setScanFlag(int32_t flag) override { scanFlag = flag; }
    int32_t scanFinishFlag() override { return scanFlag; }
    void setA3Image(QVIMG* image, ImageDescriptionHandle desc) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keptImage.reset(image);
        m_keptDesc.reset(CopyImageDescriptionHandle(desc));
    }
    void releaseA3Image() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keptImage.reset();
        m_keptDesc.reset();
        ++releases;
    }
    QVIMG* previousFaceImage() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_keptImage.get();
    }
    ImageDescriptionHandle previousFaceDesc() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_keptDesc.get();
    }

    QV_A3_PAGESIZE_PROPERTY a3PageSizeProperty() override { return a3; }
    // Not asked by the job threads.
    int paperSize(uint32_t, uint32_t, double* w, double* h) override { return *w = *h = 0, 0; }
    int32_t scanningOCRLanguageID() override { return 0; }
    int32_t scanningDocuniteMode() override { return 0; }
    void invalidateFirstDocUniteSheetIMG(int32_t) override {}
    void addBizTempFile(const std::filesystem::path&) override {}
    void setTallovexHasBigPage(bool) override {}
    uint8_t hardWareType() override { return 14; }
    int getDeviceType(int) override { return -1; }
    bool isActiveScan() override { return true; }

    std::vector<std::string> Reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    int sheetImageCount() { return int(m_sheets.Count()); }
    // Copies of the sheet records' fields the tests look at.
    struct SheetView {
        std::filesystem::path face, back;
        uint32_t status, scanCount, hardwareType, carrierKind;
        uint8_t carrier;
    };
    std::vector<SheetView> Sheets()
    {
        std::vector<SheetView> out;
        for (size_t i = 0; i < m_sheets.Count(); ++i) {
            const std::shared_ptr<QV_SHEET_IMG> s = m_sheets.At(i);
            out.push_back({s->urlFaceScanFile, s->urlBackScanFile, s->ulStatus, s->ulScanCount, s->ulHardWareType,
                           s->ulCarrierKind, s->bCarrierSheet});
        }
        return out;
    }

    // Set by the test before a job starts; read by the job threads.
    std::atomic<int32_t> startIndex{0};
    std::atomic<int32_t> scanCount{0};
    std::atomic<bool> connected{true};
    std::atomic<uint32_t> pdfSize{0};
    std::atomic<bool> pdfLock{false};
    std::atomic<bool> cropValid{false};
    std::atomic<int32_t> faceOrBackErr{-1};
    std::atomic<int> removed{0};
    std::atomic<int32_t> continueFeed{0};
    std::atomic<bool> continued{false};
    std::atomic<bool> errorContinued{false};
    std::atomic<int32_t> scanFlag{0};
    std::atomic<int> releases{0};
    QV_A3_PAGESIZE_PROPERTY a3{};

private:
    void Report(std::string what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(std::move(what));
    }

    QVScanControllerServices* m_previous;
    QVSheetImageArray m_sheets;
    std::mutex m_mutex;
    QvImgPtr m_keptImage;  // guarded by m_mutex
    QvDescPtr m_keptDesc;  // guarded by m_mutex
    std::vector<std::string> m_reports; // guarded by m_mutex
};

} // namespace qv::test
