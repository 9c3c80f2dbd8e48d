// The J620's steps between the start of a scan job and the moment a sheet's image data
// flows: the property check, readiness, modes, the asked and raw windows, the ADF check,
// the tone table, the lamp, the paper load, the per-sheet start, the button poll.
// Preparation and sheet steps run on the job's reading thread, the poll on the
// button-detector thread; each caller holds the device lock.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/services/ScanControllerServices.h"
#include "core/services/ShellGlobals.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/PageLineGeometry.h"
#include "drivers/escape/QVDevCtlJ620.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace escape;

namespace {

using cmdblock::kPageAuto;
using cmdblock::kPageAutoLong;
using cmdblock::kPageBizCard;
using cmdblock::kPageBizCardLying;
using cmdblock::kPageCustom;

constexpr uint32_t kFullWidth = 10368; // 8.64 in
constexpr uint32_t kMaxTransfer = 524288;
constexpr int64_t kLampLimitUs = 120'000'000;

struct PageSize {
    uint32_t code, width, length;
};
// Sizes are in 1/1200 inch: code 3 is 10200 by 13200, that is 8.5 by 11 inches. For the automatic
// codes the length is the longest page read, 17826 (14.855 inches) or 42307, not the size of the
// sheet.
constexpr PageSize kPageSizes[] = {
    {1, 9921, 14032},   {2, 8598, 12142},   {3, 10200, 13200},  {4, 10200, 16800},         {5, 6992, 9921},
    {7, 6047, 8598},    {13, 4961, 6992},   {52, 4724, 6992},   {kPageBizCard, kFullWidth, 4252},
    {kPageBizCardLying, kFullWidth, 4252},  {kPageAuto, kFullWidth, 17826}, {kPageAutoLong, kFullWidth, 42307},
};

// kPageBizCardLying is left out although its row in the table equals kPageBizCard's: asked for
// directly, it is scanned without length detection.
bool MeasuredLength(uint32_t code) { return code == kPageBizCard || code == kPageAuto || code == kPageAutoLong; }

} // namespace

// The result is in 1/1200 inch, a custom size being cut to whole units: 4.5 inches gives 5400.
// Custom values are not checked here, so DoCheckPropList must have passed them; an unknown code
// returns false and leaves both outputs as they were.
bool J620PageSize(uint32_t code, double custWidth, double custLength, uint32_t* width, uint32_t* length)
{
    if (code == kPageCustom) {
        *width = uint32_t(custWidth * 1200);
        *length = uint32_t(custLength * 1200);
        return true;
    }
    for (const PageSize& p : kPageSizes)
        if (p.code == code) {
            *width = p.width;
            *length = p.length;
            return true;
        }
    return false;
}

// The first check that fails decides the code returned. An unknown page code passes here and is
// refused by DoSetWindowInfo.
QVResult QVDevCtlJ620::DoCheckPropList()
{
    static constexpr const char* fn = "QVDevCtlJ620::DoCheckPropList";
    Marker marker(fn);
    const QV_PROP_BLOCK& p = m_stProp;
    const auto refuse = [&](QVResult code, const char* text) {
        Fail(fn, code, text);
        return code;
    };
    if (p.SCAN_FACE < 1 || p.SCAN_FACE > 3)
        return refuse(0xD0040025, "Scan face error");
    if (p.SCAN_RES_X < 1 || p.SCAN_RES_X > 600)
        return refuse(kQVErrResolutionX, "X directory DPI error");
    if (p.SCAN_RES_Y < 1 || p.SCAN_RES_Y > 600)
        return refuse(kQVErrResolutionY, "Y Directory DPI error");
    if (p.PAGES_SIZE_CODE == kPageCustom) {
        if (p.CUST_PAGE_WIDTH > 8.64)
            return refuse(kQVErrReservation, "Paper size error(width)");
        if (p.CUST_PAGE_LENGTH > 14.855)
            return refuse(kQVErrReservation, "Paper size error(length)");
        const double width = p.CUST_PAGE_WIDTH * p.SCAN_RES_X, length = p.CUST_PAGE_LENGTH * p.SCAN_RES_Y;
        if (width < 9 || width > 5184)
            return refuse(kQVErrReservation, "Paper size error");
        if (length < 1 || length > 8913)
            return refuse(kQVErrReservation, "Paper size error");
        // The window is rounded down to whole groups of 8 lines and pixels: a size that rounds
        // to nothing would scan an empty window.
        if ((uint32_t(p.SCAN_RES_X) * uint32_t(p.CUST_PAGE_WIDTH * 1200) / 1200 & ~7u) == 0 ||
            (uint32_t(p.SCAN_RES_Y) * uint32_t(p.CUST_PAGE_LENGTH * 1200) / 1200 & ~7u) == 0)
            return refuse(kQVErrReservation, "Paper size error");
    }
    if (p.MIXEDPAPERSIZE_SUPPORT > 2)
        return refuse(0xD0040034, "Mixed paper size error");
    if (p.COLOR_MODE > 3)
        return refuse(kQVErrColorMode, "Color mode select error");
    if (p.GAMMA_CONV_TYPE > 1)
        return refuse(kQVErrGammaType, "GAMMA convert type error");
    if (p.BLANK_SKIP > 1)
        return refuse(kQVErrBlankSkip, "Blank skip error");
    if (p.DIRECTION_ADJUST > 1)
        return refuse(0xD004002A, "Direction adjust error");
    if (p.INCLINATION_ADJUST > 1)
        return refuse(kQVErrInclination, "Inclination adjust error");
    if (p.COMPRESS_TYPE > 1)
        return refuse(kQVErrCompressType, "Compress type error");
    return 0;
}

