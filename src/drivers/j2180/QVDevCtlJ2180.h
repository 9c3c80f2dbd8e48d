// The device class of the portable sheet-fed J2180 (product id 0x1200, hardware type 30) and
// J2180i (0x1447, type 31). It speaks the escape-code protocol through the layer it shares
// with the J620 line, with commands, windows and a factory calibration of its own: the
// device keeps factory gain, offset and shading per resolution slot, and the class derives
// an effective calibration from them, keeps it current between jobs and sends it before a
// scan when the device does not hold it. Here: the class, its commands and windows,
// creation and the checks between and before scans, the device memories, the firmware,
// the calibration, the scan set-up, the three page threads (device reading with the search
// for the top of the paper, one imaging thread per side) and the page processing with the
// two passes of an A3 carrier sheet.
//
// Threads: every command and the calibration run on the caller's thread while it holds
// the transport's device lock (creation, the button poll, the job's reading thread), the
// effective calibration that follows a creation on the calibration worker, which takes
// the device lock itself once the creation has given it back. The page threads run
// between DoStartScan and DoGetImageData of the same sheet; they share the rings and page
// buffers (each guards itself) and m_bCancelRead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

#include "core/util/SerialWorker.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/scanjob/ScanJobSupport.h"
#include "drivers/escape/EscapeCommandLayer.h"
#include "drivers/escape/EscapePageThreads.h"
#include "drivers/escape/EscapeRecords.h"
#include "drivers/escape/EscapeReplies.h"
#include "drivers/escape/FirmImageJ2180.h"
#include "drivers/escape/FirmwareFiles.h"
#include "drivers/escape/WindowDescriptor.h"
#include "drivers/j2180/J2180Records.h"

namespace qv {

// The option record of a page, made for the page processing and freed by the image thread.
struct J2180_OPTION_PARAMS {
    bool bUseLength;   // ulLength is the page's real height
    int32_t ulWidth;   // the expected paper's width in pixels
    int32_t ulLength;  // lines
};

class QVDevCtlJ2180 : public QVDevCtl, public QVkT300ScanOps, public QVSlotFeeder, public QVA3SheetHolder {
public:
    static constexpr const char* DEVICE_CLR_FILE = "Quorvane J2180.icm";
    static constexpr const char* GAMMA_CONVERT_FILE = "Docmode.gmm";
    static constexpr const char* CS_GAMMA_CONVERT_FILE = "CSNmlMode.gmm";
    static constexpr const char* CS_DOC_GAMMA_CONVERT_FILE = "CSDocMode.gmm";

    static constexpr uint16_t kProductJ2180 = 0x1200;
    static constexpr uint16_t kProductJ2180i = 0x1447;

    // Main thread.
    QVDevCtlJ2180();
    ~QVDevCtlJ2180() override;

