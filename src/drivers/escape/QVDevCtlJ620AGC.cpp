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

enum class Verdict { kLow, kInRange, kHigh };

// The next trial after a verdict; the offset search narrows down from the upper bound, the
// gain search up from the lower one.
void Narrow(Search& s, bool inRange, bool fromUpper)
{
    if (!s.active)
        return;
    if (s.upper - s.lower < 2) {
        s.active = false;
        return;
    }
    if (s.seen) {
        if (inRange)
            s.divisor = 3;
        const int q = (s.upper - s.lower) / s.divisor;
        s.current = q >= 2 ? (fromUpper ? s.upper - q : s.lower + q) : (s.upper + s.lower) / 2;
    } else {
        s.current = (s.upper + s.lower) / 2;
        s.divisor = 2;
    }
}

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

// Counts, per searched face, samples past the stop level (up to ten) and samples inside
// the wanted band, over the rows and the window's pixels in order.
struct AgcCounts {
    uint32_t stop[2] = {};
    uint32_t band[2] = {};
};

template <class StopTest, class BandTest>
AgcCounts CountSamples(const uint8_t* line, uint32_t stride, uint32_t first, uint32_t last, const Search (&s)[2],
                       StopTest stopTest, BandTest bandTest)
{
    AgcCounts c;
    bool reached[2] = {!s[0].active, !s[1].active};
    for (int row = 0; row < 3 && !(reached[0] && reached[1]); ++row)
        for (uint32_t i = first; i <= last && !(reached[0] && reached[1]); ++i)
            for (int f = 0; f < 2; ++f) {
                if (reached[f])
                    continue;
                const uint16_t v = SampleAt(line, stride, row, i, f);
                if (stopTest(f, v) && ++c.stop[f] >= kSamplesToStop)
                    reached[f] = true;
                if (bandTest(f, v))
                    ++c.band[f];
            }
    return c;
}

} // namespace

QVResult QVDevCtlJ620::AgcMeasure(const _AGCDATA& block, uint8_t* buffer, uint32_t length)
{
    const auto wire = SerializeAgcData(block);
    if (QVResult r = SendAGCParameter(wire.data(), uint32_t(wire.size())))
        return r;
    return GetImg(buffer, length);
}

// The read buffer of one search, cleared once; no memory is logged as the search's event.
static QVResult AgcBuffer(std::vector<uint8_t>& buffer, size_t size, uint8_t module)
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

QVResult QVDevCtlJ620::AdjustOffset(int resClass, _AGCDATA* agc, bool* failFront, bool* failBack)
{
    static constexpr const char* fn = "QVDevCtlJ620::AdjustOffset";
    Marker marker(fn);
    if (resClass < 0 || resClass > 3 || !agc || !failFront || !failBack) {
        if (failFront)
            *failFront = true;
        if (failBack)
            *failBack = true;
        return kQVErrGeneral;
    }
    const uint32_t xRes = m_stWindowInfo.uiXRes;
    const CalibrationGeometry g = CalibrationGeometryOf(xRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType);
    const uint32_t first = resClass == 3 ? 2342 : 1046, last = first + 499;
    std::vector<uint8_t> buffer;
    if (QVResult r = AgcBuffer(buffer, g.blockSize + 8, 186)) {
        Fail(fn, r, "malloc failed.");
        return r;
    }
    if (QVResult r = SetWindow(&m_stWindowInfo, J620_WND_AGC, 0))
        return r;
    Search s[2] = {{-129, 128, 0}, {-129, 128, 0}};
    while (s[0].active || s[1].active) {
        agc->uiOff_Front = uint16_t(int16_t(s[0].current));
        agc->uiOff_Back = uint16_t(int16_t(s[1].current));
        if (QVResult r = AgcMeasure(*agc, buffer.data(), uint32_t(buffer.size())))
            return r;
        const AgcCounts c = CountSamples(
            buffer.data(), g.stride, first, last, s, [](int, uint16_t v) { return v < 4096; },
            [](int, uint16_t v) { return v <= 8192; });
        bool inRange[2] = {};
        for (int f = 0; f < 2; ++f) {
            Search& x = s[f];
            if (!x.active)
                continue;
            const Verdict v = c.stop[f] >= kSamplesToStop ? Verdict::kLow
                              : c.band[f] >= kSamplesToStop ? Verdict::kInRange
                                                            : Verdict::kHigh;
            inRange[f] = v == Verdict::kInRange;
            if (v == Verdict::kLow) {
                if (x.current >= 127) {
                    x.limit = true;
                    x.active = false;
                    x.upper = x.current;
                } else {
                    x.lower = std::max(x.lower, x.current);
                }
            } else {
                if (v == Verdict::kInRange)
                    x.seen = true;
                if (x.current <= -128) {
                    x.limit = v != Verdict::kInRange;
                    x.active = false;
                    x.upper = x.current;
                } else {
                    x.upper = std::min(x.upper, x.current);
                }
            }
            Narrow(x, inRange[f], true);
        }
        TraceProgress(int16_t(agc->uiOff_Front), agc->uiGain_Front, inRange[0], int16_t(agc->uiOff_Back),
                      agc->uiGain_Back, inRange[1]);
    }
    *failFront = !s[0].seen || s[0].limit;
    *failBack = !s[1].seen || s[1].limit;
    agc->uiOff_Front = uint16_t(int16_t(*failFront ? 0 : s[0].upper));
    agc->uiOff_Back = uint16_t(int16_t(*failBack ? 0 : s[1].upper));
    TraceProgress(s[0].upper, agc->uiGain_Front, *failFront, s[1].upper, agc->uiGain_Back, *failBack);
    return 0;
}

