// The device commands of the J620 class: status, identity and ADF queries, the two device
// memories, modes, lamp, paper, LED, cancel, the firmware commands and the image-data
// requests. Each is one exchange of the transport (QVDevCtlJ620Transport.cpp).
#include <algorithm>
#include <cstring>

#include "core/log/Log.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

using namespace escape;

namespace {

struct StatusEvent {
    uint8_t first, last;
    uint32_t event;
    uint16_t level;
};
constexpr StatusEvent kStatusEvents[] = {
    {0x41, 0x41, 300, kEvtLevelWarn}, {0x43, 0x43, 300, kEvtLevelWarn}, {0x45, 0x46, 300, kEvtLevelWarn},
    {0x48, 0x49, 300, kEvtLevelWarn}, {0x42, 0x42, 301, kEvtLevelErr},  {0x44, 0x44, 302, kEvtLevelErr},
    {0x11, 0x18, 1000, kEvtLevelErr}, {0x20, 0x22, 1100, kEvtLevelErr}, {0x81, 0x8D, 1100, kEvtLevelErr},
};
constexpr uint8_t kShutterClosed = 0x47;
constexpr uint32_t kEventBadArgument = 21000;

} // namespace

QVResult QVDevCtlJ620::GetHardwareStatus(J620_DEVICE_STATUS* status)
{
    static constexpr const char* fn = "QVDevCtlJ620::GetHardwareStatus";
    Marker marker(fn);
    if (!status)
        return kQVErrArgument;
    uint8_t reply[kHardwareStatusReplySize];
    if (QVResult r = Run({.function = fn, .op = kOpHardwareStatus, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = sizeof reply}))
        return r;
    DecodeDeviceStatus(reply, *status);
    if (!status->bErrorFlag)
        return 0;
    const uint8_t code = status->ucErrorCode;
    uint8_t record[8] = {};
    const uint16_t code16 = code;
    std::memcpy(&record[4], &code16, 2);
    record[6] = Command(kOpHardwareStatus).eventCode;
    record[7] = 0x20;
    for (const StatusEvent& e : kStatusEvents)
        if (code >= e.first && code <= e.last)
            WriteSysLog("J620M", e.event, e.level, 1, record[6], sizeof record, record, kEvtInsertDeviceName,
                        kEvtInsertEnd);
    if (code == kShutterClosed) {
        if (dwTrcOnOffFlg.load() > 15)
            WriteTraceLog(0xFFF0, sizeof record, record, "CM_HWERR_TMP_SHUTERCLOSE");
        if (m_bScanning)
            CancelScan();
    }
    return 0;
}

QVResult QVDevCtlJ620::GetHardwareInfo(J620_HARDWARE_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ620::GetHardwareInfo";
    Marker marker(fn);
    if (!info) {
        marker.Cancel();
        return kQVErrArgument;
    }
    uint8_t reply[kHardwareInfoAsked];
    uint32_t got = 0;
    if (QVResult r = Run({.function = fn, .op = kOpHardwareInfo, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = kHardwareInfoMinimum, .received = &got}))
        return r;
    DecodeHardwareInfo(std::span<const uint8_t>(reply, got), *info);
    std::memcpy(m_szFirmRevision, info->szRevision, sizeof m_szFirmRevision);
    return 0;
}

QVResult QVDevCtlJ620::GetADFInformation(J620_ADF_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ620::GetADFInformation";
    Marker marker(fn);
    if (!info) {
        uint8_t record[8] = {};
        const uint32_t code = kQVErrArgument;
        std::memcpy(record, &code, 4);
        record[6] = Command(kOpAdfInfo).eventCode;
        WriteSysLog("J620M", kEventBadArgument, kEvtLevelErr, 0, record[6], sizeof record, record,
                    kEvtInsertDeviceName, kEvtInsertEnd);
        return kQVErrArgument;
    }
    uint8_t reply[kAdfInfoReplySize];
    if (QVResult r = Run({.function = fn, .op = kOpAdfInfo, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = sizeof reply}))
        return r;
    DecodeAdfInfo(reply, *info);
    return 0;
}

