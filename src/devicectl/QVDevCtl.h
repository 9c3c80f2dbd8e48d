// The abstract base of every scanner class: the binding to one USB transport, the property
// block the scan job controller writes before a scan, the device life cycle (initialise,
// create, release), the start and stop of a scan job, the preparation sequence before the
// first sheet and the serial-number text. The forty virtual operations are declared in slot
// order; a scanner class implements the pure ones.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ResultCodes.h"
#include "devicectl/QVDevCtlRecords.h"
#include "devicectl/scanjob/QVScanJobThread.h"

struct QVSVC_IMAGE_PARAMS; // blocks of the image operations (platform/imaging)
struct BLANK_PAPER_INFO;

namespace qv {

class QVUSBDriver;
struct QV_SHEET_IMG;

// The process-wide memory-check flag the reading threads use; Start clears it.
extern std::atomic<bool> g_bCheckMemory;

class QVDevCtl {
public:
    QVDevCtl();

    // ---- virtual operations, in slot order (slots 0 and 1 are the two destructors) ----
    // Threads: creation, release and property operations (2-9, 12-14, 32, 33, 36-38) run on
    // the main thread; the preparation and reading operations (9, 15-25, 34) on the job's
    // reading thread; the image operations (26-31, 35, 39) on its image thread;
    // DoButtonDectect on the button-detector thread. Each runs under the device lock
    // where its caller says so.
    virtual ~QVDevCtl();
    // 2: the bundle resource name of the class's device colour profile; loads the class's tables.
    virtual QVResult DoInitailize(std::string* profileName) = 0;
    virtual QVResult DoCreateDevice() = 0;                                   // 3
    virtual QVResult DoReleaseDevice() = 0;                                  // 4
    virtual QVResult DoReadCustProps(uint16_t id, QV_PROPVALUE* value) = 0;  // 5
    virtual QVResult DoWriteCustProp(uint16_t id, QV_PROPVALUE value) = 0;   // 6
    virtual QVResult CreateMainScanThread() = 0;                             // 7
    virtual QVResult DoCheckDeviceCondition() = 0;                           // 8
    virtual QVResult DoCheckScanReady() = 0;                                 // 9
    virtual QVResult JobEnd();                                               // 10
    virtual QVResult DoButtonDectect(bool* pressed) = 0;                     // 11
    // 12: the code to report for a failed step's code (0 = ignore it).
    virtual QVResult DoCheckReturnError(QVResult code) = 0;
    virtual QVResult DoBatch(bool on);                                       // 13
    virtual QVResult DoCheckPropList() = 0;                                  // 14
    virtual QVResult DoScanModeSetting() = 0;                                // 15
    virtual QVResult DoSetWindowInfo() = 0;                                  // 16
    virtual QVResult DoADFCheck() = 0;                                       // 17
    virtual QVResult DoSendLUTTable() = 0;                                   // 18
    virtual QVResult DoTryLampOn() = 0;                                      // 19
    virtual QVResult DoLoadPaper(bool* first, bool* second) = 0;             // 20
    virtual QVResult DoStartScan() = 0;                                      // 21
    virtual QVResult DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize) = 0; // 22
    virtual QVResult DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info) = 0; // 23
    virtual QVResult DoScanDelay(bool first, uint64_t* lastTimeUs) = 0;      // 24
    virtual QVResult DoClearDeviceDataBuf(bool all) = 0;                     // 25
    virtual QVResult DoImageProcess(QV_IMAGE_PARAMS* params, bool firstPage); // 26 (page image processing)
    virtual QVResult DoStartImageProcessing(ImageDescription** desc, QV_IMAGE_PARAMS* params) = 0; // 27
    virtual QVResult DoFinishImageProcessing() = 0;                          // 28
    virtual QVResult DoPrepareOptionImageProcessParams(QV_SCAN_IMAGE* page, void** option) = 0; // 29
    virtual QVResult DoSingleFacePreProcess(QVIMG** img, ImageDescription** desc, bool front,
                                            QV_IMAGE_PARAMS* params) = 0;    // 30
    virtual QVResult DoDistortion(QVIMG** img, ImageDescription** desc, bool front) = 0; // 31
    virtual QVResult DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3) = 0; // 32
    virtual QVResult DoClearCount(uint8_t which) = 0;                        // 33
    virtual QVResult DoCheckQTThreadSafe() = 0;                              // 34
    virtual bool IsA3CarrierSheetSize(uint32_t value) = 0;                   // 35
    // 36: reads the device's EEPROM image; *got is the capacity in, the bytes read out.
    virtual QVResult E2TRead(char* buffer, uint32_t length, uint32_t* got) = 0;
    virtual QVResult GetDeviceID();                                          // 37
    virtual QVResult GetDeviceInfomation();                                  // 38
    virtual QVResult CreateSvcImgGlobalParams(QVSVC_IMAGE_GLOBAL_PARAMS* params); // 39 (page image processing)

    // ---- non-virtual operations ----
    // Main thread, once after construction: binds the driver, makes the colour world and mutexes.
    QVResult Initialize(QVUSBDriver* driver);
    // Main thread: opens the device and runs the creation steps under the device lock.
    QVResult CreateDevice();
    // Main thread: ends the use of the device and closes it.
    QVResult ReleaseDevice();
    // Main thread: starts a scan job.
    QVResult Start();
    // Any thread: asks the running job to stop.
    QVResult StopScan();
    // Reading thread: the preparation sequence before the first sheet.
    QVResult ScanPrepare();
    // Main thread: ends a running job the way Stop does and waits until its reading thread
    // (and the image thread it joins) has ended: the job's pauses end at once, the sheet the
    // scanner holds is read and kept, no further sheet is fed, and the scanner is told to
    // stop. Every class's destructor calls it first, before anything the job uses goes away,
    // so an object destroyed mid-scan (the device was unplugged) never leaves a thread behind
    // on freed members; the application's quit calls it before it releases the device.
    void EndScanJob();
    // Job threads: whether the job is being ended (EndScanJob), not stopped by the user.
    bool EndingJob() const { return m_bEndingJob.load(); }
    // Job threads: sleeps for d, or until the job is asked to stop; true when it was asked.
    bool PauseUnlessStopped(std::chrono::nanoseconds d);
    // Main thread: stores an array of properties.
    QVResult WriteProps(const QV_PROP* props, uint8_t count);
    // Main thread: returns one property in the first bytes of value.
    QVResult ReadProps(uint16_t id, QV_PROPVALUE* value);
    // Loads the eleven reduce-bleed-through tables of this product from table into luts.
    QVResult DoInitailizeRBTTable(const QV_RBT_TABLE_RECORD* table, GAMMA_LUT** luts);

    // ---- page image processing (devicectl/imageproc); the job's image thread ----
    // Whether the class's own corrections (DoDistortion, DoSingleFacePreProcess) leave a
    // face of this description as scanned. Such a face reaches the face step still as JPEG
    // and passes through undecoded when it needs no change; a class that does not say so
    // has every face decoded for its corrections first.
    virtual bool FaceKeptByClassSteps(const ImageDescription& face, bool front, const QV_IMAGE_PARAMS& params);
    // The per-face step: the image and description belong to it from the call on.
    QVResult DoImfrwSingleFaceImageProcess(QVIMG* image, ImageDescription** desc, bool front,
                                           QVSVC_IMAGE_PARAMS* svc, BLANK_PAPER_INFO* blank);
    QVResult DoImfrwSingleCropForPrimitiveType(QVIMG* image, ImageDescription** desc, bool front,
                                               QVSVC_IMAGE_PARAMS* svc, BLANK_PAPER_INFO* blank);
    void CreateSvcImgGParams(QV_IMAGE_PARAMS params, QV_SHEET_IMG* sheet, QVSVC_IMAGE_PARAMS* svc);
    QVResult DoProcessPreviewImage(QVIMG* image, ImageDescription** desc, bool blank, bool front,
                                   QV_SHEET_IMG* sheet);
    // Crop variants of the overhead scanner and the kT300; the image stays the caller's.
    QVResult DoImfrwSingleCrop(QVIMG* image, ImageDescription** desc, bool front, QVSVC_IMAGE_PARAMS* svc,
                               BLANK_PAPER_INFO* blank);
    QVResult DoImfrwMultiCrop(QVIMG* image, ImageDescription** desc, bool front, QVSVC_IMAGE_PARAMS* svc,
                              BLANK_PAPER_INFO* blank);
    QVResult DoImfrwBookCrop(QVIMG* image, ImageDescription** desc, bool front, QVSVC_IMAGE_PARAMS* svc,
                             BLANK_PAPER_INFO* blank);
    QVResult DoImfrwMultiCropForkT300(QVIMG* image, ImageDescription** desc, bool front, QVSVC_IMAGE_PARAMS* svc,
                                      BLANK_PAPER_INFO* blank);
    // Reading threads: whether the page in jpeg is a carrier sheet, from its top strip.
    QVResult DoJudgeCarrierSheetForUSSensor(char* jpeg, long size, bool* isCarrier, int* kind);

    // Carrier-sheet resets, main thread (the scan job controller at scan start and stop).
    static void ResetJ2180A3Flag(QVDevCtl* dev);
    static void ResetKT300A3Flag(QVDevCtl* dev);
    static void ResetJ2180A3FlagWhenStopScan(QVDevCtl* dev);
    static void ResetKT300A3FlagWhenStopScan(QVDevCtl* dev);

    QVDevCtl(const QVDevCtl&) = delete;
    QVDevCtl& operator=(const QVDevCtl&) = delete;

    // ---- members, in declaration order ----
    std::vector<QV_SCAN_IMAGE*> m_arrImageProcess; // guarded by *m_pQueueMutex
    std::atomic<bool> m_bButtonDetecting{false};
    std::atomic<bool> m_bSystemSleeping{false};
    std::atomic<bool> m_bSystemPoweredOn{false};
    std::unique_ptr<std::mutex> m_pQueueMutex;
    std::unique_ptr<std::mutex> m_pImageMutex;
    bool m_bChangeJPEGHeight = false;
    std::atomic<bool> m_bScanning{false};
    QVColorWorld* m_cmWorld = nullptr;
    GAMMA_LUT* m_pBizCardGammaLUT = nullptr;
    QV_PROP_BLOCK m_stProp{};
    int32_t m_iDeviceStatus = 0;
    uint32_t m_ulSheetImgIndex = 0;
    bool m_bCarrierSheet = false;
    std::atomic<uint8_t> m_bA3Separate{0}; // image thread writes, reading thread reads
    GAMMA_LUT* m_pRBTGammaLUT[11] = {};
    GAMMA_LUT* m_pRBTGammaLUT2[11] = {};
    GAMMA_LUT* m_pDocGammaLUT = nullptr;
    std::atomic<bool> m_bButtonPressed{false};
    std::atomic<bool> m_bButtonPressed2{false};
    std::atomic<uint32_t> m_ulImageProcessError{0};
    int32_t m_iCropFailedPageNo = 0;
    bool m_bNotCarrierSheetSize = true;
    uint8_t m_ucHardWareType = 0;
    uint8_t m_szLUT[256] = {};
    bool m_bOccupied = false;
    bool m_bBatchMode = false;
    int32_t m_iConnectType = 1;
    bool m_bOccupiedByWifi = false;
    bool m_bBatchSwitching = false;
    char m_szDeviceID[11] = {};
    bool m_bOccupiedByTool = false;
    bool m_bOccupiedByFirmUpTool = false;
    bool m_bOccupiedByCloud = false;
    bool m_bOccupiedByCloudTool = false;
    bool m_bCloudEnabled = false;
    bool m_bMultiCropError = false;
    std::atomic<bool> m_bDeviceCreated{false};
    bool m_bPaperEndChecked = false;
    QVUSBDriver* m_pobjQVUSBDriver = nullptr; // not owned
    uint32_t m_ulLastUSBError = 0;
    // Set by a create that failed because the scanner waits in its boot firmware and no
    // firmware file was found: the file it needs (folder and name pattern), for the user.
    std::string m_strMissingFirmwareFile;
    std::atomic<uint32_t> m_ulLoadPaperResult{0};
    std::atomic<bool> m_bStopScan{false};
    std::atomic<bool> m_bEndingJob{false};
    bool m_bCropFailedPageOpen = true;

    // ---- the scan job's threads and page queue (devicectl/scanjob) ----
    // Reading-thread entries; a class's CreateMainScanThread starts one through m_ScanJobThread.
    static void ScanPapers(QVDevCtl* device);
    static void ScanPapers_Exclusive(QVDevCtl* device);
    static void ScanPapers_kT900Wifi(QVDevCtl* device);
    // The kT300 on USB: one sheet at a time from its slot (ScanPapers hands hardware type
    // 32 over to it), and its pipelined variant for the automatic page size.
    static void ScanPapers_kT300(QVDevCtl* device);
    static void ScanPapers_kT300_MultiScan(QVDevCtl* device);
    // The kT300 over Wi-Fi (ScanPapers_kT900Wifi hands hardware type 32 over to it), and
    // its pipelined variant.
    static void ScanPapers_kT300Wifi(QVDevCtl* device);
    static void ScanPapers_kT300Wifi_MultiScan(QVDevCtl* device);
    // The J2180 family: one sheet at a time from its slot, and the J2180i's pipelined
    // variant for the automatic page size.
    static void ScanPapers_J2180(QVDevCtl* device);
    static void ScanPapers_J2180i_MultiScan(QVDevCtl* device);
    // The overhead scanner's book-scan loop: one page per button, timer or page turn.
    static void ScanPapers_W730(QVDevCtl* device);
    // Image-thread entries; the reading thread starts and joins them.
    static void XferImage(QVDevCtl* device);
    static void XferImage_Exclusive(QVDevCtl* device);
    // Any thread: locks mutex, trying every sleepMicroseconds (0: every 100 ms) until
    // timeoutMilliseconds pass (negative: no limit). 0 locked, 32 on time-out, 0xF0000001 for null.
    static QVResult WaitForImageProcessArray(std::mutex* mutex, long sleepMicroseconds, long timeoutMilliseconds);

    // Page queue, job threads (each takes *m_pQueueMutex itself).
    size_t PageQueueCount();
    void PageQueueAppend(QV_SCAN_IMAGE* page);
    // Appends the end-of-job record.
    void PageQueueAppendEndOfJob();
    // Frees every record with its page data; the page files stay on disk.
    void PageQueueEmpty();
    // Waits in 100 ms steps while more than limit records are queued.
    void PageQueueWaitWhileAbove(size_t limit);

    std::condition_variable m_QueueChanged; // signalled under *m_pQueueMutex on every change
    bool m_bPageQueueUsed = false;          // guarded by *m_pQueueMutex: a page was ever queued
    QVScanJobThread m_ScanJobThread;        // main thread

