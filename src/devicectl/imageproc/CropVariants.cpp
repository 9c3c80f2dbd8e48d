// The crop variants of the overhead scanner (one document, several documents, a book) and
// of the kT300's multi-document scans. Each runs the face step once per output page on a
// report of its own (the sheet record stays as it was until a page is kept), records the
// page's crop output in the sheet's lists and hands the page over.
#include <cstring>

#include "core/services/MonitorBridge.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/imageproc/FaceHandOff.h"
#include "devicectl/imageproc/ImageProcLog.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "platform/imaging/QvImgErrors.h"
#include "platform/imaging/QvImgOps.h"

namespace qv {
namespace {

using PreviewPtr = std::unique_ptr<QvPreview, decltype(&QvSvcDisposePreview)>;

// One face call and what came of it.
struct Pass {
    // The image, description and preview belong to the pass, so leaving a loop early frees them.
    // HandOver moves the first two out.
    QvImgPtr result;
    QvDescPtr resultDesc;
    PreviewPtr preview{nullptr, QvSvcDisposePreview};
    // Passed to the face call by pointer with 1 as its start value; PassPreview gets whatever
    // stands here afterwards.
    uint32_t flags = 1;
    QvSvcFaceReport report;
    std::filesystem::path reviewImage;
};

// Makes the one imaging call that all crop variants share. A null position means the whole image.
// On success the review image is written at once, so that CropOutput and FactsOfPass can both use
// its path; on failure the path stays empty.
int32_t RunFaceCall(QVIMG* image, ImageDescription** desc, uint32_t mode, const QV_FACE_POSITION* position,
                    QVSVC_IMAGE_PARAMS* svc, BLANK_PAPER_INFO* blank, Pass& pass, const char* traceName)
{
    QVIMG* result = nullptr;
    ImageDescriptionHandle resultDesc = nullptr;
    QvPreview* preview = nullptr;
    const int32_t rc = QvSvcDoSingleFaceImageProcess(image, desc, &result, &resultDesc, &preview, &pass.flags, mode,
                                                     position, svc, blank, &pass.report);
    // Taken over before the return code is looked at, so that anything a failed call left behind
    // is freed with the pass.
    pass.result.reset(result);
    pass.resultDesc.reset(resultDesc);
    pass.preview.reset(preview);
    if (rc != 0) {
        ImageProcFail(traceName, traceName, uint32_t(rc), "QvSvcDoSingleFaceImageProcess failed",
                      "QvSvcDoSingleFaceImageProcess");
        return rc;
    }
    pass.reviewImage = WriteReviewImage(pass.preview.get());
    return 0;
}

// A crop output of a pass.
QV_CROP_IMAGE* CropOutput(const Pass& pass, bool cropFailed)
{
    // The caller owns the returned record. It must end up in one of the sheet's lists or in
    // ReleasePageImage.
    auto* crop = new QV_CROP_IMAGE;
    crop->urlIMFRImage = pass.reviewImage;
    crop->pCropPos = new QV_DOC_POS(pass.report.cropPos);
    crop->bCropFailed = cropFailed;
    crop->bIsWhite = pass.report.bBlank;
    crop->bBigCard = pass.report.bBigCard;
    // Packs two sizes into one value, element 0 in the low half and element 1 in the high half:
    // 0x64 and 0xC8 give 0xC800000064. The widening has to come before the shift, since shifting a
    // 32-bit value by 32 is undefined.
    crop->ullPaperResultSize =
        uint64_t(pass.report.paperResultSize[0]) | (uint64_t(pass.report.paperResultSize[1]) << 32);
    return crop;
}

// The sheet may be null; the page then has status 0 and counts as not united.
PageFacts FactsOfPass(const QV_SHEET_IMG* sheet, const Pass& pass)
{
    PageFacts facts;
    facts.status = sheet ? int32_t(sheet->ulStatus) : 0;
    facts.reviewImage = pass.reviewImage;
    facts.isWhite = pass.report.bBlank;
    facts.docUnite = sheet && sheet->ulUnitedWithPrevious != 0;
    return facts;
}

// Hands a page over with its crop output; the sheet keeps the output on 0 and 40 only.
uint32_t HandOver(Pass& pass, bool front, const QV_SHEET_IMG* sheet, QV_CROP_IMAGE* crop, int32_t paperType,
                  const char* traceName)
{
    // The image and its description leave the pass here, so a caller must not use them afterwards.
    // The report and the preview stay valid.
    const uint32_t rc = HandOffPage(std::move(pass.result), std::move(pass.resultDesc), front,
                                    FactsOfPass(sheet, pass), crop, paperType, traceName);
    // After such a code the crop output is gone and the caller must not touch it. On 0 and 40 it
    // is still the caller's to store or release.
    if (rc != 0 && rc != 40)
        ReleasePageImage(crop, true);
    return rc;
}

// Builds the mode bits from the place of a pass in its series: the first adds 0x10, the last adds
// 0x20 and the others add 0x2, all on top of 9. Three positions give 0x1B, 0x0B and 0x29; a single
// one is both first and last and gives 0x39. With no positions the mode is plain 9.
uint32_t FaceMode(size_t index, size_t count)
{
    if (count == 0)
        return 9;
    uint32_t mode = index == 0 ? 0x19 : 9;
    return mode | (index + 1 == count ? 0x20 : 0x2);
}

QV_FACE_POSITION PositionOf(const QV_DOC_POS& pos)
{
    QV_FACE_POSITION p{};
    p.bValid = 1;
    // The corners go in byte for byte from offset 1, directly behind the valid flag. This relies
    // on the record being packed, with a one-byte flag and no padding; a change to either layout
    // must be matched here.
    std::memcpy(reinterpret_cast<uint8_t*>(&p) + 1, &pos, sizeof pos);
    return p;
}

// Raises the flag and does not lower it, so one big card among several pages is enough and a later
// small page does not undo it.
void MarkBigCard(const Pass& pass)
{
    if (pass.report.bBigCard)
        if (QVImageScanServices* scan = GetImageScanServices())
            scan->setTallovexHasBigPage(true);
}

} // namespace

// Makes one page of the whole image with a single face call. The outcome is stored in one of two
// ways: as a crop output in the sheet's list, or straight in the sheet record through RecordFace.
QVResult QVDevCtl::DoImfrwSingleCrop(QVIMG* image, ImageDescription** desc, bool front, QVSVC_IMAGE_PARAMS* svc,
                                     BLANK_PAPER_INFO* blank)
{
    static constexpr const char* kTrace = "QVDevCtl::DoInfrwSingleCrop";
    const std::shared_ptr<QV_SHEET_IMG> heldSheet = CurrentSheet(*this); // kept while the step runs
    QV_SHEET_IMG* sheet = heldSheet.get();
    // Paper type 0 wins over the multi settings and gives 3. Otherwise 0 needs both multi settings
    // off: MULTI_CROP 0 with MULTI_PRE_CORRECTION 1 already gives 1.
    if (sheet)
        sheet->ucCropMode = m_stProp.PAPER_TYPE == 0 ? 3
                            : (m_stProp.MULTI_CROP == 0 && m_stProp.MULTI_PRE_CORRECTION == 0) ? 0
                                                                                               : 1;
    Pass pass;
    if (int32_t rc = RunFaceCall(image, desc, 1, nullptr, svc, blank, pass, kTrace); rc != 0)
        return uint32_t(rc);
    MarkBigCard(pass);
    PassPreview(pass.flags, pass.preview.get(), 1);
    // The scan controller's hardware type goes before this object's own field, which serves when
    // there are no controller services.
    const uint32_t hw = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : m_ucHardWareType;
    QV_CROP_IMAGE* crop = nullptr;
    // Types 40 to 149 get a crop output if pre-correction is on or the paper type is 0. When this
    // does not hold, crop stays null and the list step below is skipped.
    if (hw >= 40 && hw <= 149 && (m_stProp.MULTI_PRE_CORRECTION == 1 || m_stProp.PAPER_TYPE == 0))
        crop = CropOutput(pass, pass.report.bCropFailed);
    else if (sheet)
        RecordFace(*sheet, true, pass.report, pass.preview.get());
    const uint32_t rc = HandOver(pass, front, sheet, crop, 1, kTrace);
    // The return code must be tested before crop is used, because HandOver has already released it
    // on a failure. On 40 the page was kept, so its output is listed as well.
    if (crop && (rc == 0 || rc == 40)) {
        if (sheet)
            sheet->arrFacePageImg.push_back(crop);
        else
            ReleasePageImage(crop, false);
    }
    return rc;
}

// The passes of the two multi-document crops; kT300 adds its counting and document union.
static QVResult MultiPasses(QVDevCtl& dev, QVIMG* image, ImageDescription** desc, bool front,
                            QVSVC_IMAGE_PARAMS* svc, BLANK_PAPER_INFO* blank, const QV_DOC_POS* positions,
                            size_t count, bool kT300, const char* trace)
{
    const std::shared_ptr<QV_SHEET_IMG> heldSheet = CurrentSheet(dev); // kept while the step runs
    QV_SHEET_IMG* sheet = heldSheet.get();
    QVImageScanServices* scan = GetImageScanServices();
    // When no position was found, one pass still runs over the whole image with a null position,
    // so the sheet does not vanish without a page.
    const size_t passes = count == 0 ? 1 : count;
    bool handedAny = false;
    for (size_t i = 0; i < passes; ++i) {
        const bool last = i + 1 == passes;
        QV_FACE_POSITION position{};
        if (count > 0)
            position = PositionOf(positions[i]);
        Pass pass;
        if (int32_t rc = RunFaceCall(image, desc, FaceMode(i, count), count > 0 ? &position : nullptr, svc, blank,
                                     pass, trace);
            rc != 0)
            return uint32_t(rc);
        const bool united = sheet && sheet->ulUnitedWithPrevious != 0;
        // With three blank positions, passes 1 and 2 are skipped because they are not the last,
        // and pass 3 is kept because nothing was handed over yet. If pass 1 had content, a blank
        // pass 3 is skipped too. A skipped page gets no preview and is not counted.
        if (pass.report.bBlank) {
            // Every sheet gives at least one page: its blank one when nothing else came.
            if (!last || handedAny)
                continue;
        }
        PassPreview(pass.flags, pass.preview.get(), kT300 && united ? 3 : 1);
        MarkBigCard(pass);
        // A blank page that comes this far is also marked as a failed crop, unlike in the other
        // variants, which take the report's own crop flag.
        QV_CROP_IMAGE* crop = CropOutput(pass, pass.report.bBlank);
        const uint32_t rc = HandOver(pass, front, sheet, crop, 1, trace);
        // Pages from earlier passes stay in the sheet's list; this page's crop output was already
        // released by HandOver.
        if (rc != 0 && rc != 40)
            return rc;
        handedAny = true;
        if (sheet)
            sheet->arrFacePageImg.push_back(crop);
        else
            ReleasePageImage(crop, false);
        // Leaving here also skips the union and counting steps below, so the page that ends the
        // job is not counted.
        if (rc == 40)
            return rc; // the page stays, the job ends
        if (kT300 && scan) {
            // Mode 0 counts each page handed over. Mode 1 counts it if the sheet stands alone, and
            // otherwise invalidates a sheet image. Other modes do neither. The index combines the
            // start index with the sheet index: start 5 and sheet 2 give 5 - 1 + 2 = 6.
            const int32_t mode = scan->scanningDocuniteMode();
            if (mode == 1 && united)
                scan->invalidateFirstDocUniteSheetIMG(scan->imfrStartIndex() - 1 + int32_t(dev.m_ulSheetImgIndex));
            if (mode == 0 || (mode == 1 && !united)) {
                scan->sheetArray().AddScannedPaper();
                SendNotificationQueueToMonitor(FourCC("ussc"));
            }
        }
    }
    return 0;
}

QVResult QVDevCtl::DoImfrwMultiCrop(QVIMG* image, ImageDescription** desc, bool front, QVSVC_IMAGE_PARAMS* svc,
                                    BLANK_PAPER_INFO* blank)
{
    static constexpr const char* kTrace = "QVDevCtl::DoInfrwMultiCrop";
    if (const std::shared_ptr<QV_SHEET_IMG> sheet = CurrentSheet(*this))
        sheet->ucCropMode = m_stProp.PAPER_TYPE == 0 ? 3 : 1;
    const uint8_t hw = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : m_ucHardWareType;
    // Comes before the position search, on the same image that the search and the face passes are
    // given afterwards. In dark mode the step is left out and the search is told so through its
    // flag.
    if (m_stProp.DARK_MODE != 1)
        QvSvcCreateGammaCorrectImage(image, desc, hw, 0, 0);
    QV_MULTI_POS_BLOCK block{};
    const int32_t rc = QvSvcMultiGetPos(image, desc, m_stProp.DARK_MODE == 1, &block);
    if (rc == kImgErrBadImage)
        return ImageProcFail(kTrace, kTrace, uint32_t(rc), "QvSvcMultiGetPos failed"), uint32_t(rc);
    // A bad image has ended the step above. Any other search failure counts as no positions and
    // leads to one pass over the whole image.
    const size_t count = rc == 0 ? block.ulCount : 0;
    return MultiPasses(*this, image, desc, front, svc, blank, block.pos, count, false, kTrace);
}

QVResult QVDevCtl::DoImfrwMultiCropForkT300(QVIMG* image, ImageDescription** desc, bool front,
                                            QVSVC_IMAGE_PARAMS* svc, BLANK_PAPER_INFO* blank)
{
    static constexpr const char* kTrace = "QVDevCtl::DoImfrwMultiCropForkT300";
    // Cleared for each image, so that a cut-off document on an earlier sheet does not mark this
    // one.
    m_bMultiCropError = false;
    if (const std::shared_ptr<QV_SHEET_IMG> sheet = CurrentSheet(*this))
        sheet->ucCropMode = 1;
    QV_MULTI_POS_BLOCK_KT300 block{};
    const int32_t rc = QvSvcGetDocPosMulti(image, desc, m_ulLoadPaperResult, &block, m_stProp.ESCAN_MODE != 0);
    // Tested before the return code, so with a nonzero load result an empty block reports the
    // missing document even if the image was bad. With a load result of 0, an empty block goes on
    // to a whole-image pass.
    if (m_ulLoadPaperResult != 0 && block.ulCount == 0)
        return kQVErrNoDocumentOnCarrier;
    // A cut-off document is noted but does not stop the step: the positions found are still used,
    // as on success.
    if (rc == kImgErrDocCutOff)
        m_bMultiCropError = true;
    else if (rc == kImgErrBadImage)
        return ImageProcFail(kTrace, kTrace, uint32_t(rc), "QvSvcGetDocPosMulti failed"), uint32_t(rc);
    const size_t count = (rc == 0 || rc == kImgErrDocCutOff) ? block.ulCount : 0;
    // MultiPasses takes plain corner records, so the corners are lifted out of this type's own
    // position entries.
    QV_DOC_POS positions[kMultiPosKT300Max];
    for (size_t i = 0; i < count; ++i)
        positions[i] = block.pos[i].corners;
    return MultiPasses(*this, image, desc, front, svc, blank, positions, count, true, kTrace);
}

// Corrects the book as a whole first, which gives one or two page images, then runs the face step
// on each. The crop outputs go to the sheet's back-page list, though every page is handed over as
// a front.
QVResult QVDevCtl::DoImfrwBookCrop(QVIMG* image, ImageDescription** desc, bool, QVSVC_IMAGE_PARAMS* svc,
                                   BLANK_PAPER_INFO* blank)
{
    static constexpr const char* kTrace = "QVDevCtl::DoInfrwBookCrop";
    // A copy, so that the changes below do not reach the caller's settings; a null svc starts from
    // defaults. Contents correction is switched off for the pages because bit 0x2 of
    // CONTENTSCORRECTION goes to the book correction instead.
    QVSVC_IMAGE_PARAMS pageParams = svc ? *svc : QVSVC_IMAGE_PARAMS{};
    pageParams.bKatamuki = 0; // the book is straightened as a whole
    pageParams.u8ContentsCorrect = 0;
    const std::shared_ptr<QV_SHEET_IMG> heldSheet = CurrentSheet(*this); // kept while the step runs
    QV_SHEET_IMG* sheet = heldSheet.get();
    if (sheet)
        sheet->ucCropMode = m_stProp.PAPER_TYPE == 0 ? 3 : 2;
    const uint8_t divideType = m_stProp.BOOK_DIVIDE_TYPE;
    // Such a value ends the step as a success with no page; the crop mode is already set by then.
    if (divideType > 2)
        return 0;
    QVIMG *first = nullptr, *second = nullptr;
    ImageDescriptionHandle firstDesc = nullptr, secondDesc = nullptr;
    QvSvcFaceReport bookPos;
    auto bookModel = std::make_unique<tagBOOK_MODEL>();
    const int32_t rc = QvSvcCorrectBook(image, desc, divideType != 0, m_stProp.PAPER_TYPE != 0, m_stProp.DARK_MODE == 1,
                                        (m_stProp.CONTENTSCORRECTION & 0x2) != 0, 0, &bookPos, &first, &firstDesc,
                                        &second, &secondDesc, bookModel.get());
    // Owned before the return code is checked, so both pages are freed on every way out, including
    // a second page that no job uses.
    QvImgPtr pages[2] = {QvImgPtr(first), QvImgPtr(second)};
    QvDescPtr pageDescs[2] = {QvDescPtr(firstDesc), QvDescPtr(secondDesc)};
    // Dropped before the error check, so a failed correction does not leave an older sheet's
    // corners in the record.
    if (sheet) {
        delete sheet->pFaceCropPos;
        sheet->pFaceCropPos = nullptr;
    }
    if (rc != 0)
        return ImageProcFail(kTrace, kTrace, uint32_t(rc), "QvSvcCorrectBook failed"), uint32_t(rc);
    if (sheet)
        sheet->pFaceCropPos = new QV_DOC_POS(bookPos.cropPos);
    // Pages in processing order with their numbers: 0 undivided; 1 and 2 left and right.
    struct Job {
        int index;
        int number;
    };
    // The index picks the page image and the number decides its place in the list. Divide type 2
    // works on page 2 first, then page 1.
    std::vector<Job> jobs;
    if (divideType == 0)
        jobs = {{0, 0}};
    else if (divideType == 1)
        jobs = {{0, 1}, {1, 2}};
    else
        jobs = {{1, 2}, {0, 1}};
    QVResult result = 0;
    for (const Job& job : jobs) {
        Pass pass;
        if (int32_t r = RunFaceCall(pages[job.index].get(), pageDescs[job.index].get(), 5, nullptr, &pageParams, blank,
                                    pass, kTrace);
            r != 0) {
            // Breaks instead of returning, so that the clean-up of the sheet record after the loop
            // still runs.
            result = uint32_t(r);
            break;
        }
        PassPreview(pass.flags, pass.preview.get(), 2);
        QV_CROP_IMAGE* crop = CropOutput(pass, pass.report.bCropFailed);
        crop->ullPaperResultSize = 0;
        // The pass's corners are replaced by the book's. Page 0 or 1 gets its own copy, because
        // the sheet's record is deleted after the loop; page 2 gets none.
        delete crop->pCropPos;
        crop->pCropPos = (job.number <= 1 && sheet && sheet->pFaceCropPos) ? new QV_DOC_POS(*sheet->pFaceCropPos)
                                                                           : nullptr;
        const uint32_t r = HandOver(pass, true, sheet, crop, 2, kTrace);
        if (r != 0 && r != 40) {
            result = r;
            break;
        }
        if (!sheet) {
            ReleasePageImage(crop, false);
            continue;
        }
        // The list always reads page 1, page 2, whatever order they came in.
        auto& list = sheet->arrBackPageImg;
        // With divide type 2 an empty list first takes page 2, then page 1 goes in front of it.
        // With type 1 page 1 finds the list empty and page 2 is appended.
        if (job.number <= 1 && !list.empty())
            list.insert(list.begin(), crop);
        else
            list.push_back(crop);
        if (r == 40) {
            result = r;
            break;
        }
    }
    // Reached after success, failure and 40 alike. If the job stopped after page 2 alone, that
    // page is at the front and takes the model; with an empty list the model is freed on return.
    if (sheet) {
        delete sheet->pFaceCropPos;
        sheet->pFaceCropPos = nullptr;
        // The sheet's book model goes with its first book page, as the crop list expects it.
        if (!sheet->arrBackPageImg.empty() && sheet->arrBackPageImg.front())
            sheet->arrBackPageImg.front()->pBookModel = std::move(bookModel);
    }
    return result;
}

} // namespace qv
