// The J2180's gain and offset calibration of one resolution slot: with the lamp off the
// smallest offset at which fewer than ten pixels stay dark, with the lamp on the highest
// gain at which the image reaches its floor while fewer than ten pixels pass the ceiling.
// Both searches narrow an open interval by halves or thirds and step by one only near the
// previous value; each step is one parameter send and one calibration image.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log/Log.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/j2180/J2180WindowBlock.h"
#include "drivers/j2180/QVDevCtlJ2180.h"

namespace qv {

using namespace escape;

namespace {

constexpr QVResult kResAgcFailed = 0xD004000F;
// These two codes go into dwOccurClbErr. A nonzero value there keeps CheckAndUpdateAGCShading from
// trying the slot again and makes UseEffectiveClbWhenScan refuse the scan.
constexpr int32_t kAgcFailed = 130;
constexpr int32_t kAgcNotPerformed = 140;
// The gain held while the offset is searched.
constexpr uint16_t kOffsetSearchGain = 39;

// The three planes follow one another as 16-bit values, and the last one ends at its last counted
// pixel: for the smaller image (2 * 3160 + 2591 + 1) * 2 = 17824 bytes, plus the trailer 17832.
// The searches index without a bounds check, so these numbers must be changed together.
struct SlotImage {
    uint32_t bytes;       // one calibration image: a line and the 8-byte trailer
    uint32_t plane;       // u16 values from one colour plane to the next
    uint32_t gainLast;    // last pixel of each plane the gain search counts
    // Both ends are counted, so 1046 to 1545 gives 500 pixels per plane.
    uint32_t offsetFirst; // the offset search's pixels of each plane
    uint32_t offsetLast;
};

SlotImage ImageOf(int slot)
{
    return slot < 3 ? SlotImage{17832, 3160, 2591, 1046, 1545} : SlotImage{31816, 5360, 5183, 2342, 2841};
}

// Joins two bytes, low byte first. The caller must keep index inside the image.
uint16_t Value(const std::vector<uint8_t>& image, size_t index)
{
    return uint16_t(image[2 * index] | image[2 * index + 1] << 8);
}

// Bytes 0 to 3 of the record hold the code, byte 6 the place and bytes 8 to 11 the size that could
// not be allocated; the rest stays zero apart from byte 7.
void MemoryEvent(uint8_t place, uint32_t size)
{
    uint8_t record[20] = {};
    const uint32_t code = 9;
    std::memcpy(record, &code, 4);
    record[6] = place;
    record[7] = 16;
    std::memcpy(&record[8], &size, 4);
    WriteSysLog("J620M", 20300, kEvtLevelErr, 0, place, sizeof record, record, kEvtInsertDeviceName, kEvtInsertEnd);
}

} // namespace

// The size of the buffer, set by AgcSearchStart, is the number of bytes read. On a nonzero return
// the search ends with its last candidate still in the caller's values, so those are not a result.
QVResult QVDevCtlJ2180::AgcCapture(const _AGCDATA& values, std::vector<uint8_t>& image)
{
    // A release or the destructor waits for the search: it ends at its next image.
    if (m_bStopCalibration)
        return kQVErrDeviceNotCreated;
    const auto wire = SerializeAgcData(values);
    if (QVResult r = SendAGCParameter(wire.data(), uint32_t(wire.size())))
        return r;
    return GetImg(image.data(), uint32_t(image.size()));
}

// Selects the calibration window of the slot's resolution and sizes the buffer once; the search
// then reuses it for each image.
QVResult QVDevCtlJ2180::AgcSearchStart(int s, const char* fn, uint8_t place, std::vector<uint8_t>& image)
{
    J2180_WINDOW_INFO w{};
    w.uiXRes = s < 3 ? 300 : 600;
    if (QVResult r = SetWindow(&w, J620_WND_AGC, 0))
        return r;
    const uint32_t bytes = ImageOf(s).bytes;
    try {
        image.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        Fail(fn, 9, "malloc failed.");
        MemoryEvent(place, bytes);
        return 9;
    }
    return 0;
}

QVResult QVDevCtlJ2180::DoAGC(J2180_WINDOW_INFO* window, SHDPRM_NEW* shading)
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoAGC";
    Marker marker(fn);
    if (!window || !shading) {
        Fail(fn, kQVErrArgument, "parameter is null");
        return kQVErrArgument;
    }
    const int s = J2180Slot(window->uiXRes);
    _AGCPRM found{};
    if (QVResult r = DoAGCID(s, &found))
        return r;
    if (!found.bEnable)
        return 0; // no factory values: nothing to calibrate against
    m_stEffectiveClb.dwOccurClbErr[s] = 0;
    const auto wire = SerializeAgcData(found.stAGC);
    if (QVResult r = SendAGCParameter(wire.data(), uint32_t(wire.size())))
        return r;
    // Kept for two readers: the next DoAGCID starts its search here, and CalcEffectiveClb takes
    // the slot's gain and offset from here.
    m_stAGCPrm[s] = {true, found.stAGC};
    return m_stFactoryClb.bAGCEnable[s] ? GetShdBWAveData(window->uiXRes, shading) : 0;
}

