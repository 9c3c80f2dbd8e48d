// The device class of the J620 sheet-fed scanner (product id 0x1156, hardware type 20) and
// the J620M (0x117F, type 21), and the base of the J2460 classes. It speaks the escape-code
// protocol over the bound USB transport: two-byte commands, one status byte, fixed-length
// replies and bare image reads. Here: the command layer, device creation with the
// firmware check and download, the data kept in the device's two memories, the scan
// preparation, the per-sheet start and the page hand-off.
//
// Threads: every command runs on the caller's thread while it holds the transport's device
// lock (creation, properties, the job's reading thread); the class takes no lock of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "devicectl/QVDevCtl.h"
#include "drivers/escape/EscapeCommandLayer.h"
#include "drivers/escape/EscapePageThreads.h"
#include "drivers/escape/EscapeProtocol.h"
#include "drivers/escape/EscapeRecords.h"
#include "drivers/escape/EscapeReplies.h"
#include "drivers/escape/FirmImage.h"
#include "drivers/escape/FirmwareFiles.h"
#include "drivers/escape/WindowDescriptor.h"

namespace qv {

// The acknowledgement toggle of every escape-code class; it only shapes trace records.
// Touched only by exchanges, which the device lock serialises.
extern std::atomic<int> nACK;

// The option record of a page, made for the page processing and freed by the image thread.
struct J620_OPTION_PARAMS {
    uint8_t bUseLength;  // 1: ulLength is the page's real height
    uint32_t ulWidth;    // the expected paper's width in pixels
    uint32_t ulLength;   // lines
};

// The window size of a page-size code in 1/1200 inch; false for a code the family does not know.
bool J620PageSize(uint32_t code, double custWidth, double custLength, uint32_t* width, uint32_t* length);

struct J620_CALIBRATION {
    int nLastSendAGC_SHD = -1;
    uint64_t nAGCNextTime = 0;
    uint32_t nScanCountForAGC = 0;
    uint32_t nAGCTimeUseNo = 0;
    _AGCPRM stAGCPrm[4]{};
    _SHDPRM stShdPrm[4]{};
    bool bRunScanning = false;
};

class QVDevCtlJ620 : public QVDevCtl {
public:
    static constexpr const char* DEVICE_CLR_FILE = "Quorvane J620.icm";
    static constexpr const char* GAMMA_CONVERT_FILE = "Docmode.gmm";
    static constexpr const char* BIZCARD_GAMMA_CONVERT_FILE = "Bizmode.gmm";

    // Main thread.
    QVDevCtlJ620();
    ~QVDevCtlJ620() override;

    // ---- QVDevCtl slots ----
    // Main thread: initialisation, creation, release and properties.
    QVResult DoInitailize(std::string* profileName) override;
    QVResult DoCreateDevice() override;
    QVResult DoReleaseDevice() override;
    QVResult DoReadCustProps(uint16_t id, QV_PROPVALUE* value) override;
    QVResult DoWriteCustProp(uint16_t id, QV_PROPVALUE value) override;
    QVResult CreateMainScanThread() override;
    QVResult DoCheckDeviceCondition() override;
    QVResult DoCheckScanReady() override;
    QVResult DoButtonDectect(bool* pressed) override;
    QVResult DoCheckReturnError(QVResult code) override;
    QVResult DoCheckPropList() override;
    // Reading thread.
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
    // Image thread.
    QVResult DoStartImageProcessing(ImageDescription** desc, QV_IMAGE_PARAMS* params) override;
    QVResult DoFinishImageProcessing() override;
    QVResult DoPrepareOptionImageProcessParams(QV_SCAN_IMAGE* page, void** option) override;
    QVResult DoSingleFacePreProcess(QVIMG** img, ImageDescription** desc, bool front,
                                    QV_IMAGE_PARAMS* params) override;
    QVResult DoDistortion(QVIMG** img, ImageDescription** desc, bool front) override;
    // Any thread holding the device lock.
    QVResult DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3) override;
    QVResult DoClearCount(uint8_t which) override;
    QVResult DoCheckQTThreadSafe() override;
    bool IsA3CarrierSheetSize(uint32_t value) override;
    bool FaceKeptByClassSteps(const ImageDescription& face, bool front, const QV_IMAGE_PARAMS& params) override;
    QVResult E2TRead(char* buffer, uint32_t length, uint32_t* copied) override;

