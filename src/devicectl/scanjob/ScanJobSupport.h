// Pieces the scan job's reading loops share: the process-wide job values, the device
// classes that load the next sheet together with the page just read, and the choice of
// reading loop by system version.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/ResultCodes.h"
#include "devicectl/scanjob/QVScanJobThread.h"

namespace qv {

class QVDevCtl;
struct QV_SCAN_IMAGE;

// How long an image thread waits on the page queue before it looks again.
inline constexpr auto kPageQueuePoll = std::chrono::milliseconds(3);

// Sheets loaded in the job (the command-block loops reset it; the J3960 class counts).
extern std::atomic<uint32_t> g_nPageCount;
// The OCR cost-time log: its switch (1 = on, read once at start-up) and the job's times
// in microseconds, read by the searchable-PDF log.
extern std::atomic<int> g_nOCRCostTimesLogMode;
extern std::atomic<uint64_t> dwStartScan;
extern std::atomic<uint64_t> g_ui64ProcessTime_Scan;
extern std::atomic<uint64_t> dwStartImage;
extern std::atomic<uint64_t> g_ui64ProcessTime_Image;
extern std::atomic<uint64_t> dwStartOCR;

// A device class that loads the next sheet with the page just read, so that it can test a
// multi-fed sheet for a carrier sheet itself (the generic loop uses it for hardware type 16).
class QVPaperLoaderEx {
public:
    virtual ~QVPaperLoaderEx() = default;
    // Reading thread: as DoLoadPaper, with the front data of the sheet just read (null at
    // the first sheet) and the carrier-sheet outputs.
    virtual QVResult DoLoadPaperEx(bool* firstSheet, bool* paperEnd, char* frontData, long frontSize,
                                   bool* carrierSheet, int* carrierKind) = 0;
};

// What the Wi-Fi scanner class offers its reading loop: its own device lock, the end of
// the scanner-control connection, and the next sheet's load, which tests a multi-fed
// sheet for a carrier sheet itself. Reading thread.
class QVWifiScanOps {
public:
    virtual ~QVWifiScanOps() = default;
    // 0, 0xE0020002 while another holder has the lock, or a failure.
    virtual QVResult LockDevice() = 0;
    virtual QVResult UnlockDevice() = 0;
    virtual QVResult CloseConnection() = 0;
    virtual QVResult DoLoadPaperEx(bool* paperEnd, char* frontData, long frontSize, bool* carrierSheet,
                                   int* carrierKind) = 0;
};

// Reading thread: appends a page to the device's page queue. Once the queue has been used,
// the page is announced first ("ssih") and waits while more than limit pages are queued;
// the very first page a device object queues is not announced.
void QueuePageAnnounced(QVDevCtl* dev, QV_SCAN_IMAGE* page, size_t limit);

// The reading loop of the escape-code classes: the in-memory pair on system version 10.2
// (the system-version value AND 0xF0 is 0x20), the generic loop otherwise.
QVScanThreadEntry EscapeCodeScanThreadEntry(uint32_t systemVersion);

} // namespace qv
