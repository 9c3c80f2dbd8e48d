// The page-correction hooks of the first-generation class, called by the image thread
// and the page processing: the per-page option block, the distortion correction through
// the image framework, the crop of each decoded face to the paper, and the two extra
// gamma tables of the job's global image parameters.
#include <cstdlib>

#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/cmdblock/QVDevCtl7342.h"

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

} // namespace qv

namespace qv {

// The distortion correction and the face crop run inside the image framework, whose
// page processing is not part of this build yet: refuse rather than pass pages through
// uncorrected.
QVResult QVDevCtl7342::DoStartImageProcessing(ImageDescription**, QV_IMAGE_PARAMS*)
{
    LogFailure("QVDevCtl7342::DoStartImageProcessing", kQVErrDistortionInit, "The QDDistInit() function returns an error");
    return kQVErrDistortionInit;
}

QVResult QVDevCtl7342::DoFinishImageProcessing() { return 0; }

QVResult QVDevCtl7342::DoDistortion(QVIMG**, ImageDescription**, bool)
{
    LogFailure("QVDevCtl7342::DoDistortion", kQVErrGeneral, "Distortion failed");
    return kQVErrGeneral;
}

QVResult QVDevCtl7342::DoSingleFacePreProcess(QVIMG**, ImageDescription**, bool, QV_IMAGE_PARAMS*)
{
    LogFailure("QVDevCtl7342::DoSingleFacePreProcess", kQVErrGeneral, "AutoSize failed");
    return kQVErrGeneral;
}

QVResult QVDevCtl7342::CreateSvcImgGlobalParams(QVSVC_IMAGE_GLOBAL_PARAMS* params)
{
    return QVDevCtl::CreateSvcImgGlobalParams(params);
}

} // namespace qv
