// The data the J620 class keeps in the device's two memories: page counters, the first-read
// date, the factory corrections decoded at every scan start, and the PRNU defect list that
// the shading loads and saves. The decoding itself is in EepromData.cpp.
#include <chrono>
#include <cstring>
#include <ctime>

#include "drivers/escape/EepromData.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace escape;

namespace {

constexpr uint8_t kNoThermistorReading = 255;
constexpr QVResult kResHardwareError = 0xD004000D;

} // namespace

QVResult QVDevCtlJ620::ReadEeprom(uint8_t (&image)[256])
{
    uint32_t got = 0;
    if (QVResult r = E2TRead(reinterpret_cast<char*>(image), sizeof image, &got))
        return r;
    return got == sizeof image ? 0 : kResRead;
}

QVResult QVDevCtlJ620::DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3)
{
    Marker marker("QVDevCtlJ620::DoGetCount");
    if (!c1 || !c2 || !c3)
        return kQVErrArgument;
    uint8_t e[kEepromBytes];
    if (QVResult r = ReadEeprom(e))
        return r;
    const auto counters = DecodeCounters(e);
    *c1 = counters[0];
    *c2 = counters[1];
    *c3 = counters[2];
    return 0;
}

QVResult QVDevCtlJ620::DoClearCount(uint8_t which)
{
    Marker marker("QVDevCtlJ620::DoClearCount");
    const char zeros[2] = {};
    QVResult r;
    if (which == 1) {
        if ((r = E2TWrite(kAddrCounter2Low, 2, zeros)) || (r = E2TWrite(kAddrCounter2High, 1, zeros)))
            return r;
    } else if (which == 2) {
        if ((r = E2TWrite(kAddrCounter3Low, 1, zeros)) || (r = E2TWrite(kAddrCounter3High, 2, zeros)))
            return r;
    } else {
        return kQVErrArgument;
    }
    return E2PWrite();
}

QVResult QVDevCtlJ620::SetFirstReadDate()
{
    Marker marker("QVDevCtlJ620::SetFirstReadDate");
    uint8_t e[kEepromBytes];
    if (QVResult r = ReadEeprom(e))
        return r;
    if (e[kAddrFirstReadDate] || e[kAddrFirstReadDate + 1] || e[kAddrFirstReadDate + 2])
        return 0;
    const std::time_t now = std::chrono::system_clock::to_time_t(platform::GetClock().WallNow());
    std::tm local{};
    localtime_r(&now, &local);
    const char date[3] = {char(local.tm_year % 100), char(local.tm_mon + 1), char(local.tm_mday)};
    if (QVResult r = E2TWrite(kAddrFirstReadDate, 3, date))
        return r;
    return E2PWrite();
}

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

namespace {

// Firmware before any numbered revision keeps no PRNU data.
bool RevisionBeforeNumbered(const char* revision) { return std::strcmp(revision, kDefaultRevision) < 0; }

} // namespace

QVResult QVDevCtlJ620::Load_PRNU()
{
    Marker marker("QVDevCtlJ620::Load_PRNU");
    m_usPRNUValid = 0;
    const uint8_t version = m_stParaFromEEPROM.u8PrnuVersion;
    if (RevisionBeforeNumbered(m_szFirmRevision) || version < 1 || version > 3) {
        m_usSlice[0] = m_usSlice[1] = 0;
        std::memset(m_ucPRNUMap, 0, sizeof m_ucPRNUMap);
        return 0;
    }
    uint32_t got = 0;
    if (QVResult r = SecondE2TRead(m_ucPRNUList, sizeof m_ucPRNUList, &got))
        return r;
    for (int side = 0; side < 2; ++side)
        m_usSlice[side] = uint16_t(m_stParaFromEEPROM.u8Slice[side][0] | m_stParaFromEEPROM.u8Slice[side][1] << 8);
    PrnuMapsFromList(m_ucPRNUList, m_ucPRNUMap);
    m_usPRNUValid = 1;
    return 0;
}

QVResult QVDevCtlJ620::Save_PRNU()
{
    Marker marker("QVDevCtlJ620::Save_PRNU");
    if (RevisionBeforeNumbered(m_szFirmRevision)) {
        m_usPRNUValid = 1;
        m_usSlice[0] = m_usSlice[1] = 0;
        std::memset(m_ucPRNUMap, 0, sizeof m_ucPRNUMap);
        return 0;
    }
    m_usPRNUValid = 0;
    m_stParaFromEEPROM.u8PrnuVersion = 0;
    const char none = 0;
    if (QVResult r = E2TWrite(kAddrPrnuVersion, 1, &none))
        return r;
    const auto list = BuildPrnuList(m_ucPRNUMap);
    const char* bytes = reinterpret_cast<const char*>(list.data());
    QVResult r;
    if ((r = SecondE2TWrite(0, 255, bytes)) || (r = SecondE2TWrite(255, 1, bytes + 255)))
        return r;
    std::memcpy(m_ucPRNUList, list.data(), sizeof m_ucPRNUList);
    for (int side = 0; side < 2; ++side) {
        m_stParaFromEEPROM.u8Slice[side][0] = uint8_t(m_usSlice[side]);
        m_stParaFromEEPROM.u8Slice[side][1] = uint8_t(m_usSlice[side] >> 8);
    }
    const char one = 1;
    if ((r = E2TWrite(kAddrPrnuSlices, 4, reinterpret_cast<const char*>(m_stParaFromEEPROM.u8Slice))) ||
        (r = E2TWrite(kAddrPrnuVersion, 1, &one)) || (r = E2PWrite()))
        return r;
    m_usPRNUValid = 1;
    m_stParaFromEEPROM.u8PrnuVersion = 1;
    return 0;
}

} // namespace qv
