// The J2460i's own commands: the power-off time kept in the device (B1 set, B6 read) and the
// batch mode (D8), which restarts the device's power-off timer.
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ2460i.h"

namespace qv {

using namespace escape;

namespace {

constexpr uint8_t kOpSetPowerOff = 0xB1;
constexpr uint8_t kOpGetPowerOff = 0xB6;
constexpr uint8_t kOpBatch = 0xD8;
constexpr uint8_t kSecondByte = 30;
constexpr uint8_t kSpecialTime = 127;

} // namespace

QVResult QVDevCtlJ2460i::DoSetDevicePowerOffTime(uint8_t value, uint8_t second)
{
    static constexpr const char* fn = "QVDevCtlJ2460i::DoSetDevicePowerOffTime";
    Marker marker(fn);
    const uint8_t data[2] = {value, second};
    return Run({.function = fn, .op = kOpSetPowerOff, .data1 = data});
}

QVResult QVDevCtlJ2460i::DoGetDevicePowerOffTime(uint8_t* value, uint8_t* second)
{
    static constexpr const char* fn = "QVDevCtlJ2460i::DoGetDevicePowerOffTime";
    Marker marker(fn);
    if (!value)
        return kQVErrArgument;
    uint8_t reply[2];
    if (QVResult r = Run({.function = fn, .op = kOpGetPowerOff, .reply = reply, .replyAsked = sizeof reply,
                          .replyRequired = sizeof reply}))
        return r;
    *value = reply[0];
    if (second)
        *second = reply[1];
    return 0;
}

QVResult QVDevCtlJ2460i::DoSetPowerOff(bool enable, uint32_t minutes, uint32_t)
{
    Marker marker("QVDevCtlJ2460i::DoSetPowerOff");
    uint8_t current = 0, second = 0;
    if (QVResult r = DoGetDevicePowerOffTime(&current, &second))
        return r;
    uint8_t time = current & 0x7F;
    if (minutes >= 15 && minutes <= 1890 && minutes % 15 == 0)
        time = uint8_t(minutes / 15);
    else if (minutes == 3)
        time = kSpecialTime;
    return DoSetDevicePowerOffTime(uint8_t(time | (enable ? 0x80 : 0)), kSecondByte);
}

QVResult QVDevCtlJ2460i::DoBatch(bool start)
{
    // The base's batch-mode flag stays as it is: the device keeps its own.
    return SendByte("QVDevCtlJ2460i::DoBatch", kOpBatch, start ? 0 : 1);
}

} // namespace qv