// Only a failed status read is repeated, up to three reads with 100 ms after each failure. A
// status that arrives with its error flag set is mapped at once and not asked for again.
QVResult QVDevCtlJ620::DoCheckScanReady()
{
    static constexpr const char* fn = "QVDevCtlJ620::DoCheckScanReady";
    Marker marker(fn);
    J620_DEVICE_STATUS status{};
    QVResult r = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = {};
        r = GetHardwareStatus(&status);
        if (r == 0)
            break;
        platform::SleepMs(100);
    }
    if (r != 0) {
        Fail(fn, r, "Getting hardware status failed");
        return r;
    }
    m_stUSBInfo.USBSpeed = status.bUSBSpeedBit;
    m_stUSBInfo.USBPower = status.bUSBPowerBit;
    if (!status.bErrorFlag)
        return 0;
    const QVResult mapped = GetProperError(status.ucErrorCode);
    if (mapped != 0)
        Fail(fn, mapped, "Get proper error");
    return mapped;
}

QVResult QVDevCtlJ620::DoScanModeSetting()
{
    static constexpr const char* fn = "QVDevCtlJ620::DoScanModeSetting";
    Marker marker(fn);
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    const bool detect = MeasuredLength(code);
    m_FirmImage.m_byAutoLengthDetect = detect ? 1 : 0;
    if (QVResult r = ModeSelectPaperLengthDetec(detect)) {
        Fail(fn, r, "Selecting paper length failed");
        return r;
    }
    // Over-scan covers fewer sizes than length detection: the automatic sizes get both,
    // kPageBizCard detection alone, and all others neither.
    const bool overScan = code == kPageAuto || code == kPageAutoLong;
    m_FirmImage.m_byOverScanMode = overScan ? 1 : 0;
    if (QVResult r = ModeSelectOverScan(overScan)) {
        Fail(fn, r, "Selecting over scan failed");
        return r;
    }
    if (QVResult r = ModeSelectDoubleFeedDetec(m_stProp.MIXEDPAPERSIZE_SUPPORT == 1 ? 0x80 : 0x89)) {
        Fail(fn, r, "Selecting double feed detector failed");
        return r;
    }
    m_stControlPara.ucCompArg = m_stProp.SCAN_RES_X <= 150 ? 7 : 5;
    return 0;
}

QVResult QVDevCtlJ620::DoSetWindowInfo()
{
    static constexpr const char* fn = "QVDevCtlJ620::DoSetWindowInfo";
    Marker marker(fn);
    J620_WINDOW_INFO& w = m_stWindowInfo;
    w.uiXRes = m_stProp.SCAN_RES_X;
    w.uiYRes = m_stProp.SCAN_RES_Y;
    w.ulULX = w.ulULY = 0;
    if (!J620PageSize(m_stProp.PAGES_SIZE_CODE, m_stProp.CUST_PAGE_WIDTH, m_stProp.CUST_PAGE_LENGTH, &w.ulPaperWidth,
                      &w.ulPaperLength)) {
        Fail(fn, kQVErrPageSize, "Page size error");
        return kQVErrPageSize;
    }
    // Both are cut to multiples of 8 after scaling: 10200 by 13200 at 300 dpi is 2550 by 3300 and
    // becomes 2544 by 3296. DoCheckPropList refuses custom sizes that this would cut to 0.
    w.ulWidth = uint32_t(uint64_t(w.uiXRes) * w.ulPaperWidth / 1200) & ~7u;
    w.ulLength = uint32_t(uint64_t(w.uiYRes) * w.ulPaperLength / 1200) & ~7u;
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    m_bNotCarrierSheetSize = code != kPageAuto && code != kPageAutoLong; // the fixed-size flag
    w.ucImageComposition = 5;
    w.ulBytesPerLine = w.ulWidth * 3;
    return 0;
}

