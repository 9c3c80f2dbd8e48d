// Shading calibration of the J620 class: sixteen dark and sixteen lit calibration lines,
// averaged, the white cleaned of dust, packed into one table and sent with C3 and C4; the
// result is cached per resolution class and resent unchanged until the class is measured again.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/log/Log.h"
#include "drivers/escape/DustCorrection.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"
#include "drivers/escape/ShadingTable.h"

namespace qv {

using namespace escape;

namespace {

constexpr QVResult kNoMemory = 9;
constexpr uint32_t kEventDustFailed = 10001;

} // namespace

// Both commands carry the same packed table and differ only in their headers. The window with the
// table length has to go out first, and the first failure ends the sequence, so a zero result
// means that all three steps succeeded.
QVResult QVDevCtlJ620::SendShdData(_SHDPRM* shd, uint32_t bytes)
{
    Marker marker("QVDevCtlJ620::SendShdData");
    if (!shd || bytes > sizeof shd->uiShdTbl)
        return kQVErrArgument;
    if (QVResult r = SetWindow(&m_stWindowInfo, J620_WND_SEND_SHADING_PARAMS, bytes))
        return r;
    const auto black = SerializeBlackShadingHeader(shd->stBShd);
    if (QVResult r = SendShdB(black.data(), uint32_t(black.size()), shd->uiShdTbl, bytes))
        return r;
    const auto white = SerializeWhiteShadingHeader(shd->stWShd);
    return SendShdW(white.data(), uint32_t(white.size()), shd->uiShdTbl, bytes);
}

QVResult QVDevCtlJ620::MakeShdPrm(uint32_t xRes, _SHDPRM* shd)
{
    static constexpr const char* fn = "QVDevCtlJ620::MakeShdPrm";
    Marker marker(fn);
    if (!shd)
        return kQVErrArgument;
    const uint32_t last = LastCalibrationPixel(xRes);
    if (QVResult r = LampControl(false))
        return r;
    if (QVResult r = SetWindow(&m_stWindowInfo, J620_WND_SHADING, 0))
        return r;
    const CalibrationGeometry g = CalibrationGeometryOf(xRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType);
    // The buffer holds one whole read, then one line for the black average and one for the white.
    // With L = 100, read is 1608, black starts at byte 1608, white at 1708, and the total is 1808
    // bytes.
    const uint32_t L = g.blockSize, S = g.stride, read = 16 * L + 8;
    std::vector<uint16_t> words;
    try {
        // The storage is made of 16-bit words because the dust step below takes the lines as
        // uint16_t pointers, while the averaging works on bytes.
        words.assign((18 * size_t(L) + 8) / 2, 0);
    } catch (const std::bad_alloc&) {
        Fail(fn, 0, "malloc failed.");
        return kNoMemory;
    }
    auto* buffer = reinterpret_cast<uint8_t*>(words.data());
    uint8_t* black = buffer + read;
    uint8_t* white = buffer + read + L;
    if (QVResult r = GetImg(buffer, read))
        return r;
    // The dark average has to be taken here, because the next GetImg overwrites the same read
    // area. The averages lie behind that area and survive it.
    GetAveLine(buffer, L, S, 0, last, black);
    if (QVResult r = LampControl(true))
        return r;
    if (QVResult r = GetImg(buffer, read))
        return r;
    GetAveLine(buffer, L, S, 0, last, white);

    const uint8_t version = m_stParaFromEEPROM.u8PrnuVersion;
    if (version >= 1 && version <= 3) {
        // A map that cannot be loaded does not stop the calibration: it goes on with both slices
        // at zero and an empty map.
        if (m_usPRNUValid == 0 && Load_PRNU() != 0) {
            m_usSlice[0] = m_usSlice[1] = 0;
            std::memset(m_ucPRNUMap, 0, sizeof m_ucPRNUMap);
        }
        // Mode 1 replaces the slice by the set value. This comes after the load, so the set value
        // wins over a loaded or zeroed one.
        if (m_stPRNUMode.byMode_F == 1)
            m_usSlice[0] = m_stPRNUMode.wValue_F;
        if (m_stPRNUMode.byMode_B == 1)
            m_usSlice[1] = m_stPRNUMode.wValue_B;
        // The corrected line is written to the start of the read buffer. The raw lit lines there
        // are no longer needed, and the averaged white stays untouched until the correction is
        // known to have worked.
        QVResult r = CrrctDustShdData(false, 0, last, reinterpret_cast<const uint16_t*>(white),
                                      reinterpret_cast<const uint16_t*>(black), words.data(), S / 6, L,
                                      xRes <= 300 ? 300 : 600, m_usSlice[0], m_ucPRNUMap[0], m_usSlice[1],
                                      m_ucPRNUMap[1]);
        if (r == 0) {
            const uint8_t modes[2] = {m_stPRNUMode.byMode_F, m_stPRNUMode.byMode_B};
            // Entries above 1 are settled to 1 when the face has a mode set and to 0 when it has
            // none; entries of 0 and 1 stay as they are. This has to precede Save_PRNU so that the
            // settled map is what gets stored.
            for (int face = 0; face < 2; ++face)
                for (uint8_t& m : m_ucPRNUMap[face])
                    if (m > 1)
                        m = modes[face] ? 1 : 0;
            if (modes[0] || modes[1])
                r = Save_PRNU();
        }
        // A failed correction or a failed save is only logged. The white line then stays as
        // averaged, and the table is still built from it.
        if (r != 0) {
            uint8_t record[8] = {};
            std::memcpy(record, &r, 4);
            record[6] = 171;
            record[7] = 32;
            WriteSysLog("J620M", kEventDustFailed, 2, 4, 171, sizeof record, record, kEvtInsertDeviceName,
                        kEvtInsertEnd);
        } else {
            std::memcpy(white, buffer, L);
        }
    }
    AdjustShdB(white, black, S, 0, last);
    CalcShdB(black, S, 0, last, *shd);
    CalcShdW(white, black, S, 0, last, m_stParaFromEEPROM.u8WhtAdjColor, *shd);
    // This size is both the byte count to send and the mark by which DoShading tells whether a
    // cached table fits the current layout.
    shd->ulSize = L;
    return 0;
}

QVResult QVDevCtlJ620::DoShading()
{
    static constexpr const char* fn = "QVDevCtlJ620::DoShading";
    Marker marker(fn);
    const uint32_t xRes = m_stWindowInfo.uiXRes;
    const int c = ResolutionClass(xRes);
    // The work is done on a heap copy, so a measurement that breaks off halfway cannot damage the
    // cached entry.
    std::unique_ptr<_SHDPRM> copy(new (std::nothrow) _SHDPRM(m_stCalibration.stShdPrm[c]));
    if (!copy) {
        Fail(fn, kNoMemory, "malloc failed.");
        return kNoMemory;
    }
    // One class can span two calibration layouts (with USB power, 201..225 and 226..300 dpi):
    // a table made for the other layout is measured again instead of resent.
    const uint32_t L = CalibrationGeometryOf(xRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType).blockSize;
    if (copy->bEnable && copy->ulSize == L)
        return SendShdData(copy.get(), copy->ulSize);
    QVResult r = MakeShdPrm(xRes, copy.get());
    if (r == 0)
        r = SendShdData(copy.get(), copy->ulSize);
    // The cache is updated only after measuring and sending have both worked. After a failure the
    // old entry stays, so the next call for this layout measures again.
    if (r == 0) {
        copy->bEnable = true;
        m_stCalibration.stShdPrm[c] = *copy;
    }
    return r;
}

} // namespace qv
