// The duplex path of a sheet's image processing: both faces arrive in one JPEG, front
// above back, split without a decode and kept as the sheet's page files; or, from a
// device that sends each face as its own stream, as two JPEGs. The two faces are decoded
// side by side and their face steps run side by side when a second core is free; the
// class's corrections run on this thread, front first, and the pages are handed off front
// first. A carrier sheet's faces are united as its setting asks.
#include <cstdlib>

#include "core/files/ScanTempFile.h"
#include "core/files/TempFolders.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/imageproc/FaceHandOff.h"
#include "devicectl/imageproc/ImageProcSteps.h"
#include "platform/imaging/FacePair.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {
namespace {

// A face owns its stream, its decoded image and its description through separate handles, and the
// steps read their state from which ones are filled. An empty desc tells DecodeQuiet that the
// stream must bring its own description. A jpeg still held after the face steps is what makes a
// retry possible, so resetting it also rules the retry out.
struct Face {
    JpegPtr jpeg;
    uint32_t size = 0;
    QvImgPtr image;
    QvDescPtr desc;
};

// Decodes a face without logging, so the two faces can decode side by side: took gets
// the decode's time. A face without a description is a stream of its own and brings its
// description.
int32_t DecodeQuiet(Face& face, const QV_IMAGE_PARAMS* p, platform::Clock::Duration& took)
{
    QVIMG* raw = nullptr;
    const auto start = platform::Now();
    // Taken before the decode, because the reset below fills desc and would hide which kind of
    // stream this was.
    const bool own = !face.desc;
    int32_t rc = 0;
    if (own) {
        ImageDescriptionHandle d = nullptr;
        rc = QvSvcReadJPEG(face.jpeg.get(), face.size, &d, &raw, 512);
        // The handle takes whatever was returned before rc is looked at, so a failed decode leaves
        // nothing unowned; the image below is treated the same way.
        face.desc.reset(d);
    } else {
        rc = QvSvcReadSplitedJPEG(face.jpeg.get(), face.size, face.desc.get(), &raw, 512);
    }
    took = platform::Now() - start;
    face.image.reset(raw);
    if (rc != 0)
        return rc;
    // The device's resolution holds over what the stream says.
    (*face.desc)->hRes = p->uiXRes;
    (*face.desc)->vRes = p->uiYRes;
    // Only a stream with its own description gets dataSize from the decoded image here; on a split
    // face this function changes nothing but the resolution.
    if (own)
        (*face.desc)->dataSize = face.image->uiSize;
    return 0;
}

// timeLine: the text-log line of the decode time.
QVResult Decode(Face& face, const QV_IMAGE_PARAMS* p, const char* failText, const char* timeLine)
{
    // Logs the time before looking at rc, so a failed decode leaves its time in the log too.
    // DecodeQuiet does the work, which keeps this version for decodes that run on one thread.
    platform::Clock::Duration took{};
    const int32_t rc = DecodeQuiet(face, p, took);
    LogDecodeDuration(timeLine, took);
    if (rc != 0)
        return ImageProcessFail(uint32_t(rc), failText);
    return 0;
}

// A failed write is not reported: url keeps its earlier value and the sheet goes on without the
// kept file.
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
    // The face's first description has been used up by now. A split face gets a copy of the spare,
    // which leaves the spare for the other face; separate streams have no spare, so desc becomes
    // empty and the decode reads the description from the stream again.
    face.desc.reset(spare ? CopyImageDescriptionHandle(spare) : nullptr);
    if (QVResult r = Decode(face, p, failText,
                            front ? "   Retry Front : Decompress time is %fs.\n" : "   Retry Back : Decompress time is %fs.\n");
        r != 0)
        return r;
    // The stream has served its last purpose once the retry has decoded it.
    face.jpeg.reset();
    if (QVResult r = CorrectFace(dev, face.image, face.desc, front); r != 0)
        return r;
    if (QVResult r = PreProcess(dev, face.image, face.desc, front, p); r != 0)
        return r;
    // Both handles are released because the callee wraps the pointers in handles of its own at
    // once and frees them on failure as well.
    if (QVResult r = dev.DoImfrwSingleFaceImageProcess(face.image.release(), face.desc.release(), front, &svc,
                                                       &p->stBlankPaperInfo);
        r != 0)
        return ImageProcessFail(r, front ? "SingleFaceImageProcess front failed" : "SingleFaceImageProcess back failed");
    return 0;
}

