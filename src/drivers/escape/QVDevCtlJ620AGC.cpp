// Gain and offset calibration of the J620 class: per resolution class a cached result that
// expires after 80, 180 and then 300 s, after 30 sheets and on a class change; measured by
// an offset search with the lamp off and a gain search with the lamp on, each trial one
// calibration line read after the trial values were sent.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include "core/log/Log.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"
#include "drivers/escape/ShadingTable.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace escape;

namespace {

constexpr QVResult kNoMemory = 9;
constexpr QVResult kOpticalFailed = 0xD004000F;
constexpr uint32_t kEventOptical = 10000;
constexpr uint32_t kEventNoMemory = 20300;
constexpr uint32_t kGateProgress = 0x200401;
constexpr uint16_t kTypeProgress = 0x401;
constexpr uint32_t kSamplesToStop = 10;

uint64_t UptimeSeconds()
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(platform::Now().time_since_epoch()).count();
    return uint64_t(us) / 1000000u;
}

// One face's bisection over [lower, upper].
struct Search {
    int lower, upper, current, divisor = 2;
    bool seen = false, limit = false, active = true;
};

// The 0x401 progress record: offsets, gains and a mark per face.
void TraceProgress(int offFront, int gainFront, bool markFront, int offBack, int gainBack, bool markBack)
{
    if (!(dwTrcOnOffFlg.load() & kGateProgress))
        return;
    uint8_t r[24] = {};
    r[2] = 2;
    r[4] = uint8_t(offFront);
    r[5] = uint8_t(gainFront);
    r[6] = markFront ? 'o' : 'x';
    r[7] = uint8_t(offBack);
    r[8] = uint8_t(gainBack);
    r[9] = markBack ? 'o' : 'x';
    WriteTraceLog(kTypeProgress, sizeof r, r, nullptr);
}

// Sample f (0 front, 1 back) of pixel i in row r of a calibration line.
inline uint16_t SampleAt(const uint8_t* line, uint32_t stride, int row, uint32_t pixel, int face)
{
    const uint8_t* p = line + size_t(row) * stride + 6 * size_t(pixel) + 2 * size_t(face);
    return uint16_t(p[0] | p[1] << 8);
}

// The read buffer of one search, cleared once; no memory is logged as the search's event.
QVResult AgcBuffer(std::vector<uint8_t>& buffer, size_t size, uint8_t module)
{
    try {
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        uint8_t record[20] = {};
        const uint32_t code = kNoMemory, bytes = uint32_t(size);
        std::memcpy(record, &code, 4);
        record[6] = module;
        record[7] = 16;
        std::memcpy(record + 8, &bytes, 4);
        WriteSysLog("J620M", kEventNoMemory, 2, 0, module, sizeof record, record, kEvtInsertDeviceName,
                    kEvtInsertEnd);
        return kNoMemory;
    }
    return 0;
}

} // namespace

// What tells the two searches apart. A sample counts toward the stop condition when it
// lies past stopLevel (below it with lowSide, above it without) and toward the wanted band
// when it lies on the band's side of bandLevel (inclusive). A measurement in the band moves
// the value the same way as a stop (the offset down, the gain up); the search's result is
// its upper bound (offset) or its lower one (gain), and at the range's ends it stops there.
struct QVDevCtlJ620::AgcRule {
    const char* function;
    uint8_t module;       // of the no-memory event
    bool lowSide;         // offset: counts dark samples; gain: bright ones
    uint16_t stopLevel[2];
    uint16_t bandLevel[2];
    int lower, upper, start, minValue, maxValue;
    bool resultIsUpper;
    uint16_t _AGCDATA::*front;
    uint16_t _AGCDATA::*back;
};

