// The factory corrections the J620 class decodes from its device memory at every scan start;
// the counters, the first-read date and the PRNU list are the shared command layer's, the
// decoding itself is in EepromData.cpp.
#include "drivers/escape/EepromData.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv {

using namespace escape;

namespace {

constexpr uint8_t kNoThermistorReading = 255;
constexpr QVResult kResHardwareError = 0xD004000D;

} // namespace

QVResult QVDevCtlJ620::GetParamsFromEEPROM()
{
    Marker marker("QVDevCtlJ620::GetParamsFromEEPROM");
    uint8_t e[kEepromBytes];
    if (QVResult r = ReadEeprom(e))
        return r;
    DecodeParams(e, m_ucHardWareType, m_stParaFromEEPROM);
    int8_t correction = 0;
    if (const uint8_t factory = e[kAddrFactoryTemperature]) {
        _J620_THERMISTOR_INFO reading;
        if (QVResult r = GetThermistor(&reading))
            return r;
        if (reading.ucThermistor == kNoThermistorReading)
            return kResHardwareError;
        correction = ThermistorCorrection(factory, reading.ucThermistor);
    }
    m_stParaFromEEPROM.s8YThermistorMagnification[0] = correction;
    m_stParaFromEEPROM.s8YThermistorMagnification[1] = correction;
    return 0;
}

} // namespace qv