// The face steps of a sheet that is no carrier: side by side when both faces take the
// sheet-fed crop, then handed off front first.
QVResult FaceStepsOfSheet(QVDevCtl& dev, QV_IMAGE_PARAMS* p, Face& front, Face& back, QVSVC_IMAGE_PARAMS& svc,
                          bool pair)
{
    // On this way each call crops and hands off its own pages, so the faces must go strictly one
    // after the other to keep the front's pages first.
    if (!TakesSheetFedCrop(dev, dev.m_bCarrierSheet)) {
        if (QVResult r = dev.DoImfrwSingleFaceImageProcess(front.image.release(), front.desc.release(), true, &svc,
                                                           &p->stBlankPaperInfo);
            r != 0)
            return ImageProcessFail(r, "DoSingleFaceImageProcess front failed", "SingleFaceImageProcess front failed");
        // Read after the front's face step, which was given this record. Dropping the stream here
        // also means the later retry test finds no front.jpeg, whatever bRetryFront says.
        if (!p->stBlankPaperInfo.bKeepFront)
            front.jpeg.reset();
        if (QVResult r = dev.DoImfrwSingleFaceImageProcess(back.image.release(), back.desc.release(), false, &svc,
                                                           &p->stBlankPaperInfo);
            r != 0)
            return ImageProcessFail(r, "SingleFaceImageProcess back failed");
        return 0;
    }
    // Each face fills an outcome of its own; nothing is recorded or handed off until both steps
    // are done.
    FaceOutcome outFront, outBack;
    qv::imaging::RunFaces(
        [&] { RunSheetFedStep(front.image.get(), front.desc.get(), true, &svc, &p->stBlankPaperInfo, outFront); },
        [&] { RunSheetFedStep(back.image.get(), back.desc.get(), false, &svc, &p->stBlankPaperInfo, outBack); }, pair);
    // RunSheetFedStep leaves image and description with the caller. The results now live in the
    // outcomes, so the sources go before the hand-off instead of taking up memory during it.
    front.image.reset();
    front.desc.reset();
    back.image.reset();
    back.desc.reset();
    // DoImfrwSingleFaceImageProcess sends this itself ahead of the sheet-fed crop; this way goes
    // round that method, so it is sent here before each face.
    SetPreview2Monitor(nullptr, 0, 4);
    // Delivery writes the sheet record and calls the controller, so it stays on this thread. If
    // the front fails, the back is not delivered.
    if (QVResult r = DeliverFace(dev, true, outFront); r != 0)
        return ImageProcessFail(r, "DoSingleFaceImageProcess front failed", "SingleFaceImageProcess front failed");
    if (!p->stBlankPaperInfo.bKeepFront)
        front.jpeg.reset();
    SetPreview2Monitor(nullptr, 0, 4);
    if (QVResult r = DeliverFace(dev, false, outBack); r != 0)
        return ImageProcessFail(r, "SingleFaceImageProcess back failed");
    return 0;
}

// Declared ahead because DuplexFromJpeg calls it and stands before its definition.
QVResult FacesFromJpeg(QVDevCtl& dev, QV_IMAGE_PARAMS* p, Face& front, Face& back, bool separate, QV_SHEET_IMG* sheet,
                       bool firstPage, QVSVC_IMAGE_PARAMS& svc, const QvDescPtr& spareDesc, bool keeps, bool pair);