// Turns the asked window into one that holds both faces, which see the paper at different moments,
// and gives each face the lines to skip. It reads the EEPROM parameters, the USB power bit and
// m_stWindowInfo, so all three must be current.
void QVDevCtlJ620::CalcRawWindowInfo()
{
    Marker marker("QVDevCtlJ620::CalcRawWindowInfo");
    const J620_WINDOW_INFO& W = m_stWindowInfo;
    const J620_PARA_FROM_EEPROM& P = m_stParaFromEEPROM;
    const uint32_t x = W.uiXRes;
    // The next step up is taken, so 200 becomes 225 and 301 becomes 600. This changes the X
    // resolution only; uiYRes stays as asked.
    const uint16_t rawRes = x <= 150 ? 150 : x <= 225 ? 225 : x <= 300 ? 300 : 600;
    const PageLineGeometry geo = PageLineGeometryOf(x, m_stUSBInfo.USBPower != 0, m_ucHardWareType);

    J620_WINDOW_INFO raw = W;
    raw.ucImageComposition = 5;
    raw.uiXRes = rawRes;
    raw.ulWidth = geo.pixels;
    raw.ulULX = 0;
    raw.ulBytesPerLine = geo.sourceBytes;
    raw.uiDMALines = uint16_t(kMaxTransfer / geo.sourceBytes);

    // Stretch of each face along the paper, 0 front and 1 back: corrections of 10, -5 and 0 give
    // 1.005 x 0.995 = 0.999975. GetPaperLength takes the back's corrections out again for the
    // measured length.
    double m[2];
    for (int s = 0; s < 2; ++s)
        m[s] = (1 + P.s8YMagnification[s] / 2000.0) * (1 + P.s8YUserMagnificaiton[s] / 1000.0) *
               (1 + P.s8YThermistorMagnification[s] / 2000.0);
    // d counts 1/6000 inch, with 3000, half an inch, as the distance between the faces when the
    // offsets agree. lag turns it into lines, rounded: at 300 dpi (300 x 3000 + 3000) / 6000 gives
    // 150. A negative distance counts as no lag.
    const int32_t d = 10 * ((P.s8YOffset[0] + P.s8YUserOffset[0]) - (P.s8YOffset[1] + P.s8YUserOffset[1])) + 3000;
    const uint32_t lag = d < 0 ? 0 : uint32_t((uint64_t(W.uiYRes) * uint32_t(d) + 3000) / 6000);
    const uint32_t B = uint32_t(m[0] * W.ulULY) + lag;
    const uint32_t A = uint32_t(m[1] * W.ulULY);
    // Taking the smaller start keeps both unsigned skip counts from wrapping. With no stretch,
    // ulULY 0, a lag of 150 and 3296 lines, the raw window starts at 0, ends at 3446 and is 3448
    // long; the front skips 150 lines and the back none.
    const uint32_t top = std::min(A, B);
    const uint32_t bottom = std::max(uint32_t(m[0] * W.ulLength) + B, uint32_t(m[1] * W.ulLength) + A);
    raw.ulULY = top;
    raw.ulLength = bottom - top + 2;
    m_stRawWindowInfo[0] = m_stRawWindowInfo[1] = raw;
    m_stRawWindowInfo[0].ulSkipLine = B - top;
    m_stRawWindowInfo[1].ulSkipLine = A - top;
}

QVResult QVDevCtlJ620::ReadAdfBits(AdfBits* bits)
{
    J620_ADF_INFO info{};
    if (QVResult r = GetADFInformation(&info))
        return r;
    *bits = BitsOf(info);
    return 0;
}

const QVDevCtlJ620::ScanTexts& QVDevCtlJ620::Texts() const
{
    static constexpr ScanTexts kTexts{
        "QVDevCtlJ620::DoADFCheck", "QVDevCtlJ620::DoLoadPaper", "QVDevCtlJ620::DoStartScan",
        "ADFCoverOpen", "Paper jam(bfTop)", "Paper control failed", "Getting ADF information failed",
        "Getting paramters from EEPROM failed", "Putting window info to structure from properties failed",
        "Starting scanning thread failed"};
    return kTexts;
}

