// The command layer of the J2180 class. The commands both escape-code lines have go
// through the shared layer with the J2180 line's rules (its 0x48/0x49 conditions, every
// unexplained refusal a failure, the request-end bit); here are the J2180's own: the ADF
// information with the button latch, the over-scan mode of the J2180i's multi-scan, the
// window blocks, and the four commands the J620 line lacks (ESC 56, 65, 66 and C2).
#include <chrono>
#include <cstring>

#include "devicectl/QVUSBDriver.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/j2180/J2180WindowBlock.h"
#include "drivers/j2180/QVDevCtlJ2180.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace escape;

namespace {

// Passed to each EscapeCommandLayer and OpName built in this part of the class, so the shared
// layer's rules for this line hang on this one record.
const EscapeLine kLine{"QVDevCtlJ2180", "Manager/QVDeviceCtl/QVDevCtlJ2180", true};

// A press stays reported this many seconds after the last reply that showed it.
constexpr uint64_t kButtonLatchSeconds = 3;
// The PAGES_SIZE_CODE that isMultiScan looks for; on a J2180i it moves the over-scan command to
// its second pair of values.
constexpr uint32_t kAutoPageSize = 0x8001;

// Cuts the time to whole seconds, which makes the button latch coarse: a press at 10.9 is stamped
// 10.
uint64_t NowSeconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::seconds>(platform::Now().time_since_epoch()).count());
}

} // namespace

// Builds a new layer object on each call, so nothing may rely on state kept in a layer between two
// commands; what must last lives in this class.
EscapeCommandLayer QVDevCtlJ2180::Layer() { return EscapeCommandLayer(*this, kLine, m_szFirmwareRevision); }

// Hands on the source location it received; one taken here would name this wrapper instead of the
// place that failed.
void QVDevCtlJ2180::Fail(const char* function, QVResult code, const char* text, std::source_location where)
{
    Layer().Fail(function, code, text, where);
}

