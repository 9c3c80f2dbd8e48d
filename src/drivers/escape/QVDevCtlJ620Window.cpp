// The window, calibration-upload and image-data commands of the J620 class: SET WINDOW in its
// four kinds, the gain and offset upload and read-back, the shading and tone-table uploads,
// the page start, the image-length query and the calibration read.
#include <cstring>

#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

using namespace escape;

namespace {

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

void QVDevCtlJ620::MakeDescriptor(const char* fn, uint8_t* out, const J620_WINDOW_INFO* window,
                                  enmJ620WndDescType kind, uint32_t tableLength)
{
    Marker marker(fn);
    if (!out || !window)
        return;
    const auto d = BuildWindowDescriptor(kind, *window, m_stUSBInfo.USBPower != 0, m_ucHardWareType, tableLength);
    std::memcpy(out, d.data(), d.size());
}

void QVDevCtlJ620::MakeWindowDescriptor(uint8_t* out, const J620_WINDOW_INFO* window)
{
    MakeDescriptor("QVDevCtlJ620::MakeWindowDescriptor", out, window, J620_WND_SCAN, 0);
}

void QVDevCtlJ620::MakeWindowDescriptorForAGC(uint8_t* out, const J620_WINDOW_INFO* window)
{
    MakeDescriptor("QVDevCtlJ620::MakeWindowDescriptorForAGC", out, window, J620_WND_AGC, 0);
}

void QVDevCtlJ620::MakeWindowDescriptorForShading(uint8_t* out, const J620_WINDOW_INFO* window)
{
    MakeDescriptor("QVDevCtlJ620::MakeWindowDescriptorForShading", out, window, J620_WND_SHADING, 0);
}

void QVDevCtlJ620::MakeWindowDescriptorForSendShadingParams(uint8_t* out, const J620_WINDOW_INFO* window,
                                                            uint32_t tableLength)
{
    MakeDescriptor("QVDevCtlJ620::MakeWindowDescriptorForSendShadingParams", out, window,
                   J620_WND_SEND_SHADING_PARAMS, tableLength);
}

QVResult QVDevCtlJ620::SetWindow(const J620_WINDOW_INFO* window, enmJ620WndDescType kind, uint32_t tableLength)
{
    static constexpr const char* fn = "QVDevCtlJ620::SetWindow";
    Marker marker(fn);
    if (!window || uint32_t(kind) > J620_WND_SEND_SHADING_PARAMS)
        return kQVErrArgument;
    uint8_t descriptor[kWindowDescriptorSize];
    switch (kind) {
    case J620_WND_SCAN: MakeWindowDescriptor(descriptor, window); break;
    case J620_WND_AGC: MakeWindowDescriptorForAGC(descriptor, window); break;
    case J620_WND_SHADING: MakeWindowDescriptorForShading(descriptor, window); break;
    case J620_WND_SEND_SHADING_PARAMS:
        MakeWindowDescriptorForSendShadingParams(descriptor, window, tableLength);
        break;
    }
    return Run({.function = fn, .op = kOpSetWindow, .data1 = descriptor, .tracedPad = kSetWindowTracePad});
}

QVResult QVDevCtlJ620::SendAGCParameter(const uint8_t* data, uint32_t length)
{
    static constexpr const char* fn = "QVDevCtlJ620::SendAGCParameter";
    Marker marker(fn);
    if (!data)
        return kQVErrArgument;
    return Run({.function = fn, .op = kOpSendAgc, .data1 = std::span<const uint8_t>(data, length)});
}

QVResult QVDevCtlJ620::GetAGCParameter(uint8_t* buffer, uint32_t length)
{
    static constexpr const char* fn = "QVDevCtlJ620::GetAGCParameter";
    Marker marker(fn);
    if (!buffer)
        return kQVErrArgument;
    return Run({.function = fn, .op = kOpGetAgc, .reply = buffer, .replyAsked = length, .replyRequired = length});
}

QVResult QVDevCtlJ620::SendShading(const char* fn, uint8_t op, const uint8_t* header, uint32_t headerLength,
                                   const uint16_t* table, uint32_t tableBytes)
{
    Marker marker(fn);
    if (!header || !table)
        return kQVErrArgument;
    const std::span<const uint8_t> head(header, headerLength);
    return Run({.function = fn,
                .op = op,
                .data1 = head,
                .data2 = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(table), tableBytes),
                .traced = head});
}

QVResult QVDevCtlJ620::SendShdB(const uint8_t* header, uint32_t headerLength, const uint16_t* table,
                                uint32_t tableBytes)
{
    return SendShading("QVDevCtlJ620::SendShdB", kOpShadingBlack, header, headerLength, table, tableBytes);
}

QVResult QVDevCtlJ620::SendShdW(const uint8_t* header, uint32_t headerLength, const uint16_t* table,
                                uint32_t tableBytes)
{
    return SendShading("QVDevCtlJ620::SendShdW", kOpShadingWhite, header, headerLength, table, tableBytes);
}

QVResult QVDevCtlJ620::SendLUT(const char* table, uint32_t length)
{
    static constexpr const char* fn = "QVDevCtlJ620::SendLUT";
    Marker marker(fn);
    if (!table)
        return kQVErrArgument;
    return Run({.function = fn,
                .op = kOpLut,
                .data1 = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(table), length)});
}

QVResult QVDevCtlJ620::StartGetImageDataOfPage()
{
    static constexpr const char* fn = "QVDevCtlJ620::StartGetImageDataOfPage";
    Marker marker(fn);
    return Run({.function = fn, .op = kOpStartPage});
}

QVResult QVDevCtlJ620::GetImageLenInfo(J620_ADF_IMAGE_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ620::GetImageLenInfo";
    Marker marker(fn);
    if (!info)
        return kQVErrArgument;
    *info = {};
    uint8_t reply[kImageLenReplySize];
    if (QVResult r = Run({.function = fn, .op = kOpImageLenInfo, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = sizeof reply}))
        return r;
    DecodeImageLenInfo(reply, *info);
    return 0;
}

QVResult QVDevCtlJ620::GetImg(uint8_t* buffer, uint32_t length)
{
    static constexpr const char* fn = "QVDevCtlJ620::GetImg";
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

} // namespace qv