    // ---- transport (any thread holding the device lock) ----
    // Reads and judges one status byte after command (its operation byte names the records).
    QVResult RawReadStatus(const char* command);
    // The result a command reports for a failed status: a NAK is explained by the hardware status.
    QVResult ConvertHardwareErr(QVResult code);
    // The device condition for a device error byte or a result code.
    QVResult GetProperError(QVResult code);

    // ---- device commands (any thread holding the device lock) ----
    QVResult GetHardwareStatus(J620_DEVICE_STATUS* status);
    QVResult GetHardwareInfo(J620_HARDWARE_INFO* info);
    QVResult GetADFInformation(J620_ADF_INFO* info);
    QVResult GetThermistor(_J620_THERMISTOR_INFO* info);
    QVResult SecondE2TRead(uint8_t* buffer, uint32_t length, uint32_t* copied);
    QVResult E2TWrite(uint32_t address, uint32_t length, const char* data);
    QVResult SecondE2TWrite(uint32_t address, uint32_t length, const char* data);
    QVResult E2PWrite();
    QVResult SecondE2TInitialize();
    QVResult ModeSelectPaperLengthDetec(bool on);
    QVResult ModeSelectOverScan(bool on);
    QVResult ModeSelectDoubleFeedDetec(uint8_t value);
    QVResult DoEnergySavingSetting(char value);
    QVResult LampControl(bool on);
    QVResult PaperControl(bool feed);
    QVResult PowerLEDCtl(uint8_t value);
    QVResult ShowOpticalErr(uint8_t code);
    QVResult CancelScan();
    QVResult SwitchFirmware(uint8_t target);
    QVResult DownloadFirmwareToDevice(escape::J620_FIRMWARE_TBL* table);
    // The image-data request pair and the bare read that follows either.
    QVResult GetLittleImageDataCmd();
    QVResult GetImageDataCmd();
    QVResult GetImageData(uint8_t* buffer, uint32_t length, uint32_t* received);

    // ---- window, calibration uploads and image data (any thread holding the device lock) ----
    // tableLength: bytes of the shading table, read by the shading-parameter kind only.
    QVResult SetWindow(const J620_WINDOW_INFO* window, enmJ620WndDescType kind, uint32_t tableLength);
    // Each fills all 72 bytes of out.
    void MakeWindowDescriptor(uint8_t* out, const J620_WINDOW_INFO* window);
    void MakeWindowDescriptorForAGC(uint8_t* out, const J620_WINDOW_INFO* window);
    void MakeWindowDescriptorForShading(uint8_t* out, const J620_WINDOW_INFO* window);
    void MakeWindowDescriptorForSendShadingParams(uint8_t* out, const J620_WINDOW_INFO* window, uint32_t tableLength);
    QVResult SendAGCParameter(const uint8_t* data, uint32_t length);
    QVResult GetAGCParameter(uint8_t* buffer, uint32_t length);
    // The header, then the table as a second transfer.
    QVResult SendShdB(const uint8_t* header, uint32_t headerLength, const uint16_t* table, uint32_t tableBytes);
    QVResult SendShdW(const uint8_t* header, uint32_t headerLength, const uint16_t* table, uint32_t tableBytes);
    QVResult SendLUT(const char* table, uint32_t length);
    QVResult StartGetImageDataOfPage();
    QVResult GetImageLenInfo(J620_ADF_IMAGE_INFO* info);
    // One block of calibration lines: D2, then a bare read of length bytes.
    QVResult GetImg(uint8_t* buffer, uint32_t length);

    // ---- firmware (creation thread, device lock held) ----
    QVResult DownloadFirmware();
    // path: the chosen file; revision: its four characters and a NUL. 0 even when none was
    // found (found false); -50 for a missing argument.
    int16_t GetNalFileName(std::string* path, char* revision, bool* found);
    // The caller frees *table with free(). -50 for a missing argument.
    int16_t ReadFirmwareFile(const std::string& path, escape::J620_FIRMWARE_TBL** table);

