// The J2180's part of a page's processing: the option record with the page's real length,
// the cut of a business card or a carrier sheet, the height of a measured page, the slot
// as its reading loop sees it, and the clean-up of a carrier-sheet half that will never
// get its partner. The decoding and the pairing of the two halves are the portable page
// processing the kT300 shares.
#include <algorithm>
#include <cstdlib>

#include "devicectl/imageproc/PortableSheetPage.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/j2180/QVDevCtlJ2180.h"
#include "platform/imaging/QvImgOps.h"

namespace qv {

using cmdblock::kCarrierInnerLength;
using cmdblock::kCarrierInnerWidth;
using cmdblock::kPageBizCard;
using cmdblock::kPageBizCardLying;
using cmdblock::kPageCustom;

namespace {

constexpr double kCarrierTail = 0.2559055118110236; // 6.5 mm

uint32_t Down8(uint32_t v) { return v & ~7u; }

bool IsCard(uint32_t code) { return code == kPageBizCard || code == kPageBizCardLying; }

// The width in inches of a page-size code; 0 for a code without one.
double PageWidthInches(uint32_t code, double custWidth)
{
    switch (code) {
    case 1: return 8.267716535433072;
    case 2: return 7.165354330708662;
    case 3:
    case 4: return 8.5;
    case 5: return 5.826771653543307;
    case 7: return 5.039370078740157;
    case 13: return 4.133858267716536;
    case 52: return 3.937007874015748;
    case kPageBizCard: return cmdblock::kBizCardShortSide;
    case kPageCustom: return custWidth;
    case kPageBizCardLying: return 3.5433070866141736;
    default: return 0;
    }
}

} // namespace

QVResult QVDevCtlJ2180::DoPrepareOptionImageProcessParams(QV_SCAN_IMAGE* page, void** option)
{
    if (!option)
        return kQVErrArgument;
    auto* o = static_cast<J2180_OPTION_PARAMS*>(std::calloc(1, sizeof(J2180_OPTION_PARAMS)));
    *option = o;
    // Without a record the page is processed at its decoded size.
    if (!o)
        return 0;
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    if (m_bChangeJPEGHeight) {
        o->bUseLength = true;
        o->ulLength = page ? int32_t(page->ImageDataInfo.ulPageLength) : 0;
    } else if (code == kPageBizCardLying) {
        o->bUseLength = true;
        o->ulLength = int32_t(m_stWindowInfo.uiYRes * cmdblock::kBizCardShortSide);
    } else if (page) {
        // The paper's measured length: a sheet shorter than its size ends at its trailing
        // edge, not in the over-scan the device reads past it.
        o->ulLength = int32_t(page->ImageDataInfo.ulPageLength);
    }
    o->ulWidth = int32_t(m_stWindowInfo.uiXRes * PageWidthInches(code, m_stProp.CUST_PAGE_WIDTH));
    return 0;
}

QVResult QVDevCtlJ2180::DoSingleFacePreProcess(QVIMG** img, ImageDescription** desc, bool, QV_IMAGE_PARAMS* params)
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoSingleFacePreProcess";
    escape::Marker marker(fn);
    if (!img || !*img || !desc || !*desc || !params)
        return kQVErrArgument;
    const auto* o = static_cast<const J2180_OPTION_PARAMS*>(params->pOptionParams);
    QVIMG& image = **img;
    const uint32_t H = image.uiHeight, W = image.uiWidth;
    const double hRes = params->uiXRes, vRes = params->uiYRes;
    const bool carrier = m_bCarrierSheet;
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    const uint32_t optionLength =
        o ? (o->bUseLength ? Down8(uint32_t(std::max(o->ulLength, 0))) : uint32_t(std::max(o->ulLength, 0))) : 0;
    const uint32_t carrierLength = std::min(H, Down8(uint32_t(kCarrierInnerLength * vRes)));
    const uint32_t carrierWidth = Down8(uint32_t(hRes * kCarrierInnerWidth));

    QvSvcRect rect{0, 0, int32_t(W), int32_t(H)};
    if (IsCard(code)) {
        uint32_t width = carrier ? carrierWidth : uint32_t(o ? std::max(o->ulWidth, 0) : 0);
        uint32_t height = carrier ? carrierLength : optionLength;
        // Never past the decoded face, never an empty cut.
        if (width == 0 || width > W)
            width = W;
        if (height == 0 || height > H)
            height = H;
        rect.right = int32_t(width);
        rect.bottom = int32_t(height);
    } else if (carrier) {
        const uint32_t bottom = std::min(H, carrierLength + Down8(uint32_t(vRes * kCarrierTail)));
        if (carrierWidth < W) {
            rect.left = int32_t((W - carrierWidth) / 2);
            rect.right = rect.left + int32_t(carrierWidth);
        }
        rect.bottom = int32_t(bottom);
    } else {
        // The measured page height, taken without a copy.
        if (optionLength != 0 && optionLength < H) {
            image.uiHeight = optionLength;
            image.uiSize = image.uiRowBytes * optionLength;
            (*desc)->height = optionLength;
        }
        return 0;
    }
    QVIMG* cut = nullptr;
    if (const int32_t r = QvSvcAutoSize(*img, desc, rect, m_stProp.COLOR_MODE != 2, &cut); r != 0) {
        Fail(fn, uint32_t(r), "AutoSize failed");
        return uint32_t(r);
    }
    QvSvcDisposeQVIMG(*img);
    *img = cut;
    return 0;
}

QVResult QVDevCtlJ2180::DoImageProcess(QV_IMAGE_PARAMS* params, bool firstPage)
{
    return ProcessPortableSheetPage(*this, params, firstPage, &m_nA3FirstHalfSide);
}

void QVDevCtlJ2180::DeleteLastScannedA3SheetImageForJ2180WhenStopScan()
{
    DropPendingA3HalfWhenStopScan(*this, m_bA3FirstHalfPending);
}

void QVDevCtlJ2180::DeleteLastScannedA3SheetImageForJ2180() { DropLastA3FirstHalf(*this, m_bA3FirstHalfPending); }

QVResult QVDevCtlJ2180::ReadSlot(bool* sheetReady, bool* buttonPressed)
{
    J2180_ADF_INFO adf{};
    const QVResult r = GetADFInformation(&adf);
    ForgetAdfState();
    if (r != 0)
        return r;
    const uint32_t word = uint32_t(adf.byStatus0) | uint32_t(adf.byStatus1) << 8;
    if (sheetReady)
        *sheetReady = (word & 0x50) == 0;
    if (buttonPressed)
        *buttonPressed = (word & 0x100) != 0;
    return 0;
}

void QVDevCtlJ2180::ForgetAdfState()
{
    m_ulButtonPressTime = 0;
    m_bLongPressLatched = false;
}

} // namespace qv
