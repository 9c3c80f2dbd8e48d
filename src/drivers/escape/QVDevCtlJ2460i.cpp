// The J2460i class: its ADF information with the sleep bit and the button poll that reports
// a sleep; the power-off and batch commands are in QVDevCtlJ2460i_Command.cpp.
#include "drivers/escape/QVDevCtlJ2460i.h"

#include <cstring>

#include "core/services/MonitorBridge.h"
#include "drivers/escape/EscapeMarker.h"

namespace qv {

using namespace escape;

QVDevCtlJ2460i::QVDevCtlJ2460i()
{
    m_bButtonPressed = false;
}

QVResult QVDevCtlJ2460i::GetADFInformation(J2460i_ADF_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ2460i::GetADFInformation";
    Marker marker(fn);
    if (!info)
        return QVDevCtlJ2460::GetADFInformation(static_cast<J2460_ADF_INFO*>(nullptr));
    uint8_t reply[4];
    if (QVResult r = ReadAdfReply(fn, reply))
        return r;
    uint8_t bytes[3];
    std::memcpy(bytes, info, 3);
    bytes[0] = uint8_t((bytes[0] & 0x1F) | (reply[0] & 0xE0));
    bytes[1] = uint8_t((bytes[1] & 0x08) | (reply[1] & 0xF7));
    bytes[2] = uint8_t((bytes[2] & 0x7F) | (reply[2] & 0x80));
    std::memcpy(info, bytes, 3);
    return 0;
}

QVResult QVDevCtlJ2460i::ReadAdfBits(AdfBits* bits)
{
    J2460i_ADF_INFO info{};
    if (QVResult r = GetADFInformation(&info))
        return r;
    *bits = BitsOf(info.adf);
    bits->sleep = info.bfSleep;
    return 0;
}

QVResult QVDevCtlJ2460i::DoButtonDectect(bool* pressed)
{
    static constexpr const char* fn = "QVDevCtlJ2460i::DoButtonDectect";
    Marker marker(fn);
    AdfBits adf{};
    bool handled = false;
    if (QVResult r = PollButton(fn, pressed, &adf, &handled); r != 0 || handled)
        return r; // a press wins over the sleep
    if (m_bAutoSleepArmed) {
        // A sleep is posted once, at the first poll that sees it, not at every poll while it lasts.
        const bool begins = adf.sleep && !m_bAutoSleepSeen;
        m_bAutoSleepSeen = adf.sleep;
        if (begins) {
            const UserInfo info{{"Auto_Sleep_Device_Type", int64_t(m_ucHardWareType)}};
            SendNotificationQueueToMonitorToUSerInfo(FourCC("deas"), 2, &info);
        }
    }
    return 0;
}

} // namespace qv