// Whether the sheet's faces go to the face step still as JPEG; when they do, rc is the
// sheet's result.
bool DuplexFromJpeg(QVDevCtl& dev, QV_IMAGE_PARAMS* p, Face& front, Face& back, bool separate, QV_SHEET_IMG* sheet,
                    bool firstPage, QVSVC_IMAGE_PARAMS& svc, const QvDescPtr& spareDesc, bool pair, QVResult& rc)
{
    // Asked first as if the class steps kept both faces. If even that gets a no, the headers need
    // not be read nor the descriptions copied.
    if (!MayGoAsJpeg(dev, *p, true))
        return false;
    // Worked on as locals, so that a later no leaves the faces as they were. That matters for
    // separate streams: a filled desc would send DecodeQuiet to the split decoder.
    QvDescPtr frontDesc = separate ? FaceDescFromHeader(front.jpeg.get(), front.size, *p)
                                   : QvDescPtr(CopyImageDescriptionHandle(front.desc.get()));
    QvDescPtr backDesc = separate ? FaceDescFromHeader(back.jpeg.get(), back.size, *p)
                                  : QvDescPtr(CopyImageDescriptionHandle(back.desc.get()));
    // Without both descriptions the sheet takes the decoding way instead of failing.
    if (!frontDesc || !backDesc)
        return false;
    // One flag stands for both faces: if either would be changed by the class steps, keeps is
    // false for the pair.
    const bool keeps =
        dev.FaceKeptByClassSteps(**frontDesc, true, *p) && dev.FaceKeptByClassSteps(**backDesc, false, *p);
    if (!MayGoAsJpeg(dev, *p, keeps))
        return false;
    front.desc = std::move(frontDesc);
    back.desc = std::move(backDesc);
    // From here the answer is true even when rc is an error; the caller returns rc and does not
    // try the decoding way.
    rc = FacesFromJpeg(dev, p, front, back, separate, sheet, firstPage, svc, spareDesc, keeps, pair);
    return true;
}