// The plain forwarders from here to CancelScan add no check of their own: arguments, null pointers
// included, reach the layer as given, and its result comes back unchanged.
QVResult QVDevCtlJ2180::RawReadStatus(const char* command) { return Layer().RawReadStatus(command); }
QVResult QVDevCtlJ2180::ConvertHardwareErr(QVResult code) { return Layer().ConvertHardwareErr(code); }
QVResult QVDevCtlJ2180::GetProperError(QVResult code) { return Layer().GetProperError(code); }
QVResult QVDevCtlJ2180::GetHardwareStatus(J620_DEVICE_STATUS* status) { return Layer().GetHardwareStatus(status); }
QVResult QVDevCtlJ2180::GetHardwareInfo(J620_HARDWARE_INFO* info) { return Layer().GetHardwareInfo(info); }
QVResult QVDevCtlJ2180::GetImageLenInfo(J620_ADF_IMAGE_INFO* info) { return Layer().GetImageLenInfo(info); }
QVResult QVDevCtlJ2180::GetImageDataCmd() { return Layer().GetImageDataCmd(); }
QVResult QVDevCtlJ2180::StartGetImageDataOfPage() { return Layer().StartGetImageDataOfPage(); }
QVResult QVDevCtlJ2180::GetLittleImageDataCmd() { return Layer().GetLittleImageDataCmd(); }
QVResult QVDevCtlJ2180::GetImageData(uint8_t* buffer, uint32_t length, uint32_t* received)
{
    return Layer().GetImageData(buffer, length, received);
}
QVResult QVDevCtlJ2180::GetImg(uint8_t* buffer, uint32_t length) { return Layer().GetImg(buffer, length); }
QVResult QVDevCtlJ2180::CancelScan() { return Layer().CancelScan(); }
QVResult QVDevCtlJ2180::LampControl(bool on) { return Layer().SendByte("LampControl", kOpLampControl, on ? 1 : 0); }
// Sends one byte, 1 to feed and 0 otherwise. DoLoadPaper sends the 0 before it asks for a sheet
// and reads kQVErrNoPaper from the 1 as the end of the stack.
QVResult QVDevCtlJ2180::PaperControl(bool feed)
{
    return Layer().SendByte("PaperControl", kOpPaperControl, feed ? 1 : 0);
}
QVResult QVDevCtlJ2180::PowerLEDCtl(uint8_t mode) { return Layer().SendByte("PowerLEDCtl", kOpLed, mode); }
QVResult QVDevCtlJ2180::ShowOpticalErr(uint8_t code) { return Layer().ShowOpticalErr(code); }
QVResult QVDevCtlJ2180::DoEnergySavingSetting(uint8_t value)
{
    return Layer().SendByte("DoEnergySavingSetting", kOpEnergySaving, value);
}
QVResult QVDevCtlJ2180::ModeSelectPaperLengthDetec(bool on)
{
    return Layer().SendByte("ModeSelectPaperLengthDetec", kOpPaperLengthDetect, on ? 1 : 0);
}
QVResult QVDevCtlJ2180::ModeSelectOverScan(bool on)
{
    // The J2180i's multi-scan keeps the over-scan of its own.
    const uint8_t base = isMultiScan() ? 6 : 2;
    // The byte is 2 or 3 normally and 6 or 7 in multi-scan. A J2180i with page code 0x8001 and on
    // set sends 6 + 1 = 7; a J2180 with the same settings sends 3. The page size is read at this
    // moment, so it must be set before this call.
    return Layer().SendByte("ModeSelectOverScan", kOpOverScan, uint8_t(base + (on ? 1 : 0)));
}
QVResult QVDevCtlJ2180::ModeSelectDoubleFeedDetec(uint8_t value)
{
    return Layer().SendByte("ModeSelectDoubleFeedDetec", kOpDoubleFeedDetect, value);
}
QVResult QVDevCtlJ2180::SendLUT(const char* table, uint32_t length)
{
    // An empty table is refused before any command goes out; the shading and AGC senders below
    // leave such checks to the layer.
    if (!table || length == 0)
        return kQVErrArgument;
    return Layer().SendLUT(table, length);
}
QVResult QVDevCtlJ2180::SendShdB(const uint8_t* d1, uint32_t n1, const uint16_t* d2, uint32_t n2)
{
    return Layer().SendShdB(d1, n1, d2, n2);
}
QVResult QVDevCtlJ2180::SendShdW(const uint8_t* d1, uint32_t n1, const uint16_t* d2, uint32_t n2)
{
    return Layer().SendShdW(d1, n1, d2, n2);
}
QVResult QVDevCtlJ2180::SendAGCParameter(const uint8_t* data, uint32_t length)
{
    return Layer().SendAGCParameter(data, length);
}
QVResult QVDevCtlJ2180::GetAGCParameter(uint8_t* buffer, uint32_t length) { return Layer().GetAGCParameter(buffer, length); }
QVResult QVDevCtlJ2180::GetThermistor(_J620_THERMISTOR_INFO* info) { return Layer().GetThermistor(info); }
QVResult QVDevCtlJ2180::E2TRead(char* buffer, uint32_t length, uint32_t* copied)
{
    return Layer().E2TRead(buffer, length, copied);
}
// DoCreateDevice follows a successful write with E2PWrite and leaves that step out when the write
// failed.
QVResult QVDevCtlJ2180::E2TWrite(uint32_t address, uint32_t length, const char* data)
{
    return Layer().E2TWrite(address, length, data);
}
QVResult QVDevCtlJ2180::E2PWrite() { return Layer().E2PWrite(); }
QVResult QVDevCtlJ2180::SecondE2TInitialize() { return Layer().SecondE2TInitialize(); }
QVResult QVDevCtlJ2180::SecondE2TRead(uint8_t* buffer, uint32_t length, uint32_t* copied)
{
    return Layer().SecondE2TRead(buffer, length, copied);
}
QVResult QVDevCtlJ2180::SecondE2TWrite(uint32_t address, uint32_t length, const char* data)
{
    return Layer().SecondE2TWrite(address, length, data);
}
QVResult QVDevCtlJ2180::SwitchFirmware(uint8_t mode) { return Layer().SwitchFirmware(mode); }
QVResult QVDevCtlJ2180::DownloadFirmwareToDevice(J620_FIRMWARE_TBL* table)
{
    return Layer().DownloadFirmwareToDevice(table);
}

