// The HW400's scan set-up: the property limits, the page window from the page size, the
// device windows of a page (wider and longer than the page by the context the correction
// stages need), the page lengths after a page, and the stage parameters and distortion
// values of the host pipeline.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "core/log/EventLog.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/overhead/QVDevCtlW730.h"

namespace qv {

using namespace cmdblock;
using namespace overhead;

namespace {

// Both lengths are in 1/1200 inch. At the fixed 300 dpi they come to 2781 and 4352 lines, and the
// latter is also the custom length limit in DoCheckPropList. kPaperWidth comes to 5816 pixels in
// the same way.
constexpr uint32_t kShortReading = 11126, kLongReading = 17408; // 1/1200 inch
constexpr uint32_t kPaperWidth = 23264;

// The reading length of a page size; 0 for a code the scanner does not take.
uint32_t ReadingLength(uint32_t code, double custLength)
{
    switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 13: case 52: case 53: case 0x8036: case 0x8041:
        return kShortReading;
    case 6: case 0x8037: case 0x8038: case 0x8040: return kLongReading;
    // A custom page of exactly 8.5 inches still takes the short reading. Anything longer takes the
    // long one, so a custom page is read at one of two lengths and not at its own.
    case 0x8002: return custLength <= 8.5 ? kShortReading : kLongReading;
    // DoSetWindowInfo turns this 0 into kQVErrPageSize, so a new page size has to be entered in
    // one of the cases above.
    default: return 0;
    }
}

// For these two codes DoAdjustmentAfterPageScan reports the lines counted by the imaging thread
// instead of a computed paper length.
bool ReportsImageData(uint32_t code) { return code == 0x8040 || code == 0x8041; }

// The three corrections multiply. The first and last count in 1/2000 and the user's in 1/1000, so
// 20, 10 and 0 give 1.01 * 1.01 * 1 = 1.0201. All zeros give exactly 1.
double YFactor(const J620_PARA_FROM_EEPROM& e, int side)
{
    return (1 + e.s8YMagnification[side] / 2000.0) * (1 + e.s8YUserMagnificaiton[side] / 1000.0) *
           (1 + e.s8YThermistorMagnification[side] / 2000.0);
}

} // namespace

// Each condition is evaluated while the table is built, and the loop then reports the first one
// that failed. The order of the rows therefore decides which code the caller sees when several
// properties are wrong.
QVResult QVDevCtlW730::DoCheckPropList()
{
    static constexpr const char* fn = "QVDevCtlW730::DoCheckPropList";
    FunctionTrace trace(fn);
    const QV_PROP_BLOCK& p = m_stProp;
    // The size rows apply to the custom code alone. Their inch limits and pixel limits agree at
    // 600 dpi: 5816 / 300 inches is 11632 pixels and 4352 / 300 inches is 8704 lines. The lower
    // bounds catch tiny pages, so a width of 0.02 inch at 300 dpi gives 6 pixels and is refused.
    const bool custom = p.PAGES_SIZE_CODE == 0x8002;
    struct Check {
        bool failed;
        QVResult code;
        const char* text;
    } const checks[] = {
        {p.SCAN_FACE != 1, kQVErrScanFace, "Scan face error"},
        {p.SCAN_RES_X == 0 || p.SCAN_RES_X > 600, kQVErrResolutionX, "X directory DPI error"},
        {p.SCAN_RES_Y == 0 || p.SCAN_RES_Y > 600, kQVErrResolutionY, "Y directory DPI error"},
        {custom && p.CUST_PAGE_WIDTH > 5816 / 300.0, kQVErrReservation, "Paper size error(width)"},
        {custom && p.CUST_PAGE_LENGTH > 4352 / 300.0, kQVErrReservation, "Paper size error(length)"},
        {custom && (p.CUST_PAGE_WIDTH * p.SCAN_RES_X < 9 || p.CUST_PAGE_WIDTH * p.SCAN_RES_X > 11632),
         kQVErrReservation, "Paper size error"},
        {custom && (p.CUST_PAGE_LENGTH * p.SCAN_RES_Y < 1 || p.CUST_PAGE_LENGTH * p.SCAN_RES_Y > 8704),
         kQVErrReservation, "Paper size error"},
        {p.MIXEDPAPERSIZE_SUPPORT > 2, kQVErrMixedPaperSize, "Mixed paper size support error"},
        {p.COLOR_MODE > 3, kQVErrColorMode, "Color mode error"},
        {p.GAMMA_CONV_TYPE > 1, kQVErrGammaType, "GAMMA convert type error"},
        {p.BLANK_SKIP > 1, kQVErrBlankSkip, "blank skip failed"},
        {p.DIRECTION_ADJUST > 1, kQVErrDirection, "Direction adjust error"},
        {p.INCLINATION_ADJUST > 1, kQVErrInclination, "Inclination adjust error"},
        {p.COMPRESS_TYPE >= 2, kQVErrCompressType, "Compress type error"},
    };
    for (const Check& c : checks)
        if (c.failed) {
            LogFailure(fn, c.code, c.text);
            return c.code;
        }
    return 0;
}

