// One scan job of the kT300 on USB or over Wi-Fi, on its reading thread. The kT300 feeds one sheet at a
// time from its slot; with continuous feeding the job stays open while the image thread
// still has pages, watching the slot for a further sheet, and ends once the image thread
// has caught up and no sheet waits. The pipelined variant (automatic page size) feeds the
// next sheet before it writes the page in hand, so a failed feed never loses that page:
// its code waits in m_ulLoadPaperResult until the page is queued. Over Wi-Fi the job
// holds the Wi-Fi class's lock, the scanner's job stays open between scans (a continued
// scan reads at once), each sheet is started rather than fed, and the slot is asked through
// the Wi-Fi class. The J2180 family runs the same loops: it feeds each sheet at its slot
// and ejects it after reading, and its job ends with a report of its own.
//
// Lock order as every reading loop: the device lock, then the image mutex, then the queue
// mutex; the wait for a further sheet holds no mutex while it sleeps.
#pragma once

#include <cstdint>
#include <thread>

#include "devicectl/QVDevCtl.h"
#include "devicectl/scanjob/ScanJobDeviceLock.h"
#include "devicectl/scanjob/QVScanJob.h"
#include "devicectl/scanjob/ScanJobSupport.h"

namespace qv {

// Used only on the job's reading thread.
class QVkT300ScanJob {
public:
    // USB: loader feeds the sheets. Wi-Fi: wifi and wifiKT300 are the Wi-Fi class's.
    QVkT300ScanJob(QVDevCtl* dev, QVkT300ScanOps* ops, QVPaperLoaderEx* loader, const char* fn);
    QVkT300ScanJob(QVDevCtl* dev, QVkT300ScanOps* ops, QVWifiScanOps* wifi, QVkT300WifiScanOps* wifiKT300,
                   const char* fn);
    // J2180: feeder feeds and ejects the sheets.
    QVkT300ScanJob(QVDevCtl* dev, QVkT300ScanOps* ops, QVSlotFeeder* feeder, const char* fn);
    // ScanPapers_kT300, ScanPapers_kT300Wifi and ScanPapers_J2180 (each hands over to RunMultiScan when the
    // class asks for it).
    void Run();
    // ScanPapers_kT300_MultiScan and ScanPapers_kT300Wifi_MultiScan.
    void RunMultiScan();

private:
    // Steps both loops share; each returns the code the job ends with (0: go on).
    bool Begin();
    QVResult SinglePasses();
    QVResult MultiPasses();
    QVResult WifiMultiPasses();
    QVResult Lock();
    void Unlock();
    QVResult Prepare();
    // Reads the loaded sheet into m_buf and m_info, with the image mutex held on return
    // (*stopped: the user stopped the job and the mutex is released).
    QVResult ReadSheet(bool firstForAdjust, bool* stopped);
    // Writes m_buf's page, places its sheet, queues it and starts the image thread.
    QVResult OutputPage();
    bool WaitEnds(QVResult* result);
    // Waits for a further sheet: *readNext when one is to be read.
    QVResult WaitForSheet(bool* readNext);
    // The Wi-Fi pipelined loop's wait: the slot through NeedLoadPaper.
    QVResult WaitForWifiSheet(bool* needStart);
    void ApplyA3Rule();
    void AppendEndRecord();
    void ReleaseImageMutex();
    void JoinImageThread();
    // Unlocks and reports the job complete.
    void CompleteJob();
    void EndJob(QVResult b);
    QVResult WifiJamVerdict();
    void EndJ2180Job(QVResult b);
    // The J2180's eject after a sheet was read; a failure is logged.
    QVResult Eject();
    // The J2180i's next-sheet step: a feed whose "no paper" after the first sheet is the
    // end of the paper.
    QVResult FeedNextSheet();
    QVResult CheckError(QVResult code);

    const char* m_fn;
    QVDevCtl* m_dev;
    QVkT300ScanOps* m_ops;
    QVPaperLoaderEx* m_loader = nullptr;
    QVWifiScanOps* m_wifi = nullptr;
    QVkT300WifiScanOps* m_wifiKT300 = nullptr;
    QVSlotFeeder* m_feeder = nullptr;
    ScanJobDeviceLock m_lock;
    // Wi-Fi: a sheet was started in this job, so a failure counts as one after the first sheet.
    bool m_wifiStarted = false;
    bool m_multi = false;
    bool m_needStart = true; // Wi-Fi pipelined: a further sheet is to be started
    bool m_imageMutexHeld = false;
    bool m_firstSheet = true;
    bool m_paperEnd = false;
    bool m_buttonSeen = false;
    bool m_endRecordAppended = false;
    int32_t m_continueFeeding = 0;
    int32_t m_procType = 0;
    uint16_t m_sheetNo = 1;
    // The page in hand.
    QVPassBuffers m_buf;
    QV_IMAGEDATA_INFO m_info{};
    bool m_carrier = false;
    int m_carrierKind = 0;
    bool m_a3Pair = false; // Wi-Fi pipelined: the next sheet was started with a first half in hand
    std::thread m_imageThread;
};

} // namespace qv