// The order decides what is reported when several conditions hold: cover, then empty feeder, then
// jam, and the general device status only when none of them is set.
QVResult QVDevCtlJ620::DoADFCheck()
{
    const ScanTexts& t = Texts();
    Marker marker(t.adfCheck);
    AdfBits adf{};
    if (QVResult r = ReadAdfBits(&adf)) {
        Fail(t.adfCheck, r, "Getting ADF information failed");
        return r;
    }
    const auto refuse = [&](QVResult code, const char* text) {
        Fail(t.adfCheck, code, text);
        return code;
    };
    if (adf.coverOpen)
        return refuse(kQVErrCoverOpen, t.coverOpen);
    if (adf.noPaper)
        return refuse(kQVErrNoPaper, "No paper");
    if (adf.top)
        return refuse(kQVErrPaperJam, t.paperJam);
    J620_DEVICE_STATUS status{};
    if (QVResult r = GetHardwareStatus(&status)) {
        Fail(t.adfCheck, r, "Getting hardware status failed");
        return r;
    }
    if (!status.bErrorFlag)
        return 0;
    const QVResult mapped = GetProperError(status.ucErrorCode);
    if (mapped != 0)
        Fail(t.adfCheck, mapped, "Get proper error");
    return mapped;
}

// A gamma 1.8 curve rounded to the nearest byte: 128 becomes 174.
void QVDevCtlJ620::MakeLUTTable()
{
    for (int i = 0; i < 255; ++i)
        m_szLUT[i] = uint8_t(std::min(255.0, std::floor(std::pow(i / 255.0, 1 / 1.8) * 255 + 0.5)));
    m_szLUT[255] = 255;
}

std::vector<uint16_t> QVDevCtlJ620::ToneTableWords() const
{
    std::vector<uint16_t> t(4096, 0);
    // Spreads 256 bytes over 4096 12-bit entries: each byte, times 16, lands on every sixteenth
    // entry, and the loop below fills the gaps in straight lines. From 0 to 192, entry 1 is 12 and
    // entry 8 is 96.
    for (int i = 0; i < 256; ++i)
        t[size_t(16 * i)] = uint16_t(m_szLUT[i] << 4);
    for (int k = 0; k < 255; ++k) {
        const int a = t[size_t(16 * k)], b = t[size_t(16 * k + 16)];
        for (int j = 1; j < 16; ++j)
            t[size_t(16 * k + j)] = uint16_t(a + (b - a) * j / 16);
    }
    // Entries 4081 to 4095 have no right-hand neighbour, so the last step is carried on: from 4064
    // and 4080 they become 4081 to 4095. The clamp keeps them within 12 bits.
    const int last = t[4080], delta = last - t[4064];
    for (int j = 0; j < 15; ++j)
        t[size_t(4081 + j)] = uint16_t(std::clamp(last + delta * (j + 1) / 16, 0, 4095));
    const bool compressed = m_stControlPara.ucCompType == 0x81;
    // Inverts when both are set or both are clear, so a compressed scan without reversal keeps its
    // table; inverted, 4080 becomes 15.
    if (m_stControlPara.bReverseColor == compressed)
        for (uint16_t& v : t)
            v = uint16_t(4095 - v);
    return t;
}

QVResult QVDevCtlJ620::DoSendLUTTable()
{
    static constexpr const char* fn = "QVDevCtlJ620::DoSendLUTTable";
    Marker marker(fn);
    MakeLUTTable();
    const std::vector<uint16_t> words = ToneTableWords();
    // Three identical channels of little-endian words.
    std::vector<char> table(3 * 8192);
    // Splitting by value puts the low byte first on any host: 0x0FF0 is stored as F0, 0F. The 4096
    // words fill the first 8192 bytes.
    for (size_t i = 0; i < words.size(); ++i) {
        table[2 * i] = char(words[i] & 0xFF);
        table[2 * i + 1] = char(words[i] >> 8);
    }
    std::copy_n(table.begin(), 8192, table.begin() + 8192);
    std::copy_n(table.begin(), 8192, table.begin() + 16384);
    if (QVResult r = SendLUT(table.data(), uint32_t(table.size()))) {
        Fail(fn, r, "SendLUT failed");
        return r;
    }
    return 0;
}