private:
    // Wakes the job's pauses once m_bStopScan is set.
    void WakePauses();
    std::mutex m_PauseMutex;
    std::condition_variable m_PauseWake; // signalled under m_PauseMutex when a stop is asked
};

// The seven occupancy flags of the kT900/kT300 hardware status.
struct QVOccupancyFlags {
    bool bOccupied = false;
    bool bOccupiedByWifi = false;
    bool bOccupiedByTool = false;
    bool bOccupiedByFirmUpTool = false;
    bool bOccupiedByCloud = false;
    bool bOccupiedByCloudTool = false;
    bool bCloudEnabled = false;
};

// What the J3960 class offers CreateDevice: its hardware status, read under the device lock.
class QVHardwareStatusSource {
public:
    virtual ~QVHardwareStatusSource() = default;
    virtual QVResult GetHardwareStatus(QVOccupancyFlags* flags) = 0;
};

// What the portable classes (J2180, J3960) offer for their pending carrier-sheet half.
class QVA3SheetHolder {
public:
    virtual ~QVA3SheetHolder() = default;
    // Forgets that the first half of a carrier sheet is pending.
    virtual void ClearA3FirstHalf() = 0;
    // Stop-time clean-up of a pending first half and its sheet.
    virtual void DeleteLastScannedA3SheetImageWhenStopScan() = 0;
};

} // namespace qv