    // ---- QVDevCtl slots ----
    QVResult DoInitailize(std::string* profileName) override;
    QVResult DoCreateDevice() override;
    QVResult DoReleaseDevice() override;
    QVResult DoReadCustProps(uint16_t id, QV_PROPVALUE* value) override;
    QVResult DoWriteCustProp(uint16_t id, QV_PROPVALUE value) override;
    QVResult CreateMainScanThread() override;
    QVResult DoCheckDeviceCondition() override;
    QVResult DoCheckScanReady() override;
    QVResult JobEnd() override;
    QVResult DoButtonDectect(bool* pressed) override;
    QVResult DoCheckReturnError(QVResult code) override;
    QVResult DoCheckPropList() override;
    QVResult DoScanModeSetting() override;
    QVResult DoSetWindowInfo() override;
    QVResult DoADFCheck() override;
    QVResult DoSendLUTTable() override;
    QVResult DoTryLampOn() override;
    QVResult DoLoadPaper(bool* firstSheet, bool* noMorePaper) override;
    QVResult DoStartScan() override;
    QVResult DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize) override;
    QVResult DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info) override;
    QVResult DoScanDelay(bool firstSheet, uint64_t* lastTimeUs) override;
    QVResult DoClearDeviceDataBuf(bool all) override;
    QVResult DoStartImageProcessing(ImageDescription** desc, QV_IMAGE_PARAMS* params) override;
    QVResult DoFinishImageProcessing() override;
    QVResult DoPrepareOptionImageProcessParams(QV_SCAN_IMAGE* page, void** option) override;
    QVResult DoSingleFacePreProcess(QVIMG** img, ImageDescription** desc, bool front,
                                    QV_IMAGE_PARAMS* params) override;
    QVResult DoDistortion(QVIMG** img, ImageDescription** desc, bool front) override;
    QVResult DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3) override;
    QVResult DoClearCount(uint8_t which) override;
    QVResult DoCheckQTThreadSafe() override;
    bool IsA3CarrierSheetSize(uint32_t lines) override;
    QVResult E2TRead(char* buffer, uint32_t length, uint32_t* copied) override;
    QVResult CreateSvcImgGlobalParams(QVSVC_IMAGE_GLOBAL_PARAMS* params) override;
    QVResult DoImageProcess(QV_IMAGE_PARAMS* params, bool firstPage) override;

    // ---- the portable reading loop's operations (reading thread, device lock held) ----
    // The J2180i scanning an automatic page size runs the multi-scan loop.
    bool isMultiScan() override;
    // The sheet leaves through the eject of the loop.
    QVResult DoEndPaperCheck(bool*) override { return 0; }
    // A sheet waits at the slot unless 0x50 shows; the button is 0x100 of the ADF word.
    QVResult ReadSlot(bool* sheetReady, bool* buttonPressed) override;
    bool A3Flag() const override { return m_bA3FirstHalfPending; }
    void SetA3Flag(bool on) override { m_bA3FirstHalfPending = on; }
    void DeleteLastScannedA3SheetImage() override { DeleteLastScannedA3SheetImageForJ2180(); }
    void DeleteLastScannedA3SheetImageWhenStopScan() override
    {
        DeleteLastScannedA3SheetImageForJ2180WhenStopScan();
    }
    void ClearA3FirstHalf() override { m_bA3FirstHalfPending = false; }
    void ForgetAdfState() override;
    void DeleteLastScannedA3SheetImageForJ2180();
    void DeleteLastScannedA3SheetImageForJ2180WhenStopScan();

    // ---- command layer (device lock held) ----
    QVResult RawReadStatus(const char* command);
    QVResult ConvertHardwareErr(QVResult code);
    QVResult GetProperError(QVResult code);
    QVResult GetHardwareStatus(J620_DEVICE_STATUS* status);
    QVResult GetHardwareInfo(J620_HARDWARE_INFO* info);
    // Fills the two bytes with the button latch applied.
    QVResult GetADFInformation(J2180_ADF_INFO* info);
    QVResult GetImageLenInfo(J620_ADF_IMAGE_INFO* info);
    QVResult GetImageDataCmd();
    QVResult StartGetImageDataOfPage();
    QVResult GetLittleImageDataCmd();
    QVResult GetImageData(uint8_t* buffer, uint32_t length, uint32_t* received);
    QVResult GetImg(uint8_t* buffer, uint32_t length);
    QVResult CancelScan();
    QVResult LampControl(bool on);
    QVResult PaperControl(bool feed) override;
    QVResult PowerLEDCtl(uint8_t mode);
    QVResult ShowOpticalErr(uint8_t code);
    QVResult DoEnergySavingSetting(uint8_t value);
    QVResult ModeSelectPaperLengthDetec(bool on);
    QVResult ModeSelectOverScan(bool on);
    QVResult ModeSelectDoubleFeedDetec(uint8_t value);
    QVResult SendLUT(const char* table, uint32_t length);
    QVResult SendShdB(const uint8_t* data1, uint32_t length1, const uint16_t* data2, uint32_t length2);
    QVResult SendShdW(const uint8_t* data1, uint32_t length1, const uint16_t* data2, uint32_t length2);
    QVResult SendAGCParameter(const uint8_t* data, uint32_t length);
    QVResult GetAGCParameter(uint8_t* buffer, uint32_t length);
    // phase 0 opens the calibration bracket, 1 closes it.
    QVResult SendAgcShdStartEnd(uint8_t phase);
    QVResult GetThermistor(_J620_THERMISTOR_INFO* info);
    QVResult E2TWrite(uint32_t address, uint32_t length, const char* data);
    QVResult E2PWrite();
    QVResult SecondE2TInitialize();
    QVResult SecondE2TRead(uint8_t* buffer, uint32_t length, uint32_t* copied);
    QVResult SecondE2TWrite(uint32_t address, uint32_t length, const char* data);
    QVResult SwitchFirmware(uint8_t mode);
    QVResult DownloadFirmwareToDevice(escape::J620_FIRMWARE_TBL* table);
    // size: bytes of the shading table that follows a shading-parameter window.
    QVResult SetWindow(const J2180_WINDOW_INFO* info, enmJ620WndDescType type, uint32_t size);
    // Each fills all 72 bytes of block.
    void MakeWindowDescriptor(uint8_t* block, const J2180_WINDOW_INFO* info);
    void MakeWindowDescriptorForAGC(uint8_t* block, const J2180_WINDOW_INFO* info);
    void MakeWindowDescriptorForShading(uint8_t* block, const J2180_WINDOW_INFO* info);
    void MakeWindowDescriptorForSendShadingParams(uint8_t* block, const J2180_WINDOW_INFO* info, uint32_t size);
    QVResult WriteFactoryClb(uint8_t type);
    // type 1 the AGC values (28 bytes), 2 to 4 the shading tables of resolution 300 or 600.
    QVResult GetFactoryClbData(bool setWindow, uint8_t type, int32_t resolution, void* buffer, int32_t length);

    // ---- device memories (device lock held) ----
    QVResult SetFirstReadDate();
    QVResult GetParamsFromEEPROM();
    QVResult Load_PRNU();
    QVResult Save_PRNU();
    QVResult Clear_PRNU();

    // ---- firmware (creation, device lock held) ----
    // Leaves the effective calibration to the worker that DoCreateDevice starts.
    QVResult DownloadFirmware();
    int16_t GetNalFileName(std::string* path, char* revision, bool* found);
    int16_t ReadFirmwareFile(const std::string& path, escape::J620_FIRMWARE_TBL** table);

    // ---- factory and effective calibration (device lock held) ----
    // later: the effective calibration of both slots is not made here but left due for
    // CalibrateInBackground.
    QVResult InitFactoryData(bool reload, bool later = false);
    // The effective calibration of both slots inside the calibration bracket; without
    // factory gain values for both the factory copy is forgotten instead.
    void CalibrateBothSlots();
    // Main thread, device lock held (creation): CalibrateBothSlots runs on the calibration
    // worker under the device lock, which the worker asks for at the button poll's pace
    // once one poll period has passed. It gives up its wait when a job begins meanwhile
    // (the job's start calibrates its slot itself) or on StopCalibration.
    void CalibrateInBackground();
    // Any thread not holding the device lock: returns once the worker's calibration has ended.
    void WaitCalibration();
    // Main thread, after a creation that succeeded: false when the creation left no
    // calibration to the worker; else true, and done runs on the worker once that
    // calibration has ended, however it ended.
    bool WhenConnectEnds(std::function<void()> done);
    // Any thread not holding the device lock: the worker's calibration ends at the gain
    // search's next image or at its wait for the lock, and is waited for (release,
    // destruction).
    void StopCalibration();
    QVResult LoadFactoryClb(int type, int resolution, uint8_t thermistor);
    // buttons: 0 none, 1 pressed, 3 pressed long.
    QVResult CalcEffectiveClb(int* buttons, bool emptyPathOnly, int resolution);
    // resolution 0: both slots; buttons: OR-ed with every press seen on the way.
    QVResult CheckAndUpdateAGCShading(int resolution, int* buttons);
    QVResult UseEffectiveClbWhenScan(int resolution);
    QVResult SendEffectiveClb(int resolution);
    QVResult CalibrationForScan(int resolution, SHDPRM_NEW* shading);

    // ---- AGC (device lock held) ----
    QVResult DoAGC(J2180_WINDOW_INFO* window, SHDPRM_NEW* shading);
    QVResult DoAGCID(int slot, _AGCPRM* result);
    // flags[0]: the search failed; flags[1]: it was not performed.
    QVResult AdjustOffset(int slot, _AGCDATA* values, bool* flags);
    QVResult AdjustGain(int slot, _AGCDATA* values, bool* flags, uint16_t shift);
    QVResult LoadFactoryClb_AGC();

    // ---- shading (device lock held) ----
    QVResult GetShdBWAveData(int resolution, SHDPRM_NEW* shading);
    QVResult DoShdAndSendShd(J2180_WINDOW_INFO window);
    void GetAveLine(uint32_t first, uint32_t last, const uint16_t* image, const J2180_WINDOW_INFO& window,
                    uint16_t* line);
    void AdjustFactoryShd(const J2180_WINDOW_INFO& window, uint32_t first, uint32_t last,
                          const FACTORY_CLB_NEW& factory, uint16_t* white, const uint16_t* black);
    void CalcShdB(uint32_t first, uint32_t last, const uint16_t* black, const J2180_WINDOW_INFO& window,
                  _SHDPRM* out);
    void CalcShdW(uint32_t first, uint32_t last, uint16_t* white, const uint16_t* black,
                  const J2180_WINDOW_INFO& window, _SHDPRM* out);
    void AdjustShdTbl(uint32_t first, uint32_t last, uint16_t* white, const J2180_WINDOW_INFO& window);
    QVResult SendShdData(_SHDPRM* shading, uint32_t size, const J2180_WINDOW_INFO& window);

    // ---- scan set-up and page hand-off (the job's reading thread, device lock held) ----
    void CalcRawWindowInfo();
    void MakeLUTTable();
    // side 0 the front, 0x80 the back.
    QVResult GetImageDataInfo(uint8_t side, QV_IMAGEDATA_INFO* info);
    QVResult GetPaperLength(uint8_t side, uint16_t* lines);
    // Snaps a business card measured at inches to the upright or the crosswise size.
    void SetSimilarSize(double inches);

    // ---- the page threads ----
    // Reading thread of the job: the transfer buffer, rings and page buffers, then the threads.
    QVResult BeginScanningThread();
    // Any thread but the page's own: stops and joins them, resets the page buffers.
    QVResult EndScanningThread();
    // Any thread: every wait in the rings and page buffers returns 0xD0020009.
    void CancelReadImageData();
    QVResult ScanningThread();
    QVResult J620_ImagingThread(int side);
    // Three colour planes of each device line into 24-bit pixels.
    void NewReadDataTo2Pages(const uint8_t* source, uint32_t lines, uint8_t* out);
    void ConvertWinInfo2LrcImgInfo(const J2180_WINDOW_INFO& window, _larch_image_info* out) const;

    // ---- top of the paper and page lengths (device-reading thread) ----
    void GetAve1ScanLine(const uint8_t* line, uint32_t lineBytes, int32_t* mean) const;
    void CalcAveBaseScanLine(const uint8_t* block, uint32_t lines, uint32_t lineBytes, uint8_t* base,
                             int32_t* mean) const;
    uint32_t AutoSkipUpper(const uint8_t* block, uint32_t lineBytes, uint32_t lines, int32_t* mean,
                           int32_t* count) const;
    uint32_t AutoSkipUpperByAveBase(const uint8_t* block, uint32_t lineBytes, uint32_t lines, const uint8_t* base,
                                    int32_t* mean, int32_t* count) const;
    void Larch_UpdateImage2Info(J620_ADF_IMAGE_INFO* info, bool started, uint32_t dropped, uint32_t overScan,
                                bool cardSize) const;
    // 1 too short (the job's error set), 0 otherwise.
    int32_t Larch_ChkMinimumScanImageLength(const J620_ADF_IMAGE_INFO* info, uint32_t minimum, uint32_t overScan);

    // ---- members, in declaration order ----
    J620_USB_INFO m_stUSBInfo{};
    J620_PARA_FROM_EEPROM m_stParaFromEEPROM{};
    J620_CONTROL_PARA m_stControlPara{false, 0x81, 5};
    J620_ADF_IMAGE_INFO m_stADFImageInfo{};
    GAMMA_LUT* m_pGammaCSNml = nullptr;
    GAMMA_LUT* m_pGammaCSDoc = nullptr;
    int32_t m_nA3FirstHalfSide = 0;
    uint16_t m_wPRNUValid = 0;
    uint8_t m_byPRNUPage[256] = {};
    _send_diagnostic_prnu_mode m_stPrnuMode{};
    uint16_t m_wPRNUSlice[2] = {};
    uint8_t m_byPRNUMap[2][5184] = {};
    char m_szFirmwareRevision[5] = {};
    int32_t m_nPaperEdgeMode = 1;
    FACTORY_CLB_NEW m_stFactoryClb{};
    int32_t m_nUseFactoryAGC = 1;
    std::atomic<uint32_t> m_ulImageLength[2] = {};
    // Written by the job's thread, read by the three page threads between their steps.
    std::atomic<bool> m_bCancelRead{false};
    J2180_WINDOW_INFO m_stRawWindowInfo[2]{};
    uint16_t m_szLUTTableJ2180[256] = {};
    _AGCDATA m_stAGCData{};
    std::atomic<bool> m_bA3FirstHalfPending{false};
    J2180_WINDOW_INFO m_stWindowInfo{};
    EFFECTIVE_CLB_NEW m_stEffectiveClb{};
    _AGCPRM m_stAGCPrm[kJ2180Slots]{};
    uint64_t m_ulButtonPressTime = UINT64_MAX;
    bool m_bLongPressLatched = false;
    _2PagesFunc m_st2PagesFunc{};
    // The device-reading thread's transfer buffer: one transfer and its 8 trailer bytes.
    std::vector<uint8_t> m_pWorkArea;
    // The newest lines dropped above the top of the paper (over-scan mode), and its fill.
    std::vector<uint8_t> m_pRemainBuf;
    uint32_t m_ulRemainDataSize = 0;
    // Per pixel and colour the mean of the page's first lines.
    std::vector<uint8_t> m_pTopSearchBuf;
    QVDevCtlJ620_LoopBuffer m_SepImageBuf[2];
    QVDevCtlJ620_AutoBuffer m_ImgAutoBuf[2];
    FirmImageJ2180 m_FirmImage;
    std::thread m_threadScanning, m_threadImagingFront, m_threadImagingBack;

