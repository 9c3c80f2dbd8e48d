// One scan job on its reading thread: the generic reading loop that drives the scanner
// sheet by sheet through the device class's operations, writes each page into temporary
// files, records the sheet in the scan job controller's sheet array, queues the page for
// the image thread, and reports the end of the job exactly once. The Wi-Fi loop is the
// same loop with the Wi-Fi class's lock, job start and next-sheet load.
//
// Lock order: the device lock, then the image mutex, then the queue mutex; the queue
// mutex is never held while this thread waits for anything else.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include "devicectl/QVDevCtl.h"
#include "devicectl/scanjob/ScanJobDeviceLock.h"
#include "devicectl/imageproc/QVImageProcRecords.h"

namespace qv {

class QVWifiScanOps;

// The page buffers of one pass: heap blocks of the device class, freed here.
struct QVPassBuffers {
    char* front = nullptr;
    uint32_t frontSize = 0;
    char* back = nullptr;
    uint32_t backSize = 0;
    void Free()
    {
        std::free(front);
        std::free(back);
        front = back = nullptr;
    }
};

// Steps the reading loops share (reading thread).
// Writes the page's faces into files of the "ScanFiles" folder and frees their buffers;
// on failure the buffers are freed too (38 and 152 come back as they are, else 0xD0040030).
QVResult WriteScanPage(const char* fn, QVPassBuffers& buf, QV_SCAN_IMAGE* page);
// Holds the reader back for a while when the PDF being built has grown large.
void PauseForLargePdf();
// The command log's closing line of a job, with the sheets the class counted.
void WriteEndScanLine();
// The OCR cost-time log's lines at the start and the end of reading.
void LogOcrScanBegin();
void LogOcrScanEnd();
// A sheet record of a page just written: its files, the scan count and status (1, or 3 in
// a later scan of the job), kind 1 and the hardware type.
std::unique_ptr<QV_SHEET_IMG> NewSheetRecord(const QVDevCtl* dev, const QV_SCAN_IMAGE& page);
// Places the job's sheet sheetNo (from 1) in the controller's sheet array.
void PlaceSheetRecord(uint16_t sheetNo, std::unique_ptr<QV_SHEET_IMG> sheet);
// Starts the job's image thread; 0xD0010006 when it cannot be started.
QVResult StartJobImageThread(const char* fn, QVDevCtl* dev, std::thread* thread);

// Used only on the job's reading thread.
class QVScanJob {
public:
    // wifi: the Wi-Fi class's loop (dev implements QVWifiScanOps).
    QVScanJob(QVDevCtl* dev, QVWifiScanOps* wifi);
    void Run();

private:
    QVResult Lock();
    void Unlock();
    QVResult Prepare();
    QVResult RunSheets();
    QVResult ReadOneSheet(bool* done);
    QVResult StartFirstSheet();
    QVResult LoadAndStartNext(QVPassBuffers& buf, bool* multiFeed, bool* carrier, int* carrierKind);
    QVResult WritePage(QVPassBuffers& buf, QV_SCAN_IMAGE* page);
    void PlaceSheet(const QV_SCAN_IMAGE& page, bool multiFeed, bool carrier, int carrierKind);
    void QueuePage(QV_SCAN_IMAGE* page);
    QVResult StartImageThread();
    void EndJob(QVResult b);
    QVResult CheckError(QVResult code);

    const char* m_fn;
    QVDevCtl* m_dev;
    QVWifiScanOps* m_wifi;           // null for a USB scanner
    bool m_clearEarly;               // kT900 on USB and Wi-Fi: the buffer is cleared before the join
    ScanJobDeviceLock m_lock;
    bool m_firstSheet = true;
    bool m_paperEnd = false;
    bool m_endRecordAppended = false;
    QVResult m_deferredLoadError = 0;
    uint16_t m_sheetNo = 1;
    std::thread m_imageThread;
};

} // namespace qv
