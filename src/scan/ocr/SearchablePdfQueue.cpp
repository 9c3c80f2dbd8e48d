/*
 * Records each page in the OCR queue, then sends it to the helper if it needs recognition.
 */
#include "scan/ocr/SearchablePdfQueue.h"

#include <mutex>

#include "core/log/ConsoleLog.h"
#include "scan/ocr/QVOCRProcess.h"
#include "scan/controller/QVScanController.h"

namespace qv {

void QueueSearchablePage(QVScanController& c, const std::filesystem::path& onePage, int32_t fileIndex,
                         bool firstOfFile)
{
    const QV_SCANNING_SETTING& s = c.m_ScanningSettingForQVCrop;
    // In mode 1 without marker OCR, page two of a file is not sent, and its entry is finished from
    // the start.
    const bool send = s.iSearchablePDFMode != 1 || firstOfFile || s.iIsDoMarkerOCR == 1;
    {
        // The entry is queued before the helper hears of the page, and the lock is released before
        // the send.
        std::lock_guard<std::mutex> lock(*g_OCRResultLock);
        QV_PDF_OCR_INFO info;
        info.pageFile = onePage;
        info.iPageIndex = fileIndex;
        info.finished = !send;
        c.m_arrPDFInfoForOCR.push_back(std::move(info));
    }
    if (!send || !c.m_ocrProcess)
        return;
    const int32_t marker = s.iIsDoMarkerOCR == 1 ? (s.iOCRMode == 1 ? 2 : 1) : 0;
    if (int rc = c.m_ocrProcess->sendScanPageInfoToOCRProcess(onePage, fileIndex, marker, s.iIsDoSearchablePDF != 0))
        ConsoleLogPrint(uint16_t(__LINE__), __FILE__, __func__, uint32_t(rc), "Send Page Info is failed");
}

} // namespace qv
