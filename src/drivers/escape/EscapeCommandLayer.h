// The command layer every escape-code class shares (the J620 line and the J2180 line): one
// exchange in each shape, the status byte, the device condition behind a refusal, the
// device commands both lines have byte for byte, the two device memories, the identity
// check, and the firmware choice and download. A device class makes one on the stack
// around itself for each call (it holds only pointers) and keeps its own members; what
// differs between the lines is the EscapeLine it passes.
//
// Threads: the caller's, holding the transport's device lock; the layer takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <span>
#include <string>

#include "core/ResultCodes.h"
#include "drivers/escape/EscapeProtocol.h"
#include "drivers/escape/EscapeRecords.h"
#include "drivers/escape/EscapeReplies.h"
#include "drivers/escape/FirmwareFiles.h"

namespace qv {

class QVDevCtl;

namespace escape {

// What sets one line of escape-code classes apart from the other.
struct EscapeLine {
    const char* className;  // prefix of the operation names in markers and text lines
    const char* source;     // source path of the console lines
    // The J2180 line: device errors 0x48 and 0x49 have conditions of their own, a refusal
    // the hardware status cannot explain fails every exchange, and the image-length reply
    // carries the request-end bit.
    bool j2180 = false;
};

// One exchange of a command after its argument checks; see the shapes in EscapeProtocol.h.
struct EscapeExchange {
    const char* function = "";          // qualified name for the lines
    uint8_t op = 0;
    uint8_t eventCode = 0;              // 0: the command table's
    std::span<const uint8_t> data1;     // control with data: the transfers out
    std::span<const uint8_t> data2;
    std::span<const uint8_t> traced;    // bytes of the send trace (default data1)
    uint32_t tracedPad = 0;             // zero bytes after them, outside the count
    uint8_t* reply = nullptr;           // queries: zeroed, then filled
    uint32_t replyAsked = 0;
    uint32_t replyRequired = 0;         // fewer bytes received is a short reply
    uint32_t* received = nullptr;
    uint32_t replyTraced = UINT32_MAX;  // reply bytes put in the received trace
    uint8_t data1FailStep = kStepFirstData;
    QVResult data1FailCode = kResDataWrite;
    bool convertFinalStatus = true;     // false: the final status result as it is
};

// "<class>::<operation>", kept alive for the call.
class OpName {
public:
    OpName(const EscapeLine& line, const char* op) : m_name(std::string(line.className) + "::" + op) {}
    operator const char*() const { return m_name.c_str(); }

private:
    std::string m_name;
};

// The PRNU defect data of a class, by reference to the class's own members.
struct PrnuState {
    uint16_t& valid;
    uint8_t (&page)[256];
    uint16_t (&slice)[2];
    uint8_t (&maps)[2][5184];
    J620_PARA_FROM_EEPROM& params;
    const char* revision;  // the firmware's; before "0000" it keeps no PRNU data
};

class EscapeCommandLayer {
public:
    // revision: where GetHardwareInfo keeps the device's firmware revision (5 bytes).
    EscapeCommandLayer(QVDevCtl& device, const EscapeLine& line, char* revision);

    const EscapeLine& Line() const { return m_line; }

    // ---- transport ----
    QVResult Run(const EscapeExchange& x);
    QVResult RawReadStatus(const char* command);
    QVResult ConvertHardwareErr(QVResult code);
    QVResult GetProperError(QVResult code);
    QVResult CheckCreated(const char* function);
    void Fail(const char* function, QVResult code, const char* text,
              std::source_location where = std::source_location::current());

