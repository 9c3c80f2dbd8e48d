// The J840 device class: identification, creation, property limits, the mode pages and
// window of a job, the ADF check, the page length after a sheet, and its page-correction
// hooks (no distortion correction; a crop by paper kind).
#include "drivers/cmdblock/QVDevCtlJ840.h"

#include <algorithm>
#include <cstring>

#include "devicectl/imageproc/QVImageProcRecords.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/J840PageSizes.h"
#include "drivers/cmdblock/OptionParams.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "platform/imaging/QvImgOps.h"

namespace qv {

using namespace cmdblock;

std::atomic<int> g_nCount{0};

namespace {

// Every text is padded with spaces to the same 16 characters, so a new entry needs its trailing
// spaces too.
constexpr QVDevCtl7342::ProductText kProducts[] = {
    {0x10FE, "Quorvane J840   "},
    {0x1135, "Quorvane J840M  "},
    {0x1155, "Quorvane J850   "},
    {0x116F, "Quorvane J850M  "},
};

constexpr uint8_t kHwKT900Usb = 16;
constexpr uint8_t kHwKT300 = 32;
constexpr int32_t kConnectUsb = 1;

bool IsBizCard(uint32_t code) { return code == kPageBizCard || code == kPageBizCardLying; }
// Three steps hang on this group: DoSetWindowInfo clears m_bNotCarrierSheetSize for it,
// DoAdjustmentAfterPageScan takes the length from the image data information, and
// IsA3CarrierSheetSize can answer true only within it.
bool IsAutoSize(uint32_t code) { return code == kPageAuto || code == kPageAutoLong; }

} // namespace

QVResult QVDevCtlJ840::DoInitailize(std::string* profileName)
{
    static constexpr const char* fn = "QVDevCtlJ840::DoInitailize";
    FunctionTrace trace(fn);
    // A failure of the base does not end the method: the profile name is still replaced by this
    // class's own, and the base's result goes back to the caller.
    const QVResult r = QVDevCtl7342::DoInitailize(profileName);
    if (r != 0)
        LogFailure(fn, r, "(7342) DoInitailize failed");
    *profileName = DEVICE_CLR_FILE;
    return r;
}

QVResult QVDevCtlJ840::DoCheckDeviceCondition()
{
    static constexpr const char* fn = "QVDevCtlJ840::DoCheckDeviceCondition";
    FunctionTrace trace(fn);
    return CheckIdentity(fn, kProducts, "Getting hardware information failed");
}

QVResult QVDevCtlJ840::DoCreateDevice()
{
    static constexpr const char* fn = "QVDevCtlJ840::DoCreateDevice";
    FunctionTrace trace(fn);
    // Each step runs only if the one before it succeeded, so the poll counter is reset only once
    // the whole creation has gone through.
    QVResult r = SetFirstReadDate();
    if (r != 0) {
        LogFailure(fn, r, "Setting first read date failed");
        return r;
    }
    if ((r = GetDeviceID()) != 0) {
        LogFailure(fn, r, "Get Device ID is failed");
        return r;
    }
    // The count is the size of the destination, so m_szDeviceID must hold at least that many
    // bytes; no terminator is added. Copying after the check leaves the old serial number in place
    // when GetDeviceID fails.
    std::memcpy(m_stProp.DEVICE_SERIAL_NO, m_szDeviceID, sizeof m_stProp.DEVICE_SERIAL_NO);
    if ((r = GetDeviceInfomation()) != 0) {
        LogFailure(fn, r, "Get Device Infomation is failed");
        return r;
    }
    g_nCount = 0;
    return 0;
}

QVResult QVDevCtlJ840::DoCheckPropList()
{
    static constexpr const char* fn = "QVDevCtlJ840::DoCheckPropList";
    FunctionTrace trace(fn);
    // Both numbers state one limit: 34 * 600 = 20400. Change them together.
    return CheckJ840PropList(fn, 34, 20400);
}

QVResult QVDevCtlJ840::CheckJ840PropList(const char* fn, double maxCustLength, double maxLengthDots)
{
    // The fields are filled by position, so a field added to PropListRules shifts everything
    // behind it. The width limits belong together as the length limits do: 8.70666... * 600 =
    // 5224.
    const PropListRules rules{
        8.706666666666667, maxCustLength, 5224, maxLengthDots, true,
        "X directroy DPI error", "Y directroy DPI error", "Paper size error(width error)",
        "Paper size error(length error)", "Paper size error(width error)", "Paper size error(length error)",
        "Skipping the blank page failed", "Direction adjust error", "Inclination adjust error",
    };
    return CheckPropList(fn, rules);
}

QVResult QVDevCtlJ840::DoScanModeSetting()
{
    static constexpr const char* fn = "QVDevCtlJ840::DoScanModeSetting";
    FunctionTrace trace(fn);
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    // The second byte counts the six bytes that follow it. kPageAuto gives 3C 06 00 80 00 C0 00
    // 00, kPageBizCard gives 3C 06 00 80 00 80 00 00, and a fixed size has 00 in the fourth byte
    // and 80 in the sixth.
    const uint8_t sizePage[8] = {0x3C, 0x06, 0x00, uint8_t(code == kPageBizCard || code == kPageAuto ? 0x80 : 0x00),
                                 0x00, uint8_t(code == kPageAuto ? 0xC0 : 0x80), 0x00, 0x00};
    QVResult r = ModeSelect(sizePage);
    if (r != 0) {
        LogFailure(fn, r, "Selecting mode failed");
        return r;
    }
    const uint8_t mixedPage[8] = {0x38, 0x06, uint8_t(m_stProp.MIXEDPAPERSIZE_SUPPORT == 1 ? 0x80 : 0x89), 0, 0, 0, 0, 0};
    if ((r = ModeSelect(mixedPage)) != 0)
        LogFailure(fn, r, "Selecting mode failed");
    return r;
}

QVResult QVDevCtlJ840::DoSetWindowInfo()
{
    static constexpr const char* fn = "QVDevCtlJ840::DoSetWindowInfo";
    FunctionTrace trace(fn);
    // This is a reference to the member, so the values outlive the call: CardToItsSize later reads
    // ulLength from it to find where a card ends.
    QV7342_WINDOW_INFO& w = m_stWindowInfo;
    w.uiXRes = m_stProp.SCAN_RES_X;
    w.uiYRes = m_stProp.SCAN_RES_Y;
    w.ulULX = w.ulULY = 0;
    J840PageSize size{};
    // A code without a table entry ends the job here, before any window is sent to the device.
    if (!J840PageSizeForCode(m_stProp.PAGES_SIZE_CODE, J840SizeUse::kWindow, m_ucHardWareType,
                             m_stProp.CUST_PAGE_WIDTH, m_stProp.CUST_PAGE_LENGTH, &size)) {
        LogFailure(fn, kQVErrPageSize, "Page size error");
        return kQVErrPageSize;
    }
    w.ulWidth = w.ulPaperWidth = size.width;
    w.ulLength = w.ulPaperLength = size.length;
    // DoSingleFacePreProcess hands the inverse of this flag to FaceCropSize, so it must be set for
    // each job before its pages are processed.
    m_bNotCarrierSheetSize = !IsAutoSize(m_stProp.PAGES_SIZE_CODE);
    w.ucImageComposition = 5;
    w.bReverse = false;
    w.ucCompressionType = 0x81;
    // All four conditions must hold for the argument 7; the same mode at another resolution,
    // connection or hardware type stays at 5.
    const bool eScan200 = m_stProp.ESCAN_MODE == 1 && m_ucHardWareType == kHwKT900Usb && m_iConnectType == kConnectUsb &&
                          m_stProp.SCAN_RES_X == 200;
    w.ucCompressionArg = eScan200 ? 7 : 5;
    w.ucEdgeEmphasize = 0;
    QVResult r = 0;
    // The null argument stands for the face that is not scanned. A duplex scan passes one record
    // twice, so both faces get identical settings.
    switch (m_stProp.SCAN_FACE) {
    case 1:
        if ((r = SetWindow(&w, nullptr)) != 0)
            LogFailure(fn, r, "Front face, and setting Window failed");
        break;
    case 2:
        if ((r = SetWindow(nullptr, &w)) != 0)
            LogFailure(fn, r, "Back face, and setting window failed");
        break;
    case 3:
        if ((r = SetWindow(&w, &w)) != 0)
            LogFailure(fn, r, "Double faces, and setting window failed");
        break;
    default: break;
    }
    return r;
}

QVResult QVDevCtlJ840::DoADFCheck()
{
    static constexpr const char* fn = "QVDevCtlJ840::DoADFCheck";
    FunctionTrace trace(fn);
    QV7342_HARDWARE_STATUS status;
    // Only the result counts here, not the fields: a device that fails the status command never
    // gets to the base's ADF check.
    QVResult r = GetHardwareStatus(&status);
    if (r != 0) {
        LogFailure(fn, r, "Getting hardware status failed");
        return r;
    }
    if ((r = QVDevCtl7342::DoADFCheck()) != 0)
        LogFailure(fn, r, "(7342) Checking ADF failed");
    return r;
}

void QVDevCtlJ840::CardToItsSize(double res, uint32_t window, QV_IMAGEDATA_INFO* info)
{
    // Taken before SetSimilarSize runs, while ulLength is read after it. At res 300 a window of
    // 4800 is 1200 lines, so a page of 1200 lines counts as read to the end and one of 1199 does
    // not.
    const bool toWindowEnd = info->ulPageLength >= uint32_t(window * res / 1200);
    SetSimilarSize(info->ulPageLength / res);
    // A card's window may reach past the card so that the scanner finds the card's end. A
    // page read to that window's end had none: a sheet longer than a card, cut at the card.
    const uint32_t card = m_stWindowInfo.ulLength;
    // Continuing with a ulLength of 4400, the 1200 lines become 1100. The minimum keeps a page
    // from growing, and a window of 0, which CardWindowLength returns when its lookup fails, cuts
    // nothing.
    if (toWindowEnd && window > card + 1)
        info->ulPageLength = std::min(info->ulPageLength, uint32_t(card * res / 1200));
}

uint32_t QVDevCtlJ840::CardWindowLength() const
{
    J840PageSize size{};
    // The upright card code is looked up whatever the job's code is now, because that code can
    // change from sheet to sheet.
    return J840PageSizeForCode(kPageBizCard, J840SizeUse::kWindow, m_ucHardWareType, 0, 0, &size) ? size.length : 0;
}

QVResult QVDevCtlJ840::DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ840::DoAdjustmentAfterPageScan";
    FunctionTrace trace(fn);
    const uint8_t window = ReadingWindow();
    const bool frontWindow = window == kWindowFront;
    // A reference, so the assignment further down changes the job's property itself and later
    // steps see it.
    uint32_t& code = m_stProp.PAGES_SIZE_CODE;
    QVResult r = 0;
    if (firstSheet) {
        // Decided on the first sheet and kept for the rest of the job. The later sheets rely on
        // it, so the first call must pass firstSheet as true.
        m_bChangeJPEGHeight = code == kPageBizCard || IsAutoSize(code);
        if (m_bChangeJPEGHeight) {
            if ((r = GetImageDataInfo(window, info)) != 0) {
                LogFailure(fn, r, frontWindow ? "Only front face or double faces, and getting image data information failed"
                                              : "Getting back face image data information failed");
                return r;
            }
            // CardToItsSize divides by the resolution, hence the test for zero.
            if (code == kPageBizCard && m_stProp.SCAN_RES_Y != 0)
                CardToItsSize(m_stProp.SCAN_RES_Y, CardWindowLength(), info);
        }
    } else if (m_bChangeJPEGHeight) {
        if ((r = GetImageDataInfo(window, info)) != 0) {
            LogFailure(fn, r, frontWindow ? "AutoSize, only front face or double faces, and getting image information failed"
                                          : "AutoSize, Getting back face image data information failed");
            return r;
        }
        // Each business card's orientation is judged by itself.
        if (IsBizCard(code) && m_stProp.SCAN_RES_Y != 0) {
            // Put back to the code the first card started from, so that the result for the
            // previous card does not influence this one.
            code = kPageBizCard;
            CardToItsSize(m_stProp.SCAN_RES_Y, CardWindowLength(), info);
        }
    }
    // Fixed sizes, on the first sheet and on later ones, take the length the device measured. Only
    // ulPageLength is written; the other fields of info stay as the caller passed them.
    if (!m_bChangeJPEGHeight) {
        uint16_t length = 0;
        if ((r = GetPaperLength(window, &length)) != 0) {
            LogFailure(fn, r, frontWindow ? "Not AutoSize, only front face or double faces, getting paper length failed"
                                          : "Not AutoSize and back face, and getting paper length failed");
            return r;
        }
        info->ulPageLength = length;
    }
    return 0;
}

