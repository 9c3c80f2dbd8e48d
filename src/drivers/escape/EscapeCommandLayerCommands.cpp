// The device commands both escape-code lines have byte for byte: status, identity and
// thermistor queries, the two device memories, one-byte modes and controls, cancel, the
// firmware commands, the calibration uploads and the image-data requests. Each is one
// exchange of the transport (EscapeCommandLayer.cpp).
#include <algorithm>
#include <cstring>

#include "core/log/Log.h"
#include "drivers/escape/EscapeMarker.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/escape/EscapeCommandLayer.h"
#include "drivers/escape/WindowDescriptor.h"

namespace qv::escape {

namespace {

// One row maps an inclusive range of device error codes to the system log event and level that
// GetHardwareStatus writes for them. A range of a single code has first equal to last.
struct StatusEvent {
    uint8_t first, last;
    uint32_t event;
    uint16_t level;
};
// The ranges do not overlap, so one code matches at most one row: 0x8D falls in 0x81 to 0x8D and
// gives event 1100 at error level. A code in no row, such as 0x47, writes no event. Keep new rows
// disjoint, because the loop over this table does not stop at its first match.
constexpr StatusEvent kStatusEvents[] = {
    {0x41, 0x41, 300, kEvtLevelWarn}, {0x43, 0x43, 300, kEvtLevelWarn}, {0x45, 0x46, 300, kEvtLevelWarn},
    {0x48, 0x49, 300, kEvtLevelWarn}, {0x42, 0x42, 301, kEvtLevelErr},  {0x44, 0x44, 302, kEvtLevelErr},
    {0x11, 0x18, 1000, kEvtLevelErr}, {0x20, 0x22, 1100, kEvtLevelErr}, {0x81, 0x8D, 1100, kEvtLevelErr},
};
constexpr uint8_t kShutterClosed = 0x47;
// The padding spaces of these three texts count. CheckDeviceCondition compares sizeof bytes, so
// the terminating zero must match as well: nine bytes for this one.
constexpr char kBootVendor[] = "RIZUZ   ";
constexpr char kBootProduct[] = "SCANNER         ";
constexpr char kVendor[] = "VELMORA ";
constexpr uint32_t kEventBadArgument = 21000;
constexpr uint8_t kOpSetWindow = 0xD1;
constexpr uint8_t kOpShadingBlack = 0xC3;
constexpr uint8_t kOpShadingWhite = 0xC4;
constexpr uint8_t kOpLut = 0xC5;
constexpr uint8_t kOpSendAgc = 0xC6;
constexpr uint8_t kOpGetAgc = 0xC7;
constexpr uint8_t kOpStartPage = 0xD6;
// The send trace of SET WINDOW ends with four zero bytes after the descriptor.
constexpr uint32_t kSetWindowTracePad = 4;

} // namespace

// The result tells only whether the exchange worked. A device that reports an error still gives 0
// here, so callers have to look at bErrorFlag and ucErrorCode themselves, as DownloadFirmware
// does.
QVResult EscapeCommandLayer::GetHardwareStatus(J620_DEVICE_STATUS* status)
{
    const OpName fn(m_line, "GetHardwareStatus");
    Marker marker(fn);
    if (!status)
        return kQVErrArgument;
    uint8_t reply[kHardwareStatusReplySize];
    if (QVResult r = Run(EscapeExchange{.function = fn, .op = kOpHardwareStatus, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = sizeof reply}))
        return r;
    DecodeDeviceStatus(reply, *status);
    if (!status->bErrorFlag)
        return 0;
    const uint8_t code = status->ucErrorCode;
    // Bytes 0 to 3 stay zero, 4 and 5 take the error code widened to 16 bits, 6 the command's
    // event code and 7 the constant 0x20. Code 0x42 therefore puts 42 00 in bytes 4 and 5 on a
    // little-endian machine.
    uint8_t record[8] = {};
    const uint16_t code16 = code;
    std::memcpy(&record[4], &code16, 2);
    record[6] = Command(kOpHardwareStatus).eventCode;
    record[7] = 0x20;
    for (const StatusEvent& e : kStatusEvents)
        if (code >= e.first && code <= e.last)
            WriteSysLog("J620M", e.event, e.level, 1, record[6], sizeof record, record, kEvtInsertDeviceName,
                        kEvtInsertEnd);
    // This code is traced rather than logged as a system event, and it ends a running scan. The
    // result of CancelScan is dropped, so the status already decoded still reaches the caller with
    // 0.
    if (code == kShutterClosed) {
        if (dwTrcOnOffFlg.load() > 15)
            WriteTraceLog(0xFFF0, sizeof record, record, "CM_HWERR_TMP_SHUTERCLOSE");
        if (m_dev.m_bScanning)
            CancelScan();
    }
    return 0;
}

// The revision is copied to m_revision only after a successful exchange, so a failed query leaves
// the earlier one in place.
QVResult EscapeCommandLayer::GetHardwareInfo(J620_HARDWARE_INFO* info)
{
    const OpName fn(m_line, "GetHardwareInfo");
    Marker marker(fn);
    if (!info) {
        marker.Cancel();
        return kQVErrArgument;
    }
    uint8_t reply[kHardwareInfoAsked];
    uint32_t got = 0;
    // Devices may answer with fewer bytes than asked. Anything from kHardwareInfoMinimum up is
    // accepted, and got limits the decoder to the bytes that really arrived.
    if (QVResult r = Run(EscapeExchange{.function = fn, .op = kOpHardwareInfo, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = kHardwareInfoMinimum, .received = &got}))
        return r;
    DecodeHardwareInfo(std::span<const uint8_t>(reply, got), *info);
    // The copy takes the full size of szRevision, so the buffer given to the constructor must be
    // at least that large. A null pointer means nobody keeps the revision.
    if (m_revision)
        std::memcpy(m_revision, info->szRevision, sizeof info->szRevision);
    return 0;
}

QVResult EscapeCommandLayer::NullAdfRecord()
{
    // Here the result code fills bytes 0 to 3, unlike the record of GetHardwareStatus, which has
    // its code in bytes 4 and 5. No exchange takes place; the command table is used only for the
    // event code.
    uint8_t record[8] = {};
    const uint32_t code = kQVErrArgument;
    std::memcpy(record, &code, 4);
    record[6] = Command(kOpAdfInfo).eventCode;
    WriteSysLog("J620M", kEventBadArgument, kEvtLevelErr, 0, record[6], sizeof record, record, kEvtInsertDeviceName,
                kEvtInsertEnd);
    return kQVErrArgument;
}

// The structure is cleared before the exchange, so after a failure the caller finds zeros and not
// readings from an earlier call.
QVResult EscapeCommandLayer::GetThermistor(_J620_THERMISTOR_INFO* info)
{
    const OpName fn(m_line, "GetThermistor");
    Marker marker(fn);
    if (!info)
        return kQVErrArgument;
    *info = {};
    uint8_t reply[kThermistorReplySize];
    if (QVResult r = Run(EscapeExchange{.function = fn, .op = kOpThermistor, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = sizeof reply}))
        return r;
    DecodeThermistor(reply, *info);
    return 0;
}

// Reads the whole 256-byte memory into image whatever the caller asked for, then hands over the
// first part. The separate image lets E2TRead use bytes beyond the requested length. When the
// exchange fails, copied is 0 and buffer is untouched.
QVResult EscapeCommandLayer::MemoryRead(const char* fn, uint8_t op, char* buffer, uint32_t length, uint32_t* copied,
                                  uint8_t (&image)[256], uint32_t traced)
{
    if (!buffer || !copied)
        return kQVErrArgument;
    *copied = 0;
    if (QVResult r = Run(EscapeExchange{.function = fn, .op = op, .reply = image, .replyAsked = sizeof image,
                          .replyRequired = sizeof image, .replyTraced = traced}))
        return r;
    // Asking for 16 bytes copies 16, asking for 1000 copies 256, and copied reports which it was.
    const uint32_t n = std::min<uint32_t>(length, kEepromImageSize);
    std::memcpy(buffer, image, n);
    *copied = n;
    return 0;
}

QVResult EscapeCommandLayer::E2TRead(char* buffer, uint32_t length, uint32_t* copied)
{
    const OpName fn(m_line, "E2TRead");
    Marker marker(fn);
    uint8_t image[kEepromImageSize];
    // The trace keeps only the first four bytes of the image.
    if (QVResult r = MemoryRead(fn, kOpE2TRead, buffer, length, copied, image, 4))
        return r;
    // The log fields come from the full image, so a caller that asked for only four bytes still
    // updates them. This must stay behind the check above, since image is not valid after a failed
    // read.
    LogEvtSetEeprom(image);
    SetLogEvtCommonInfo(0, &image[100]);
    SetLogEvtCommonInfo(1, &image[126]);
    return 0;
}

// Unlike E2TRead this leaves the log's device fields alone, and it sets no limit on the reply
// bytes that are traced.
QVResult EscapeCommandLayer::SecondE2TRead(uint8_t* buffer, uint32_t length, uint32_t* copied)
{
    const OpName fn(m_line, "SecondE2TRead");
    Marker marker(fn);
    uint8_t image[kEepromImageSize];
    return MemoryRead(fn, kOpSecondE2TRead, reinterpret_cast<char*>(buffer), length, copied, image, UINT32_MAX);
}

// Address and length travel as one byte each in front of the data, so an address has to lie in 0
// to 255. Writing 4 bytes at 0x64 sends six bytes: 64 04 and then the data. Longer lengths are
// refused before any exchange.
QVResult EscapeCommandLayer::EepromWrite(const char* fn, uint8_t op, uint32_t address, uint32_t length, const char* data)
{
    Marker marker(fn);
    if (!data || length > 255)
        return kQVErrArgument;
    // The largest write, 255 data bytes behind the two leading ones, takes 257 bytes and fits.
    uint8_t block[258] = {};
    block[0] = uint8_t(address);
    block[1] = uint8_t(length);
    std::memcpy(&block[2], data, length);
    return Run(EscapeExchange{.function = fn, .op = op, .data1 = std::span<const uint8_t>(block, length + 2)});
}

QVResult EscapeCommandLayer::E2TWrite(uint32_t address, uint32_t length, const char* data)
{
    // The temporary OpName lives until the end of this full expression, so the name pointer stays
    // valid for the whole write.
    return EepromWrite(OpName(m_line, "E2TWrite"), kOpE2TWrite, address, length, data);
}

QVResult EscapeCommandLayer::SecondE2TWrite(uint32_t address, uint32_t length, const char* data)
{
    return EepromWrite(OpName(m_line, "SecondE2TWrite"), kOpSecondE2TWrite, address, length, data);
}

QVResult EscapeCommandLayer::E2PWrite()
{
    const OpName fn(m_line, "E2PWrite");
    Marker marker(fn);
    return Run(EscapeExchange{.function = fn, .op = kOpE2PWrite});
}

QVResult EscapeCommandLayer::SecondE2TInitialize()
{
    const OpName fn(m_line, "SecondE2TInitialize");
    Marker marker(fn);
    return Run(EscapeExchange{.function = fn, .op = kOpSecondE2TInit});
}

QVResult EscapeCommandLayer::CancelScan()
{
    const OpName fn(m_line, "CancelScan");
    Marker marker(fn);
    return Run(EscapeExchange{.function = fn, .op = kOpCancelScan});
}

// The value needs a local array because the exchange holds only a span, which must point at live
// storage until Run returns.
QVResult EscapeCommandLayer::SendByte(const char* op, uint8_t opByte, uint8_t value, uint8_t eventCode)
{
    const OpName fn(m_line, op);
    Marker marker(fn);
    const uint8_t byte[1] = {value};
    return Run(EscapeExchange{.function = fn, .op = opByte, .eventCode = eventCode, .data1 = byte});
}

// Code 0 and the other codes use different commands. Zero sends the single byte 0x01 with kOpLed,
// but under the optical error's event code; code 5 sends 02 05 with kOpOpticalError. The marker is
// made after the branch because SendByte makes its own.
QVResult EscapeCommandLayer::ShowOpticalErr(uint8_t code)
{
    const OpName fn(m_line, "ShowOpticalErr");
    if (code == 0)
        return SendByte(fn, kOpLed, 0x01, kEventOpticalError);
    Marker marker(fn);
    const uint8_t bytes[2] = {0x02, code};
    return Run(EscapeExchange{.function = fn, .op = kOpOpticalError, .data1 = bytes});
}

// Target 0 enters the boot firmware and 1 starts the main one; any other value is refused without
// an exchange.
QVResult EscapeCommandLayer::SwitchFirmware(uint8_t target)
{
    const OpName fn(m_line, "SwitchFirmware");
    Marker marker(fn);
    if (target == 0)
        return Run(EscapeExchange{.function = fn, .op = kOpEnterBootFirmware});
    if (target != 1)
        return kQVErrArgument;
    const uint8_t start[1] = {0x80};
    // A failed parameter transfer is reported with the step and result code given here, in place
    // of the first-data step and data-write code that EscapeExchange defaults to.
    return Run(EscapeExchange{.function = fn, .op = kOpStartMainFirmware, .data1 = start, .data1FailStep = kStepSwitchParameter,
                .data1FailCode = kResCommandWrite});
}

// The caller must have filled in the header and checksum before this, as DownloadFirmware does.
// The first transfer takes only the first four bytes of the table; the second starts after the
// whole header member.
QVResult EscapeCommandLayer::DownloadFirmwareToDevice(J620_FIRMWARE_TBL* table)
{
    const OpName fn(m_line, "DownloadFirmwareToDevice");
    Marker marker(fn);
    if (!table)
        return kQVErrArgument;
    const auto* bytes = reinterpret_cast<const uint8_t*>(table);
    // The image and its checksum byte follow each other in the table.
    return Run(EscapeExchange{.function = fn,
                .op = kOpDownloadFirmware,
                .data1 = std::span<const uint8_t>(bytes, 4),
                .data2 = std::span<const uint8_t>(bytes + sizeof table->header, sizeof table->image + 1),
                .convertFinalStatus = false});
}

// This only requests the data. The bytes are fetched afterwards with GetImageData, as GetImg
// shows.
QVResult EscapeCommandLayer::GetLittleImageDataCmd()
{
    const OpName fn(m_line, "GetLittleImageDataCmd");
    Marker marker(fn);
    return Run(EscapeExchange{.function = fn, .op = kOpLittleImageData});
}

QVResult EscapeCommandLayer::GetImageDataCmd()
{
    const OpName fn(m_line, "GetImageDataCmd");
    Marker marker(fn);
    return Run(EscapeExchange{.function = fn, .op = kOpImageData});
}

QVResult EscapeCommandLayer::SendAGCParameter(const uint8_t* data, uint32_t length)
{
    const OpName fn(m_line, "SendAGCParameter");
    Marker marker(fn);
    if (!data)
        return kQVErrArgument;
    return Run(EscapeExchange{.function = fn, .op = kOpSendAgc, .data1 = std::span<const uint8_t>(data, length)});
}

QVResult EscapeCommandLayer::GetAGCParameter(uint8_t* buffer, uint32_t length)
{
    const OpName fn(m_line, "GetAGCParameter");
    Marker marker(fn);
    if (!buffer)
        return kQVErrArgument;
    // Asked and required lengths are equal, so a partial answer is an error and buffer must have
    // room for length bytes.
    return Run(EscapeExchange{.function = fn, .op = kOpGetAgc, .reply = buffer, .replyAsked = length, .replyRequired = length});
}

// The header and the table go out as two transfers of one command, and only the header is given to
// the send trace. tableBytes counts bytes, not entries: a table of 100 values needs 200. The
// values are sent in the machine's own byte order.
QVResult EscapeCommandLayer::SendShading(const char* op, uint8_t opByte, const uint8_t* header,
                                         uint32_t headerLength, const uint16_t* table, uint32_t tableBytes)
{
    const OpName fn(m_line, op);
    Marker marker(fn);
    if (!header || !table)
        return kQVErrArgument;
    const std::span<const uint8_t> head(header, headerLength);
    return Run(EscapeExchange{.function = fn,
                .op = opByte,
                .data1 = head,
                .data2 = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(table), tableBytes),
                .traced = head});
}

