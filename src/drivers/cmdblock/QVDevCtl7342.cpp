// The first-generation device class: construction, identification, creation, the
// property checks and the preparation of a job, and the button poll.
#include "drivers/cmdblock/QVDevCtl7342.h"

#include <cmath>
#include <cstring>

#include "core/services/ScanControllerServices.h"
#include "devicectl/QVUSBDriver.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/GammaLut.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace cmdblock;

namespace {

// Recognises a scanner, reads its device data into members, checks the job's properties and sends
// the settings for a scan. The property block m_stProp is the common input: CheckPropList tests
// its values, and the mode and window steps turn them into commands. The waits for readiness and
// for the lamp poll the device and use m_ucLastStatus to tell a passing state from a failure, each
// under its own time limit. A result of 0 means success throughout.
constexpr QVDevCtl7342::ProductText kProducts[] = {
    {0x1096, "zk-7342RTW      "},
    {0x10E6, "zk-7342RTW3     "},
    {0x10F2, "zk-7342RTWM     "},
};
constexpr const char* kVendor = "VELMORA ";

// The lamp warms up for at most this long; a device that stays busy or not ready as well.
constexpr int64_t kLampWarmUpLimitMs = 120000;
constexpr int64_t kScanReadyLimitMs = 120000;

} // namespace

QVDevCtl7342::QVDevCtl7342()
{
    m_pDocGammaLUT = nullptr;
    m_pBizCardGammaLUT = nullptr;
}

QVResult QVDevCtl7342::DoReleaseDevice() { return 0; }

QVResult QVDevCtl7342::DoReadCustProps(uint16_t, QV_PROPVALUE*) { return 0xD0030003; }

QVResult QVDevCtl7342::DoWriteCustProp(uint16_t, QV_PROPVALUE) { return 0xD0030005; }

QVResult QVDevCtl7342::DoCheckQTThreadSafe()
{
    gQTThreadSafe = 1;
    return 0;
}

// The page-size code alone decides; the length passed in has no influence.
bool QVDevCtl7342::IsA3CarrierSheetSize(uint32_t) { return m_stProp.PAGES_SIZE_CODE == kPageLegal; }

QVResult QVDevCtl7342::DoCheckDeviceCondition()
{
    static constexpr const char* fn = "QVDevCtl7342::DoCheckDeviceCondition";
    FunctionTrace trace(fn);
    return CheckIdentity(fn, kProducts, "Geting hardware information failed");
}

// Derived classes can pass their own product table and failure text. The vendor is checked first,
// then the product text belonging to the USB product id, and the firmware revision is stored only
// when both match.
QVResult QVDevCtl7342::CheckIdentity(const char* fn, std::span<const ProductText> products, const char* inquiryFailText)
{
    QV7342_HARDWARE_INFO info;
    QVResult r = GetHardwareInfo(&info);
    if (r != 0) {
        LogFailure(fn, r, inquiryFailText);
        return r;
    }
    // Nine bytes are the eight characters, trailing blank included, and the terminating null, so a
    // longer vendor text does not match.
    if (std::memcmp(info.szVendor, kVendor, 9) != 0) {
        LogText(3, fn, "vendor not correct");
        return kQVErrBadVendor;
    }
    const uint16_t productId = m_pobjQVUSBDriver->m_usProductID;
    const ProductText* expected = nullptr;
    for (const ProductText& p : products)
        if (p.productId == productId)
            expected = &p;
    // An id missing from the table is refused. An entry with a null text accepts any product text;
    // otherwise the 16 padded characters and the null must all agree.
    if (!expected || (expected->text && std::memcmp(info.szProduct, expected->text, 17) != 0)) {
        LogText(3, fn, "productID not correct");
        return kQVErrBadProduct;
    }
    std::memcpy(m_stProp.FIRMWARE_REVISION, info.szRevision, 5);
    return 0;
}