// Both faces to the face step still as JPEG, side by side; a face that the judgement leaves
// to the class's corrections is decoded and corrected here, then cut.
QVResult FacesFromJpeg(QVDevCtl& dev, QV_IMAGE_PARAMS* p, Face& front, Face& back, bool separate, QV_SHEET_IMG* sheet,
                       bool firstPage, QVSVC_IMAGE_PARAMS& svc, const QvDescPtr& spareDesc, bool keeps, bool pair)
{
    // A split sheet has already made this call in ProcessDuplexSheet. Separate streams had no
    // description until their headers were read, so theirs comes here.
    if (separate && firstPage)
        if (QVResult r = dev.DoStartImageProcessing(front.desc.get(), p); r != 0)
            return ImageProcessFail(r, "The DoStartImageProcessing() function returns an error");
    // No carrier sheet on this way: the judgement reads no pixels.
    if (QVResult r = JudgeCarrierSheet(dev, nullptr, front.desc.get(), p, sheet, true); r != 0)
        return r;
    // Filled after the carrier judgement and before either face step, since both steps get the
    // same svc.
    dev.CreateSvcImgGParams(*p, sheet, &svc);
    // Index 0 is the front and 1 the back in outs, decided and faces alike.
    FaceOutcome outs[2];
    bool decided[2] = {};
    Face* faces[2] = {&front, &back};
    qv::imaging::RunFaces(
        [&] { RunJpegStep(front.jpeg.get(), front.size, front.desc.get(), true, keeps, &svc, &p->stBlankPaperInfo,
                          outs[0], decided[0]); },
        [&] { RunJpegStep(back.jpeg.get(), back.size, back.desc.get(), false, keeps, &svc, &p->stBlankPaperInfo,
                          outs[1], decided[1]); },
        pair);
    // Handles only the faces left undecided. With decided {true, false} the front is skipped, and
    // the back is decoded, corrected and cut with isFront false, its result going to outs[1].
    for (int i = 0; i < 2; ++i) {
        if (decided[i])
            continue;
        Face& face = *faces[i];
        const bool isFront = i == 0;
        // desc is already filled here, even for separate streams, so DecodeQuiet takes the split
        // decoder and reads the stream against that description.
        if (QVResult r = Decode(face, p, isFront ? "ReadSplitJPEG (face) failed" : "ReadSplitJPEG (back) failed",
                                isFront ? "     Front: Decompress time is %fs.\n" : "     Back : Decompress time is %fs.\n");
            r != 0)
            return r;
        if (QVResult r = CorrectFace(dev, face.image, face.desc, isFront); r != 0)
            return r;
        if (QVResult r = PreProcess(dev, face.image, face.desc, isFront, p); r != 0)
            return r;
        RunSheetFedStep(face.image.get(), face.desc.get(), isFront, &svc, &p->stBlankPaperInfo, outs[i]);
        // Only the pixels go; face.jpeg stays, as the retry below may need it.
        face.image.reset();
    }
    SetPreview2Monitor(nullptr, 0, 4);
    // A passed-through stream is itself the page, so it moves out with the delivery. front.jpeg is
    // then empty and the retry test below cannot pass for this face.
    if (QVResult r = DeliverFace(dev, true, outs[0], outs[0].passedThrough ? std::move(front.jpeg) : nullptr); r != 0)
        return ImageProcessFail(r, "DoSingleFaceImageProcess front failed", "SingleFaceImageProcess front failed");
    if (!p->stBlankPaperInfo.bKeepFront)
        front.jpeg.reset();
    SetPreview2Monitor(nullptr, 0, 4);
    if (QVResult r = DeliverFace(dev, false, outs[1], outs[1].passedThrough ? std::move(back.jpeg) : nullptr); r != 0)
        return ImageProcessFail(r, "SingleFaceImageProcess back failed");
    // Retries wait until both faces are delivered, so a retried front's page follows the back's.
    if (p->stBlankPaperInfo.bRetryFront && front.jpeg)
        if (QVResult r = Retry(dev, front, spareDesc.get(), true, p, svc, "ReadSplitJPEG (face) failed"); r != 0)
            return r;
    if (p->stBlankPaperInfo.bRetryBack && back.jpeg)
        if (QVResult r = Retry(dev, back, spareDesc.get(), false, p, svc, "ReadSplitJPEG (back) failed"); r != 0)
            return r;
    return 0;
}

} // namespace

