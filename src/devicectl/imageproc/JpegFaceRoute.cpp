// The way of a face that reaches the face step still as its JPEG: the step judges it on
// the scaled decode first, so a blank face to skip is never decoded whole and a face that
// needs no change is handed on as it came. A face the judgement leaves to cut, when the
// class must correct it first, is decoded and goes the class's way.
#include <cstring>

#include "devicectl/QVDevCtl.h"
#include "devicectl/imageproc/ImageProcSteps.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {

bool QVDevCtl::FaceKeptByClassSteps(const ImageDescription&, bool, const QV_IMAGE_PARAMS&) { return false; }

bool MayGoAsJpeg(QVDevCtl& dev, const QV_IMAGE_PARAMS& p, bool keeps)
{
    // A sheet that may be a carrier is judged on its pixels and united.
    if (!dev.m_bNotCarrierSheetSize && dev.IsA3CarrierSheetSize(p.ulPaperLength))
        return false;
    // The overhead scanner's and the kT300's own crops read the decoded face.
    if (!TakesSheetFedCrop(dev, false))
        return false;
    return keeps || p.bBlankSkip;
}

QvDescPtr FaceDescFromHeader(const uint8_t* jpeg, uint32_t size, const QV_IMAGE_PARAMS& p)
{
    ImageDescriptionHandle raw = nullptr;
    if (QvSvcReadJPEGDescription(jpeg, size, &raw) != 0)
        return nullptr;
    QvDescPtr desc(raw);
    // As the decode describes the face: raw pixels, at the device's resolution.
    std::memcpy((*desc)->cType, "raw ", 4);
    (*desc)->dataSize = 0;
    (*desc)->hRes = p.uiXRes;
    (*desc)->vRes = p.uiYRes;
    return desc;
}

void RunJpegStep(const uint8_t* jpeg, uint32_t size, ImageDescriptionHandle desc, bool front, bool keeps,
                 QVSVC_IMAGE_PARAMS* svc, BLANK_PAPER_INFO* blank, FaceOutcome& out, bool& decided)
{
    const uint32_t mode = front ? kFaceModeFront : 0;
    if (keeps) {
        QVIMG* result = nullptr;
        ImageDescriptionHandle resultDesc = nullptr;
        QvPreview* preview = nullptr;
        out.rc = QvSvcDoSingleFaceJpegProcess(jpeg, size, desc, &result, &resultDesc, &out.passedThrough, &preview,
                                              &out.flags, mode, svc, blank, &out.report);
        out.result.reset(result);
        out.resultDesc.reset(resultDesc);
        out.preview.reset(preview);
        decided = true;
        return;
    }
    // A stream the judgement cannot read is left to the decode, which reports it.
    bool skipped = false;
    decided = QvSvcSkipsFaceJpeg(jpeg, size, desc, mode, svc, blank, &out.report, &out.flags, &skipped) == 0 && skipped;
}

} // namespace qv