// Fills the page window that CalcRawWindowInfo enlarges later. It is fixed at 300 dpi whatever
// SCAN_RES_X and SCAN_RES_Y say. ulWidth and ulLength count pixels and lines, while ulPaperWidth
// and ulPaperLength stay in 1/1200 inch.
QVResult QVDevCtlW730::DoSetWindowInfo()
{
    static constexpr const char* fn = "QVDevCtlW730::DoSetWindowInfo";
    FunctionTrace trace(fn);
    W730_WINDOW_INFO& w = m_stWindowInfo;
    w.uiXRes = w.uiYRes = 300;
    w.ulULX = w.ulULY = 0;
    w.ulWidth = kPaperWidth;
    w.ulPaperWidth = kPaperWidth;
    const uint32_t reading = ReadingLength(m_stProp.PAGES_SIZE_CODE, m_stProp.CUST_PAGE_LENGTH);
    // An unknown size code fails here with the resolution, origin and widths already written, so
    // the window must not be used after an error.
    if (reading == 0) {
        LogFailure(fn, kQVErrPageSize, "Proper page size");
        return kQVErrPageSize;
    }
    w.ulWidth = 5816;
    // The integer division drops a half line: 11126 * 300 / 1200 gives 2781, and 17408 gives 4352.
    w.ulLength = reading * 300 / 1200;
    w.ucImageComposition = 5;
    w.ulPaperLength = reading;
    w.ulSkipLine = 0;
    // Three bytes for each of the 5816 pixels. This has to change together with ulWidth.
    w.ulBytesPerLine = 17448;
    w.uiDMALines = 0;
    m_bNotCarrierSheetSize = !ReportsImageData(m_stProp.PAGES_SIZE_CODE);
    return 0;
}

// Clearing the structure makes YFactor return 1 for both sides and leaves the length in
// GetPaperLength unscaled.
QVResult QVDevCtlW730::GetParamsFromEEPROM()
{
    // The scanner keeps no offsets or magnifications of its own.
    m_stParaFromEEPROM = {};
    return 0;
}

