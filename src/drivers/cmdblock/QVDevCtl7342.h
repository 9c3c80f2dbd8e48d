// The device class of the first-generation command-block scanners (product ids 0x1096,
// 0x10E6, 0x10F2) and the base of every command-block scanner class. It speaks the
// command-block protocol over the bound USB transport, runs device creation, the
// preparation of a job and the sheet cycle, polls the scan button, reads the diagnostic
// texts and supplies the page-correction hooks of the image thread.
//
// Threads: the main thread (creation, properties), the button-detector thread
// (DoButtonDectect) and a job's reading and image threads use one object; every command
// runs under the transport's device lock held by the caller, so the class takes no lock
// of its own. Members written here are written only by the thread holding that lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <source_location>
#include <span>
#include <vector>

#include "devicectl/QVDevCtl.h"
#include "core/services/ShellGlobals.h"
#include "drivers/cmdblock/CmdBlockCodec.h"
#include "drivers/cmdblock/CmdBlockRecords.h"
#include "drivers/cmdblock/DiagnosticTexts.h"
#include "drivers/cmdblock/PageImageBuffer.h"
#include "platform/imaging/QvSvcTypes.h"

namespace qv {

class QVDevCtl7342 : public QVDevCtl {
public:
    static constexpr const char* DEVICE_CLR_FILE = "zk-7342RTW3.icm";
    static constexpr const char* GAMMA_CONVERT_FILE = "Docmode.gmm";
    static constexpr const char* CS_GAMMA_CONVERT_FILE = "CSNmlMode.gmm";
    static constexpr const char* CS_DOC_GAMMA_CONVERT_FILE = "CSDocMode.gmm";

    // Main thread.
    QVDevCtl7342();
    ~QVDevCtl7342() override;