// The presence of backData alone decides between separate streams and one stream to split. The
// sheet then either goes on as JPEG and ends there, or is decoded, corrected and judged; a carrier
// sheet ends in its own branch, and other sheets go through the face steps and any retries.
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
        // The handles take the split's output before rc is checked, so a split that fails halfway
        // is freed too.
        front.jpeg.reset(f);
        back.jpeg.reset(b);
        splitDesc.reset(d);
        // The combined stream is freed here, so the two faces must not point into it.
        faceData.reset();
        if (rc != 0)
            return ImageProcessFail(uint32_t(rc), "Split image failure", "Split image failure.");
    }
    QvDescPtr spareDesc;
    if (!separate) {
        // The sheet may be null; then no files are kept and the faces go on alike.
        if (sheet) {
            KeepScanFile(front, sheet->urlFaceScanFile);
            KeepScanFile(back, sheet->urlBackScanFile);
        }
        (*splitDesc)->hRes = p->uiXRes;
        (*splitDesc)->vRes = p->uiYRes;
        // One description serves three uses: a copy for the front, a copy kept for retries, and
        // the original for the back. The copies are made after the resolution is set, so they
        // carry it.
        front.desc.reset(CopyImageDescriptionHandle(splitDesc.get()));
        spareDesc.reset(CopyImageDescriptionHandle(splitDesc.get()));
        if (!front.desc || !spareDesc)
            return ImageProcessFail(kQVErrGeneral, "Split image failure", "Split image failure.");
        if (firstPage)
            if (QVResult r = dev.DoStartImageProcessing(splitDesc.get(), p); r != 0)
                return ImageProcessFail(r, "The DoStartImageProcessing() function returns an error");
    }

    LogSheetNumber(dev);
    // Moved only now, because DoStartImageProcessing above still reads splitDesc.
    if (!separate)
        back.desc = std::move(splitDesc);
    // Asked once, so every paired step of this sheet follows the same answer.
    const bool pair = qv::imaging::SecondCoreFree();
    if (QVResult rc = 0; DuplexFromJpeg(dev, p, front, back, separate, sheet, firstPage, svc, spareDesc, pair, rc))
        return rc;

    platform::Clock::Duration tookFront{}, tookBack{};
    int32_t rcFront = 0, rcBack = 0;
    // Codes and times are only collected here. The back's code is checked after the front's steps,
    // so when both decodes fail it is the front's failure that is returned.
    qv::imaging::RunFaces([&] { rcFront = DecodeQuiet(front, p, tookFront); },
                          [&] { rcBack = DecodeQuiet(back, p, tookBack); }, pair);
    LogDecodeDuration("     Front: Decompress time is %fs.\n", tookFront);
    if (rcFront != 0)
        return ImageProcessFail(uint32_t(rcFront), separate ? "ReadJPEG (face) failed" : "ReadSplitJPEG (face) failed");
    // For separate streams the front's description exists only once its decode has succeeded, so
    // this call cannot come earlier.
    if (separate && firstPage)
        if (QVResult r = dev.DoStartImageProcessing(front.desc.get(), p); r != 0)
            return ImageProcessFail(r, "The DoStartImageProcessing() function returns an error");
    // The stream is kept past the decode only for a retry; without bBlankSkip the retry test at
    // the end finds it empty.
    if (!p->bBlankSkip)
        front.jpeg.reset();
    if (QVResult r = CorrectFace(dev, front.image, front.desc, true); r != 0)
        return r;
    if (QVResult r = JudgeCarrierSheet(dev, front.image.get(), front.desc.get(), p, sheet, true); r != 0)
        return r;
    // Read after JudgeCarrierSheet. A carrier sheet returns before the retries, so its streams are
    // freed early.
    const bool carrier = dev.m_bCarrierSheet;
    if (carrier)
        front.jpeg.reset();
    if (QVResult r = PreProcess(dev, front.image, front.desc, true, p); r != 0)
        return r;
    dev.CreateSvcImgGParams(*p, sheet, &svc);

    LogDecodeDuration("     Back : Decompress time is %fs.\n", tookBack);
    if (rcBack != 0)
        return ImageProcessFail(uint32_t(rcBack), separate ? "ReadJPEG (back) failed" : "ReadSplitJPEG (back) failed");
    // The back's stream survives only with bBlankSkip on and no carrier sheet; either condition
    // failing frees it.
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
            // The united image replaces both faces, so their pixels go before the face step. The
            // page travels with the front's description; the back's is freed on return.
            front.image.reset();
            back.image.reset();
            if (QVResult r = dev.DoImfrwSingleFaceImageProcess(united.release(), front.desc.release(), true, &svc,
                                                               &p->stBlankPaperInfo);
                r != 0)
                return ImageProcessFail(r, "SingleFaceImageProcess front failed");
        } else if (dev.m_bA3Separate == 1) {
            // Both pages are made from both faces, so the two images and descriptions must last
            // until the second Unite. That is why the first page gets a copy of front.desc.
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

    if (QVResult r = FaceStepsOfSheet(dev, p, front, back, svc, pair); r != 0)
        return r;
    // Both answers are taken before the first retry, because Retry passes the same
    // stBlankPaperInfo to the face step again, and the front's retry must not sway the decision
    // for the back.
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