// Needs both the J2180i's product ID and the automatic page size. Without a USB driver object the
// answer is false, so the ordinary over-scan values apply.
bool QVDevCtlJ2180::isMultiScan()
{
    return m_pobjQVUSBDriver && m_pobjQVUSBDriver->m_usProductID == kProductJ2180i &&
           m_stProp.PAGES_SIZE_CODE == kAutoPageSize;
}

// Fills the record partly from the reply and partly from what the caller left in it, so callers
// start from a zeroed one. It also works the button latch, whose two fields DoButtonDectect and
// ReadSlot reset after their own reads.
QVResult QVDevCtlJ2180::GetADFInformation(J2180_ADF_INFO* info)
{
    EscapeCommandLayer layer = Layer();
    const OpName fn(kLine, "GetADFInformation");
    Marker marker(fn);
    if (!info)
        return layer.NullAdfRecord();
    uint8_t reply[kAdfInfoReplySize];
    // A failed exchange returns before the record or the latch is touched, so a held press
    // survives it.
    if (QVResult r = layer.Run(EscapeExchange{.function = fn, .op = kOpAdfInfo, .reply = reply,
                                              .replyAsked = sizeof reply, .replyRequired = sizeof reply}))
        return r;
    // Bits 0, 2 and 3 (mask 0x0D) stay as the caller had them and the rest come from the reply: a
    // zeroed byte and a reply of 0xFF give 0xF2. In the second byte just bit 3 is kept, so the
    // same reply gives 0xF7.
    info->byStatus0 = uint8_t((info->byStatus0 & 0x0D) | (reply[0] & 0xF2));
    info->byStatus1 = uint8_t((info->byStatus1 & 0x08) | (reply[1] & 0xF7));
    // The latch: a press stays reported for a while after the last reply that showed it,
    // so the reads that follow in the same poll do not lose it.
    const uint64_t now = NowSeconds();
    if (info->byStatus1 & kJ2180AdfButton) {
        // Each reply that shows the button renews the stamp. Once a long press has been seen,
        // later replies are reported as long too, even if they show a plain press, until the latch
        // expires or is reset.
        m_ulButtonPressTime = now;
        if (m_bLongPressLatched)
            info->byStatus1 |= kJ2180AdfLongPress;
        else if (info->byStatus1 & kJ2180AdfLongPress)
            m_bLongPressLatched = true;
    } else if (m_ulButtonPressTime != 0 && m_ulButtonPressTime != UINT64_MAX) {
        // The comparison is strict: a press stamped 10 is still reported at 13 and dropped at 14,
        // so with whole-second stamps it is held between three and four seconds. Zero stands for
        // no held press. The largest value is kept out above because adding three to it would wrap
        // around.
        if (m_ulButtonPressTime + kButtonLatchSeconds < now) {
            m_ulButtonPressTime = 0;
            m_bLongPressLatched = false;
        } else {
            info->byStatus1 |= kJ2180AdfButton;
            if (m_bLongPressLatched)
                info->byStatus1 |= kJ2180AdfLongPress;
        }
    }
    return 0;
}

// The block must have room for kWindowDescriptorSize bytes. If either pointer is null nothing is
// written and no error is given, so the block keeps its old content. The three variants below
// follow the same rule and differ in the descriptor type.
void QVDevCtlJ2180::MakeWindowDescriptor(uint8_t* block, const J2180_WINDOW_INFO* info)
{
    if (block && info)
        std::memcpy(block, j2180::BuildWindowBlock(J620_WND_SCAN, *info).data(), kWindowDescriptorSize);
}

void QVDevCtlJ2180::MakeWindowDescriptorForAGC(uint8_t* block, const J2180_WINDOW_INFO* info)
{
    if (block && info)
        std::memcpy(block, j2180::BuildWindowBlock(J620_WND_AGC, *info).data(), kWindowDescriptorSize);
}

void QVDevCtlJ2180::MakeWindowDescriptorForShading(uint8_t* block, const J2180_WINDOW_INFO* info)
{
    if (block && info)
        std::memcpy(block, j2180::BuildWindowBlock(J620_WND_SHADING, *info).data(), kWindowDescriptorSize);
}