QVResult QVDevCtlJ620::GetThermistor(_J620_THERMISTOR_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ620::GetThermistor";
    Marker marker(fn);
    if (!info)
        return kQVErrArgument;
    *info = {};
    uint8_t reply[kThermistorReplySize];
    if (QVResult r = Run({.function = fn, .op = kOpThermistor, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = sizeof reply}))
        return r;
    DecodeThermistor(reply, *info);
    return 0;
}

QVResult QVDevCtlJ620::MemoryRead(const char* fn, uint8_t op, char* buffer, uint32_t length, uint32_t* copied,
                                  uint8_t (&image)[256], uint32_t traced)
{
    if (!buffer || !copied)
        return kQVErrArgument;
    *copied = 0;
    if (QVResult r = Run({.function = fn, .op = op, .reply = image, .replyAsked = sizeof image,
                          .replyRequired = sizeof image, .replyTraced = traced}))
        return r;
    const uint32_t n = std::min<uint32_t>(length, kEepromImageSize);
    std::memcpy(buffer, image, n);
    *copied = n;
    return 0;
}

QVResult QVDevCtlJ620::E2TRead(char* buffer, uint32_t length, uint32_t* copied)
{
    static constexpr const char* fn = "QVDevCtlJ620::E2TRead";
    Marker marker(fn);
    uint8_t image[kEepromImageSize];
    // The trace keeps only the first four bytes of the image.
    if (QVResult r = MemoryRead(fn, kOpE2TRead, buffer, length, copied, image, 4))
        return r;
    LogEvtSetEeprom(image);
    SetLogEvtCommonInfo(0, &image[100]);
    SetLogEvtCommonInfo(1, &image[126]);
    return 0;
}

QVResult QVDevCtlJ620::SecondE2TRead(uint8_t* buffer, uint32_t length, uint32_t* copied)
{
    static constexpr const char* fn = "QVDevCtlJ620::SecondE2TRead";
    Marker marker(fn);
    uint8_t image[kEepromImageSize];
    return MemoryRead(fn, kOpSecondE2TRead, reinterpret_cast<char*>(buffer), length, copied, image, UINT32_MAX);
}

QVResult QVDevCtlJ620::EepromWrite(const char* fn, uint8_t op, uint32_t address, uint32_t length, const char* data)
{
    Marker marker(fn);
    if (!data || length > 255)
        return kQVErrArgument;
    uint8_t block[258] = {};
    block[0] = uint8_t(address);
    block[1] = uint8_t(length);
    std::memcpy(&block[2], data, length);
    return Run({.function = fn, .op = op, .data1 = std::span<const uint8_t>(block, length + 2)});
}

QVResult QVDevCtlJ620::E2TWrite(uint32_t address, uint32_t length, const char* data)
{
    return EepromWrite("QVDevCtlJ620::E2TWrite", kOpE2TWrite, address, length, data);
}

QVResult QVDevCtlJ620::SecondE2TWrite(uint32_t address, uint32_t length, const char* data)
{
    return EepromWrite("QVDevCtlJ620::SecondE2TWrite", kOpSecondE2TWrite, address, length, data);
}

QVResult QVDevCtlJ620::E2PWrite()
{
    static constexpr const char* fn = "QVDevCtlJ620::E2PWrite";
    Marker marker(fn);
    return Run({.function = fn, .op = kOpE2PWrite});
}

QVResult QVDevCtlJ620::SecondE2TInitialize()
{
    static constexpr const char* fn = "QVDevCtlJ620::SecondE2TInitialize";
    Marker marker(fn);
    return Run({.function = fn, .op = kOpSecondE2TInit});
}

QVResult QVDevCtlJ620::CancelScan()
{
    static constexpr const char* fn = "QVDevCtlJ620::CancelScan";
    Marker marker(fn);
    return Run({.function = fn, .op = kOpCancelScan});
}

