// Recording fakes of what a scan job talks to: the scan job controller (sheet array,
// pages, end of the job) and the bridge to the main thread (four-character codes).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/ResultCodes.h"
#include "core/services/MonitorBridge.h"
#include "core/services/ScanJobServices.h"
#include "devicectl/scanjob/QVSheetImg.h"

namespace qv::test {

inline std::string CodeText(uint32_t code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
    return s;
}

class RecordingMonitor : public QVMonitorBridge {
public:
    RecordingMonitor() { SetMonitorBridge(this); }
    ~RecordingMonitor() override { SetMonitorBridge(nullptr); }

    int SendNotificationQueueToMonitor(uint32_t code, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes.push_back(CodeText(code));
        return 0;
    }
    int SendNotificationQueueToMonitorToUSerInfo(uint32_t code, int unused, const UserInfo&) override
    {
        return SendNotificationQueueToMonitor(code, unused);
    }
    int SendCommondToMonitor(uint32_t, int) override { return 0; }
    int SetPreview2Monitor(const void*, long, int) override { return 0; }

    std::vector<std::string> Codes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_codes; // guarded by m_mutex
};

// The scan job controller: the sheet array and the reports of a job, in order.
class FakeScanJobController : public QVScanJobServices {
public:
    FakeScanJobController() { g_pScanJobServices = this; }
    ~FakeScanJobController() override
    {
        g_pScanJobServices = nullptr;
        for (QV_SHEET_IMG* s : m_sheets)
            delete s;
    }

    uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(last ? (page ? "last+page" : "last") : (page ? "page" : "empty"));
        return 0;
    }
    uint32_t occurScanError(uint32_t code) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back("error " + ResultCodeKey(code));
        return 0;
    }
    bool getCropSheetImgIsValid(QV_SHEET_IMG*) override { return cropValid; }
    void removeSheetImageWithIndex(int index) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index < 0 || size_t(index) >= m_sheets.size())
            return;
        delete m_sheets[size_t(index)];
        m_sheets.erase(m_sheets.begin() + index);
        ++removed;
    }
    int sheetImageCount() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_sheets.size());
    }
    QV_SHEET_IMG* sheetImageAtIndex(int index) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return index >= 0 && size_t(index) < m_sheets.size() ? m_sheets[size_t(index)] : nullptr;
    }
    void insertSheetImage(QV_SHEET_IMG* sheet, int index) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index < 0 || size_t(index) >= m_sheets.size())
            m_sheets.push_back(sheet);
        else
            m_sheets.insert(m_sheets.begin() + index, sheet);
    }
    int IMFRStartIndex() override { return startIndex; }
    void setIMFRStartIndex(int index) override { startIndex = index; }
    int IMFRScanCount() override { return scanCount; }
    int lastestScanCount() override { return latestCount; }
    void setLastestScanCount(int count) override { latestCount = count; }
    bool isDeviceConnected() override { return connected; }
    uint32_t PDFSimilarSize() override { return pdfSize; }
    bool PDFMakeThreadLock() override { return pdfLock; }
    void setFaceOrBackErr(int which) override { faceOrBackErr = which; }
    bool continueScan() override { return false; }

    std::vector<std::string> Reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    // Copies of the sheet records' fields the tests look at.
    struct SheetView {
        std::filesystem::path face, back;
        uint32_t status, scanCount, hardwareType, carrierKind;
        uint8_t carrier;
    };
    std::vector<SheetView> Sheets()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<SheetView> out;
        for (QV_SHEET_IMG* s : m_sheets)
            out.push_back({s->urlFaceScanFile, s->urlBackScanFile, s->ulStatus, s->ulScanCount, s->ulHardWareType,
                           s->ulCarrierKind, s->bCarrierSheet});
        return out;
    }

    // Set by the test before a job starts; read by the job threads.
    std::atomic<int> startIndex{0};
    std::atomic<int> scanCount{0};
    std::atomic<int> latestCount{0};
    std::atomic<bool> connected{true};
    std::atomic<uint32_t> pdfSize{0};
    std::atomic<bool> pdfLock{false};
    std::atomic<bool> cropValid{false};
    std::atomic<int> faceOrBackErr{-1};
    std::atomic<int> removed{0};

private:
    std::mutex m_mutex;
    std::vector<std::string> m_reports;   // guarded by m_mutex
    std::vector<QV_SHEET_IMG*> m_sheets;  // guarded by m_mutex
};

} // namespace qv::test
