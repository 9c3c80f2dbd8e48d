// The J2180's device memories: the counters, the first-use date and the PRNU list as the
// shared layer keeps them, the factory corrections with the J2180's temperature correction
// and vertical user magnification, and the erasing of the PRNU list.
#include <cstring>

#include "drivers/escape/EepromData.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/j2180/QVDevCtlJ2180.h"

namespace qv {

using namespace escape;

namespace {

constexpr uint8_t kNoReading = 0xFF;
// Below this reading the paper runs slower through a cold scanner.
constexpr uint8_t kColdReading = 7;
constexpr int8_t kColdCorrection = 5;
constexpr QVResult kResNoReading = 0xD004000D;

} // namespace

PrnuState QVDevCtlJ2180::Prnu()
{
    return {m_wPRNUValid, m_byPRNUPage, m_wPRNUSlice, m_byPRNUMap, m_stParaFromEEPROM, m_szFirmwareRevision};
}

QVResult QVDevCtlJ2180::DoGetCount(uint32_t* c1, uint32_t* c2, uint32_t* c3) { return Layer().DoGetCount(c1, c2, c3); }
QVResult QVDevCtlJ2180::DoClearCount(uint8_t which) { return Layer().DoClearCount(which); }
QVResult QVDevCtlJ2180::SetFirstReadDate() { return Layer().SetFirstReadDate(); }
QVResult QVDevCtlJ2180::Load_PRNU() { return Layer().LoadPrnu(Prnu()); }
QVResult QVDevCtlJ2180::Save_PRNU() { return Layer().SavePrnu(Prnu()); }

QVResult QVDevCtlJ2180::GetParamsFromEEPROM()
{
    Marker marker("QVDevCtlJ2180::GetParamsFromEEPROM");
    uint8_t e[kEepromBytes];
    if (QVResult r = Layer().ReadEeprom(e))
        return r;
    // The white-adjust colours, PRNU data and temperature reference change only once the
    // temperature was read.
    const J620_PARA_FROM_EEPROM kept = m_stParaFromEEPROM;
    J620_PARA_FROM_EEPROM& p = m_stParaFromEEPROM;
    DecodeParams(e, m_ucHardWareType, p);
    p.s8YUserMagnificaiton[0] = p.s8YUserMagnificaiton[1] = DecodeYUserMagnification(e[kAddrYUserMagnification]);
    p.s8YThermistorMagnification[0] = p.s8YThermistorMagnification[1] = 0;
    const auto restore = [&] {
        std::memcpy(p.u8WhtAdjColor, kept.u8WhtAdjColor, sizeof p.u8WhtAdjColor);
        p.u8PrnuVersion = kept.u8PrnuVersion;
        std::memcpy(p.u8Slice, kept.u8Slice, sizeof p.u8Slice);
    };
    const uint8_t factory = e[kAddrFactoryTemperature];
    if (factory != 0 && factory != kNoReading) {
        _J620_THERMISTOR_INFO reading;
        QVResult r = GetThermistor(&reading);
        if (r == 0 && reading.ucThermistor == kNoReading)
            r = kResNoReading;
        if (r != 0) {
            restore();
            return r;
        }
        const int8_t correction = reading.ucThermistor < kColdReading ? kColdCorrection : 0;
        p.s8YThermistorMagnification[0] = p.s8YThermistorMagnification[1] = correction;
    }
    p.u8Thermistor = factory;
    return 0;
}

QVResult QVDevCtlJ2180::Clear_PRNU()
{
    Marker marker("QVDevCtlJ2180::Clear_PRNU");
    std::memset(m_byPRNUPage, 0xFF, sizeof m_byPRNUPage);
    m_wPRNUSlice[0] = m_wPRNUSlice[1] = 0;
    std::memset(m_byPRNUMap, 0, sizeof m_byPRNUMap);
    m_wPRNUValid = 0;
    m_stParaFromEEPROM.u8PrnuVersion = 0;
    std::memset(m_stParaFromEEPROM.u8Slice, 0, sizeof m_stParaFromEEPROM.u8Slice);
    const char zeros[4] = {};
    if (QVResult r = E2TWrite(kAddrPrnuVersion, 1, zeros))
        return r;
    if (std::strcmp(m_szFirmwareRevision, kDefaultRevision) < 0) {
        m_wPRNUValid = 1; // firmware that keeps no PRNU data has nothing to erase
        return 0;
    }
    QVResult r;
    if ((r = E2TWrite(kAddrPrnuSlices, 4, zeros)) || (r = SecondE2TInitialize()) || (r = E2PWrite()))
        return r;
    return 0;
}

} // namespace qv
