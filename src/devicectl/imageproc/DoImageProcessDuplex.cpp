// The duplex path of a sheet's image processing: both faces arrive in one JPEG, front
// above back, split without a decode and kept as the sheet's page files; or, from a
// device that sends each face as its own stream, as two JPEGs decoded one by one. The
// faces are processed front first; a carrier sheet's faces are united as its setting asks.
#include <cstdlib>

#include "core/files/ScanTempFile.h"
#include "core/files/TempFolders.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/imageproc/ImageProcSteps.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {
namespace {

struct Face {
    JpegPtr jpeg;
    uint32_t size = 0;
    QvImgPtr image;
    QvDescPtr desc;
};

// timeLine: the text-log line of the decode time. A face without a description is a
// stream of its own and brings its description.
QVResult Decode(Face& face, const QV_IMAGE_PARAMS* p, const char* failText, const char* timeLine)
{
    QVIMG* raw = nullptr;
    const auto start = platform::Now();
    const bool own = !face.desc;
    int32_t rc = 0;
    if (own) {
        ImageDescriptionHandle d = nullptr;
        rc = QvSvcReadJPEG(face.jpeg.get(), face.size, &d, &raw, 512);
        face.desc.reset(d);
    } else {
        rc = QvSvcReadSplitedJPEG(face.jpeg.get(), face.size, face.desc.get(), &raw, 512);
    }
    LogDecodeTime(timeLine, start);
    face.image.reset(raw);
    if (rc != 0)
        return ImageProcessFail(uint32_t(rc), failText);
    // The device's resolution holds over what the stream says.
    (*face.desc)->hRes = p->uiXRes;
    (*face.desc)->vRes = p->uiYRes;
    if (own)
        (*face.desc)->dataSize = face.image->uiSize;
    return 0;
}

void KeepScanFile(const Face& face, std::filesystem::path& url)
{
    std::filesystem::path written;
    if (WriteScanTempFile(face.jpeg.get(), face.size, &written, kScanFilesFolder, kScanTempBaseName,
                          kScanTempKindJpeg) == 0)
        url = written;
}

// A face decoded once more from its kept JPEG and sent through the per-face step.
QVResult Retry(QVDevCtl& dev, Face& face, ImageDescriptionHandle spare, bool front, QV_IMAGE_PARAMS* p,
               QVSVC_IMAGE_PARAMS& svc, const char* failText)
{
    face.desc.reset(spare ? CopyImageDescriptionHandle(spare) : nullptr);
    if (QVResult r = Decode(face, p, failText,
                            front ? "   Retry Front : Decompress time is %fs.\n" : "   Retry Back : Decompress time is %fs.\n");
        r != 0)
        return r;
    face.jpeg.reset();
    if (QVResult r = CorrectFace(dev, face.image, face.desc, front); r != 0)
        return r;
    if (QVResult r = PreProcess(dev, face.image, face.desc, front, p); r != 0)
        return r;
    if (QVResult r = dev.DoImfrwSingleFaceImageProcess(face.image.release(), face.desc.release(), front, &svc,
                                                       &p->stBlankPaperInfo);
        r != 0)
        return ImageProcessFail(r, front ? "SingleFaceImageProcess front failed" : "SingleFaceImageProcess back failed");
    return 0;
}

} // namespace