// Needs the page window from DoSetWindowInfo and the context counts from SettingSetForW730, so it
// runs after both. The two sides get the same window except for the lines to skip, and the common
// length is returned.
uint32_t QVDevCtlW730::CalcRawWindowInfo()
{
    const W730_WINDOW_INFO& page = m_stWindowInfo;
    W730_WINDOW_INFO& raw = m_stRawWindowInfo[0];
    raw = page;
    raw.ucImageComposition = 5;
    raw.uiXRes = raw.uiYRes = 300;
    // The page width gains 13 pixels plus the range on both sides, then is rounded down to a
    // multiple of 4. With 5816 pixels and a range of 3, 5816 + 13 + 6 = 5835 becomes 5832. The
    // next line caps it at the sensor width.
    const uint32_t w = (page.ulPaperWidth * 300 / 1200 + 13 + 2 * uint32_t(m_FirmImage.m_sIrozureRangeX)) & ~3u;
    raw.ulWidth = std::min(w, kW730SensorWidth);
    raw.ulBytesPerLine = 3 * raw.ulWidth;
    raw.ulULX = 0;
    // The division keeps whole lines only, so a transfer of this many lines stays within
    // kW730MaxXferSize.
    raw.uiDMALines = uint16_t(kW730MaxXferSize / raw.ulBytesPerLine);
    // The copy is taken once the shared fields are final. A change made to side 0 below this line
    // has to be repeated for side 1.
    m_stRawWindowInfo[1] = raw;
    m_stRawWindowInfo[0].ulULY = m_stRawWindowInfo[1].ulULY = 0;

    // A page resolution of 0 counts as 300, which keeps the divisions below defined.
    const double pageRes = page.uiYRes ? page.uiYRes : 300;
    const double ff = YFactor(m_stParaFromEEPROM, 0) * 300 / pageRes;
    const double fb = YFactor(m_stParaFromEEPROM, 1) * m_stRawWindowInfo[1].uiYRes / pageRes;
    const uint32_t uf = uint32_t(ff * page.ulULY), lf = uint32_t(ff * page.ulLength);
    const uint32_t ub = uint32_t(fb * page.ulULY), lb = uint32_t(fb * page.ulLength);
    // The context of both stages together, with a negative sum taken as 0.
    const uint32_t m = uint32_t(std::max(0, m_FirmImage.m_nMidMaxImgPlus[0] + m_FirmImage.m_nMidMaxImgPlus[1]));
    const uint32_t margin = m_FirmImage.m_FirmImage.m_byOverScanMode ? 42 : 118;
    // Context already counted in m is taken off the margin, stopping at 0 because the values are
    // unsigned. A margin of 118 with m = 10 leaves 108, and a margin of 42 with m = 50 leaves 0.
    const uint32_t x = margin > m ? margin - m : 0;
    // The longer side sets the length for both. For a page of 4352 lines from the top, with factor
    // 1, m = 10 and x = 108, this is 4352 + 20 + 108 + 2 = 4482.
    const uint32_t length = std::max(uf + lf, ub + lb) + 2 * m + x + 2;
    m_stRawWindowInfo[0].ulLength = m_stRawWindowInfo[1].ulLength = length;
    // The imaging thread discards these lines from the output of the stages. That is why x is
    // counted here but m is not: the stages have used up their context by then.
    m_stRawWindowInfo[0].ulSkipLine = uf + x;
    m_stRawWindowInfo[1].ulSkipLine = ub + x;
    return length;
}

// Side is 0 for the front and 0x80 for the back, mapped to index 0 or 1. The last value stored is
// the line count J620_ImagingThread has added up, so it is final once that thread has ended.
QVResult QVDevCtlW730::GetImageDataInfoAfterPageScan(uint8_t side, QV_IMAGEDATA_INFO* info)
{
    if ((side != 0 && side != 0x80) || !info) {
        LogFailure("QVDevCtlW730::GetImageDataInfoAfterPageScan", kQVErrArgument, "Checking parameters failed");
        return kQVErrArgument;
    }
    *info = {m_stWindowInfo.ulWidth, m_stWindowInfo.ulLength, m_ulImgLength[side ? 1 : 0]};
    return 0;
}

// Gives the page length in lines at the page resolution. The side is checked but does not select
// anything: the measured lengths are read from index 1, and ScanningThread stores the same values
// at both indices.
QVResult QVDevCtlW730::GetPaperLength(uint8_t side, uint16_t* out)
{
    if ((side != 0 && side != 0x80) || !out) {
        LogFailure("QVDevCtlW730::GetPaperLength", kQVErrArgument, "Checking parameters failed");
        return kQVErrArgument;
    }
    const W730_WINDOW_INFO& page = m_stWindowInfo;
    // The nominal length converted from 1/1200 inch, for example 17408 * 300 / 1200 = 4352. It is
    // also the upper limit of the result.
    const uint32_t p = page.ulPaperLength * page.uiYRes / 1200;
    const J620_ADF_IMAGE_INFO& adf = m_stADFImageInfo;
    uint32_t v = p;
    // The measured length counts when there is one and the page either ended early or had its
    // paper length trimmed below the image length. Otherwise the nominal length stands.
    if (adf.wPaperLength[1] != 0 && (adf.bfEndPaper || adf.wPaperLength[1] != adf.wImageLength[1])) {
        const J620_PARA_FROM_EEPROM& e = m_stParaFromEEPROM;
        const double rawRes = m_stRawWindowInfo[1].uiYRes ? m_stRawWindowInfo[1].uiYRes : 300;
        // Converts raw lines to page lines and takes the magnification out again. Multiplying by 1
        // - k approximates dividing by 1 + k: for 0.01 it gives 0.99 against 0.9901.
        const double scaled = double(adf.wPaperLength[1]) * page.uiYRes / rawRes * (1 - e.s8YMagnification[1] / 2000.0) *
                              (1 - e.s8YUserMagnificaiton[1] / 1000.0) *
                              (1 - e.s8YThermistorMagnification[1] / 2000.0);
        // A negative double has no defined conversion to an unsigned integer, so it is raised to 0
        // first.
        v = std::min(uint32_t(std::max(0.0, scaled)), page.ulLength) + page.ulULY;
    }
    v = std::min(v, page.ulLength) + page.ulULY;
    *out = uint16_t(std::min(p, v));
    return 0;
}

