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
#include <thread>

#include "devicectl/QVDevCtl.h"
#include "devicectl/QVDeviceLock.h"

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
    QVDeviceLock m_deviceLock;       // USB scanners
    bool m_wifiLocked = false;       // Wi-Fi scanners
    bool m_firstSheet = true;
    bool m_paperEnd = false;
    bool m_endRecordAppended = false;
    QVResult m_deferredLoadError = 0;
    uint16_t m_sheetNo = 1;
    std::thread m_imageThread;
};

} // namespace qv