// A return of 0 with bEnable false means that the slot has no factory values and nothing was
// searched, so callers must look at both.
QVResult QVDevCtlJ2180::DoAGCID(int s, _AGCPRM* result)
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoAGCID";
    Marker marker(fn);
    if (!result) {
        Fail(fn, kQVErrArgument, "parameter is null");
        return kQVErrArgument;
    }
    result->bEnable = false;
    if (!m_stFactoryClb.bAGCEnable[s])
        return 0;
    if (QVResult r = LampControl(false))
        return r;
    // Picks the starting point: the slot's last result, else the factory values if they are to be
    // used, else whatever m_stAGCData still holds, possibly from the other slot. m_stAGCData stays
    // unchanged during both searches, because they measure nearness against it.
    if (m_stAGCPrm[s].bEnable) {
        m_stAGCData = m_stAGCPrm[s].stAGC;
    } else if (m_nUseFactoryAGC == 1) {
        const _AGCDATA& f = m_stFactoryClb.stAGCFactory[s];
        m_stAGCData = {};
        m_stAGCData.uiOff_Front = f.uiOff_Front;
        m_stAGCData.uiOff_Back = f.uiOff_Back;
        m_stAGCData.uiGain_Front = f.uiGain_Front;
        m_stAGCData.uiGain_Back = f.uiGain_Back;
    }
    _AGCDATA v{};
    v.uiOff_Front = m_stAGCData.uiOff_Front;
    v.uiOff_Back = m_stAGCData.uiOff_Back;
    v.uiGain_Front = v.uiGain_Back = kOffsetSearchGain;
    bool flags[2] = {};
    // A failed offset search leaves offset 0, and the gain is searched all the same.
    if (QVResult r = AdjustOffset(s, &v, flags))
        return r;
    v.uiGain_Front = m_stAGCData.uiGain_Front;
    v.uiGain_Back = m_stAGCData.uiGain_Back;
    if (QVResult r = LampControl(true))
        return r;
    if (QVResult r = AdjustGain(s, &v, flags, 0))
        return r;
    // AdjustGain has overwritten the flags of the offset search, so only the gain decides here. A
    // device error returned earlier and stored no error code, which leaves the slot open to
    // another try.
    if (!flags[0] && !flags[1]) {
        m_stEffectiveClb.dwOccurClbErr[s] = 0;
        *result = {true, v};
        m_stAGCData = v;
        return 0;
    }
    m_stEffectiveClb.dwOccurClbErr[s] = flags[0] ? kAgcFailed : kAgcNotPerformed;
    Fail(fn, kResAgcFailed,
         flags[0] && flags[1] ? "AGC calulation failed(both face)"
         : flags[0]           ? "AGC calulation failed(front face)"
                              : "AGC calulation failed(back face)");
    return kResAgcFailed;
}