QVResult EscapeCommandLayer::SendShdB(const uint8_t* header, uint32_t headerLength, const uint16_t* table,
                                uint32_t tableBytes)
{
    return SendShading("SendShdB", kOpShadingBlack, header, headerLength, table, tableBytes);
}

QVResult EscapeCommandLayer::SendShdW(const uint8_t* header, uint32_t headerLength, const uint16_t* table,
                                uint32_t tableBytes)
{
    return SendShading("SendShdW", kOpShadingWhite, header, headerLength, table, tableBytes);
}

QVResult EscapeCommandLayer::SendLUT(const char* table, uint32_t length)
{
    const OpName fn(m_line, "SendLUT");
    Marker marker(fn);
    if (!table)
        return kQVErrArgument;
    return Run(EscapeExchange{.function = fn,
                .op = kOpLut,
                .data1 = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(table), length)});
}

QVResult EscapeCommandLayer::StartGetImageDataOfPage()
{
    const OpName fn(m_line, "StartGetImageDataOfPage");
    Marker marker(fn);
    return Run(EscapeExchange{.function = fn, .op = kOpStartPage});
}

QVResult EscapeCommandLayer::GetImageLenInfo(J620_ADF_IMAGE_INFO* info)
{
    const OpName fn(m_line, "GetImageLenInfo");
    Marker marker(fn);
    if (!info)
        return kQVErrArgument;
    *info = {};
    uint8_t reply[kImageLenReplySize];
    if (QVResult r = Run(EscapeExchange{.function = fn, .op = kOpImageLenInfo, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = sizeof reply}))
        return r;
    DecodeImageLenInfo(reply, *info);
    // Bit 0 of the second reply byte is taken on the J2180 line only, so 0x03 gives 1 and 0x02
    // gives 0. On the other line the field stays as DecodeImageLenInfo left it.
    if (m_line.j2180)
        info->bfReqEnd = reply[1] & 0x01;
    return 0;
}