// Repeats TEST UNIT READY until the device accepts it, a real error appears or the time limit
// passes. The start time is taken once, so switching between busy and not ready does not extend
// the wait.
QVResult QVDevCtl7342::DoCheckScanReady()
{
    static constexpr const char* fn = "QVDevCtl7342::DoCheckScanReady";
    FunctionTrace trace(fn);
    const auto start = platform::Now();
    for (;;) {
        const QVResult r = TestUnitReady();
        if (r == 0)
            return 0;
        // Other codes mean the exchange itself failed rather than that the device answered with a
        // bad status, so asking again is not attempted.
        if (r != kQVErrCmdStatusNotGood) {
            LogFailure(fn, r, "TestUnitReady failed");
            return r;
        }
        QVResult waitingFor = r;
        // Busy is simply waited out. Any other bad status goes to DoCheckReturnError, which may
        // clear it with 0, name it as not ready, which keeps the loop going, or return an error
        // that ends it.
        if (m_ucLastStatus != kStatusBusy) {
            const QVResult checked = DoCheckReturnError(r);
            if (checked == 0)
                return 0;
            if (checked != kQVErrNotReady) {
                LogFailure(fn, checked, "Checking error failed");
                return checked;
            }
            waitingFor = checked;
        }
        // Busy or not ready: ask again, but not for ever.
        if (platform::ElapsedMs(start, platform::Now()) > kScanReadyLimitMs) {
            LogFailure(fn, waitingFor, "Device stays busy or not ready");
            return waitingFor;
        }
        platform::SleepMs(3);
    }
}

// The steps run in a fixed order and the first failure ends creation. Members set by earlier steps
// keep their new values in that case.
QVResult QVDevCtl7342::DoCreateDevice()
{
    static constexpr const char* fn = "QVDevCtl7342::DoCreateDevice";
    FunctionTrace trace(fn);
    QVResult r = SetFirstReadDate();
    if (r != 0) {
        LogFailure(fn, r, "SetFirstReadDate failed");
        return r;
    }
    // Read into a local first, so a failed read leaves m_stHoseiParams as it was; the offset below
    // is handled the same way.
    QV7342_HOSEI_PARAMS hosei{};
    if ((r = GetHoseiParams(&hosei)) != 0) {
        LogFailure(fn, r, "GetHoseiParams failed");
        return r;
    }
    m_stHoseiParams = hosei;
    QV7342_OFFSET offset{};
    if ((r = GetOffset(&offset)) != 0) {
        LogFailure(fn, r, "GetOffset failed");
        return r;
    }
    m_stOffset = offset;
    if ((r = GetDeviceID()) != 0) {
        LogFailure(fn, r, "Get Device ID is failed");
        return r;
    }
    std::memcpy(m_stProp.DEVICE_SERIAL_NO, m_szDeviceID, sizeof m_stProp.DEVICE_SERIAL_NO);
    if ((r = GetDeviceInfomation()) != 0) {
        LogFailure(fn, r, "Get Device Infomation is failed");
        return r;
    }
    return 0;
}

QVResult QVDevCtl7342::DoCheckPropList()
{
    static constexpr const char* fn = "QVDevCtl7342::DoCheckPropList";
    FunctionTrace trace(fn);
    // The dot limits are the inch limits at 600 dpi: 8.8533 x 600 is 5312 and 34 x 600 is 20400.
    // The false leaves the mixed paper size unchecked for this family.
    static constexpr PropListRules kRules{
        8.853333333333333, 34, 5312, 20400, false,
        "X directory DPI error", "Y directory DPI error", "Paper size error(width)", "Paper size error(length)",
        "Paper size error", "Paper size error", "Blank skip failed", "Direction adjust", "Inclination adjust",
    };
    return CheckPropList(fn, kRules);
}