    // ---- gain and offset calibration (reading thread, device lock held) ----
    // Keeps the cached result of the scan's resolution class or measures and sends a new one.
    QVResult DoAGC();
    // Measures into prm->stAGC unless prm is already valid.
    QVResult DoAGCID(int resClass, _AGCPRM* prm);
    // Lamp off: both offsets, and whether a face failed.
    QVResult AdjustOffset(int resClass, _AGCDATA* agc, bool* failFront, bool* failBack);
    // Lamp on: both gains with the target levels lowered by levelStep.
    QVResult AdjustGain(int resClass, _AGCDATA* agc, bool* failFront, bool* failBack, uint16_t levelStep);

    // ---- shading calibration (reading thread, device lock held) ----
    // Sends the cached table of the scan's resolution class, or measures, sends and caches one.
    QVResult DoShading();
    // Measures both references and fills the headers, the table and ulSize; bEnable stays.
    QVResult MakeShdPrm(uint32_t xRes, _SHDPRM* shd);
    QVResult SendShdData(_SHDPRM* shd, uint32_t bytes);

    // ---- the page threads ----
    // Reading thread of the job (device lock held): sizes the buffers and starts the
    // device-reading thread and an imaging thread per scanned side.
    QVResult BeginScanningThread();
    // Any thread but the page's own: stops and joins them, resets the page buffers.
    QVResult EndScanningThread();
    // Any thread: every waiting ring and page-buffer operation returns 0xD0020009.
    void CancelReadImageData();
    // The device-reading thread's body and an imaging thread's (side 0 front, 1 back).
    QVResult ScanningThread();
    QVResult J620_ImagingThread(int side);
    // Splits lines source lines into a front and a (mirrored) back block; either may be null.
    void NewReadDataTo2Pages(const uint8_t* source, uint32_t lines, uint8_t* front, uint8_t* back);
    void ConvertWinInfo2LrcImgInfo(const J620_WINDOW_INFO& window, _larch_image_info* out) const;

    // ---- scan preparation and page hand-off (the job's reading thread, device lock held) ----
    // The raw windows of both sides from the asked window and the memory's corrections.
    void CalcRawWindowInfo();
    // The gamma curve into the base's 256-entry table, and the device's 4096 words made of it.
    void MakeLUTTable();
    std::vector<uint16_t> ToneTableWords() const;
    // side 0 the front, 0x80 the back.
    QVResult GetImageDataInfo(uint8_t side, QV_IMAGEDATA_INFO* info);
    QVResult GetPaperLength(uint8_t side, uint16_t* lines);
    // Snaps a business card measured at inches to the upright or the crosswise size.
    void SetSimilarSize(double inches);

    // ---- device memories (device lock held) ----
    QVResult SetFirstReadDate();
    QVResult GetParamsFromEEPROM();
    QVResult Load_PRNU();
    QVResult Save_PRNU();