QVResult QVDevCtlJ620::AdjustGain(int resClass, _AGCDATA* agc, bool* failFront, bool* failBack, uint16_t levelStep)
{
    static constexpr const char* fn = "QVDevCtlJ620::AdjustGain";
    Marker marker(fn);
    if (resClass < 0 || resClass > 3 || !agc || !failFront || !failBack) {
        if (failFront)
            *failFront = true;
        if (failBack)
            *failBack = true;
        return kQVErrGeneral;
    }
    const uint32_t xRes = m_stWindowInfo.uiXRes;
    const CalibrationGeometry g = CalibrationGeometryOf(xRes, m_stUSBInfo.USBPower != 0, m_ucHardWareType);
    const uint32_t last = LastCalibrationPixel(xRes);
    const uint16_t upper[2] = {uint16_t(34816 - levelStep), uint16_t(29952 - levelStep)};
    const uint16_t lower[2] = {uint16_t(31232 - levelStep), uint16_t(26624 - levelStep)};
    std::vector<uint8_t> buffer;
    if (QVResult r = AgcBuffer(buffer, g.blockSize + 8, 187)) {
        Fail(fn, r, "malloc failed.");
        return r;
    }
    if (QVResult r = SetWindow(&m_stWindowInfo, J620_WND_AGC, 0))
        return r;
    Search s[2] = {{-1, 64, 31}, {-1, 64, 31}};
    while (s[0].active || s[1].active) {
        agc->uiGain_Front = uint16_t(s[0].current);
        agc->uiGain_Back = uint16_t(s[1].current);
        if (QVResult r = AgcMeasure(*agc, buffer.data(), uint32_t(buffer.size())))
            return r;
        const AgcCounts c = CountSamples(
            buffer.data(), g.stride, 0, last, s, [&](int f, uint16_t v) { return v > upper[f]; },
            [&](int f, uint16_t v) { return v >= lower[f]; });
        bool inRange[2] = {};
        for (int f = 0; f < 2; ++f) {
            Search& x = s[f];
            if (!x.active)
                continue;
            const Verdict v = c.stop[f] >= kSamplesToStop ? Verdict::kHigh
                              : c.band[f] >= kSamplesToStop ? Verdict::kInRange
                                                            : Verdict::kLow;
            inRange[f] = v == Verdict::kInRange;
            if (v == Verdict::kHigh) {
                if (x.current <= 0) {
                    x.limit = true;
                    x.active = false;
                    x.lower = x.current;
                } else {
                    x.upper = std::min(x.upper, x.current);
                }
            } else {
                if (v == Verdict::kInRange)
                    x.seen = true;
                if (x.current >= 63) {
                    x.limit = v != Verdict::kInRange;
                    x.active = false;
                    x.lower = x.current;
                } else {
                    x.lower = std::max(x.lower, x.current);
                }
            }
            Narrow(x, inRange[f], false);
        }
        TraceProgress(int16_t(agc->uiOff_Front), agc->uiGain_Front, inRange[0], int16_t(agc->uiOff_Back),
                      agc->uiGain_Back, inRange[1]);
    }
    *failFront = !s[0].seen || s[0].limit;
    *failBack = !s[1].seen || s[1].limit;
    // A face that never came into range still reports its lower bound; the caller does
    // not send a failed block.
    agc->uiGain_Front = uint16_t(s[0].lower);
    agc->uiGain_Back = uint16_t(s[1].lower);
    TraceProgress(int16_t(agc->uiOff_Front), s[0].lower, *failFront, int16_t(agc->uiOff_Back), s[1].lower,
                  *failBack);
    return 0;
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
