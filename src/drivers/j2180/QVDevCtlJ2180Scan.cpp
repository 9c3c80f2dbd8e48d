// The J2180's scan set-up and page hand-off: the modes and JPEG level, the logical window
// of the page-size code, the device windows at the sensor's own resolution with the
// over-scan, shadow, over-read and minimum lengths, the gamma 1.8 tone table, the start of
// each sheet, the taking of the finished streams with their real heights, and the page
// length the device measured.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/services/ShellGlobals.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/j2180/QVDevCtlJ2180.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {

using escape::Marker;
using cmdblock::kPageAuto;
using cmdblock::kPageAutoLong;
using cmdblock::kPageBizCard;
using cmdblock::kPageBizCardLying;
using cmdblock::kPageCustom;

namespace {

constexpr QVResult kNoPlugIn = 53;
constexpr QVResult kCancelled = QVDevCtlJ620_AutoBuffer::kErrCanceled;
constexpr uint8_t kSideFront = 0, kSideBack = 0x80;
// Bounds one device read. CalcRawWindowInfo divides it by the raw line size, which gives 58 lines
// of 8912 bytes at 300 dpi and 32 lines of 15904 bytes at 600 dpi.
constexpr uint32_t kMaxTransfer = 524288;
constexpr uint32_t kFullWidth = 10368; // 8.64 in

// Lengths and widths are in 1/1200 inch. Row 1 is 14032 by 9921, which is 297 by 210 mm.
struct PaperSize {
    uint32_t code, length, width;
};
// kPageAuto and kPageCustom have no row because DoSetWindowInfo handles them before it searches
// here. Any other code needs a row, or the window set-up fails with kQVErrPageSize.
constexpr PaperSize kPaperSizes[] = {
    {1, 14032, 9921},     {2, 12142, 8598},     {3, 13200, 10200},   {4, 16800, 10200},
    {5, 9921, 6992},      {7, 8598, 6047},      {13, 6992, 4961},    {52, 6992, 4724},
    {kPageBizCard, 4252, kFullWidth}, {kPageBizCardLying, 4252, kFullWidth}, {kPageAutoLong, 42307, kFullWidth},
};

bool AutoLength(uint32_t code) { return code == kPageAuto || code == kPageAutoLong; }

double Correction(const J620_PARA_FROM_EEPROM& p, int k)
{
    return (1 + p.s8YMagnification[k] / 2000.0) * (1 + p.s8YUserMagnificaiton[k] / 1000.0) *
           (1 + p.s8YThermistorMagnification[k] / 2000.0);
}

} // namespace

// The thread gets this object as a bare pointer, so the object has to stay alive until the job
// thread has ended.
QVResult QVDevCtlJ2180::CreateMainScanThread()
{
    // Linux is never the system on which the in-memory pair ran.
    const QVResult r = m_ScanJobThread.Start(&QVDevCtl::ScanPapers_J2180, this);
    if (r != 0)
        Fail("QVDevCtlJ2180::CreateMainScanThread", r, "Create thread");
    return r;
}

// Length detection is wanted for the business card and both automatic sizes, but host-side
// over-scan only for the automatic ones. m_byOverScanMode has to be set before CalcRawWindowInfo
// and ScanningThread run, since both read it.
QVResult QVDevCtlJ2180::DoScanModeSetting()
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoScanModeSetting";
    Marker marker(fn);
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    const bool detect = code == kPageBizCard || AutoLength(code);
    m_FirmImage.m_byAutoLengthDetect = detect ? 1 : 0;
    if (QVResult r = ModeSelectPaperLengthDetec(detect)) {
        Fail(fn, r, "The ModeSelectPaperLengthDetec() function returns an error");
        return r;
    }
    m_FirmImage.m_byOverScanMode = AutoLength(code) ? 1 : 0;
    // The device always reads past the trailing edge; only the host's use of it differs.
    if (QVResult r = ModeSelectOverScan(true)) {
        Fail(fn, r, "The ModeSelectOverScan() function returns an error");
        return r;
    }
    // Reaches the imaging side through m_stControlPara, which J620_ImagingThread passes on.
    // Resolutions up to 150 dpi get 7, higher ones 5.
    m_stControlPara.ucCompArg = m_stProp.SCAN_RES_X <= 150 ? 7 : 5;
    return 0;
}

