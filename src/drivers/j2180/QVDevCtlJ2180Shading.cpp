// The J2180's shading in two halves. The capture reads a black and a white reference image
// of a slot, averages each into one line, takes the dust out of the white line while it
// keeps the PRNU list current, and stores both lines. The sending corrects the white line
// with the factory lines, packs both into the device's table with its bases and shifts and
// sends it. Lines are planar: three colour planes of u16 values S apart, of which the first
// P of each are sensor pixels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/log/Log.h"
#include "drivers/escape/DustCorrection.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/ShadingTable.h"
#include "drivers/j2180/J2180WindowBlock.h"
#include "drivers/j2180/QVDevCtlJ2180.h"

namespace qv {

using namespace escape;

namespace {

// The buffer in GetShdBWAveData is sized for the white image, so the black count must not exceed
// the white one.
constexpr uint32_t kBlackLines = 16;
constexpr uint32_t kWhiteLines = 80;
constexpr uint32_t kTrailerBytes = 8;
constexpr QVResult kResNoFactory = 0xD004000D;
constexpr QVResult kResNoShading = 0xD0040031;

// Pixel i of plane k is at k * S + i. At 300 dpi pixel 10 of plane 2 is value 6330. Since S is
// larger than P, each of the first two planes is followed by values that are not pixels.
struct PlanarLine {
    uint32_t pixels; // P
    uint32_t plane;  // S
    uint32_t values; // V
};

// Everything up to 300 dpi uses the 300 dpi layout and everything above it the 600 dpi one. The
// value count is half the byte size, as each value takes two bytes.
PlanarLine LineOf(uint32_t xRes)
{
    return xRes <= 300 ? PlanarLine{2592, 3160, kJ2180ShdBytes300 / 2} : PlanarLine{5184, 5360, kJ2180ShdBytes600 / 2};
}

// Calls f(index) for every sensor pixel first..last of the three planes.
template <typename F>
void ForEachPixel(const PlanarLine& l, uint32_t first, uint32_t last, F&& f)
{
    // Here last is included, so callers pass pixels - 1. The gaps between the planes are not
    // visited and keep whatever the target held.
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t i = first; i <= last; ++i)
            f(size_t(k) * l.plane + i, k);
}

// Packs the code into bytes 0 to 3, place and location into 6 and 7, and an optional size into 8
// to 11. Without a size just the first 8 bytes are logged.
void ShadingEvent(uint32_t event, uint8_t kind, uint32_t code, uint8_t place, uint8_t location, const uint32_t* size)
{
    uint8_t record[20] = {};
    std::memcpy(record, &code, 4);
    record[6] = place;
    record[7] = location;
    if (size)
        std::memcpy(&record[8], size, 4);
    WriteSysLog("J620M", event, kEvtLevelErr, kind, place, size ? 20 : 8, record, kEvtInsertDeviceName,
                kEvtInsertEnd);
}

} // namespace

// Averages each pixel down the image, whose rows lie V values apart, and rounds down: 100 and 101
// over two lines give 100. The row count is w.ulLength, so it must match the image just read. A
// length of 0 gives a line of zeros.
void QVDevCtlJ2180::GetAveLine(uint32_t first, uint32_t last, const uint16_t* image, const J2180_WINDOW_INFO& w,
                               uint16_t* line)
{
    const PlanarLine l = LineOf(w.uiXRes);
    const uint32_t n = std::max<uint32_t>(w.ulLength, 1);
    ForEachPixel(l, first, last, [&](size_t at, uint32_t) {
        if (w.ulLength == 0) {
            line[at] = 0;
            return;
        }
        uint64_t sum = 0;
        for (uint32_t y = 0; y < n; ++y)
            sum += image[size_t(y) * l.values + at];
        line[at] = uint16_t(sum / n);
    });
}

// Stretches the distance of white from black by the factory ratio (Wpf - Bf) / (Wsf - Bf). With Bf
// 1000, Wsf 41000 and Wpf 51000 the ratio is 1.25, so white 31000 over black 1000 becomes 1000 +
// 37500 = 38500. The white line is changed in place.
void QVDevCtlJ2180::AdjustFactoryShd(const J2180_WINDOW_INFO& w, uint32_t first, uint32_t last,
                                     const FACTORY_CLB_NEW& factory, uint16_t* white, const uint16_t* black)
{
    const FACTORY_SHD_NEW& f = factory.stShdFactory[J2180Slot(w.uiXRes)];
    ForEachPixel(LineOf(w.uiXRes), first, last, [&](size_t x, uint32_t) {
        const double den = double(f.uiWsfShdTbl[x]) - double(f.uiBfShdTbl[x]);
        // Equal factory values would divide by zero. A ratio of 1 leaves the pixel unchanged
        // instead.
        const double ratio = den == 0 ? 1.0 : (double(f.uiWpfShdTbl[x]) - double(f.uiBfShdTbl[x])) / den;
        const double v = double(black[x]) + std::trunc((double(white[x]) - double(black[x])) * ratio);
        // A large ratio can pass 65535 and a negative one can fall below 0. Converting such a
        // value unclamped would give a wrong level.
        white[x] = uint16_t(std::clamp(v, 0.0, 65535.0));
    });
}