QVResult QVDevCtlJ620::DoTryLampOn()
{
    static constexpr const char* fn = "QVDevCtlJ620::DoTryLampOn";
    Marker marker(fn);
    const auto start = platform::Now();
    // Any failure is retried, whatever its code, and only the one that passes the time limit is
    // logged.
    for (;;) {
        const QVResult r = LampControl(true);
        if (r == 0)
            break;
        if (std::chrono::duration_cast<std::chrono::microseconds>(platform::Now() - start).count() > kLampLimitUs) {
            Fail(fn, r, "Lamp is not ready over 2 minutes");
            return r;
        }
        // A lamp still warming up is asked again after a pause, not back to back.
        platform::SleepMs(100);
    }
    // DoStartScan raises this before AGC, so the first sheet after the lamp step counts as 1.
    m_stCalibration.nScanCountForAGC = 0;
    return 0;
}

// Running out of paper after the first sheet is a normal end: 0 is returned with *noMorePaper
// true. That flag is never cleared here, so the caller must set it to false first; *firstSheet
// goes false once a sheet was fed.
QVResult QVDevCtlJ620::DoLoadPaper(bool* firstSheet, bool* noMorePaper)
{
    const ScanTexts& t = Texts();
    Marker marker(t.loadPaper);
    if (!firstSheet || !noMorePaper)
        return kQVErrArgument;
    if (QVResult r = PaperControl(false)) {
        Fail(t.loadPaper, r, t.paperControl);
        return r;
    }
    if (!*firstSheet) {
        AdfBits adf{};
        if (QVResult r = ReadAdfBits(&adf)) {
            Fail(t.loadPaper, r, t.adfRead);
            return r;
        }
        if (adf.noNextSheet) {
            *noMorePaper = true;
            return 0;
        }
    }
    const QVResult r = PaperControl(true);
    if (r == kQVErrNoPaper) {
        if (*firstSheet) {
            Fail(t.loadPaper, r, t.paperControl);
            return r;
        }
        *noMorePaper = true;
        return 0;
    }
    if (r != 0)
        return r;
    *firstSheet = false;
    return 0;
}

// Runs for each sheet. AGC and shading come before the scan window is set, and the reading thread
// starts last, once the window has been accepted.
QVResult QVDevCtlJ620::DoStartScan()
{
    const ScanTexts& t = Texts();
    const char* fn = t.startScan;
    Marker marker(fn);
    if (!gIPPDylib_MiniDriver)
        return 53;
    const auto failed = [&](QVResult code, const char* text) {
        Fail(fn, code, text);
        return code;
    };
    AdfBits adf{};
    if (QVResult r = ReadAdfBits(&adf))
        return failed(r, "Getting ADF information failed");
    if (adf.calibReset)
        m_stCalibration.nScanCountForAGC = 1;
    else
        ++m_stCalibration.nScanCountForAGC;
    // Read again for each sheet because the thermistor correction follows the current reading;
    // CalcRawWindowInfo needs the result.
    if (QVResult r = GetParamsFromEEPROM())
        return failed(r, t.eeprom);
    // The last card's snap shortened the window; every card is read at the full card length.
    if (m_stProp.PAGES_SIZE_CODE == kPageBizCard || m_stProp.PAGES_SIZE_CODE == kPageBizCardLying)
        m_stWindowInfo.ulLength = uint32_t(uint64_t(m_stWindowInfo.uiYRes) * 4252 / 1200) & ~7u;
    CalcRawWindowInfo();
    // DoGetImageData takes a side with 0 lines as no page; counts left from the last sheet would
    // hide a read that brought nothing.
    m_ulImageLines[0] = m_ulImageLines[1] = 0;
    m_bScanningThreadRun = false;
    if (QVResult r = DoAGC())
        return failed(r, "AGC failed");
    if (QVResult r = DoShading())
        return failed(r, "Shading failed");
    if (QVResult r = SetWindow(&m_stRawWindowInfo[0], J620_WND_SCAN, 0))
        return failed(r, t.setWindow);
    if (QVResult r = BeginScanningThread())
        return failed(r, t.beginThread);
    return 0;
}

// *pressed is only ever set to true, so the caller clears it before polling. scanClick runs on the
// polling thread under the caller's device lock and must not wait for work that needs that lock.
QVResult QVDevCtlJ620::DoButtonDectect(bool* pressed)
{
    static constexpr const char* fn = "QVDevCtlJ620::DoButtonDectect";
    Marker marker(fn);
    AdfBits adf{};
    if (QVResult r = ReadAdfBits(&adf)) {
        Fail(fn, r, "Getting ADF information failed");
        return r;
    }
    if (adf.scanButton) {
        if (g_pScanControllerServices)
            g_pScanControllerServices->scanClick(this);
        if (pressed)
            *pressed = true;
    }
    return 0;
}

} // namespace qv