QVResult QVDevCtlJ620::SendByte(const char* fn, uint8_t op, uint8_t value, uint8_t eventCode)
{
    Marker marker(fn);
    const uint8_t byte[1] = {value};
    return Run({.function = fn, .op = op, .eventCode = eventCode, .data1 = byte});
}

QVResult QVDevCtlJ620::ModeSelectPaperLengthDetec(bool on)
{
    return SendByte("QVDevCtlJ620::ModeSelectPaperLengthDetec", kOpPaperLengthDetect, on ? 1 : 0);
}

QVResult QVDevCtlJ620::ModeSelectOverScan(bool on)
{
    return SendByte("QVDevCtlJ620::ModeSelectOverScan", kOpOverScan, on ? 3 : 2);
}

QVResult QVDevCtlJ620::ModeSelectDoubleFeedDetec(uint8_t value)
{
    return SendByte("QVDevCtlJ620::ModeSelectDoubleFeedDetec", kOpDoubleFeedDetect, value);
}

QVResult QVDevCtlJ620::DoEnergySavingSetting(char value)
{
    return SendByte("QVDevCtlJ620::DoEnergySavingSetting", kOpEnergySaving, uint8_t(value));
}

QVResult QVDevCtlJ620::LampControl(bool on) { return SendByte("QVDevCtlJ620::LampControl", kOpLampControl, on); }

QVResult QVDevCtlJ620::PaperControl(bool feed)
{
    return SendByte("QVDevCtlJ620::PaperControl", kOpPaperControl, feed ? 1 : 0);
}

QVResult QVDevCtlJ620::PowerLEDCtl(uint8_t value) { return SendByte("QVDevCtlJ620::PowerLEDCtl", kOpLed, value); }

QVResult QVDevCtlJ620::ShowOpticalErr(uint8_t code)
{
    static constexpr const char* fn = "QVDevCtlJ620::ShowOpticalErr";
    if (code == 0)
        return SendByte(fn, kOpLed, 0x01, kEventOpticalError);
    Marker marker(fn);
    const uint8_t bytes[2] = {0x02, code};
    return Run({.function = fn, .op = kOpOpticalError, .data1 = bytes});
}

QVResult QVDevCtlJ620::SwitchFirmware(uint8_t target)
{
    static constexpr const char* fn = "QVDevCtlJ620::SwitchFirmware";
    Marker marker(fn);
    if (target == 0)
        return Run({.function = fn, .op = kOpEnterBootFirmware});
    if (target != 1)
        return kQVErrArgument;
    const uint8_t start[1] = {0x80};
    return Run({.function = fn, .op = kOpStartMainFirmware, .data1 = start, .data1FailStep = kStepSwitchParameter,
                .data1FailCode = kResCommandWrite});
}

QVResult QVDevCtlJ620::DownloadFirmwareToDevice(J620_FIRMWARE_TBL* table)
{
    static constexpr const char* fn = "QVDevCtlJ620::DownloadFirmwareToDevice";
    Marker marker(fn);
    if (!table)
        return kQVErrArgument;
    const auto* bytes = reinterpret_cast<const uint8_t*>(table);
    // The image and its checksum byte follow each other in the table.
    return Run({.function = fn,
                .op = kOpDownloadFirmware,
                .data1 = std::span<const uint8_t>(bytes, 4),
                .data2 = std::span<const uint8_t>(bytes + sizeof table->header, sizeof table->image + 1),
                .convertFinalStatus = false});
}

QVResult QVDevCtlJ620::GetLittleImageDataCmd()
{
    static constexpr const char* fn = "QVDevCtlJ620::GetLittleImageDataCmd";
    Marker marker(fn);
    return Run({.function = fn, .op = kOpLittleImageData});
}

QVResult QVDevCtlJ620::GetImageDataCmd()
{
    static constexpr const char* fn = "QVDevCtlJ620::GetImageDataCmd";
    Marker marker(fn);
    return Run({.function = fn, .op = kOpImageData});
}

} // namespace qv