// The request has to succeed before anything is received, so its failure returns early. The
// received count stays local, and the caller learns only the result.
QVResult EscapeCommandLayer::GetImg(uint8_t* buffer, uint32_t length)
{
    const OpName fn(m_line, "GetImg");
    Marker marker(fn);
    if (QVResult r = GetLittleImageDataCmd()) {
        Fail(fn, r, "Getting little image data failed");
        return r;
    }
    uint32_t received = 0;
    if (QVResult r = GetImageData(buffer, length, &received)) {
        Fail(fn, r, "Receiving image data failed");
        return r;
    }
    return 0;
}

// The block must be non-null and hold kWindowDescriptorSize bytes, since only its pointer is
// passed here. The padding affects the trace and is not sent.
QVResult EscapeCommandLayer::SendWindowBlock(const uint8_t* block)
{
    const OpName fn(m_line, "SetWindow");
    return Run(EscapeExchange{.function = fn,
                              .op = kOpSetWindow,
                              .data1 = std::span<const uint8_t>(block, kWindowDescriptorSize),
                              .tracedPad = kSetWindowTracePad});
}

// The status comes first because its bMainFirmware bit decides which vendor and product texts the
// device has to show. An error flag in that status is not judged here.
QVResult EscapeCommandLayer::CheckDeviceCondition(const ExpectedProduct& expected)
{
    const OpName fn(m_line, "DoCheckDeviceCondition");
    Marker marker(fn);
    J620_DEVICE_STATUS status{};
    if (QVResult r = GetHardwareStatus(&status)) {
        Fail(fn, r, "Getting hardware status failed");
        return r;
    }
    J620_HARDWARE_INFO info;
    if (QVResult r = GetHardwareInfo(&info)) {
        Fail(fn, r, "Getting hardware information failed");
        return r;
    }
    const auto refuse = [&](QVResult code, const char* text) {
        Fail(fn, code, text);
        return code;
    };
    // A match in the boot firmware ends the check with 0, before the device name, the log fields
    // or the property block are touched.
    if (!status.bMainFirmware) {
        if (std::memcmp(info.szVendor, kBootVendor, sizeof kBootVendor) != 0)
            return refuse(kQVErrBadVendor, "vendor not correct");
        if (std::memcmp(info.szProductID, kBootProduct, sizeof kBootProduct) != 0)
            return refuse(kQVErrBadProduct, "productID not correct");
        return 0;
    }
    if (std::memcmp(info.szVendor, kVendor, sizeof kVendor) != 0)
        return refuse(kQVErrBadVendor, "vendor not correct");
    const uint16_t productId = m_dev.m_pobjQVUSBDriver->m_usProductID;
    const char* product = nullptr;
    const char* deviceName = nullptr;
    if (!expected(productId, &product, &deviceName))
        return refuse(kQVErrBadProduct, "productID not correct");
    // The name is registered before the product text is compared, so it stays registered even when
    // that comparison refuses the device.
    DeviceRegistInfo(0, deviceName);
    // The whole field is compared, padding included, so the text supplied by expected must cover
    // at least sizeof szProductID bytes.
    if (std::memcmp(info.szProductID, product, sizeof info.szProductID) != 0)
        return refuse(kQVErrBadProduct, "productID not correct");
    SetDeviceNameWithID(productId);
    SetLogEvtCommonInfo(2, info.szRevision);
    std::memcpy(m_dev.m_stProp.FIRMWARE_REVISION, info.szRevision, sizeof m_dev.m_stProp.FIRMWARE_REVISION);
    m_dev.m_stProp.USBPower = status.bUSBPowerBit;
    return 0;
}

} // namespace qv::escape
