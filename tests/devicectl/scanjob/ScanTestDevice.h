// A scanner class for the scan job tests: a stack of sheets in the feeder, each with a
// front and an optional back page, and faults injected at a chosen sheet or page. Its
// image processing hands one page per face to the scan job controller.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/scanjob/ScanJobImaging.h"

namespace qv::test {

inline constexpr QVResult kNoPaper = 0xD0040006;

struct TestSheet {
    std::string front;
    std::string back; // empty: one-sided
};

class ScanTestDevice : public QVDevCtl {
public:
    enum class Entry { Generic, Exclusive };

    std::vector<TestSheet> sheets;
    Entry entry = Entry::Generic;
    // Faults by 0-based sheet: a load of that sheet, its image data, a stop request made
    // while it is read, a multi-feed reported by the load after it.
    std::map<int, QVResult> loadFault, imageDataFault;
    std::map<int, QVResult> imageErrorWhileRead; // what another device thread reports
    int stopWhileReading = -1;
    int multiFeedAfter = -1;
    // Faults by 0-based page handed to the image processing.
    std::map<int, QVResult> processFault;
    std::map<QVResult, QVResult> checkMap; // DoCheckReturnError; identity when absent
    std::map<int, QVResult> startFault;    // DoStartScan of that sheet
    // While set, the image processing holds its page (the queue fills up behind it).
    std::atomic<bool> holdImages{false};
    // While set, the image thread waits before it looks at the queue.
    std::atomic<bool> holdImageThreadStart{false};
    // Called on the reading thread when a sheet's data is read.
    std::function<void(int sheet)> onRead;

    // What happened, in order (guarded by m_mutex).
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> Processed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_processed;
    }

    QVResult DoInitailize(std::string* name) override
    {
        *name = "test.icc";
        return 0;
    }
    QVResult DoCreateDevice() override { return 0; }
    QVResult DoReleaseDevice() override { return 0; }
    QVResult DoReadCustProps(uint16_t, QV_PROPVALUE*) override { return 0; }
    QVResult DoWriteCustProp(uint16_t, QV_PROPVALUE) override { return 0; }
    QVResult CreateMainScanThread() override
    {
        return m_ScanJobThread.Start(entry == Entry::Generic ? &QVDevCtl::ScanPapers : &QVDevCtl::ScanPapers_Exclusive,
                                     this);
    }
    QVResult DoCheckDeviceCondition() override { return 0; }
    QVResult DoCheckScanReady() override { return 0; }
    QVResult DoButtonDectect(bool*) override { return 0; }
    QVResult DoCheckReturnError(QVResult code) override
    {
        auto it = checkMap.find(code);
        return it == checkMap.end() ? code : it->second;
    }
    QVResult DoCheckPropList() override { return 0; }
    QVResult DoScanModeSetting() override { return 0; }
    QVResult DoSetWindowInfo() override { return 0; }
    QVResult DoADFCheck() override { return 0; }
    QVResult DoSendLUTTable() override { return 0; }
    QVResult DoTryLampOn() override { return 0; }