// Keeps best as the highest gain known not to be too bright and top as the lowest known to be too
// bright, starting just outside the range 0 to 63. Both faces get the same gain.
QVResult QVDevCtlJ2180::AdjustGain(int s, _AGCDATA* v, bool* flags, uint16_t shift)
{
    static constexpr const char* fn = "QVDevCtlJ2180::AdjustGain";
    Marker marker(fn);
    if (s > 3) {
        flags[0] = flags[1] = true;
        return kQVErrGeneral;
    }
    int32_t g = m_stAGCData.uiOff_Front != 0 ? (v->uiGain_Front <= 63 ? v->uiGain_Front : 31) : 31;
    const int32_t p = m_stAGCData.uiGain_Front;
    // With this bias near() holds for gains at most 2 away from the previous one: for 40 that is
    // 38 to 42. A previous gain above 63 gives 1002, with which near() never holds.
    const int32_t bias = p <= 63 ? 2 - p : 1002;
    // From 0x9001 on, the lower threshold 0x9000 - shift would wrap round to a large value.
    if (shift >= 0x9001) {
        flags[0] = flags[1] = true;
        return 0;
    }
    const SlotImage geo = ImageOf(s);
    std::vector<uint8_t> image;
    if (QVResult r = AgcSearchStart(s, fn, 187, image))
        return r;
    const uint16_t hi = uint16_t(0xA000 - shift), lo = uint16_t(0x9000 - shift);
    int32_t best = -1, top = 64, div = 2;
    bool found = false, failed = false;
    const auto near = [&](int32_t x) { return x + bias >= 0 && x + bias <= 4; };
    for (;;) {
        v->uiGain_Front = v->uiGain_Back = uint16_t(g);
        if (QVResult r = AgcCapture(*v, image))
            return r;
        // The counts run on over all three planes, so the tenth pixel may come from any of them.
        int overCount = 0, reachCount = 0;
        bool over = false, reached = false;
        for (uint32_t k = 0; k < 3 && !over; ++k)
            for (uint32_t i = 0; i <= geo.gainLast; ++i) {
                const uint16_t x = Value(image, k * geo.plane + i);
                if (x > hi && ++overCount > 9) {
                    over = true;
                    break;
                }
                if (!reached && x >= lo && ++reachCount > 9)
                    reached = true;
            }
        bool stop = false;
        if (over) {
            // Even the lowest gain is too bright, so nothing is left to try.
            if (g <= 0)
                stop = failed = true, best = g;
            else
                top = std::min(top, g);
        } else if (reached) {
            found = true;
            if (g >= 63)
                stop = true, best = g;
            else
                best = std::max(best, g);
        } else if (g >= 63) {
            stop = failed = true, best = g;
        } else {
            // Too dark still raises the lower bound, but found stays false: an interval that
            // closes without one acceptable image is a failure.
            best = std::max(best, g);
        }
        // The unsigned compare is true when best is top - 1, top or top + 1. At a distance of 2
        // the sum is -1, which turns into a huge value, and the search goes on to test the gain
        // between.
        if (stop || uint32_t(best - top + 1) <= 2 || best > top)
            break;
        if (found) {
            if (near(g) && near(best)) {
                g = best + 1;
            } else {
                if (reached && !over)
                    div = 3;
                // With best 43 and top 64 a third is 7, so the next gain is 50. A step below 2
                // gives way to the midpoint, which still lies strictly inside the interval.
                const int32_t step = (top - best) / div;
                g = step >= 2 ? best + step : (best + top) / 2;
            }
        } else {
            if (g > best + 1 && near(g))
                g = over ? g - 1 : g < top - 1 ? g + 1 : (best + top) / 2;
            else
                g = (best + top) / 2;
            div = 2;
        }
    }
    flags[0] = !found || failed;
    flags[1] = false;
    v->uiGain_Front = v->uiGain_Back = uint16_t(best);
    return 0;
}