// The start time is left untouched, and 0 lets the caller go on at once.
QVResult QVDevCtlJ840::DoScanDelay(bool, uint64_t*) { return 0; }

bool QVDevCtlJ840::IsA3CarrierSheetSize(uint32_t length)
{
    return IsAutoSize(m_stProp.PAGES_SIZE_CODE) && IsA3CarrierLength(length, m_stProp.SCAN_RES_Y);
}

QVResult QVDevCtlJ840::DoStartImageProcessing(ImageDescription**, QV_IMAGE_PARAMS*) { return 0; }

QVResult QVDevCtlJ840::DoFinishImageProcessing() { return 0; }

QVResult QVDevCtlJ840::DoDistortion(QVIMG**, ImageDescription**, bool) { return 0; }

// Predicts whether DoSingleFacePreProcess would leave the face as it is. The two must decide
// alike, so a change to the length rule there belongs here as well.
bool QVDevCtlJ840::FaceKeptByClassSteps(const ImageDescription& face, bool, const QV_IMAGE_PARAMS& params)
{
    // No distortion step; a business card or a carrier sheet is cut to its area, any other
    // page to its length.
    if (IsBizCard(m_stProp.PAGES_SIZE_CODE) || m_bCarrierSheet)
        return false;
    const QV7342_OPTION_PARAMS* o = OptionOfParams(&params);
    const uint32_t lines = o ? o->ulLengthLines : 0;
    // A known length is rounded down to a multiple of 8: 1003 lines become 1000. A known length
    // below 8 becomes 0, which means no cut.
    const uint32_t d = (o && o->bLengthKnown) ? (lines & ~7u) : lines;
    return d == 0 || d >= face.height;
}