    // ---- members, in declaration order ----
    J620_USB_INFO m_stUSBInfo{};
    J620_PARA_FROM_EEPROM m_stParaFromEEPROM{};
    J620_WINDOW_INFO m_stWindowInfo{};
    J620_CONTROL_PARA m_stControlPara{false, 0x81, 5};
    J620_ADF_IMAGE_INFO m_stADFImageInfo{};
    uint16_t m_usPRNUValid = 0;
    uint8_t m_ucPRNUList[256] = {};
    _send_diagnostic_prnu_mode m_stPRNUMode{};
    uint16_t m_usSlice[2] = {};
    uint8_t m_ucPRNUMap[2][5184] = {};
    char m_szFirmRevision[5] = {};
    _2PagesFunc m_st2PagesFunc{};
    J620_CALIBRATION m_stCalibration{};
    // Written by the imaging threads, read by the job's thread once they are joined.
    std::atomic<uint32_t> m_ulImageLines[2] = {};
    std::atomic<bool> m_bScanningThreadRun{false};
    J620_WINDOW_INFO m_stRawWindowInfo[2]{};
    // The device-reading thread's work area: one transfer and its trailer.
    std::vector<uint8_t> m_ReadData;
    QVDevCtlJ620_LoopBuffer m_SepImageBuf[2];
    QVDevCtlJ620_AutoBuffer m_ImgAutoBuf[2];
    FirmImage m_FirmImage;
    std::thread m_hScanningThread, m_hImagingThreadFront, m_hImagingThreadBack;

protected:
    // The ADF bits the scan steps read, from whichever ADF record the model answers.
    struct AdfBits {
        bool coverOpen, noPaper, top, scanButton, calibReset, noNextSheet, longPress, sleep;
    };
    // The bits of a J620, J2460 or J2460i record; a record without a bit reports it clear.
    template <class Adf>
    static AdfBits BitsOf(const Adf& a)
    {
        AdfBits b{};
        b.coverOpen = a.bfADFCoverOpen;
        b.noPaper = a.bfNoPaper;
        b.top = a.bfTop;
        b.scanButton = a.bfScanButton;
        b.calibReset = a.bfCalibReset1 || a.bfCalibReset2;
        b.noNextSheet = a.bfNoNextSheet;
        if constexpr (requires { a.bfLongPress; })
            b.longPress = a.bfLongPress;
        return b;
    }
    virtual QVResult ReadAdfBits(AdfBits* bits);
    // The console texts that differ between the J620 and the J2460 steps.
    struct ScanTexts {
        const char* adfCheck;
        const char* loadPaper;
        const char* startScan;
        const char* coverOpen;
        const char* paperJam;
        const char* paperControl;
        const char* adfRead;
        const char* eeprom;
        const char* setWindow;
        const char* beginThread;
    };
    virtual const ScanTexts& Texts() const;

    // One exchange of a command after its argument checks; see the shapes in EscapeProtocol.h.
    using Exchange = escape::EscapeExchange;
    QVResult Run(const Exchange& x);

    // A control-with-data command with one parameter byte.
    QVResult SendByte(const char* function, uint8_t op, uint8_t value, uint8_t eventCode = 0);
    void MakeDescriptor(const char* function, uint8_t* out, const J620_WINDOW_INFO* window, enmJ620WndDescType kind,
                        uint32_t tableLength);

    // 0, or kQVErrDeviceNotCreated with its text line.
    QVResult CheckCreated(const char* function);
    // The record of a failure: the system event log during a job, the trace ring otherwise.
    void LogRecord(const uint8_t* record, uint16_t length, uint8_t eventCode, bool transfer);
    void TransferFailed(uint8_t op, bool commandSent, uint8_t eventCode, uint8_t step);
    void TraceSent(uint8_t op, std::span<const uint8_t> bytes, uint32_t pad = 0);
    void TraceReceived(std::span<const uint8_t> bytes, uint32_t count);
    void TraceReceived(std::span<const uint8_t> bytes) { TraceReceived(bytes, uint32_t(bytes.size())); }
    // Console line and, under the trace mask, a text line.
    void Fail(const char* function, QVResult code, const char* text,
              std::source_location where = std::source_location::current());
    // The page threads' buffers, threads and flags as the shared page-thread code takes them.
    escape::EscapePageThreads PageThreads();

    // One trial of the gain and offset searches: the block sent, one line block read.
    QVResult AgcMeasure(const _AGCDATA& block, uint8_t* buffer, uint32_t length);
    // Both faces' bisection of one search over pixels first..last of every row.
    struct AgcRule;
    QVResult AgcSearch(const AgcRule& rule, uint32_t first, uint32_t last, _AGCDATA* agc,
                       bool* failFront, bool* failBack);
    // Reads the whole EEPROM image (256 bytes).
    QVResult ReadEeprom(uint8_t (&image)[256]);
    // Downloads a table already read and checked; owns nothing.
    QVResult SendFirmware(escape::J620_FIRMWARE_TBL* table, bool* done);
    // The product text of the bound product id in the main firmware and its event-log name.
    virtual bool ExpectedProduct(uint16_t productId, const char** product, const char** deviceName) const;
};

} // namespace qv