// Here high is the lowest offset known not to be too dark and low the highest known to be too
// dark, just outside -128 to 127. Negative offsets travel as 16-bit two's complement.
QVResult QVDevCtlJ2180::AdjustOffset(int s, _AGCDATA* v, bool* flags)
{
    static constexpr const char* fn = "QVDevCtlJ2180::AdjustOffset";
    Marker marker(fn);
    if (s > 3) {
        flags[0] = flags[1] = true;
        return kQVErrGeneral;
    }
    // Earlier offsets seed the search only when they are small and positive.
    int32_t o = 0;
    if (m_stAGCData.uiOff_Front != 0 && v->uiOff_Front <= 127)
        o = v->uiOff_Front;
    const int32_t q = m_stAGCData.uiOff_Front <= 127 ? int32_t(m_stAGCData.uiOff_Front) : 65535;
    const int32_t bias = 2 - q;
    const SlotImage geo = ImageOf(s);
    std::vector<uint8_t> image;
    if (QVResult r = AgcSearchStart(s, fn, 186, image))
        return r;
    int32_t high = 128, low = -129, div = 2;
    bool found = false, failed = false;
    const auto near = [&](int32_t x) { return x + bias >= 0 && x + bias <= 4; };
    for (;;) {
        v->uiOff_Front = v->uiOff_Back = uint16_t(o);
        if (QVResult r = AgcCapture(*v, image))
            return r;
        int darkCount = 0, inCount = 0;
        bool dark = false, inrange = false;
        for (uint32_t k = 0; k < 3 && !dark; ++k)
            for (uint32_t i = geo.offsetFirst; i <= geo.offsetLast; ++i) {
                // A pixel of 4095 or less counts for both limits. Ten of them end the scan as too
                // dark; ten at or below 8192 without that make the offset acceptable.
                const uint16_t x = Value(image, k * geo.plane + i);
                if (!inrange && x <= 8192 && ++inCount > 9)
                    inrange = true;
                if (x <= 4095 && ++darkCount >= 10) {
                    dark = true;
                    break;
                }
            }
        bool stop = false;
        if (dark) {
            if (o >= 127)
                stop = failed = true, high = o;
            else
                low = std::max(low, o);
        } else if (inrange) {
            found = true;
            if (o <= -128)
                stop = true, high = o;
            else
                high = std::min(high, o);
        } else if (o <= -128) {
            stop = failed = true, high = o;
        } else {
            high = std::min(high, o);
        }
        // Neighbouring bounds give 2 and end the search; a distance of 2 gives 3 and leaves one
        // offset to test.
        if (stop || uint32_t(high - low + 1) <= 2 || high < low)
            break;
        if (found) {
            if (near(o) && near(high)) {
                o = high - 1;
            } else {
                if (inrange && !dark)
                    div = 3;
                // The step goes down from high, since the smallest acceptable offset is wanted:
                // high 65 and low 3 give 62 / 3 = 20 and the next offset 45.
                const int32_t step = (high - low) / div;
                o = step >= 2 ? high - step : (high + low) / 2;
            }
        } else {
            // Until an image is acceptable, steps of one are tried around the previous offset.
            // Starting from 0 with dark images the offsets are 1, 2 and 3; 3 is no longer near, so
            // (128 + 3) / 2 = 65 follows.
            if (near(o))
                o = dark && o < high - 1 ? o + 1 : o > low + 1 ? o - 1 : (high + low) / 2;
            else
                o = (high + low) / div;
            div = 2;
        }
    }
    flags[0] = !found || failed;
    flags[1] = false;
    v->uiOff_Front = v->uiOff_Back = flags[0] ? 0 : uint16_t(high);
    return 0;
}

// Tries each slot once. Load errors are dropped and the return is 0 regardless, so callers check
// bAGCEnable.
QVResult QVDevCtlJ2180::LoadFactoryClb_AGC()
{
    for (int s = 2; s <= 3; ++s)
        if (!m_stFactoryClb.bAGCEnable[s] && !m_stFactoryClb.bNotFirstLoad[s])
            LoadFactoryClb(1, s == 2 ? 300 : 600, 0);
    return 0;
}

} // namespace qv