    // ---- QVDevCtl slots ----
    // Main thread: initialisation, creation, release, properties and the start of a job.
    QVResult DoInitailize(std::string* profileName) override;
    QVResult DoCreateDevice() override;
    QVResult DoReleaseDevice() override;
    QVResult DoReadCustProps(uint16_t id, QV_PROPVALUE* value) override;
    QVResult DoWriteCustProp(uint16_t id, QV_PROPVALUE value) override;
    QVResult CreateMainScanThread() override;
    QVResult DoCheckDeviceCondition() override;
    QVResult DoCheckScanReady() override;
    // Button-detector thread, under the device lock.
    QVResult DoButtonDectect(bool* pressed) override;
    // Whichever thread holds the device lock for the failed step.
    QVResult DoCheckReturnError(QVResult code) override;
    // Main thread, from Start.
    QVResult DoCheckPropList() override;
    // Reading thread, under the device lock: preparation and the sheet cycle.
    QVResult DoScanModeSetting() override;
    QVResult DoSetWindowInfo() override;
    QVResult DoADFCheck() override;
    QVResult DoSendLUTTable() override;
    QVResult DoTryLampOn() override;
    QVResult DoLoadPaper(bool* firstSheet, bool* paperEnd) override;
    QVResult DoStartScan() override;
    QVResult DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize) override;
    QVResult DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info) override;
    QVResult DoScanDelay(bool firstSheet, uint64_t* startUs) override;
    QVResult DoClearDeviceDataBuf(bool afterError) override;
    // Image thread: the page-correction hooks.
    QVResult DoStartImageProcessing(ImageDescription** desc, QV_IMAGE_PARAMS* params) override;
    QVResult DoFinishImageProcessing() override;
    QVResult DoPrepareOptionImageProcessParams(QV_SCAN_IMAGE* page, void** option) override;
    QVResult DoSingleFacePreProcess(QVIMG** img, ImageDescription** desc, bool front,
                                    QV_IMAGE_PARAMS* params) override;
    QVResult DoDistortion(QVIMG** img, ImageDescription** desc, bool front) override;
    bool FaceKeptByClassSteps(const ImageDescription& face, bool front, const QV_IMAGE_PARAMS& params) override;
    // Any thread holding the device lock.
    QVResult DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3) override;
    QVResult DoClearCount(uint8_t which) override;
    QVResult E2TRead(char* buffer, uint32_t capacity, uint32_t* received) override;
    // Reading thread.
    QVResult DoCheckQTThreadSafe() override;
    // Image thread.
    bool IsA3CarrierSheetSize(uint32_t length) override;
    QVResult CreateSvcImgGlobalParams(QVSVC_IMAGE_GLOBAL_PARAMS* params) override;

    // ---- slots 40 to 45 (any thread holding the device lock) ----
    virtual QVResult GetProperError();
    virtual QVResult SetWindow(const QV7342_WINDOW_INFO* front, const QV7342_WINDOW_INFO* back);
    virtual QVResult GetImageDataInfo(uint8_t window, QV_IMAGEDATA_INFO* info);
    virtual QVResult GetPaperLength(uint8_t window, uint16_t* length);
    virtual QVResult SetFirstReadDate();
    virtual QVResult RequestSense(QV7342_SENSE* sense);

    // ---- commands (any thread holding the device lock) ----
    QVResult RawWriteCommand(const uint8_t* cdb, uint32_t length);
    QVResult RawReadStatus(uint8_t* status);
    QVResult TestUnitReady();
    QVResult GetHardwareInfo(QV7342_HARDWARE_INFO* info);
    QVResult GetHardwareStatus(QV7342_HARDWARE_STATUS* status);
    QVResult ModeSelect(std::span<const uint8_t> page);
    QVResult Scan(uint8_t selector);
    static void MakeWindowDescriptor(uint8_t* descriptor, const QV7342_WINDOW_INFO* info);
    QVResult GetImageData(uint8_t window, uint8_t* buffer, uint32_t requested, uint32_t* received);
    QVResult CheckImageDataIsReady(uint8_t window, uint32_t count);
    QVResult SendLUT(uint8_t kind, std::span<const uint8_t> table);
    QVResult PaperControl(bool feed);
    QVResult LampControl(bool on);
    QVResult CancelReadImageData();

    // ---- diagnostic texts (any thread holding the device lock) ----
    QVResult GetHoseiParams(QV7342_HOSEI_PARAMS* params);
    QVResult GetOffset(QV7342_OFFSET* offset);
    QVResult GetSelfTestDate(uint8_t* first, uint8_t* second, uint8_t* third);
    QVResult SetSelfTestDate(uint8_t year, uint8_t month, uint8_t day);
    static int32_t GetDoubleFromByte(const uint8_t* bytes);

    // Reading thread: replaces an automatic or business-card size by the nearest fixed one.
    void SetSimilarSize(double lengthInches);

    // ---- members, in declaration order ----
    QV7342_WINDOW_INFO m_stWindowInfo{};
    uint8_t m_ucLastStatus = 0;
    GAMMA_LUT* m_pCSNmlGammaLUT = nullptr;
    GAMMA_LUT* m_pCSDocGammaLUT = nullptr;
    uint32_t m_ulQDDistHandle = 0;
    QV7342_HOSEI_PARAMS m_stHoseiParams{};
    QV7342_OFFSET m_stOffset{};
    // Set on the main thread once the controller has restarted the power-off timer; read by the
    // button poll.
    std::atomic<bool> m_bPowerOffTimerReset{false};

    // The most image bytes one page may bring; a test lowers it to see a page end there.
    uint64_t m_ullPageImageLimit = cmdblock::kMaxPageImageBytes;

    // A product id and the 16-character product text INQUIRY must answer for it
    // (nullptr: any text).
    struct ProductText {
        uint16_t productId;
        const char* text;
    };