// Runs after each page and takes one of two routes. Sizes that report image data get the whole
// info structure filled, while the others get just ulPageLength, with the remaining fields left as
// the caller passed them.
QVResult QVDevCtlW730::DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlW730::DoAdjustmentAfterPageScan";
    FunctionTrace trace(fn);
    const uint8_t side = (m_stProp.SCAN_FACE == 1 || m_stProp.SCAN_FACE == 3) ? 0 : 0x80;
    // The route is chosen on the first sheet and kept for the rest of the job, so the first call
    // of a job must pass true.
    if (firstSheet)
        m_bChangeJPEGHeight = ReportsImageData(m_stProp.PAGES_SIZE_CODE);
    QVResult r;
    if (m_bChangeJPEGHeight) {
        if ((r = GetImageDataInfoAfterPageScan(side, info)) != 0)
            LogFailure(fn, r, side == 0 ? "Scan front face or double faces, and getting image data failed"
                                        : "Scan back face, and getting image data failed");
        return r;
    }
    uint16_t length = 0;
    if ((r = GetPaperLength(side, &length)) != 0) {
        LogFailure(fn, r, side == 0 ? "Scan front face or double faces, and getting paper length failed"
                                    : "Scan back face, and getting paper length fails");
        return r;
    }
    info->ulPageLength = length;
    return 0;
}

// Finds how many lines the correction can reach up or down, from the largest offset in the three
// tables, and returns that plus one. It adds the result to the stage's context itself, so
// SettingSetForW730 must not add it again. Missing tables are skipped, and with none at all the
// result is 1.
int QVDevCtlW730::SettingSetForW730ImgCorrection(int stage, int resolution)
{
    int32_t a = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t* offsets = m_FirmImage.m_pfAngleAndLineOffset[1][c];
        if (!offsets)
            continue;
        for (int i = 0; i < m_FirmImage.m_nAngleImgHight; ++i) {
            const int32_t v = offsets[i];
            // The offsets carry 12 fraction bits, and any fraction rounds up. 10000 is about 2.44
            // lines: 10000 + 4096 = 14096, and shifted by 12 that gives 3, while 8192 gives
            // exactly 2. The 64-bit type lets the most negative 32-bit value be negated.
            int64_t m = std::abs(int64_t(v)) + ((v & 0xFFF) ? 4096 : 0);
            if (resolution <= 150)
                m /= 2;
            a = std::max(a, int32_t(m >> 12));
        }
    }
    m_FirmImage.m_nMidMaxImgPlus[stage] += a + 1;
    return a + 1;
}

