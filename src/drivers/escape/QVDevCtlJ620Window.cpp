// SET WINDOW of the J620 class in its four kinds; the block goes out through the shared
// command layer.
#include <cstring>

#include "drivers/escape/J620Line.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

using namespace escape;

// Shared body of the four makers below, which differ only in the traced name, the kind and the
// table length. The caller must provide room for a whole descriptor. A null pointer returns
// without a word and leaves out unwritten.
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

// The only kind that passes on a table length; the other three give 0.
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
    // The cast turns a negative kind into a large number, so one comparison rejects both ends. It
    // relies on the shading-parameter kind having the highest value.
    if (!window || uint32_t(kind) > J620_WND_SEND_SHADING_PARAMS)
        return kQVErrArgument;
    // The array starts uninitialised and is filled by the case chosen below. The window was
    // checked above, so the silent return in MakeDescriptor for null pointers cannot leave it
    // unfilled.
    uint8_t descriptor[kWindowDescriptorSize];
    switch (kind) {
    case J620_WND_SCAN: MakeWindowDescriptor(descriptor, window); break;
    case J620_WND_AGC: MakeWindowDescriptorForAGC(descriptor, window); break;
    case J620_WND_SHADING: MakeWindowDescriptorForShading(descriptor, window); break;
    case J620_WND_SEND_SHADING_PARAMS:
        MakeWindowDescriptorForSendShadingParams(descriptor, window, tableLength);
        break;
    }
    return J620Layer(*this).SendWindowBlock(descriptor);
}

} // namespace qv