// Picks the page size in 1/1200 inch and scales it to the requested resolution, rounding down.
// Code 1 at 200 dpi becomes 14032 * 200 / 1200 = 2338 lines of 9921 * 200 / 1200 = 1653 pixels.
// CalcRawWindowInfo later derives the device windows from this result.
QVResult QVDevCtlJ2180::DoSetWindowInfo()
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoSetWindowInfo";
    Marker marker(fn);
    J2180_WINDOW_INFO& w = m_stWindowInfo;
    // Clearing the whole structure also resets the upper-left offsets, which nothing below sets
    // again.
    w = J2180_WINDOW_INFO{};
    w.uiXRes = uint16_t(m_stProp.SCAN_RES_X);
    w.uiYRes = uint16_t(m_stProp.SCAN_RES_Y);
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    uint32_t length = 0, width = 0;
    if (code == kPageAuto) {
        // Without an open driver the product is unknown and the shorter length of the other model
        // applies.
        const bool j2180i = m_pobjQVUSBDriver && m_pobjQVUSBDriver->m_usProductID == kProductJ2180i;
        length = !j2180i ? 17826 : w.uiXRes == 600 ? 17828 : 42307;
        width = kFullWidth;
    } else if (code == kPageCustom) {
        // Custom sizes are given in inches: 8.5 becomes 10200 units, and any fraction of a unit is
        // cut off.
        length = uint32_t(m_stProp.CUST_PAGE_LENGTH * 1200);
        width = uint32_t(m_stProp.CUST_PAGE_WIDTH * 1200);
    } else {
        const auto* row = std::find_if(std::begin(kPaperSizes), std::end(kPaperSizes),
                                       [&](const PaperSize& p) { return p.code == code; });
        if (row == std::end(kPaperSizes)) {
            Fail(fn, kQVErrPageSize, "Proper page size");
            return kQVErrPageSize;
        }
        length = row->length;
        width = row->width;
    }
    w.ulWidth = uint32_t(uint64_t(w.uiXRes) * width / 1200);
    w.ulLength = uint32_t(uint64_t(w.uiYRes) * length / 1200);
    w.ulPaperWidth = width;
    w.ulPaperLength = length;
    w.ucImageComposition = 5;
    w.ulBytesPerLine = w.ulWidth * 3;
    m_bNotCarrierSheetSize = !AutoLength(code); // the fixed-size flag
    return 0;
}

// Turns the logical window into one device window per side. It reads m_stWindowInfo, the EEPROM
// corrections and m_byOverScanMode, so DoSetWindowInfo, GetParamsFromEEPROM and DoScanModeSetting
// must all have run first.
void QVDevCtlJ2180::CalcRawWindowInfo()
{
    const J2180_WINDOW_INFO& w = m_stWindowInfo;
    J2180_WINDOW_INFO base = w;
    base.ucImageComposition = 5;
    // The sensor side works at 300 or 600 dpi. A request for 200 dpi is therefore read at 300, and
    // the lengths below are stretched to match.
    base.uiXRes = w.uiXRes <= 300 ? 300 : 600;
    base.uiYRes = w.uiYRes <= 300 ? 300 : 600;
    base.ulULX = 0;
    base.ulWidth = base.uiXRes == 300 ? 2592 : 5184;
    // A raw line is longer than three times its pixels because the colour planes lie apart: 2 *
    // 3160 + 2592 = 8912 bytes, or 2 * 5360 + 5184 = 15904.
    base.ulBytesPerLine = base.uiXRes == 300 ? 8912 : 15904;
    base.uiDMALines = uint16_t(kMaxTransfer / base.ulBytesPerLine);
    base.ulULY = 0;
    m_stRawWindowInfo[0] = m_stRawWindowInfo[1] = base;

    const double Y = base.uiYRes;
    uint32_t l[2] = {}, skip[2] = {};
    for (int k = 0; k < 2; ++k) {
        // Requested lines to sensor lines, with the side's correction. From 200 to 300 dpi without
        // correction the factor is 1.5, so 2338 lines become 3507. The test for 0 avoids a
        // division by zero.
        const double f = Y / (w.uiYRes ? w.uiYRes : 1) * Correction(m_stParaFromEEPROM, k);
        skip[k] = uint32_t(f * w.ulULY);
        l[k] = uint32_t(f * w.ulLength);
        m_stRawWindowInfo[k].ulSkipLine = skip[k];
    }
    // Both sides share the length of the longer one, plus two spare lines, since their corrections
    // may differ. The example above gives 3507 + 2 = 3509.
    const uint32_t L = std::max(l[0] + skip[0], l[1] + skip[1]) + 2;
    for (int k = 0; k < 2; ++k) {
        J2180_WINDOW_INFO& r = m_stRawWindowInfo[k];
        const double g = Correction(m_stParaFromEEPROM, k);
        // Millimetres to sensor lines, rounded up so that rounding loses no line. At 300 dpi
        // without correction 20 mm is 237 lines, 6.5 mm is 77, 0.7 mm is 9 and 222.5 mm is 2628.
        r.dwScanMinimumLength = uint32_t(std::ceil(Y * 20 / 25.4 * g));
        r.dwOverScanLine = uint32_t(std::ceil(Y * 6.5 / 25.4 * g));
        r.dwStandardShadowLine = std::min(uint32_t(std::ceil(g * 0.7 * Y / 25.4)), r.dwOverScanLine);
        r.dwOverReadLine = uint32_t(std::ceil(g * 222.5 * Y / 25.4));
        // With the figures above a fixed size asks for 3509 + 2628 + 2 * 77 = 6291 lines, and an
        // automatic size for 6137. ScanningThread derives the number of bytes it reads from this
        // length.
        r.ulLength = L + r.dwOverReadLine + (m_FirmImage.m_byOverScanMode ? 0 : 2 * r.dwOverScanLine);
    }
}