// Returns the code of the first property out of range, so the order of the tests decides which
// error is reported when several are wrong. Custom width and length are looked at only for the
// custom page code.
QVResult QVDevCtl7342::CheckPropList(const char* fn, const PropListRules& rules)
{
    const QV_PROP_BLOCK& p = m_stProp;
    auto fail = [&](QVResult code, const char* text) {
        LogFailure(fn, code, text);
        return code;
    };
    // Inches times dots per inch carry the inexactness of decimal inches (34.52 x 600 is
    // a hair above 20712): the bounds are meant for whole dots.
    auto dots = [](double inches, uint16_t res) { return std::round(inches * res * 1e6) / 1e6; };
    if (p.SCAN_FACE < 1 || p.SCAN_FACE > 3)
        return fail(kQVErrScanFace, "Scan face error");
    if (p.SCAN_RES_X < 1 || p.SCAN_RES_X > 600)
        return fail(kQVErrResolutionX, rules.xResText);
    if (p.SCAN_RES_Y < 1 || p.SCAN_RES_Y > 600)
        return fail(kQVErrResolutionY, rules.yResText);
    if (p.PAGES_SIZE_CODE == kPageCustom) {
        // Written as a negated comparison so that a NaN, for which each comparison is false, is
        // refused too. The tests below follow the same form.
        if (!(p.CUST_PAGE_WIDTH <= rules.maxCustWidth))
            return fail(kQVErrReservation, rules.widthText);
        if (!(p.CUST_PAGE_LENGTH <= rules.maxCustLength))
            return fail(kQVErrReservation, rules.lengthText);
        const double widthDots = dots(p.CUST_PAGE_WIDTH, p.SCAN_RES_X);
        // The lower bound depends on the resolution: 0.02 inch at 300 dpi is 6 dots and fails,
        // while at 600 dpi it is 12 and passes.
        if (!(widthDots >= 9 && widthDots <= rules.maxWidthDots))
            return fail(kQVErrReservation, rules.widthDotsText);
        const double lengthDots = dots(p.CUST_PAGE_LENGTH, p.SCAN_RES_Y);
        if (!(lengthDots >= 1 && lengthDots <= rules.maxLengthDots))
            return fail(kQVErrReservation, rules.lengthDotsText);
    }
    if (rules.checkMixedPaperSize && p.MIXEDPAPERSIZE_SUPPORT > 2)
        return fail(kQVErrMixedPaperSize, "Mixed paper size error");
    if (p.COLOR_MODE > 3)
        return fail(kQVErrColorMode, "Color mode error");
    if (p.GAMMA_CONV_TYPE > 1)
        return fail(kQVErrGammaType, "GAMMA convert type error");
    if (p.BLANK_SKIP > 1)
        return fail(kQVErrBlankSkip, rules.blankSkipText);
    if (p.DIRECTION_ADJUST > 1)
        return fail(kQVErrDirection, rules.directionText);
    if (p.INCLINATION_ADJUST > 1)
        return fail(kQVErrInclination, rules.inclinationText);
    if (p.COMPRESS_TYPE > 1)
        return fail(kQVErrCompressType, "Compress type error");
    return 0;
}

QVResult QVDevCtl7342::DoScanModeSetting()
{
    static constexpr const char* fn = "QVDevCtl7342::DoScanModeSetting";
    FunctionTrace trace(fn);
    // Just these two codes ask for automatic size; the long automatic code and the lying card get
    // the plain setting. The choice changes one byte of the page below.
    const bool autoSize = m_stProp.PAGES_SIZE_CODE == kPageBizCard || m_stProp.PAGES_SIZE_CODE == kPageAuto;
    const uint8_t sizePage[8] = {0x3C, 0x06, 0x00, uint8_t(autoSize ? 0x80 : 0x00), 0x00, 0x80, 0x00, 0x00};
    QVResult r = ModeSelect(sizePage);
    if (r != 0) {
        LogFailure(fn, r, autoSize ? "Auto size, selecting mode failed" : "Not auto size, selecting mode failed");
        return r;
    }
    // Sent only after the size page was accepted. If this one fails, the size page has already
    // been taken by the device.
    const uint8_t modePage[8] = {0x38, 0x06, 0x89, 0x00, 0x00, 0x00, 0x00, 0x00};
    if ((r = ModeSelect(modePage)) != 0)
        LogFailure(fn, r, "Selecting mode failed");
    return r;
}

// The window always starts at the origin and spans the full scan width, whatever the paper; only
// its length follows the page code. Letter, for instance, gives 13200. Positions are in 1/1200
// inch and so do not depend on the chosen resolution.
QVResult QVDevCtl7342::DoSetWindowInfo()
{
    static constexpr const char* fn = "QVDevCtl7342::DoSetWindowInfo";
    FunctionTrace trace(fn);
    QV7342_WINDOW_INFO& w = m_stWindowInfo;
    w.uiXRes = m_stProp.SCAN_RES_X;
    w.uiYRes = m_stProp.SCAN_RES_Y;
    w.ulULX = w.ulULY = 0;
    w.ulWidth = w.ulPaperWidth = kScanWidth1200;
    uint32_t length = 0;
    // Codes without a window length, such as A3, double letter and long automatic, end here before
    // a window is sent, though m_stWindowInfo already holds the new resolution and width.
    if (!WindowLengthForPageCode(m_stProp.PAGES_SIZE_CODE, m_stProp.CUST_PAGE_LENGTH, &length)) {
        LogFailure(fn, kQVErrPageSize, "Proper page size");
        return kQVErrPageSize;
    }
    w.ulLength = w.ulPaperLength = length;
    m_bNotCarrierSheetSize = m_stProp.PAGES_SIZE_CODE != kPageAuto;
    w.ucImageComposition = 5;
    w.bReverse = false;
    w.ucCompressionType = 0x81;
    w.ucCompressionArg = 5;
    w.ucEdgeEmphasize = 0;
    QVResult r = 0;
    // A null pointer stands for a face that is not scanned; for both faces the same settings are
    // used twice. Another value would send nothing and return 0, which is why CheckPropList limits
    // the face to 1 to 3.
    switch (m_stProp.SCAN_FACE) {
    case 1: r = SetWindow(&w, nullptr); break;
    case 2: r = SetWindow(nullptr, &w); break;
    case 3: r = SetWindow(&w, &w); break;
    default: break;
    }
    if (r != 0)
        LogFailure(fn, r, "Setting window failed");
    return r;
}