// Alone among the four, this one passes a size on to the builder.
void QVDevCtlJ2180::MakeWindowDescriptorForSendShadingParams(uint8_t* block, const J2180_WINDOW_INFO* info,
                                                              uint32_t size)
{
    if (block && info)
        std::memcpy(block, j2180::BuildWindowBlock(J620_WND_SEND_SHADING_PARAMS, *info, size).data(),
                    kWindowDescriptorSize);
}

QVResult QVDevCtlJ2180::SetWindow(const J2180_WINDOW_INFO* info, enmJ620WndDescType type, uint32_t size)
{
    const OpName fn(kLine, "SetWindow");
    Marker marker(fn);
    // The cast to unsigned makes a negative type a very large number, so this one comparison
    // refuses values on both sides of the range.
    if (!info || uint32_t(type) > J620_WND_SEND_SHADING_PARAMS)
        return kQVErrArgument;
    const auto block = j2180::BuildWindowBlock(type, *info, size);
    return Layer().SendWindowBlock(block.data());
}

QVResult QVDevCtlJ2180::WriteFactoryClb(uint8_t type)
{
    // Types 0 to 4 are accepted here, while GetFactoryClbData reads back just 1 to 4.
    if (type > 4)
        return kQVErrArgument;
    return Layer().SendByte("WriteFactoryClb", kOpWriteFactoryClb, type);
}

// Carries no data and expects no reply. DoCreateDevice sends it even when the memory steps before
// it failed.
QVResult QVDevCtlJ2180::JobEnd()
{
    const OpName fn(kLine, "JobEnd");
    Marker marker(fn);
    return Layer().Run(EscapeExchange{.function = fn, .op = kOpJobEnd});
}

QVResult QVDevCtlJ2180::SendAgcShdStartEnd(uint8_t phase)
{
    if (phase > 1)
        return kQVErrArgument;
    return Layer().SendByte("SendAgcShdStartEnd", kOpAgcShdStartEnd, phase);
}

// Reads one kind of factory data straight into the caller's buffer. The arguments are all checked
// before anything is sent, and the buffer length must match exactly; a larger buffer is refused as
// well.
QVResult QVDevCtlJ2180::GetFactoryClbData(bool setWindow, uint8_t type, int32_t resolution, void* buffer,
                                          int32_t length)
{
    const OpName fn(kLine, "GetFactoryClbData");
    Marker marker(fn);
    if (resolution != 300 && resolution != 600)
        return kQVErrArgument;
    if (type < 1 || type > 4 || !buffer || length <= 0)
        return kQVErrArgument;
    // Type 1 has one size at both resolutions; types 2 to 4 depend on it. Type 3 at 600 needs
    // kJ2180ShdBytes600 bytes, type 1 at 600 still kAgcDataWireSize.
    const int32_t needed = type == 1 ? int32_t(kAgcDataWireSize)
                                     : int32_t(resolution == 300 ? kJ2180ShdBytes300 : kJ2180ShdBytes600);
    if (length != needed)
        return kQVErrArgument;
    EscapeCommandLayer layer = Layer();
    // Comes ahead of the optional window, so a refusal returns before either the window block or
    // the read command goes out.
    if (QVResult r = layer.CheckCreated(fn))
        return r;
    if (setWindow) {
        // All fields but the horizontal resolution stay zero. The narrowing cast loses nothing,
        // since just 300 and 600 get this far.
        J2180_WINDOW_INFO w{};
        w.uiXRes = uint16_t(resolution);
        if (QVResult r = SetWindow(&w, J620_WND_AGC, 0))
            return r;
    }
    const uint8_t kind[1] = {type};
    return layer.Run(EscapeExchange{.function = fn,
                                    .op = kOpFactoryClbData,
                                    .data1 = kind,
                                    .reply = static_cast<uint8_t*>(buffer),
                                    .replyAsked = uint32_t(length),
                                    .replyRequired = uint32_t(length),
                                    .replyTraced = 252,
                                    .data1FailStep = kStepCommand,
                                    .data1FailCode = kResCommandWrite});
}

} // namespace qv