// Each value sits in the high byte of its entry. Input 128 gives (128 / 255)^(1 / 1.8) * 255 =
// 173.9, rounded to 174, and is stored as 0xAE00.
void QVDevCtlJ2180::MakeLUTTable()
{
    for (int i = 0; i < 255; ++i) {
        const double v = std::min(255.0, std::floor(std::pow(i / 255.0, 1 / 1.8) * 255 + 0.5));
        m_szLUTTableJ2180[i] = uint16_t(uint16_t(v) << 8);
    }
    // The loop stops at 254, so the top entry is set here and white stays exactly full scale.
    m_szLUTTableJ2180[255] = 0xFF00;
}

QVResult QVDevCtlJ2180::DoSendLUTTable()
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoSendLUTTable";
    Marker marker(fn);
    MakeLUTTable();
    // Each entry goes out high byte last: 0, v.
    char table[512];
    // Splitting with mask and shift fixes the byte order on the wire whatever the host's own order
    // is.
    for (int i = 0; i < 256; ++i) {
        table[2 * i] = char(m_szLUTTableJ2180[i] & 0xFF);
        table[2 * i + 1] = char(m_szLUTTableJ2180[i] >> 8);
    }
    if (QVResult r = SendLUT(table, sizeof table)) {
        Fail(fn, r, "The SendLUT() function returns an error");
        return r;
    }
    // ScanningThread reads this when it judges the first lines: with any value but 2 it expects
    // all three colour averages to be at least 128.
    m_nPaperEdgeMode = 1;
    return 0;
}

// The order matters: the EEPROM values come before the raw windows, the raw windows before shading
// and SetWindow, and the threads start last because they work from all of these.
QVResult QVDevCtlJ2180::DoStartScan()
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoStartScan";
    Marker marker(fn);
    if (!gIPPDylib_MiniDriver)
        return kNoPlugIn;
    const auto failed = [&](QVResult code, const char* text) {
        Fail(fn, code, text);
        return code;
    };
    J2180_ADF_INFO adf{};
    if (QVResult r = GetADFInformation(&adf))
        return failed(r, "Getting ADF information failed");
    if (QVResult r = GetParamsFromEEPROM())
        return failed(r, "Getting paramters from EEPROM failed");
    CalcRawWindowInfo();
    // Zero means "no lines" to DoGetImageData, so lengths of the previous sheet must not survive.
    // A cancel flag left set would end ScanningThread on its first pass.
    m_ulImageLength[0] = 0;
    m_ulImageLength[1] = 0;
    m_bCancelRead = false;
    // The sensor resolution, 300 or 600, and not the requested one, since shading is kept for the
    // resolution the sensor really runs at.
    const int resolution = m_stRawWindowInfo[0].uiXRes;
    int buttons = 0;
    if (QVResult r = CheckAndUpdateAGCShading(resolution, &buttons))
        return failed(r, "CheckAndUpdateAGCShading failed");
    if (QVResult r = UseEffectiveClbWhenScan(resolution))
        return failed(r, "UseEffectiveClbWhenScan failed");
    // The device gets the window of index 0. The one at index 1 serves the host, in
    // J620_ImagingThread and GetPaperLength.
    if (QVResult r = SetWindow(&m_stRawWindowInfo[0], J620_WND_SCAN, 0))
        return failed(r, "Putting window info to structure from properties failed");
    if (QVResult r = BeginScanningThread())
        return failed(r, "Start scanning thread failed");
    return 0;
}