QVResult QVDevCtl7342::DoADFCheck()
{
    static constexpr const char* fn = "QVDevCtl7342::DoADFCheck";
    FunctionTrace trace(fn);
    const QVResult r = GetProperError();
    // This relies on the error codes from paper jam to data not enough being numbered
    // consecutively. A result outside that range does not stop the job at this step.
    if (r >= kQVErrPaperJam && r <= kQVErrDataNotEnough) {
        LogFailure(fn, r, "Get proper error");
        return r;
    }
    return 0;
}

QVResult QVDevCtl7342::DoSendLUTTable()
{
    static constexpr const char* fn = "QVDevCtl7342::DoSendLUTTable";
    FunctionTrace trace(fn);
    // The table is made anew in m_szLUT before each transfer.
    MakeLUTTable(m_szLUT);
    const QVResult r = SendLUT(kLutKind256, m_szLUT);
    if (r != 0)
        LogFailure(fn, r, "Sending LUT failed");
    return r;
}

// Sends the lamp command again while the device reports that it is warming up. The outcome of each
// refusal is read from the sense data, since the status alone does not say why the command was
// refused.
QVResult QVDevCtl7342::DoTryLampOn()
{
    static constexpr const char* fn = "QVDevCtl7342::DoTryLampOn";
    FunctionTrace trace(fn);
    const auto start = platform::Now();
    for (;;) {
        QVResult r = LampControl(true);
        if (r == 0)
            return 0;
        // Only CHECK CONDITION leads on to REQUEST SENSE; another status or a failed exchange ends
        // the attempt at once.
        if (r != kQVErrCmdStatusNotGood || m_ucLastStatus != kStatusCheckCondition) {
            LogFailure(fn, r, "The LampControl() function returns an error");
            return r;
        }
        // The pause comes before both the limit test and the sense request, so each round takes at
        // least 50 ms and the limit allows about 2400 rounds.
        platform::SleepMs(50);
        if (platform::ElapsedMs(start, platform::Now()) > kLampWarmUpLimitMs) {
            LogFailure(fn, kQVErrCmdStatusNotGood,
                       "Set lamp on and milliseconds are positive, and time is more than 120000");
            return kQVErrCmdStatusNotGood;
        }
        QV7342_SENSE sense;
        if ((r = RequestSense(&sense)) != 0) {
            LogFailure(fn, r, "The RequestSense() function returns an error");
            return r;
        }
        // Success is returned here without sending the lamp command again.
        if (sense.ucSenseKey != 0x02) // anything but "warming up" counts as on
            return 0;
    }
}

// One poll of the hardware status. pressed is cleared first, so it is false when the status cannot
// be read.
QVResult QVDevCtl7342::DoButtonDectect(bool* pressed)
{
    static constexpr const char* fn = "QVDevCtl7342::DoButtonDectect";
    FunctionTrace trace(fn);
    *pressed = false;
    QV7342_HARDWARE_STATUS status;
    const QVResult r = GetHardwareStatus(&status);
    if (r != 0) {
        LogFailure(fn, r, "Getting ADF information failed");
        return r;
    }
    if (status.bScanButton) {
        // The press is reported to the caller even when no controller services exist to receive
        // the click.
        if (g_pScanControllerServices)
            g_pScanControllerServices->scanClick(this);
        *pressed = true;
    }
    return 0;
}

uint8_t QVDevCtl7342::ReadingWindow() const
{
    // With both faces selected the front window is the one read; face 2 selects the back.
    return (m_stProp.SCAN_FACE == 1 || m_stProp.SCAN_FACE == 3) ? kWindowFront : kWindowBack;
}

} // namespace qv