// Takes the darkest pixel as the base of all channels and stores each pixel's distance from it,
// shifted to fit. With base 1000 and shift 1, a pixel of 1012 is stored as 6.
void QVDevCtlJ2180::CalcShdB(uint32_t first, uint32_t last, const uint16_t* black, const J2180_WINDOW_INFO& w,
                             _SHDPRM* out)
{
    const PlanarLine l = LineOf(w.uiXRes);
    uint16_t lo = 65535, hi = 0;
    ForEachPixel(l, first, last, [&](size_t x, uint32_t) {
        lo = std::min(lo, black[x]);
        hi = std::max(hi, black[x]);
    });
    J620_BLACK_SHADING_HEADER& h = out->stBShd;
    h.uiF_BBase = h.uiF_BBaseReserve = h.uiB_BBase = h.uiB_BBaseReserve = h.uiD_BBase = h.uiD_BBaseReserve = lo;
    BlackTableBits(uint16_t(hi - lo), &h.ucBTblBitNum, &h.ucBTblBitShift);
    // This assigns whole entries while CalcShdW only adds bits to them, so the black half has to
    // be built first.
    ForEachPixel(l, first, last, [&](size_t x, uint32_t) {
        out->uiShdTbl[x] = uint16_t(black[x] > lo ? (black[x] - lo) >> h.ucBTblBitShift : 0);
    });
}

void QVDevCtlJ2180::AdjustShdTbl(uint32_t first, uint32_t last, uint16_t* white, const J2180_WINDOW_INFO& w)
{
    // Plane 0 carries the third colour, plane 1 the first, plane 2 the second.
    static constexpr int kColourOfPlane[3] = {2, 0, 1};
    // The EEPROM value is a percentage and 0 counts as 100. With 95, a white of 20000 becomes
    // 19000. Results above 65535 are capped.
    ForEachPixel(LineOf(w.uiXRes), first, last, [&](size_t x, uint32_t k) {
        const uint8_t a = m_stParaFromEEPROM.u8WhtAdjColor[0][kColourOfPlane[k]];
        const uint32_t percent = a ? a : 100;
        white[x] = uint16_t(std::min<uint32_t>(65535, uint32_t(white[x]) * percent / 100));
    });
}

// Reduces white to its height above black, applies the colour percentages and packs the result
// above the black part. It changes white in place and needs the bit count that CalcShdB left in
// the black header.
void QVDevCtlJ2180::CalcShdW(uint32_t first, uint32_t last, uint16_t* white, const uint16_t* black,
                             const J2180_WINDOW_INFO& w, _SHDPRM* out)
{
    const PlanarLine l = LineOf(w.uiXRes);
    // A white pixel no brighter than its black one becomes 0, where a plain u16 subtraction would
    // wrap to a large value.
    ForEachPixel(l, first, last, [&](size_t x, uint32_t) { white[x] = white[x] > black[x] ? white[x] - black[x] : 0; });
    AdjustShdTbl(first, last, white, w);
    uint16_t lo = 65535, hi = 0;
    ForEachPixel(l, first, last, [&](size_t x, uint32_t) {
        lo = std::min(lo, white[x]);
        hi = std::max(hi, white[x]);
    });
    out->stWShd.uiF_WBase = out->stWShd.uiB_WBase = out->stWShd.uiD_WBase = lo;
    const uint32_t bits = out->stBShd.ucBTblBitNum;
    const uint8_t shift = WhiteTableShift(uint16_t(hi - lo), bits);
    out->stWShd.ucWTblBitShift = shift;
    // The white offset is scaled down and then moved up by 8 - bits, next to the black value. If
    // bits were 4 and shift 5, an offset of 3200 would become 100, then 1600, and with a black
    // value of 6 the entry would be 1606.
    ForEachPixel(l, first, last, [&](size_t x, uint32_t) {
        if (white[x] > lo)
            out->uiShdTbl[x] = uint16_t(out->uiShdTbl[x] | (((white[x] - lo) >> shift) << (8 - bits)));
    });
}