// Takes the finished stream of each scanned side, ends the threads and then decides whether the
// page counts. SCAN_FACE 1 is front only, 2 is back only, and other values mean both. On success
// the caller owns the buffers, which belong to the C heap as the std::free below shows.
QVResult QVDevCtlJ2180::DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize)
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoGetImageData";
    Marker marker(fn);
    const uint32_t face = m_stProp.SCAN_FACE;
    char** out[2] = {front, back};
    uint32_t* outSize[2] = {frontSize, backSize};
    // Clearing the outputs first means every error return leaves the caller with null pointers and
    // zero sizes.
    for (int side = 0; side < 2; ++side) {
        if (out[side])
            *out[side] = nullptr;
        if (outSize[side])
            *outSize[side] = 0;
    }
    if ((face != 2 && (!front || !frontSize)) || (face != 1 && (!back || !backSize))) {
        Fail(fn, kQVErrArgument, "Saving image data failed");
        return kQVErrArgument;
    }
    uint8_t* data[2] = {};
    uint32_t size[2] = {};
    QVResult took = 0;
    // The loop stops at the first failure. A front stream already taken then stays in data[0]
    // until dropAll releases it.
    for (int side = 0; side < 2 && took == 0; ++side) {
        if (face == (side == 0 ? 2u : 1u))
            continue;
        took = m_ImgAutoBuf[side].OutputPtr(&data[side], &size[side]);
        if (took != 0)
            Fail(fn, took, side ? "The m_ImgAutoBuf[1].OutputPtr() function returns an error"
                                : "The m_ImgAutoBuf[0].OutputPtr() function returns an error");
    }
    // The threads write the error code and the line counts that are read below, so they are ended
    // before either is looked at.
    EndScanningThread();
    const auto dropAll = [&] {
        std::free(data[0]);
        std::free(data[1]);
    };
    // A failure of the page's own threads cancels its buffers, so a take that came out
    // whole on every side read is a page the scanner has read: a job error the image side
    // set meanwhile keeps it, and the job ends after it.
    bool whole = took == 0 && (data[0] || data[1]);
    // Every stream taken must also have lines: a duplex page with 3300 front lines and 0 back
    // lines is not whole.
    for (int side = 0; side < 2; ++side)
        whole = whole && (!data[side] || m_ulImageLength[side] != 0);
    // The stored error goes before the code from OutputPtr, because a buffer cancelled by a
    // failing thread reports just the cancellation and not its cause.
    if (QVResult error = m_ulImageProcessError; error != 0 && !whole) {
        dropAll();
        Fail(fn, error, "Current error code");
        return error;
    }
    // A side of no lines is no page, and a cancelled take without a stored error is no
    // success either.
    for (int side = 0; side < 2; ++side)
        if (data[side] && m_ulImageLength[side] == 0)
            took = kCancelled;
    if (took != 0) {
        dropAll();
        return took;
    }
    for (int side = 0; side < 2; ++side) {
        if (!data[side])
            continue;
        // The JPEG frame header holds the height in 16 bits, hence the mask. The count written is
        // the number of lines really produced.
        QvSvcChangeJPEGHeight(data[side], size[side], uint16_t(m_ulImageLength[side] & 0xFFFF));
        *out[side] = reinterpret_cast<char*>(data[side]);
        *outSize[side] = size[side];
    }
    return 0;
}

// Cancelling first wakes threads that wait on a buffer, so that ending them does not wait for data
// nobody will take.
QVResult QVDevCtlJ2180::DoClearDeviceDataBuf(bool)
{
    Marker marker("QVDevCtlJ2180::DoClearDeviceDataBuf");
    CancelReadImageData();
    return EndScanningThread();
}

QVResult QVDevCtlJ2180::GetImageDataInfo(uint8_t side, QV_IMAGEDATA_INFO* info)
{
    if ((side != kSideFront && side != kSideBack) || !info) {
        Fail("QVDevCtlJ2180::GetImageDataInfo", kQVErrArgument, "Checking parameters failed");
        return kQVErrArgument;
    }
    *info = {m_stWindowInfo.ulWidth, m_stWindowInfo.ulLength, m_ulImageLength[side == kSideFront ? 0 : 1]};
    return 0;
}

