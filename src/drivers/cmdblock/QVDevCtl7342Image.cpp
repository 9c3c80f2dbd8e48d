// The page-correction hooks of the first-generation class, called by the image thread
// and the page processing: the per-page option block, the distortion correction through
// the image framework, the crop of each decoded face to the paper, and the two extra
// gamma tables of the job's global image parameters.
#include <cstdlib>

#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/OptionParams.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "platform/imaging/QvDistortion.h"
#include "platform/imaging/QvImgOps.h"

namespace qv {

using namespace cmdblock;

QVResult QVDevCtl7342::DoPrepareOptionImageProcessParams(QV_SCAN_IMAGE* page, void** option)
{
    FunctionTrace trace("QVDevCtl7342::DoPrepareOptionImageProcessParams");
    auto* o = static_cast<QV7342_OPTION_PARAMS*>(std::calloc(1, sizeof(QV7342_OPTION_PARAMS)));
    *option = o;
    if (!o)
        return 0;
    if (m_bChangeJPEGHeight) {
        o->bLengthKnown = 1;
        o->ulLengthLines = page->ImageDataInfo.ulPageLength;
    } else if (m_stProp.PAGES_SIZE_CODE == kPageBizCardLying) {
        o->bLengthKnown = 1;
        o->ulLengthLines = uint32_t(m_stWindowInfo.uiYRes * kBizCardShortSide);
    }
    o->ulWidthPixels = PageWidthPixels(m_stProp.PAGES_SIZE_CODE, m_stWindowInfo.uiXRes, m_stProp.CUST_PAGE_WIDTH);
    o->stOffset = m_stOffset;
    o->stHoseiParams = m_stHoseiParams;
    return 0;
}

QVResult QVDevCtl7342::DoStartImageProcessing(ImageDescription** desc, QV_IMAGE_PARAMS* params)
{
    static constexpr const char* fn = "QVDevCtl7342::DoStartImageProcessing";
    FunctionTrace trace(fn);
    QvSvcQDDistClear();
    // Without an option block the device's own values (the same the block copies) serve.
    QV7342_OPTION_PARAMS fallback{};
    fallback.stOffset = m_stOffset;
    fallback.stHoseiParams = m_stHoseiParams;
    const QV7342_OPTION_PARAMS* o = params ? OptionOfParams(params) : nullptr;
    if (!o)
        o = &fallback;
    if (!QvSvcQDDistInit(desc, &o->stHoseiParams.slFrontA, 1, reinterpret_cast<const uint8_t*>(&o->stOffset), 2,
                         &m_ulQDDistHandle)) {
        LogFailure(fn, kQVErrDistortionInit, "The QDDistInit() function returns an error");
        return kQVErrDistortionInit;
    }
    return 0;
}

QVResult QVDevCtl7342::DoFinishImageProcessing()
{
    FunctionTrace trace("QVDevCtl7342::DoFinishImageProcessing");
    QvSvcQDDistClear();
    return 0;
}

QVResult QVDevCtl7342::DoDistortion(QVIMG** img, ImageDescription** desc, bool front)
{
    static constexpr const char* fn = "QVDevCtl7342::DoDistortion";
    FunctionTrace trace(fn);
    QVIMG* corrected = nullptr;
    const int16_t r = QvSvcQDDistCorr(*img, desc, &corrected, !front, m_ulQDDistHandle);
    if (r != 0) {
        LogFailure(fn, uint16_t(r), "Distortion failed");
        LogText(3, fn, "Distortion failed");
        return uint16_t(r);
    }
    QvSvcDisposeQVIMG(*img);
    *img = corrected;
    return 0;
}

QVResult QVDevCtl7342::DoSingleFacePreProcess(QVIMG** img, ImageDescription** desc, bool, QV_IMAGE_PARAMS* params)
{
    static constexpr const char* fn = "QVDevCtl7342::DoSingleFacePreProcess";
    FunctionTrace trace(fn);
    if (!img || !*img || !desc || !*desc)
        return kQVErrArgument;
    const QVIMG& image = **img;
    // The page processing wrote the scan resolutions into the description.
    const uint32_t xRes = (*desc)->hRes;
    const uint32_t yRes = (*desc)->vRes;
    const QV7342_OPTION_PARAMS* o = params ? OptionOfParams(params) : nullptr;
    const QVFaceCrop crop =
        FaceCropSize(m_bCarrierSheet, image.uiHeight, xRes, yRes, o ? o->ulWidthPixels : 0,
                     o ? o->ulLengthLines : 0, o && o->bLengthKnown, !m_bNotCarrierSheetSize);
    const QVCropRect qd = CropRectForFace(image.uiWidth, crop.width, crop.height);
    // A side without an extent (no width for the page size, or no known length) keeps the
    // whole face.
    return CutFaceTo(fn, QvSvcRect{qd.left, qd.top, qd.right, qd.bottom}, img, desc);
}

bool QVDevCtl7342::FaceKeptByClassSteps(const ImageDescription& face, bool front, const QV_IMAGE_PARAMS& params)
{
    // The distortion step moves a face by its read offset; the cut makes a colour face grey
    // for black and white, and cuts a carrier sheet to its inner area.
    if (m_bCarrierSheet || (m_stProp.COLOR_MODE == 2 && face.depth == 24))
        return false;
    const QV7342_OPTION_PARAMS* o = OptionOfParams(&params);
    const QV7342_OFFSET& offset = o ? o->stOffset : m_stOffset;
    if ((front ? offset.scOffsetFront : offset.scOffsetBack) != 0)
        return false;
    const QVFaceCrop crop = FaceCropSize(false, face.height, face.hRes, face.vRes, o ? o->ulWidthPixels : 0,
                                         o ? o->ulLengthLines : 0, o && o->bLengthKnown, !m_bNotCarrierSheetSize);
    const QVCropRect r = CropRectForFace(face.width, crop.width, crop.height);
    const bool wholeWidth = r.right <= r.left || (r.left == 0 && uint32_t(r.right) >= face.width);
    const bool wholeHeight = r.bottom <= r.top || uint32_t(r.bottom) >= face.height;
    return wholeWidth && wholeHeight;
}

QVResult QVDevCtl7342::CutFaceTo(const char* fn, QvSvcRect rect, QVIMG** img, ImageDescription** desc)
{
    const QVIMG& image = **img;
    if (rect.right <= rect.left) {
        rect.left = 0;
        rect.right = int32_t(image.uiWidth);
    }
    if (rect.bottom <= rect.top)
        rect.bottom = int32_t(image.uiHeight);
    QVIMG* cut = nullptr;
    const int32_t r = QvSvcAutoSize(*img, desc, rect, m_stProp.COLOR_MODE != 2, &cut);
    if (r != 0) {
        LogFailure(fn, uint32_t(r), "AutoSize failed");
        return uint32_t(r);
    }
    QvSvcDisposeQVIMG(*img);
    *img = cut;
    return 0;
}

QVResult QVDevCtl7342::CreateSvcImgGlobalParams(QVSVC_IMAGE_GLOBAL_PARAMS* params)
{
    const QVResult r = QVDevCtl::CreateSvcImgGlobalParams(params);
    if (params) {
        params->pCSNmlGammaLUT = m_pCSNmlGammaLUT;
        params->pCSDocGammaLUT = m_pCSDocGammaLUT;
    }
    return r;
}

} // namespace qv
