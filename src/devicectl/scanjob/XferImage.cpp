// The image thread of a scan job: takes the page records the reading thread queues,
// reads each page back from its files, builds the page's image parameters and runs the
// device class's image processing, which hands the output pages to the scan job
// controller. It stops at the end-of-job record. A job failed by another thread of the
// device empties the queue; after a failure of its own the pages already read are
// processed all the same. It never holds the queue mutex while a page is processed and
// never takes the image mutex.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/ScanTempFile.h"
#include "core/log/Log.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/imageproc/FaceHandOff.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "devicectl/scanjob/ScanJobImaging.h"
#include "devicectl/scanjob/ScanJobLog.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "platform/clock/Clock.h"

namespace qv {

namespace {

constexpr const char* kFn = "QVDeviceCtl::XferImage";

// Waits for the first record of the queue and returns it, left in the queue. A job error
// other than ownError (what this thread set, 0 for none) found while records wait returns
// null with the lock held.
QV_SCAN_IMAGE* WaitForPage(QVDevCtl* dev, std::unique_lock<std::mutex>& lock, QVResult ownError)
{
    for (;;) {
        if (!dev->m_arrImageProcess.empty()) {
            if (const QVResult error = dev->m_ulImageProcessError; error != 0 && error != ownError)
                return nullptr;
            return dev->m_arrImageProcess.front();
        }
        platform::GetClock().WaitFor(lock, dev->m_QueueChanged, kPageQueuePoll,
                                     [&] { return !dev->m_arrImageProcess.empty(); });
    }
}

void RemoveFirst(QVDevCtl* dev)
{
    std::lock_guard<std::mutex> lock(*dev->m_pQueueMutex);
    if (!dev->m_arrImageProcess.empty())
        dev->m_arrImageProcess.erase(dev->m_arrImageProcess.begin());
    dev->m_QueueChanged.notify_all();
}

// Reads one face's page file into a heap block for the image processing, which frees it;
// the URL is given up either way.
void ReadFace(std::filesystem::path* url, char** data, uint32_t* size, const char* failText)
{
    *data = nullptr;
    if (url->empty())
        return;
    std::vector<uint8_t> bytes;
    int got = int(*size);
    if (int r = ReadScanTempFile(*url, &bytes, &got); r != 0) {
        JobConsoleLog(__LINE__, kFn, QVResult(r), failText);
    } else if (char* block = static_cast<char*>(std::malloc(bytes.empty() ? 1 : bytes.size()))) {
        std::memcpy(block, bytes.data(), bytes.size());
        *data = block;
        *size = uint32_t(got);
    }
    url->clear();
}

// Which face of the failed page's sheet failed, and whether the sheet is dropped.
void HandleFailedPage(QVDevCtl* dev, QVResult lastResult)
{
    QVScanJobServices* ctl = GetScanJobServices();
    QVImageScanServices* img = GetImageScanServices();
    if (!ctl || !img)
        return;
    const int index = int(dev->m_ulSheetImgIndex) + img->imfrStartIndex();
    const std::shared_ptr<QV_SHEET_IMG> heldSheet = index >= 0 ? img->sheetArray().At(size_t(index)) : nullptr;
    QV_SHEET_IMG* sheet = heldSheet.get(); // good even after its removal below
    const uint8_t hw = dev->m_ucHardWareType;
    const uint32_t size = dev->m_stProp.PAGES_SIZE_CODE;
    const bool overhead = hw == 40;
    const bool portableAuto = (hw == 31 || hw == 32) && (size == 0x8001 || size == 0x8003) && !dev->m_bCarrierSheet;
    if (!overhead && !portableAuto && PageKeptButFolderStops(lastResult)) {
        // The page went into the result, which goes elsewhere when it closes: its sheet is
        // whole and counts, and the next sheet's pages go to the next record.
        if (!sheet || sheet->ulStatus != 2) {
            ++dev->m_ulSheetImgIndex;
            img->sheetArray().SheetProcessed();
            SendNotificationQueueToMonitor(FourCC("ussc"));
        }
        return;
    }
    if (sheet) {
        if (overhead) {
            if (ctl->getCropSheetImgIsValid(sheet))
                ctl->setFaceOrBackErr(1);
        } else if (portableAuto) {
            ctl->setFaceOrBackErr(lastResult == kQVJobErrPageLimit ? 1 : 0);
        } else if (!sheet->urlFaceCropImage.empty() || sheet->bFaceBlank) {
            ctl->setFaceOrBackErr(1); // the front was done; the back failed
        }
    }
    if (overhead || portableAuto) {
        if (sheet && lastResult != kQVJobErrPageLimit && !ctl->getCropSheetImgIsValid(sheet))
            ctl->removeSheetImageWithIndex(index);
    } else if (lastResult != kQVJobErrPageLimit) {
        ctl->removeSheetImageWithIndex(index);
    }
}

} // namespace

// Image parameters of one page from its record and the property block.
void FillImageParams(QVDevCtl* dev, const QV_SCAN_IMAGE& page, bool fixedResolutions, QV_IMAGE_PARAMS* p)
{
    const QV_PROP_BLOCK& prop = dev->m_stProp;
    p->ulFaceSize = page.ulFaceSize;
    p->ulBackSize = page.ulBackSize;
    p->bDoubleFace = prop.SCAN_FACE == 3;
    p->uiXRes = prop.SCAN_RES_X;
    p->uiYRes = prop.SCAN_RES_Y;
    if (fixedResolutions && dev->m_ucHardWareType == 32) {
        p->uiXRes = p->uiYRes = prop.SCAN_RES_X == 600 ? 600 : 300;
    } else if (fixedResolutions && dev->m_ucHardWareType == 40) {
        p->uiXRes = p->uiYRes = 300;
    }
    p->ulPaperLength = page.ImageDataInfo.ulPageLength;
    p->ucColorMode = prop.COLOR_MODE;
    p->ucMonoLevel = prop.MONO_LEVEL;
    p->bBlankSkip = prop.BLANK_SKIP == 1;
    p->bKatamuki = prop.INCLINATION_ADJUST != 0;
    p->bMukihosei = prop.DIRECTION_ADJUST != 0;
    p->ucCompressLevel = prop.COMPRESS_LEVEL;
}

void QVDevCtl::XferImage(QVDevCtl* dev)
{
    JobTraceLog(kFn, "Enter Function");
    QVSVC_IMAGE_GLOBAL_PARAMS global{};
    dev->CreateSvcImgGlobalParams(&global);
    QVScanJobServices* job = GetScanJobServices();
    const bool continued = job && job->continueScan();
    QvSvcImgFrmwkInit(&global, continued ? 0 : 1);
    bool firstPage = true;
    bool afterA3Pair = false;
    QVResult lastResult = 0;
    // The job error this thread set: the pages read before the reading thread saw it are
    // whole and go on to the controller as the ones before them did.
    QVResult ownError = 0;
    auto setJobError = [&](QVResult code) {
        if (dev->m_ulImageProcessError == 0)
            dev->m_ulImageProcessError = ownError = code;
    };

    std::unique_lock<std::mutex> lock(*dev->m_pQueueMutex);
    for (;;) {
        QV_SCAN_IMAGE* page = WaitForPage(dev, lock, ownError);
        if (!page) {
            // Another thread of the device failed the job: drop what waits up to the
            // end-of-job record (the page being read may be incomplete). The page files
            // stay on disk with their sheets; the image processing is not finished.
            while (!dev->m_arrImageProcess.empty()) {
                QV_SCAN_IMAGE* rec = dev->m_arrImageProcess.front();
                dev->m_arrImageProcess.erase(dev->m_arrImageProcess.begin());
                const bool end = rec->bEndOfJob != 0;
                std::free(rec->pFaceData);
                std::free(rec->pBackData);
                delete rec;
                if (end)
                    break;
            }
            dev->m_QueueChanged.notify_all();
            break;
        }
        lock.unlock();
        if (page->bEndOfJob) {
            if (ownError == 0)
                dev->DoFinishImageProcessing();
            lock.lock();
            dev->m_arrImageProcess.erase(dev->m_arrImageProcess.begin());
            dev->m_QueueChanged.notify_all();
            delete page;
            break;
        }

        QV_IMAGE_PARAMS params{};
        ReadFace(&page->urlFaceFile, &params.pFaceData, &page->ulFaceSize, "The ReadScanTempFile returns an error");
        ReadFace(&page->urlBackFile, &params.pBackData, &page->ulBackSize,
                 "The ReadScanTempFile() function returns an error");
        FillImageParams(dev, *page, true, &params);
        if (afterA3Pair) {
            // The pair's first half is done: the next sheets count from a new base.
            QVImageScanServices* img = GetImageScanServices();
            if (job && img) {
                job->setIMFRStartIndex(img->imfrStartIndex() + img->sheetArray().LatestScanCount());
                img->sheetArray().ResetLatestScanCount();
            }
            dev->m_ulSheetImgIndex = 0;
        }
        afterA3Pair = page->bA3Pair != 0;

        void* option = nullptr;
        dev->DoPrepareOptionImageProcessParams(page, &option);
        params.pOptionParams = option;
        lastResult = dev->DoImageProcess(&params, firstPage);
        std::free(option);

        if (lastResult == 0) {
            if (dev->m_bMultiCropError)
                setJobError(kQVErrMultiCropCutOff);
        } else {
            JobConsoleLog(__LINE__, kFn, lastResult, "The DoImageProcess() function returns an error");
            // A page that yields nothing only drops its sheet; the job's first error stays.
            if (lastResult != kQVErrNoDocumentOnCarrier)
                setJobError(lastResult);
            HandleFailedPage(dev, lastResult);
        }
        RemoveFirst(dev);
        delete page;
        firstPage = false;
        lock.lock();
    }
    lock.unlock();

    QvSvcImgFrmwkReset(0);
    if (g_nOCRCostTimesLogMode == 1) {
        const uint64_t now = getCurrentTimes();
        JobLogToFile("Image Process is end at %llu.\n", static_cast<unsigned long long>(now));
        g_ui64ProcessTime_Image = now - dwStartImage;
        dwStartOCR = now;
    }
    if (lastResult != 0 && lastResult != kQVErrNoDocumentOnCarrier)
        setJobError(lastResult);
    if (lastResult == 0)
        JobTraceLog(kFn, "Exit Function");
}

} // namespace qv
