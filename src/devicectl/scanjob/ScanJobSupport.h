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

// What the kT300 offers its own reading loops beyond the generic operations (it also
// offers QVPaperLoaderEx). The Wi-Fi kT300 offers the same through its class. Reading
// thread, under the device lock.
class QVkT300ScanOps {
public:
    virtual ~QVkT300ScanOps() = default;
    // The pipelined loop is to run (automatic page size).
    virtual bool isMultiScan() = 0;
    // Waits until the sheet just read has left the device; 0 at once when *flag is set.
    virtual QVResult DoEndPaperCheck(bool* flag) = 0;
    // The slot as the hardware status shows it: a sheet lies there and may be fed, and
    // the scan button was pressed.
    virtual QVResult ReadSlot(bool* sheetReady, bool* buttonPressed) = 0;
    // m_bA3Flag: the last sheet read is the first half of a carrier-sheet pair.
    virtual bool A3Flag() const = 0;
    virtual void SetA3Flag(bool on) = 0;
    // Drops the job's last sheet when it is a pending first half, and the flag.
    virtual void DeleteLastScannedA3SheetImage() = 0;
    // Drops a pending first half after a job on a released device.
    virtual void DeleteLastScannedA3SheetImageWhenStopScan() = 0;
};

// What the J2180 family offers the portable reading loop beside QVkT300ScanOps: it feeds
// and ejects the sheet at its slot itself, and the ADF state its status reads keep is
// forgotten after every wait and at the end of a job. Reading thread, under the device lock.
class QVSlotFeeder {
public:
    virtual ~QVSlotFeeder() = default;
    // true: feed the sheet at the slot; false: eject the sheet just read.
    virtual QVResult PaperControl(bool feed) = 0;
    virtual void ForgetAdfState() = 0;
};

// What the kT300 over Wi-Fi offers its reading loops beside QVWifiScanOps (its lock and
// connection) and QVkT300ScanOps (the slot, the A3 flag and clean-up; the paper-end check is
// not asked over Wi-Fi). The Wi-Fi class fills it. Reading thread, under the Wi-Fi lock.
class QVkT300WifiScanOps {
public:
    virtual ~QVkT300WifiScanOps() = default;
    // A sheet waits at the slot and may be started, and whether the scan button was pressed.
    virtual QVResult NeedLoadPaper(bool* sheetWaiting, bool* buttonPressed) = 0;
    // The battery level and detail code of the hardware status, asked when a job ends with
    // a jam; 0x10002 when the connection failed.
    virtual QVResult JamStatus(int32_t* batteryLevel, int32_t* detailCode) = 0;
};

// The overhead scanner's status as its book-scan loop reads it.
struct QVBookScanStatus {
    bool scanRequest = false; // the scan button, or a page turn the camera saw
    bool stopButton = false;
    bool longPress = false;
    bool fingerCaught = false;
};

// What the overhead scanner offers its book-scan loop. Reading thread, under the device lock.
class QVW730ScanOps {
public:
    virtual ~QVW730ScanOps() = default;
    // The hardware status, with the camera work a read does; the scan-request memory is
    // forgotten after every read, whatever its outcome.
    virtual QVResult ReadBookStatus(QVBookScanStatus* status) = 0;
    // Arms (1), disarms after a page (2) or starts (0) the scanner, in timer scan or not.
    virtual QVResult SetScanMode(bool timerScan, uint8_t mode) = 0;
    // Milliseconds since the scanner's lamp went off (negative: still lit that long).
    virtual int32_t LampOffMs() = 0;
    // The lamp-reflection test, repeated while the camera's AGC runs.
    virtual QVResult ReflectionTest() = 0;
    // The camera has delivered a frame.
    virtual bool CameraDelivered() = 0;
    virtual QVResult SetHighImageQualityAndOther() = 0;
    virtual void ForgetScanRequest() = 0;
    // Blocks until the camera's side of a page-turn start, begun before the job, has its
    // answer, so that the job's own camera work comes after it.
    virtual void WaitPageTurnStart() {}
};

// Reading thread: appends a page to the device's page queue. Once the queue has been used,
// the page is announced first ("ssih") and waits while more than limit pages are queued;
// the very first page a device object queues is not announced.
void QueuePageAnnounced(QVDevCtl* dev, QV_SCAN_IMAGE* page, size_t limit);

// The reading loop of the escape-code classes: the in-memory pair on system version 10.2
// (the system-version value AND 0xF0 is 0x20), the generic loop otherwise.
QVScanThreadEntry EscapeCodeScanThreadEntry(uint32_t systemVersion);

} // namespace qv