private:
    escape::EscapeCommandLayer Layer();
    // The page threads' buffers, threads and flags as the shared page-thread code takes them.
    escape::EscapePageThreads PageThreads();
    void Fail(const char* function, QVResult code, const char* text,
              std::source_location where = std::source_location::current());
    escape::PrnuState Prnu();
    // The values sent, then one calibration image under the AGC window (lamp as it is).
    QVResult AgcCapture(const _AGCDATA& values, std::vector<uint8_t>& image);
    // A search's start: the slot's AGC window and its image buffer (9 with event 20300 at
    // place when it cannot be had).
    QVResult AgcSearchStart(int slot, const char* function, uint8_t place, std::vector<uint8_t>& image);
    // Optical error code on the device and event 10000.
    void OpticalError(uint8_t code, uint32_t value, uint8_t place, uint8_t location);
    // The device condition of a status that shows an error, logged; 0 without one.
    QVResult StatusCondition(const char* function, const J620_DEVICE_STATUS& status);
    // The slot's effective calibration is no longer current (and no longer in the device).
    void Outdate(int slot);
    void ForgetFactoryData();

    // Set by InitFactoryData(.., true), taken by DoCreateDevice (creation, device lock held).
    bool m_bCalibrationDue = false;
    // The last creation left its calibration to the worker (main thread).
    bool m_bCalibrationLeft = false;
    // Ends the worker's calibration early; cleared by each creation. Set under m_stopMutex,
    // which m_stopWake's waits hold.
    std::atomic<bool> m_bStopCalibration{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    // Made on the first calibration left to it; ended first in the destructor, since its job
    // works on the calibration members.
    std::unique_ptr<SerialWorker> m_calibrationWorker;
};

} // namespace qv