// The window announces the table size before the data follows. Black and white then go out with
// their own headers but the same table, because each entry holds both parts. The first failing
// step ends the sending.
QVResult QVDevCtlJ2180::SendShdData(_SHDPRM* shading, uint32_t size, const J2180_WINDOW_INFO& window)
{
    J2180_WINDOW_INFO w{};
    w.uiXRes = window.uiXRes;
    w.ulLength = w.uiDMALines = 1;
    if (QVResult r = SetWindow(&w, J620_WND_SEND_SHADING_PARAMS, size))
        return r;
    const auto black = SerializeBlackShadingHeader(shading->stBShd);
    if (QVResult r = SendShdB(black.data(), uint32_t(black.size()), shading->uiShdTbl, size))
        return r;
    const auto white = SerializeWhiteShadingHeader(shading->stWShd);
    return SendShdW(white.data(), uint32_t(white.size()), shading->uiShdTbl, size);
}

// Captures the black reference with the lamp off and the white one with it on. A failure sets
// ulShdSize to 0, which makes DoShdAndSendShd refuse the slot; the stored lines are replaced only
// at the very end.
QVResult QVDevCtlJ2180::GetShdBWAveData(int resolution, SHDPRM_NEW* shading)
{
    static constexpr const char* fn = "QVDevCtlJ2180::GetShdBWAveData";
    Marker marker(fn);
    if (!shading)
        return kQVErrArgument;
    const PlanarLine l = LineOf(uint32_t(resolution));
    const uint32_t lineBytes = l.values * 2;
    const auto failed = [&](QVResult code, const char* text) {
        shading->ulShdSize = 0;
        Fail(fn, code, text);
        return code;
    };
    // The 80-line image and its trailer, then the black and the white line.
    const uint32_t total = kWhiteLines * lineBytes + kTrailerBytes + 2 * lineBytes;
    std::vector<uint16_t> buffer;
    try {
        buffer.assign(total / 2, 0);
    } catch (const std::bad_alloc&) {
        ShadingEvent(20300, 0, 9, 171, 16, &total);
        return failed(9, "Memory not enought");
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    // The averaged lines lie behind the image and its trailer, so reading the white image over the
    // black one does not destroy the black average.
    uint16_t* black = buffer.data() + (kWhiteLines * lineBytes + kTrailerBytes) / 2;
    uint16_t* white = black + l.values;

    J2180_WINDOW_INFO w{};
    w.uiXRes = uint16_t(resolution);
    const auto capture = [&](uint32_t lines, uint16_t* line) -> QVResult {
        // The shared window carries the line count to both SetWindow and GetAveLine, which divides
        // by it.
        w.ulLength = w.uiDMALines = uint16_t(lines);
        if (QVResult r = SetWindow(&w, J620_WND_SHADING, 0))
            return failed(r, "SetWindow failed");
        // The read includes the trailer, but averaging covers just the image rows and so ignores
        // it.
        if (QVResult r = GetImg(bytes, lines * lineBytes + kTrailerBytes))
            return failed(r, "get black image data failed");
        GetAveLine(0, l.pixels - 1, buffer.data(), w, line);
        return 0;
    };
    if (QVResult r = LampControl(false))
        return failed(r, "turn off lamp failed");
    if (QVResult r = capture(kBlackLines, black))
        return r;
    if (QVResult r = LampControl(true))
        return failed(r, "turn on lamp failed");
    if (QVResult r = capture(kWhiteLines, white))
        return r;

    // The stored list is loaded once. If that fails, the capture goes on with an empty list and
    // zero slices.
    if (m_wPRNUValid == 0 && Load_PRNU() != 0) {
        m_wPRNUSlice[0] = m_wPRNUSlice[1] = 0;
        std::memset(m_byPRNUMap, 0, sizeof m_byPRNUMap);
    }
    // Mode 1 replaces the stored slice with the configured value; other modes keep the stored one.
    if (m_stPrnuMode.byMode_F == 1)
        m_wPRNUSlice[0] = m_stPrnuMode.wValue_F;
    if (m_stPrnuMode.byMode_B == 1)
        m_wPRNUSlice[1] = m_stPrnuMode.wValue_B;
    const auto dust = [&](QVResult code) {
        ShadingEvent(10001, 4, code, 171, 32, nullptr);
        return failed(code, "dust process failed.");
    };
    // The image is no longer needed once both averages exist, so its first line's space takes the
    // corrected white line.
    uint16_t* corrected = buffer.data();
    if (QVResult r = CrrctDustShdData(true, 0, l.pixels - 1, white, black, corrected, l.plane, lineBytes,
                                      resolution <= 300 ? 300 : 600, m_wPRNUSlice[0], m_byPRNUMap[0],
                                      m_wPRNUSlice[1], m_byPRNUMap[1]))
        return dust(r);
    // Pixels the correction newly found join the list only when the mode asks for it.
    uint32_t marked = 0, listed = 0, found = 0;
    // In the map 0 is an unmarked pixel, 1 one already on the list, and any other value a new
    // find. A find becomes 1 or 0 here, so no third value is left for Save_PRNU.
    for (uint8_t& m : m_byPRNUMap[0]) {
        if (m == 0)
            continue;
        ++marked;
        if (m == 1) {
            ++listed;
            continue;
        }
        ++found;
        m = m_stPrnuMode.byMode_F ? 1 : 0;
    }
    if (dwTrcOnOffFlg.load() > 15) {
        const uint32_t info[5] = {m_stPrnuMode.byMode_F, marked, listed, found, m_stPrnuMode.byMode_B};
        WriteTraceLog(0xFFF0, sizeof info, info, "CrrctDustShdData PRNU Info");
    }
    if (m_stPrnuMode.byMode_F || m_stPrnuMode.byMode_B)
        if (QVResult r = Save_PRNU())
            return dust(r);
    *shading = SHDPRM_NEW{};
    shading->ulShdSize = lineBytes;
    std::memcpy(shading->uiBaShdTbl, black, lineBytes);
    std::memcpy(shading->uiWsaShdTbl, corrected, lineBytes);
    return 0;
}

// Works from copies of the captured lines and sends one table per slot. Both factory data and a
// captured pair must be present and enabled.
QVResult QVDevCtlJ2180::DoShdAndSendShd(J2180_WINDOW_INFO window)
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoShdAndSendShd";
    Marker marker(fn);
    const int s = J2180Slot(window.uiXRes);
    // A slot already sent is skipped, so whoever changes its data has to clear this flag for the
    // new table to reach the device.
    if (m_stEffectiveClb.bSend[s])
        return 0;
    if (m_stFactoryClb.stShdFactory[s].ulShdSize == 0 || !m_stFactoryClb.bAGCEnable[s]) {
        Fail(fn, kResNoFactory, "factory data is not exist");
        return kResNoFactory;
    }
    const SHDPRM_NEW& made = m_stEffectiveClb.stShdPrm[s];
    if (made.ulShdSize == 0 || !m_stEffectiveClb.bEnable[s]) {
        Fail(fn, kResNoShading, "shading data is not exist");
        return kResNoShading;
    }
    // The braces zero the table, which matters for the gaps between the planes that no later step
    // writes. The smart pointer frees it on every return.
    std::unique_ptr<_SHDPRM> table(new (std::nothrow) _SHDPRM{});
    if (!table) {
        const uint32_t size = sizeof(_SHDPRM);
        ShadingEvent(20300, 0, 9, 169, 16, &size);
        Fail(fn, 9, "Memory not enought");
        return 9;
    }
    // Slot 0's tables, which no resolution uses, are the work copies.
    SHDPRM_NEW& work = m_stEffectiveClb.stShdPrm[0];
    // The steps below overwrite the white line. On copies, a second sending starts from the
    // captured values again instead of correcting them twice.
    std::memcpy(work.uiWsaShdTbl, made.uiWsaShdTbl, made.ulShdSize);
    std::memcpy(work.uiBaShdTbl, made.uiBaShdTbl, made.ulShdSize);
    const uint32_t last = LineOf(window.uiXRes).pixels - 1;
    AdjustFactoryShd(window, 0, last, m_stFactoryClb, work.uiWsaShdTbl, work.uiBaShdTbl);
    CalcShdB(0, last, work.uiBaShdTbl, window, table.get());
    CalcShdW(0, last, work.uiWsaShdTbl, work.uiBaShdTbl, window, table.get());
    table->ulSize = window.uiXRes <= 300 ? kJ2180ShdBytes300 : kJ2180ShdBytes600;
    if (QVResult r = SendShdData(table.get(), table->ulSize, window)) {
        Fail(fn, r, "SendShdData failed");
        return r;
    }
    // Set only after the whole table has gone out, so a failed sending is tried again next time.
    m_stEffectiveClb.bSend[s] = true;
    return 0;
}

} // namespace qv