QVResult QVDevCtlJ620::AgcSearch(const AgcRule& rule, uint32_t first, uint32_t last, _AGCDATA* agc,
                                 bool* failFront, bool* failBack)
{
    const CalibrationGeometry g =
        CalibrationGeometryOf(m_stWindowInfo.uiXRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType);
    std::vector<uint8_t> buffer;
    if (QVResult r = AgcBuffer(buffer, g.blockSize + 8, rule.module)) {
        Fail(rule.function, r, "malloc failed.");
        return r;
    }
    if (QVResult r = SetWindow(&m_stWindowInfo, J620_WND_AGC, 0))
        return r;
    Search s[2] = {{rule.lower, rule.upper, rule.start}, {rule.lower, rule.upper, rule.start}};
    while (s[0].active || s[1].active) {
        agc->*rule.front = uint16_t(int16_t(s[0].current));
        agc->*rule.back = uint16_t(int16_t(s[1].current));
        if (QVResult r = AgcMeasure(*agc, buffer.data(), uint32_t(buffer.size())))
            return r;
        // Walk the rows and the window's pixels in order; a face stops counting at its tenth
        // sample past the stop level, the walk when both have.
        uint32_t stop[2] = {}, band[2] = {};
        bool reached[2] = {!s[0].active, !s[1].active};
        for (int row = 0; row < 3 && !(reached[0] && reached[1]); ++row)
            for (uint32_t i = first; i <= last && !(reached[0] && reached[1]); ++i)
                for (int f = 0; f < 2; ++f) {
                    if (reached[f])
                        continue;
                    const uint16_t v = SampleAt(buffer.data(), g.stride, row, i, f);
                    const bool past = rule.lowSide ? v < rule.stopLevel[f] : v > rule.stopLevel[f];
                    if (past && ++stop[f] >= kSamplesToStop)
                        reached[f] = true;
                    if (rule.lowSide ? v <= rule.bandLevel[f] : v >= rule.bandLevel[f])
                        ++band[f];
                }
        bool inRange[2] = {};
        for (int f = 0; f < 2; ++f) {
            Search& x = s[f];
            if (!x.active)
                continue;
            const bool stopped = stop[f] >= kSamplesToStop;
            inRange[f] = !stopped && band[f] >= kSamplesToStop;
            if (inRange[f])
                x.seen = true;
            // Which way the value must go: up when too dark, down when too bright.
            const bool up = rule.lowSide ? stopped : (inRange[f] || !stopped);
            int& result = rule.resultIsUpper ? x.upper : x.lower;
            if (up ? x.current >= rule.maxValue : x.current <= rule.minValue) {
                // At the end of the range: done, a success only when in range there.
                x.limit = !inRange[f];
                x.active = false;
                result = x.current;
                continue;
            }
            if (up)
                x.lower = std::max(x.lower, x.current);
            else
                x.upper = std::min(x.upper, x.current);
            if (x.upper - x.lower < 2) {
                x.active = false;
                continue;
            }
            if (x.seen) {
                if (inRange[f])
                    x.divisor = 3;
                const int q = (x.upper - x.lower) / x.divisor;
                x.current = q >= 2 ? (rule.resultIsUpper ? x.upper - q : x.lower + q) : (x.upper + x.lower) / 2;
            } else {
                x.current = (x.upper + x.lower) / 2;
                x.divisor = 2;
            }
        }
        TraceProgress(int16_t(agc->uiOff_Front), agc->uiGain_Front, inRange[0], int16_t(agc->uiOff_Back),
                      agc->uiGain_Back, inRange[1]);
    }
    *failFront = !s[0].seen || s[0].limit;
    *failBack = !s[1].seen || s[1].limit;
    const int found[2] = {rule.resultIsUpper ? s[0].upper : s[0].lower, rule.resultIsUpper ? s[1].upper : s[1].lower};
    if (rule.resultIsUpper) {
        // A failed offset stays 0.
        agc->*rule.front = uint16_t(int16_t(*failFront ? 0 : found[0]));
        agc->*rule.back = uint16_t(int16_t(*failBack ? 0 : found[1]));
        TraceProgress(found[0], agc->uiGain_Front, *failFront, found[1], agc->uiGain_Back, *failBack);
    } else {
        // A gain is its lower bound, failed or not; the caller does not send a failed block.
        agc->*rule.front = uint16_t(found[0]);
        agc->*rule.back = uint16_t(found[1]);
        TraceProgress(int16_t(agc->uiOff_Front), found[0], *failFront, int16_t(agc->uiOff_Back), found[1],
                      *failBack);
    }
    return 0;
}

QVResult QVDevCtlJ620::AgcMeasure(const _AGCDATA& block, uint8_t* buffer, uint32_t length)
{
    const auto wire = SerializeAgcData(block);
    if (QVResult r = SendAGCParameter(wire.data(), uint32_t(wire.size())))
        return r;
    return GetImg(buffer, length);
}

namespace {

// A class out of range or a missing argument: both faces failed.
bool BadSearch(int resClass, const _AGCDATA* agc, bool* failFront, bool* failBack)
{
    if (resClass >= 0 && resClass <= 3 && agc && failFront && failBack)
        return false;
    if (failFront)
        *failFront = true;
    if (failBack)
        *failBack = true;
    return true;
}

} // namespace

QVResult QVDevCtlJ620::AdjustOffset(int resClass, _AGCDATA* agc, bool* failFront, bool* failBack)
{
    static constexpr const char* fn = "QVDevCtlJ620::AdjustOffset";
    Marker marker(fn);
    if (BadSearch(resClass, agc, failFront, failBack))
        return kQVErrGeneral;
    // Dark: fewer than ten samples below 4096 and at least ten at 8192 or less.
    const AgcRule rule{fn, 186, true, {4096, 4096}, {8192, 8192}, -129, 128, 0, -128, 127, true,
                       &_AGCDATA::uiOff_Front, &_AGCDATA::uiOff_Back};
    const uint32_t first = resClass == 3 ? 2342 : 1046;
    return AgcSearch(rule, first, first + 499, agc, failFront, failBack);
}