// Walks the stage letters and adds up the context lines each stage needs. For "CDN" with a
// correction of 4 lines, the first stage gets 4 + 2 + 2 = 8 lines, 4 of them after the correction,
// and the result is 2 << 8 | 1 = 513.
int QVDevCtlW730::SettingSetForW730(int resolution)
{
    FirmImageW730& f = m_FirmImage;
    f.m_stFlicker = {};
    f.m_stDeos = {};
    f.m_stDeosNr = {};
    // The sums below are built with +=, so without this clearing a second call would add to the
    // context of the first.
    std::memset(f.m_nMidMaxImgPlus, 0, sizeof f.m_nMidMaxImgPlus);
    std::memset(f.m_nOtherImgCorrectLine, 0, sizeof f.m_nOtherImgCorrectLine);
    std::memset(f.m_sMiddleImgJobSkip, 0, sizeof f.m_sMiddleImgJobSkip);
    bool afterCorrection = false;
    int a = 0;
    // Positions 0 to 3 belong to the first middle stage, 4 and 5 to the second. A space or zero
    // ends the whole list, so letters for the second stage count only when the first four
    // positions are filled.
    for (int j = 0; j < 6 && f.m_byMiddleImgThread[j] != ' ' && f.m_byMiddleImgThread[j] != 0; ++j) {
        const int i = j < 4 ? 0 : 1;
        // Lines are counted as following the correction within one stage, so the flag starts
        // afresh for the second.
        if (j == 4)
            afterCorrection = false;
        const char letter = f.m_byMiddleImgThread[j];
        switch (letter) {
        case 'C':
            a = SettingSetForW730ImgCorrection(i, resolution);
            afterCorrection = true;
            break;
        case 'D':
            f.m_stDeos = {2, resolution <= 150 ? 1 : 0, 2, 45, 2, 45, 2, 45, 3};
            a = 2;
            break;
        case 'N':
            f.m_stDeosNr = {2, 0, 2, 1, 2, 1, 2, 1, 1};
            a = 2;
            break;
        case 'I':
            // CalcRawWindowInfo widens the raw window by twice the X range, so it has to run after
            // this.
            f.m_sIrozureRangeX = f.m_sIrozureRangeY = 3;
            a = 3;
            break;
        case 'F':
            f.m_stFlicker = {5, 20, 0, {210, 1, 25, 30, 35, 20, 23}, 3};
            if (f.m_nUseFlickerNo == 7) {
                // 0 at no difference, 1 at a difference of one, 2 beyond; the weights the reverse.
                std::fill(std::begin(f.m_cEpsilonFilterABS), std::end(f.m_cEpsilonFilterABS), int8_t(2));
                std::fill(std::begin(f.m_cEpsilonFilterAlpha), std::end(f.m_cEpsilonFilterAlpha), int8_t(1));
                for (int d = -1; d <= 1; ++d) {
                    // Index 255 stands for a difference of 0, so this rewrites entries 254 to 256.
                    f.m_cEpsilonFilterABS[255 + d] = int8_t(d == 0 ? 0 : 1);
                    f.m_cEpsilonFilterAlpha[255 + d] = 0;
                }
            }
            a = f.m_stFlicker.nRange;
            break;
        default: a = 0; break;
        }
        f.m_sMiddleImgJobSkip[j][0] = f.m_sMiddleImgJobSkip[j][1] = int16_t(a);
        // The correction has already added its own lines to the stage.
        if (letter != 'C') {
            f.m_nMidMaxImgPlus[i] += a;
            if (afterCorrection)
                f.m_nOtherImgCorrectLine[i] += a;
        }
    }
    // Packs the lines of the last letter handled above bit 8, with bit 0 telling whether a
    // correction came in the last stage reached. An empty list gives 0.
    return (a << 8) | (afterCorrection ? 1 : 0);
}

// Multiplies the caller's values in place, so they must be set beforehand. ScanningThread passes
// 1.0 to obtain the bare factor.
void QVDevCtlW730::GetSrcMagnificationSub(double* front, double* back) const
{
    *front *= YFactor(m_stParaFromEEPROM, 0);
    *back *= YFactor(m_stParaFromEEPROM, 1);
}

// Allocation comes first, and its failure ends the set-up with 9, the same code the page threads
// use for lack of memory. The logged event carries that code in its first byte.
QVResult QVDevCtlW730::CalcW730HorizonDistortionValue()
{
    if (!m_FirmImage.AllocateDistortionArrays()) {
        uint8_t data[8] = {9, 0, 0, 0, 0, 0, 0, 0};
        WriteSysLog("J620M", 20300, 2, 0, 0, sizeof data, data, kEvtInsertDeviceName, kEvtInsertEnd);
        return 9;
    }
    m_FirmImage.m_byDistortionPara = m_byDistortionPara;
    m_FirmImage.MakeHorizonDistortionValue(5856, 300);
    return 0;
}

} // namespace qv