protected:
    // Cuts the face to `rect` and replaces it by the cut; a rectangle without extent keeps
    // the whole face, as the framework's crop needs a non-empty one.
    QVResult CutFaceTo(const char* function, QvSvcRect rect, QVIMG** img, ImageDescription** desc);

    // INQUIRY, then the vendor and the product text of the bound product id; keeps the
    // firmware revision.
    QVResult CheckIdentity(const char* function, std::span<const ProductText> products, const char* inquiryFailText);

    // The limits and console texts of the property checks of one family.
    struct PropListRules {
        double maxCustWidth, maxCustLength; // inches
        double maxWidthDots, maxLengthDots; // inches times dots per inch
        bool checkMixedPaperSize;
        const char *xResText, *yResText, *widthText, *lengthText, *widthDotsText, *lengthDotsText;
        const char *blankSkipText, *directionText, *inclinationText;
    };
    QVResult CheckPropList(const char* function, const PropListRules& rules);

    // One command exchange: command block, optional data out or in, status block.
    struct Transaction {
        const char* function = "";   // operation name for the lines
        const char* logName = "";    // command-log name
        cmdblock::Cdb cdb;
        std::span<const uint8_t> dataOut;
        uint8_t* dataIn = nullptr;   // zeroed before the transfer
        uint32_t dataInLength = 0;
        uint32_t* received = nullptr;
        // Bytes of the reply the record reads; a shorter reply fails the exchange. The
        // default asks for the whole length; 0 takes a reply of any length.
        uint32_t replyUsed = UINT32_MAX;
        bool logDataOut = true;
        bool logDataIn = true;
        bool logEntries = true;
        bool consoleOnNotGood = true;
        const char* outFailText = "Sending data to device (out) failed";
        const char* inFailText = "Receiving data (in) failed";
        const char* statusFailText = "Receiving status byte failed";
    };
    // Runs steps 2 to 9; decode (may be empty) sees the bytes that arrived.
    QVResult Run(const Transaction& t, const std::function<void(std::span<const uint8_t>)>& decode = {});

    // A diagnostic text exchange: SEND DIAGNOSTIC with the text, then optionally RECEIVE
    // DIAGNOSTIC into reply.
    struct DiagExchange {
        const char* function = "";
        const char* logName = "";
        std::vector<uint8_t> params;      // the text and its parameters
        uint16_t allocation = 0;          // 0: no answer
        uint8_t* reply = nullptr;
        uint32_t replyCapacity = 0;       // bytes read at most
        uint32_t* received = nullptr;
        uint32_t minimumReply = 0;        // a shorter answer is a read failure
        bool endTimeEntry = true;
        bool logEntries = true;           // false: nothing goes to the command log
        const char* outFailText = "Sending parameter list to device (out) failed";
        const char* status1FailText = "Receive status byte for 1st command failed";
        const char* status2FailText = "Receiving status byte for 2nd command failed";
    };
    QVResult RunDiag(const DiagExchange& d);
    // A diagnostic text whose answer must fill reply.
    static DiagExchange DiagQuery(const char* function, const cmdblock::DiagCommand& command, std::span<uint8_t> reply);

    // Steps the two exchanges share; their console lines carry the caller's line.
    // 0, or kQVErrDeviceNotCreated with its lines.
    QVResult CheckCreated(const char* function, std::source_location where = std::source_location::current());
    // A data phase failed: keeps the transport's error and answers code with its line.
    QVResult DataPhaseFailed(const char* function, QVResult code, const char* text,
                             std::source_location where = std::source_location::current());
    // A reply came shorter than the bytes its record reads: reads the status block so the
    // exchange stays in step and keeps it. A status that is not GOOD is what the device
    // has to say (a CHECK CONDITION leaves sense waiting for the caller's REQUEST SENSE);
    // with GOOD the read fails.
    QVResult ShortReply(const char* function, const char* text,
                        std::source_location where = std::source_location::current());
    // Keeps the final status; kQVErrCmdStatusNotGood with its lines when it is not GOOD.
    QVResult FinalStatus(const char* function, uint8_t status, bool console,
                         std::source_location where = std::source_location::current());
    // The transport is open; otherwise its line, and false.
    bool TransportValid(const char* function, std::source_location where = std::source_location::current());

    // The device command log, written when the process-wide log mode is 1.
    void CommandLog(uint32_t kind, uint32_t number, const char* name, std::span<const uint8_t> bytes);
    bool CommandLogOn() const;

    // The reading window of the current face selection: 0x00 front or both, 0x80 back.
    uint8_t ReadingWindow() const;
};

} // namespace qv