QVResult QVDevCtlJ620::AdjustGain(int resClass, _AGCDATA* agc, bool* failFront, bool* failBack, uint16_t levelStep)
{
    static constexpr const char* fn = "QVDevCtlJ620::AdjustGain";
    Marker marker(fn);
    if (BadSearch(resClass, agc, failFront, failBack))
        return kQVErrGeneral;
    // White: fewer than ten samples above the face's upper level, at least ten at its lower one.
    const AgcRule rule{fn,
                       187,
                       false,
                       {uint16_t(34816 - levelStep), uint16_t(29952 - levelStep)},
                       {uint16_t(31232 - levelStep), uint16_t(26624 - levelStep)},
                       -1,
                       64,
                       31,
                       0,
                       63,
                       false,
                       &_AGCDATA::uiGain_Front,
                       &_AGCDATA::uiGain_Back};
    return AgcSearch(rule, 0, LastCalibrationPixel(m_stWindowInfo.uiXRes), agc, failFront, failBack);
}

QVResult QVDevCtlJ620::DoAGCID(int resClass, _AGCPRM* prm)
{
    static constexpr const char* fn = "QVDevCtlJ620::DoAGCID";
    Marker marker(fn);
    if (!prm) {
        Fail(fn, kQVErrArgument, "parameter is null");
        return kQVErrArgument;
    }
    if (prm->bEnable)
        return 0;
    if (QVResult r = LampControl(false))
        return r;
    _AGCDATA block{};
    block.uiGain_Front = block.uiGain_Back = 40;
    bool failFront = false, failBack = false;
    if (QVResult r = AdjustOffset(resClass, &block, &failFront, &failBack))
        return r;
    if (QVResult r = LampControl(true))
        return r;
    for (uint16_t step : {uint16_t(0), uint16_t(4096), uint16_t(8192)}) {
        if (QVResult r = AdjustGain(resClass, &block, &failFront, &failBack, step))
            return r;
        if (!failFront && !failBack)
            break;
    }
    if (!failFront && !failBack) {
        ShowOpticalErr(0); // only the scanner's light; the result stands either way
        prm->stAGC = block;
        return 0;
    }
    if (failBack)
        ShowOpticalErr(3);
    if (failFront)
        ShowOpticalErr(2);
    Fail(fn, kOpticalFailed,
         failFront && failBack ? "AGC calulation failed(both face)"
         : failFront          ? "AGC calulation failed(front face)"
                              : "AGC calulation failed(back face)");
    uint8_t record[8] = {};
    const uint32_t value = failBack && !failFront ? 140 : 130;
    std::memcpy(record, &value, 4);
    record[6] = 183;
    record[7] = failFront && failBack ? 34 : failFront ? 32 : 33;
    WriteSysLog("J620M", kEventOptical, 2, 4, 183, sizeof record, record, kEvtInsertDeviceName, kEvtInsertEnd);
    return kOpticalFailed;
}

QVResult QVDevCtlJ620::DoAGC()
{
    Marker marker("QVDevCtlJ620::DoAGC");
    J620_CALIBRATION& cal = m_stCalibration;
    const int c = ResolutionClass(m_stWindowInfo.uiXRes);
    _AGCPRM& entry = cal.stAGCPrm[c];
    if (c == cal.nLastSendAGC_SHD && entry.bEnable) {
        if (cal.nScanCountForAGC == 1 || cal.nScanCountForAGC >= 31) {
            entry.bEnable = false;
            cal.nAGCTimeUseNo = 0;
        } else if (UptimeSeconds() >= cal.nAGCNextTime) {
            entry.bEnable = false;
            if (cal.nAGCTimeUseNo <= 2)
                ++cal.nAGCTimeUseNo;
        }
    }
    if (c != cal.nLastSendAGC_SHD) {
        entry.bEnable = false;
        cal.nAGCTimeUseNo = 0;
    }
    if (entry.bEnable)
        return 0;
    cal.stShdPrm[c].bEnable = false;
    cal.nScanCountForAGC = 1;
    if (QVResult r = DoAGCID(c, &entry))
        return r;
    entry.bEnable = true;
    const auto wire = SerializeAgcData(entry.stAGC);
    if (QVResult r = SendAGCParameter(wire.data(), uint32_t(wire.size()))) {
        entry.bEnable = false;
        return r;
    }
    cal.nLastSendAGC_SHD = c;
    static constexpr uint64_t kValidity[] = {80, 180, 300};
    cal.nAGCNextTime = UptimeSeconds() + kValidity[std::min<uint32_t>(cal.nAGCTimeUseNo, 2)];
    return 0;
}

} // namespace qv