    QVResult DoLoadPaper(bool* firstSheet, bool* paperEnd) override
    {
        const int next = *firstSheet ? 0 : m_current + 1;
        if (auto it = loadFault.find(next); it != loadFault.end())
            return Log("load " + std::to_string(next) + " failed"), it->second;
        if (*firstSheet) {
            if (sheets.empty())
                return Log("no paper"), kNoPaper;
            *firstSheet = false;
        } else if (next >= int(sheets.size())) {
            *paperEnd = true;
        }
        Log("load " + std::to_string(next));
        const bool multiFeed = !*firstSheet && m_current >= 0 && m_current == multiFeedAfter;
        m_current = next;
        return multiFeed ? kQVJobErrMultiFeed : 0;
    }
    QVResult DoStartScan() override
    {
        if (auto it = startFault.find(m_current); it != startFault.end())
            return Log("start " + std::to_string(m_current) + " failed"), it->second;
        return Log("start " + std::to_string(m_current)), 0;
    }
    QVResult DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize) override
    {
        const int k = m_current;
        Log("read " + std::to_string(k));
        if (onRead)
            onRead(k);
        if (auto it = imageErrorWhileRead.find(k); it != imageErrorWhileRead.end())
            m_ulImageProcessError = it->second;
        if (k == stopWhileReading)
            StopScan();
        if (auto it = imageDataFault.find(k); it != imageDataFault.end())
            return it->second;
        Copy(sheets[size_t(k)].front, front, frontSize);
        Copy(sheets[size_t(k)].back, back, backSize);
        return 0;
    }
    QVResult DoAdjustmentAfterPageScan(bool, QV_IMAGEDATA_INFO* info) override
    {
        info->ulPageLength = 0x10000 + uint32_t(m_current);
        return 0;
    }
    QVResult DoScanDelay(bool, uint64_t*) override { return 0; }
    QVResult DoClearDeviceDataBuf(bool afterError) override
    {
        return Log(afterError ? "clear after error" : "clear"), 0;
    }
    QVResult DoImageProcess(QV_IMAGE_PARAMS* p, bool firstPage) override
    {
        while (holdImages)
            std::this_thread::yield();
        std::string face(p->pFaceData ? std::string(p->pFaceData, p->ulFaceSize) : "<none>");
        std::string back(p->pBackData ? std::string(p->pBackData, p->ulBackSize) : "");
        const bool hasFront = p->pFaceData != nullptr;
        std::free(p->pFaceData);
        std::free(p->pBackData);
        const int page = m_pages++;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_processed.push_back((firstPage ? "first " : "") + face + (back.empty() ? "" : "|" + back));
        }
        if (auto it = processFault.find(page); it != processFault.end())
            return it->second;
        if (QVImageScanServices* ctl = GetImageScanServices()) {
            if (hasFront)
                ctl->scanComplete(reinterpret_cast<QV_PAGE_IMG*>(&face), false);
            if (!back.empty())
                ctl->scanComplete(reinterpret_cast<QV_PAGE_IMG*>(&back), false);
        }
        ++m_ulSheetImgIndex;
        return 0;
    }
    QVResult DoStartImageProcessing(ImageDescription**, QV_IMAGE_PARAMS*) override { return 0; }
    QVResult DoFinishImageProcessing() override { return Log("finish images"), 0; }
    QVResult DoPrepareOptionImageProcessParams(QV_SCAN_IMAGE*, void** option) override
    {
        *option = std::malloc(16); // freed by the image thread
        return 0;
    }
    QVResult DoSingleFacePreProcess(QVIMG**, ImageDescription**, bool, QV_IMAGE_PARAMS*) override { return 0; }
    QVResult DoDistortion(QVIMG**, ImageDescription**, bool) override { return 0; }
    QVResult DoGetCount(uint32_t*, uint32_t*, uint32_t*) override { return 0; }
    QVResult DoClearCount(uint8_t) override { return 0; }
    QVResult DoCheckQTThreadSafe() override { return 0; }
    bool IsA3CarrierSheetSize(uint32_t) override { return false; }
    QVResult E2TRead(char*, uint32_t, uint32_t*) override { return 0; }
    QVResult CreateSvcImgGlobalParams(QVSVC_IMAGE_GLOBAL_PARAMS*) override
    {
        while (holdImageThreadStart)
            std::this_thread::yield();
        Log("image thread");
        return 0;
    }

protected:
    void Log(const std::string& e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(e);
    }
    static void Copy(const std::string& s, char** data, uint32_t* size)
    {
        *data = nullptr;
        *size = 0;
        if (s.empty())
            return;
        *data = static_cast<char*>(std::malloc(s.size()));
        std::memcpy(*data, s.data(), s.size());
        *size = uint32_t(s.size());
    }

    int m_current = -1; // the sheet in the scanner; reading thread only

private:
    int m_pages = 0; // image thread only
    std::mutex m_mutex;
    std::vector<std::string> m_events;    // guarded by m_mutex
    std::vector<std::string> m_processed; // guarded by m_mutex
};

} // namespace qv::test
