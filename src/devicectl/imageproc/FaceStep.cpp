// The per-face step: the choice of crop by hardware type, the sheet-fed crop through the
// image operations, and the hand-off of each resulting page to the scan job controller.
// The image and description of a face are owned by a handle from the moment they enter,
// and a page's result travels in owning handles too: the controller takes a kept page
// out of them, and whatever is left is freed once, here.
#include <cstring>

#include "core/files/ScanTempFile.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/imageproc/FaceHandOff.h"
#include "devicectl/imageproc/ImageProcLog.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "platform/imaging/QvImgOps.h"

namespace qv {
namespace {

// Failures are logged under the face step's name even when DeliverFace was called directly by a
// sheet's paired path.
constexpr const char* kTraceName = "QVDevCtl::DoImfrwSingleFaceImageProcess";

// Decides which answers reach the caller unchanged: 36 stays 36, while 37, being in neither list,
// is replaced by HandOffPage.
bool KeepsHandOffAnswer(uint32_t rc)
{
    switch (rc) {
    case 9: case 36: case 38: case 40: case 42: case 48: case 152: return true;
    default: return PageKeptButFolderStops(rc);
    }
}

} // namespace

bool PageKeptButFolderStops(uint32_t rc)
{
    // The save folder went away, refuses files or its disk is full: the user is told which.
    return rc == uint32_t(kFnfErr) || rc == uint32_t(kAccessDeniedErr) || rc == uint32_t(kDskFulErr);
}

// Null comes back without scan services or with a negative index, so callers must test it.
std::shared_ptr<QV_SHEET_IMG> CurrentSheet(const QVDevCtl& dev)
{
    QVImageScanServices* scan = GetImageScanServices();
    if (!scan)
        return nullptr;
    // Summed in 64 bits with sign, so an offset below zero shows as negative instead of wrapping
    // to a huge index. Sheet index 2 with a start index of 10 gives entry 12.
    const int64_t index = int64_t(dev.m_ulSheetImgIndex) + scan->imfrStartIndex();
    return index < 0 ? nullptr : scan->sheetArray().At(size_t(index));
}

// The order of the tests matters: flags 0x3 clear first and then show the preview, while 0x9 show
// it and then clear. Without preview data the clears still go out.
void PassPreview(uint32_t flags, const QvPreview* preview, int type)
{
    if (flags & 0x2)
        SetPreview2Monitor(nullptr, 0, 1);
    if ((flags & 0x5) && preview && !preview->jpeg.empty())
        SetPreview2Monitor(preview->jpeg.data(), long(preview->jpeg.size()), type);
    if (flags & 0x8)
        SetPreview2Monitor(nullptr, 0, 1);
}

void RecordFace(QV_SHEET_IMG& sheet, bool front, const QvSvcFaceReport& report, const QvPreview* preview)
{
    (front ? sheet.bFaceBlank : sheet.bBackBlank) = report.bBlank;
    (front ? sheet.bFaceCropFailed : sheet.bBackCropFailed) = report.bCropFailed;
    (front ? sheet.bFaceBigCard : sheet.bBackBigCard) = report.bBigCard;
    uint32_t* size = front ? sheet.FacePaperResultSize : sheet.BackPaperResultSize;
    size[0] = report.paperResultSize[0];
    size[1] = report.paperResultSize[1];
    // A reference to the sheet's own pointer, so the delete and the new below act on the record.
    // The sheet owns its copy of the position, and recording a face again, as a retry does,
    // replaces the old one.
    QV_DOC_POS*& pos = front ? sheet.pFaceCropPos : sheet.pBackCropPos;
    delete pos;
    pos = new QV_DOC_POS(report.cropPos);
    // The face's review image for the multi-feed review and the page strip.
    if (std::filesystem::path url = WriteReviewImage(preview); !url.empty())
        (front ? sheet.urlFaceIMFRImage : sheet.urlBackIMFRImage) = url;
}

std::filesystem::path WriteReviewImage(const QvPreview* preview)
{
    std::filesystem::path url;
    // The null and empty tests come first, so the write is not reached without data. On an empty
    // answer RecordFace leaves the sheet's earlier path alone.
    if (!preview || preview->jpeg.empty() ||
        WriteScanTempFile(preview->jpeg.data(), uint32_t(preview->jpeg.size()), &url, "IMFRFiles", "imfrtemp",
                          kScanTempKindJpeg) != 0)
        return {};
    return url;
}

PageFacts FactsOf(const QV_SHEET_IMG* sheet, bool front)
{
    PageFacts facts;
    if (sheet) {
        facts.status = int32_t(sheet->ulStatus);
        facts.reviewImage = front ? sheet->urlFaceIMFRImage : sheet->urlBackIMFRImage;
        facts.isWhite = front ? sheet->bFaceBlank : sheet->bBackBlank;
        facts.docUnite = sheet->ulUnitedWithPrevious != 0;
    }
    return facts;
}

// The page record holds addresses of this function's own parameters, so it is good only during the
// scanComplete call. What the controller moves out of the handles is its own, and the rest is
// freed on return.
uint32_t HandOffPage(QvImgPtr result, QvDescPtr resultDesc, bool front, const PageFacts& facts, QV_CROP_IMAGE* crop,
                     int32_t paperType, const char* traceName, JpegPtr jpeg)
{
    QV_PAGE_IMG page;
    // A page without a result image, such as a passed-through JPEG, gets 0 like any image that is
    // not one bit per pixel.
    page.uiImageType = (result && result->uiBitsPerPixel == 1) ? 2 : 0;
    // Either handle is enough to pass both. A passed-through page has only a description, so
    // theQVIMG then points to an empty handle, not to null.
    const bool any = result || resultDesc;
    page.theQVIMG = any ? &result : nullptr;
    page.hDesc = any ? &resultDesc : nullptr;
    page.pJpegData = jpeg ? &jpeg : nullptr;
    page.siIMFRStatus = facts.status;
    page.bFront = front;
    page.pPageImage = crop;
    page.pURLIMFRFile = facts.reviewImage;
    page.bIsWhite = facts.isWhite;
    page.bDocUnite = facts.docUnite;
    page.iPaperType = paperType;
    QVImageScanServices* scan = GetImageScanServices();
    uint32_t rc = scan ? scan->scanComplete(&page, false) : kQVErrGeneral;
    if (rc != 0) {
        // Logged twice on purpose of the two codes: first the controller's answer, then the code
        // the caller gets, which may have been replaced in between.
        ImageProcFail(traceName, "HandOffPage", rc, "scanCompete failed");
        if (!KeepsHandOffAnswer(rc))
            rc = kQVErrPageHandOff;
        ImageProcFail(traceName, "HandOffPage", rc, "CompressImage Failed.");
    }
    // What the controller did not take leaves with the handles; a kept page is its own.
    return rc;
}

// Mirrors the branches of DoImfrwSingleFaceImageProcess, so a change to one needs the other. Type
// 40 gives false; type 31 with code 0x8001 gives false, but true with carrier set; other types
// give true.
bool TakesSheetFedCrop(const QVDevCtl& dev, bool carrier)
{
    const uint32_t hw = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : dev.m_ucHardWareType;
    const uint32_t code = dev.m_stProp.PAGES_SIZE_CODE;
    return hw != 40 && !((hw == 31 || hw == 32) && (code == 0x8001 || code == 0x8003) && !carrier);
}

QVResult QVDevCtl::DoImfrwSingleFaceImageProcess(QVIMG* image, ImageDescription** desc, bool front,
                                                 QVSVC_IMAGE_PARAMS* svc, BLANK_PAPER_INFO* blank)
{
    QvImgPtr ownedImage(image);
    QvDescPtr ownedDesc(desc);
    // The running controller's hardware type goes before the device's own field, as in
    // TakesSheetFedCrop; the two must read the same source to agree.
    const uint32_t hw = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : m_ucHardWareType;
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    if (hw == 40) {
        // With code 0x8040 or 0x8041, PAPER_TYPE 2 means the book crop alone and PAPER_TYPE 1 the
        // single or multi crop alone. Other paper types run the book crop first and then single or
        // multi, as MULTI_CROP says. Other codes leave the single crop.
        bool book = false, multi = false, single = true;
        if (code == 0x8040 || code == 0x8041) {
            if (m_stProp.PAPER_TYPE == 2) {
                book = true;
                single = false;
            } else {
                multi = m_stProp.MULTI_CROP != 0;
                single = !multi;
                book = m_stProp.PAPER_TYPE != 1;
            }
        }
        QvPreview* raw = nullptr;
        const int32_t rc = QvSvcDoProcessPreviewData(ownedImage.get(), ownedDesc.get(), &raw);
        PreviewPtr preview(raw, QvSvcDisposePreview);
        if (rc != 0) {
            ImageProcFail(kTraceName, "DoImfrwSingleFaceImageProcess", uint32_t(rc), "QvSvcDoProcessPreviewData failed",
                          "QvSvcDoProcessPreviewData");
            return uint32_t(rc);
        }
        if (preview)
            SetPreview2Monitor(preview->jpeg.data(), long(preview->jpeg.size()), 0);
        // The variants work on the image; it stays here and leaves with this step.
        if (book)
            if (QVResult r = DoImfrwBookCrop(ownedImage.get(), ownedDesc.get(), front, svc, blank); r != 0)
                return r;
        // Single and multi are never both set. After a book crop that succeeds, the same image
        // goes on to whichever is set; with book alone, control falls through to the return of 0.
        if (single)
            return DoImfrwSingleCrop(ownedImage.get(), ownedDesc.get(), front, svc, blank);
        if (multi)
            return DoImfrwMultiCrop(ownedImage.get(), ownedDesc.get(), front, svc, blank);
        return 0;
    }
    SetPreview2Monitor(nullptr, 0, 4);
    if ((hw == 31 || hw == 32) && (code == 0x8001 || code == 0x8003) && !m_bCarrierSheet)
        return DoImfrwMultiCropForkT300(ownedImage.get(), ownedDesc.get(), front, svc, blank);
    // Ownership moves on here, so that the callee can free the source before it hands the page
    // off.
    return DoImfrwSingleCropForPrimitiveType(ownedImage.release(), ownedDesc.release(), front, svc, blank);
}

// Neither logs nor reports a failure: rc stays in the outcome until DeliverFace reads it on the
// image thread. The results are put into handles whatever rc says.
void RunSheetFedStep(const QVIMG* image, ImageDescriptionHandle desc, bool front, QVSVC_IMAGE_PARAMS* svc,
                     BLANK_PAPER_INFO* blank, FaceOutcome& out)
{
    QVIMG* result = nullptr;
    ImageDescriptionHandle resultDesc = nullptr;
    QvPreview* preview = nullptr;
    out.rc = QvSvcDoSingleFaceImageProcess(image, desc, &result, &resultDesc, &preview, &out.flags,
                                           front ? kFaceModeFront : 0, nullptr, svc, blank, &out.report);
    out.result.reset(result);
    out.resultDesc.reset(resultDesc);
    out.preview.reset(preview);
}

QVResult DeliverFace(QVDevCtl& dev, bool front, FaceOutcome& out, JpegPtr jpeg)
{
    const std::shared_ptr<QV_SHEET_IMG> heldSheet = CurrentSheet(dev); // kept while the step runs
    QV_SHEET_IMG* sheet = heldSheet.get();
    if (sheet)
        sheet->ucCropMode = 0;
    // A failed face stops before RecordFace, so apart from ucCropMode the sheet keeps its earlier
    // values and no page is handed off.
    if (out.rc != 0) {
        ImageProcFail(kTraceName, "DoImfrwSingleCropForPrimitiveType", uint32_t(out.rc),
                      "QvSvcDoSingleFaceImageProcess failed", "QvSvcDoSingleFaceImageProcess");
        return uint32_t(out.rc);
    }
    if (sheet) {
        // Must come before the hand-off below, because FactsOf reads the blank flag and the review
        // image back from the sheet.
        RecordFace(*sheet, front, out.report, out.preview.get());
        if (out.report.bCropFailed) {
            QVImageScanServices* scan = GetImageScanServices();
            const int32_t index = int32_t(dev.m_ulSheetImgIndex) + (scan ? scan->imfrStartIndex() : 0);
            // Pages count from 1 with two to a sheet: index 0 gives 1 for the front and 2 for the
            // back, index 3 gives 7 and 8.
            dev.m_iCropFailedPageNo = 2 * index + (front ? 1 : 2);
        }
    }
    if (out.report.bBigCard)
        if (QVImageScanServices* scan = GetImageScanServices())
            scan->setTallovexHasBigPage(true);
    PassPreview(out.flags, out.preview.get(), 1);
    // The stream goes along only for a passed-through face; otherwise it is freed with this call's
    // parameter.
    return HandOffPage(std::move(out.result), std::move(out.resultDesc), front, FactsOf(sheet, front), nullptr, 1,
                       kTraceName, out.passedThrough ? std::move(jpeg) : nullptr);
}

QVResult QVDevCtl::DoImfrwSingleCropForPrimitiveType(QVIMG* image, ImageDescription** desc, bool front,
                                                     QVSVC_IMAGE_PARAMS* svc, BLANK_PAPER_INFO* blank)
{
    QvImgPtr ownedImage(image);
    QvDescPtr ownedDesc(desc);
    FaceOutcome out;
    RunSheetFedStep(ownedImage.get(), ownedDesc.get(), front, svc, blank, out);
    // After a success the result stands on its own, so the source is freed before the hand-off.
    // After a failure the handles free it on return.
    if (out.rc == 0) {
        ownedImage.reset();
        ownedDesc.reset();
    }
    return DeliverFace(*this, front, out);
}

} // namespace qv