    // ---- commands both lines have ----
    QVResult GetHardwareStatus(J620_DEVICE_STATUS* status);
    QVResult GetHardwareInfo(J620_HARDWARE_INFO* info);
    QVResult GetThermistor(_J620_THERMISTOR_INFO* info);
    QVResult E2TRead(char* buffer, uint32_t length, uint32_t* copied);
    QVResult SecondE2TRead(uint8_t* buffer, uint32_t length, uint32_t* copied);
    QVResult E2TWrite(uint32_t address, uint32_t length, const char* data);
    QVResult SecondE2TWrite(uint32_t address, uint32_t length, const char* data);
    QVResult E2PWrite();
    QVResult SecondE2TInitialize();
    QVResult CancelScan();
    // A control-with-data command with one parameter byte.
    QVResult SendByte(const char* op, uint8_t opByte, uint8_t value, uint8_t eventCode = 0);
    QVResult ShowOpticalErr(uint8_t code);
    QVResult SwitchFirmware(uint8_t target);
    QVResult DownloadFirmwareToDevice(J620_FIRMWARE_TBL* table);
    QVResult GetLittleImageDataCmd();
    QVResult GetImageDataCmd();
    QVResult StartGetImageDataOfPage();
    QVResult GetImageData(uint8_t* buffer, uint32_t length, uint32_t* received);
    QVResult GetImg(uint8_t* buffer, uint32_t length);
    QVResult SendAGCParameter(const uint8_t* data, uint32_t length);
    QVResult GetAGCParameter(uint8_t* buffer, uint32_t length);
    QVResult SendShdB(const uint8_t* header, uint32_t headerLength, const uint16_t* table, uint32_t tableBytes);
    QVResult SendShdW(const uint8_t* header, uint32_t headerLength, const uint16_t* table, uint32_t tableBytes);
    QVResult SendLUT(const char* table, uint32_t length);
    QVResult GetImageLenInfo(J620_ADF_IMAGE_INFO* info);
    // A null ADF record: event 21000 even while no scan runs, and 0xD0000001.
    QVResult NullAdfRecord();
    // The 72 bytes of a window block, already built.
    QVResult SendWindowBlock(const uint8_t* block);

    // ---- device memories ----
    QVResult ReadEeprom(uint8_t (&image)[256]);
    QVResult DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3);
    QVResult DoClearCount(uint8_t which);
    QVResult SetFirstReadDate();
    QVResult LoadPrnu(PrnuState s);
    QVResult SavePrnu(PrnuState s);
    // Writes the connection event of a fresh EEPROM image (100, or 1001 with the device's
    // pending record); true when that record was pending.
    bool LogConnectionEvent(const uint8_t (&image)[256], uint8_t usbPower);

    // ---- identity ----
    // productId -> the main firmware's product text and the model's event-log name.
    using ExpectedProduct = std::function<bool(uint16_t, const char**, const char**)>;
    // Boot and main firmware identities; on a match the revision and USB power go to the
    // property block.
    QVResult CheckDeviceCondition(const ExpectedProduct& expected);

    // ---- firmware ----
    int16_t GetNalFileName(std::string* path, char* revision, bool* found);
    int16_t ReadFirmwareFile(const std::string& path, J620_FIRMWARE_TBL** table);
    // 0 when the device runs a suitable main firmware (sent: whether this call sent one),
    // else 0x10009.
    QVResult DownloadFirmware(bool* sent);

private:
    QVResult MemoryRead(const char* function, uint8_t op, char* buffer, uint32_t length, uint32_t* copied,
                        uint8_t (&image)[256], uint32_t traced);
    QVResult EepromWrite(const char* function, uint8_t op, uint32_t address, uint32_t length, const char* data);
    QVResult SendShading(const char* op, uint8_t opByte, const uint8_t* header, uint32_t headerLength,
                         const uint16_t* table, uint32_t tableBytes);
    void LogRecord(const uint8_t* record, uint16_t length, uint8_t eventCode, bool transfer);
    void TransferFailed(uint8_t op, bool commandSent, uint8_t eventCode, uint8_t step);
    void TraceSent(uint8_t op, std::span<const uint8_t> bytes, uint32_t pad = 0);
    void TraceReceived(std::span<const uint8_t> bytes, uint32_t count);
    void TraceReceived(std::span<const uint8_t> bytes) { TraceReceived(bytes, uint32_t(bytes.size())); }
    // The result of a refused status the hardware status could not explain.
    QVResult Refused(QVResult status, bool mustFail);

    QVDevCtl& m_dev;
    const EscapeLine& m_line;
    char* m_revision;
};

} // namespace escape
} // namespace qv