QVResult QVDevCtlJ840::DoSingleFacePreProcess(QVIMG** img, ImageDescription** desc, bool, QV_IMAGE_PARAMS* params)
{
    static constexpr const char* fn = "QVDevCtlJ840::DoSingleFacePreProcess";
    FunctionTrace trace(fn);
    if (!img || !*img || !desc || !*desc || !params)
        return kQVErrArgument;
    QVIMG& image = **img;
    const uint32_t xRes = params->uiXRes;
    const uint32_t yRes = params->uiYRes;
    const QV7342_OPTION_PARAMS* o = OptionOfParams(params);
    const uint32_t lengthLines = o ? o->ulLengthLines : 0;
    const bool lengthKnown = o && o->bLengthKnown;
    auto floor8 = [](uint32_t v) { return v & ~7u; };

    // The rectangle starts at full width and zero height; both branches that reach CutFaceTo set
    // the bottom themselves.
    QvSvcRect rect{0, 0, int32_t(image.uiWidth), 0};
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    if (IsBizCard(code)) {
        const QVFaceCrop crop = FaceCropSize(m_bCarrierSheet, image.uiHeight, xRes, yRes, o ? o->ulWidthPixels : 0,
                                             lengthLines, lengthKnown, !m_bNotCarrierSheetSize);
        rect.bottom = crop.height;
        rect.right = int32_t(crop.width);
        // The crop is centred: 1200 pixels out of 2000 run from 400 to 1600. Hardware type
        // kHwKT300 keeps the left edge at 0, giving 0 to 1200. The width tests keep the unsigned
        // subtraction from wrapping.
        if (m_ucHardWareType != kHwKT300 && crop.width != 0 && crop.width <= image.uiWidth) {
            rect.left = int32_t((image.uiWidth - crop.width) / 2);
            rect.right = rect.left + int32_t(crop.width);
        }
    } else if (m_bCarrierSheet) {
        const uint32_t m = uint32_t(xRes * kCarrierInnerWidth);
        // A margin of 0.2559 inch (6.5 mm) is added below the sheet's inner length, rounded down
        // to a multiple of 8 lines: at 300 lines an inch, 76 becomes 72. The sum can pass the
        // image's end, so the next line limits it again.
        const uint32_t h = std::min(image.uiHeight, uint32_t(yRes * kCarrierInnerLength)) +
                           floor8(uint32_t(yRes * 0.2559055118110236));
        rect.bottom = int32_t(std::min(image.uiHeight, h));
        // An image no wider than the inner area keeps its full width, which also keeps the
        // subtraction from wrapping.
        if (m < image.uiWidth) {
            rect.left = int32_t((image.uiWidth - m) / 2);
            rect.right = rect.left + int32_t(m);
        }
    } else {
        // Cut to the page length without a framework call; never past the lines decoded.
        const uint32_t d = lengthKnown ? floor8(lengthLines) : lengthLines;
        // The rows stay where they are and only the recorded size shrinks. Height, byte size and
        // the description's height must change together, or later steps would disagree about the
        // page.
        if (d != 0 && d < image.uiHeight) {
            image.uiHeight = d;
            image.uiSize = image.uiRowBytes * d;
            (*desc)->height = d;
        }
        return 0;
    }
    return CutFaceTo(fn, rect, img, desc);
}

} // namespace qv