// Starts from the nominal length and replaces it with the measured one when the device has
// reported one. Both sides use index 1, into which ScanningThread copies the front's values.
QVResult QVDevCtlJ2180::GetPaperLength(uint8_t side, uint16_t* lines)
{
    if ((side != kSideFront && side != kSideBack) || !lines) {
        Fail("QVDevCtlJ2180::GetPaperLength", kQVErrArgument, "Checking parameters failed");
        return kQVErrArgument;
    }
    const J2180_WINDOW_INFO& w = m_stWindowInfo;
    const uint32_t d = uint32_t(uint64_t(w.uiYRes) * w.ulPaperLength / 1200);
    const J620_ADF_IMAGE_INFO& a = m_stADFImageInfo;
    const uint16_t rawRes = m_stRawWindowInfo[1].uiYRes;
    uint32_t result = d;
    // A paper length equal to the image length, with no end of paper seen, says nothing about
    // where the sheet stopped, so the nominal length stands.
    if (a.wPaperLength[1] != 0 && rawRes != 0 && (a.bfEndPaper || a.wPaperLength[1] != a.wImageLength[1])) {
        const J620_PARA_FROM_EEPROM& p = m_stParaFromEEPROM;
        // The way back from sensor lines to requested lines. Each correction is undone with 1 - c,
        // close to dividing by 1 + c for small c. With no correction, 3507 lines at 300 dpi give
        // 2338 at 200.
        const double x = double(a.wPaperLength[1]) * w.uiYRes / rawRes * (1 - p.s8YMagnification[1] / 2000.0) *
                         (1 - p.s8YUserMagnificaiton[1] / 1000.0) * (1 - p.s8YThermistorMagnification[1] / 2000.0);
        // Signed arithmetic, because the paper may end above the window's upper edge. With offset
        // 0 and a nominal 2338, a measured 2000 is returned as 2000, while 2400 is cut to 2338.
        const int64_t below = int64_t(x) - int64_t(w.ulULY);
        const int64_t kept = std::min<int64_t>(below, w.ulLength);
        result = uint32_t(std::clamp<int64_t>(std::min<int64_t>(d, int64_t(w.ulULY) + kept), 0, UINT32_MAX));
    }
    *lines = uint16_t(result);
    return 0;
}

// Replaces the card size by the one that fits the measured length. Without a match the size code
// and both window lengths stay as they were. At 300 dpi the window length becomes 4251 * 300 /
// 1200 = 1062 lines.
void QVDevCtlJ2180::SetSimilarSize(double inches)
{
    uint32_t code = m_stProp.PAGES_SIZE_CODE, length = m_stWindowInfo.ulPaperLength;
    if (!cmdblock::SimilarSizeForLength(kPageBizCard, inches, &code, &length))
        return;
    m_stProp.PAGES_SIZE_CODE = code;
    m_stWindowInfo.ulPaperLength = length;
    // Either way the window keeps the 90 mm length.
    m_stWindowInfo.ulLength = uint32_t(uint64_t(m_stWindowInfo.uiYRes) * 4251 / 1200);
}

// Reports the page's real length once its streams are done. Detected sizes take the number of
// lines produced, fixed sizes what GetPaperLength returns. Duplex pages are measured on the front.
QVResult QVDevCtlJ2180::DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoAdjustmentAfterPageScan";
    Marker marker(fn);
    if (!info)
        return kQVErrArgument;
    const uint32_t face = m_stProp.SCAN_FACE;
    const bool frontSide = face != 2;
    const uint8_t side = frontSide ? kSideFront : kSideBack;
    const auto measured = [&](const char* frontText, const char* backText) {
        if (QVResult r = GetImageDataInfo(side, info)) {
            Fail(fn, r, frontSide ? frontText : backText);
            return r;
        }
        // Lines over resolution give inches: 1062 lines at 300 dpi are 3.54 inches.
        if (m_stProp.PAGES_SIZE_CODE == kPageBizCard && m_stProp.SCAN_RES_Y)
            SetSimilarSize(double(info->ulPageLength) / m_stProp.SCAN_RES_Y);
        return QVResult(0);
    };
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    if (firstSheet) {
        // Decided on the first sheet and kept for the job, because SetSimilarSize may change the
        // size code and testing it again on a later sheet could give another answer.
        m_bChangeJPEGHeight = code == kPageBizCard || AutoLength(code);
        if (m_bChangeJPEGHeight)
            return measured("Only front face or doubles faces, and getting image data information failed",
                            "Back face, and getting image data information failed");
    } else if (m_bChangeJPEGHeight) {
        // Undoes a change to the lying card made for the previous sheet. Otherwise measured()
        // would skip SetSimilarSize and this sheet would inherit that orientation.
        if (code == kPageBizCard || code == kPageBizCardLying)
            m_stProp.PAGES_SIZE_CODE = kPageBizCard;
        return measured("Front face or double faces, and getting image data information failed",
                        "Only back face, and getting image data information failed");
    }
    uint16_t lines = 0;
    if (QVResult r = GetPaperLength(side, &lines)) {
        Fail(fn, r, frontSide ? "Front face or double faces, and getting paper length failed"
                              : "Only back face, and getting paper length failed");
        return r;
    }
    info->ulPageLength = lines;
    return 0;
}

} // namespace qv