QVResult ProcessDuplexSheet(QVDevCtl& dev, QV_IMAGE_PARAMS* p, JpegPtr faceData, JpegPtr backData,
                            QV_SHEET_IMG* sheet, bool firstPage, QVSVC_IMAGE_PARAMS& svc)
{
    Face front, back;
    QvDescPtr splitDesc;
    const bool separate = backData != nullptr;
    if (separate) {
        front.jpeg = std::move(faceData);
        front.size = p->ulFaceSize;
        back.jpeg = std::move(backData);
        back.size = p->ulBackSize;
    } else {
        uint8_t *f = nullptr, *b = nullptr;
        ImageDescriptionHandle d = nullptr;
        const int32_t rc = QvSvcSplitJPEG(faceData.get(), p->ulFaceSize, &f, &front.size, &b, &back.size, &d);
        front.jpeg.reset(f);
        back.jpeg.reset(b);
        splitDesc.reset(d);
        faceData.reset();
        if (rc != 0)
            return ImageProcessFail(uint32_t(rc), "Split image failure", "Split image failure.");
    }
    QvDescPtr spareDesc;
    if (!separate) {
        if (sheet) {
            KeepScanFile(front, sheet->urlFaceScanFile);
            KeepScanFile(back, sheet->urlBackScanFile);
        }
        (*splitDesc)->hRes = p->uiXRes;
        (*splitDesc)->vRes = p->uiYRes;
        front.desc.reset(CopyImageDescriptionHandle(splitDesc.get()));
        spareDesc.reset(CopyImageDescriptionHandle(splitDesc.get()));
        if (!front.desc || !spareDesc)
            return ImageProcessFail(kQVErrGeneral, "Split image failure", "Split image failure.");
        if (firstPage)
            if (QVResult r = dev.DoStartImageProcessing(splitDesc.get(), p); r != 0)
                return ImageProcessFail(r, "The DoStartImageProcessing() function returns an error");
    }

    LogSheetNumber(dev);
    if (QVResult r = Decode(front, p, separate ? "ReadJPEG (face) failed" : "ReadSplitJPEG (face) failed",
                            "     Front: Decompress time is %fs.\n");
        r != 0)
        return r;
    if (separate && firstPage)
        if (QVResult r = dev.DoStartImageProcessing(front.desc.get(), p); r != 0)
            return ImageProcessFail(r, "The DoStartImageProcessing() function returns an error");
    if (!p->bBlankSkip)
        front.jpeg.reset();
    if (QVResult r = CorrectFace(dev, front.image, front.desc, true); r != 0)
        return r;
    if (QVResult r = JudgeCarrierSheet(dev, front.image.get(), front.desc.get(), p, sheet, true); r != 0)
        return r;
    const bool carrier = dev.m_bCarrierSheet;
    if (carrier)
        front.jpeg.reset();
    if (QVResult r = PreProcess(dev, front.image, front.desc, true, p); r != 0)
        return r;
    dev.CreateSvcImgGParams(*p, sheet, &svc);
    if (!carrier) {
        if (QVResult r = dev.DoImfrwSingleFaceImageProcess(front.image.release(), front.desc.release(), true, &svc,
                                                           &p->stBlankPaperInfo);
            r != 0)
            return ImageProcessFail(r, "DoSingleFaceImageProcess front failed", "SingleFaceImageProcess front failed");
        if (!p->stBlankPaperInfo.bKeepFront)
            front.jpeg.reset();
    }

    back.desc = std::move(splitDesc);
    if (QVResult r = Decode(back, p, separate ? "ReadJPEG (back) failed" : "ReadSplitJPEG (back) failed",
                            "     Back : Decompress time is %fs.\n");
        r != 0)
        return r;
    if (!(p->bBlankSkip && !carrier))
        back.jpeg.reset();
    if (QVResult r = CorrectFace(dev, back.image, back.desc, false); r != 0)
        return r;
    if (QVResult r = PreProcess(dev, back.image, back.desc, false, p); r != 0)
        return r;

    if (carrier) {
        SendNotificationQueueToMonitor(FourCC("qvcs"));
        if (dev.m_bA3Separate == 0) {
            QVIMG* raw = front.image.get();
            if (QVResult r = dev.DoProcessPreviewImage(raw, front.desc.get(), false, true, sheet); r != 0)
                return ImageProcessFail(r, "DoProcessPreviewImage", "DoProcessPreviewImage.");
            QvImgPtr united;
            if (QVResult r = Unite(dev, united, front.image.get(), front.desc.get(), back.image.get(), back.desc.get(), 0, 1); r != 0)
                return r;
            front.image.reset();
            back.image.reset();
            if (QVResult r = dev.DoImfrwSingleFaceImageProcess(united.release(), front.desc.release(), true, &svc,
                                                               &p->stBlankPaperInfo);
                r != 0)
                return ImageProcessFail(r, "SingleFaceImageProcess front failed");
        } else if (dev.m_bA3Separate == 1) {
            QvImgPtr first;
            if (QVResult r = Unite(dev, first, front.image.get(), front.desc.get(), back.image.get(), back.desc.get(), 0, 1); r != 0)
                return r;
            if (QVResult r = dev.DoImfrwSingleFaceImageProcess(
                    first.release(), CopyImageDescriptionHandle(front.desc.get()), true, &svc, &p->stBlankPaperInfo);
                r != 0)
                return ImageProcessFail(r, "SingleFaceImageProcess Back failed");
            QvImgPtr second;
            if (QVResult r = Unite(dev, second, front.image.get(), front.desc.get(), back.image.get(), back.desc.get(), 1, 1); r != 0)
                return r;
            front.image.reset();
            back.image.reset();
            if (QVResult r = dev.DoImfrwSingleFaceImageProcess(second.release(), back.desc.release(), false, &svc,
                                                               &p->stBlankPaperInfo);
                r != 0)
                return ImageProcessFail(r, "SingleFaceImageProcess Back failed");
        }
        // Any other setting: the sheet gives no page; the handles free what is left.
        return 0;
    }

    if (QVResult r = dev.DoImfrwSingleFaceImageProcess(back.image.release(), back.desc.release(), false, &svc,
                                                       &p->stBlankPaperInfo);
        r != 0)
        return ImageProcessFail(r, "SingleFaceImageProcess back failed");
    const bool retryFront = p->stBlankPaperInfo.bRetryFront && front.jpeg;
    const bool retryBack = p->stBlankPaperInfo.bRetryBack && back.jpeg;
    if (retryFront)
        if (QVResult r = Retry(dev, front, spareDesc.get(), true, p, svc, "ReadSplitJPEG (face) failed"); r != 0)
            return r;
    if (retryBack)
        if (QVResult r = Retry(dev, back, spareDesc.get(), false, p, svc, "ReadSplitJPEG (back) failed"); r != 0)
            return r;
    return 0;
}

} // namespace qv
