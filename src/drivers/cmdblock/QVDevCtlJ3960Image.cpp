// The kT300's page processing. The kT300 reads one face per pass; a document in a carrier
// sheet larger than the feed is read in two passes, one half each. Depending on the
// page-combining setting each half becomes a page of its own, or the first half waits in
// the scan job controller until the second arrives and the two are united. The half state
// spans two sheets (the controller's scan flag and m_iA3FirstSide); the clean-up
// operations drop a kept first half when a job ends before its second half came.
#include "core/services/LogMode.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/imageproc/FaceHandOff.h"
#include "devicectl/imageproc/ImageProcSteps.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {

using namespace cmdblock;

namespace {

// The controller's half state.
constexpr int32_t kNoHalf = 0, kHalfOfKind2 = 1, kHalfOfKind1 = 2, kHalvesUnited = 3;

} // namespace

QVResult QVDevCtlJ3960::DoImageProcess(QV_IMAGE_PARAMS* p, bool firstPage)
{
    if (!IsKT300())
        return QVDevCtl::DoImageProcess(p, firstPage);
    if (!p)
        return kQVErrGeneral;
    JpegPtr faceData(reinterpret_cast<uint8_t*>(p->pFaceData));
    p->pFaceData = nullptr;
    SendCommondToMonitor(FourCC("ssih"), 2);
    p->stBlankPaperInfo = BLANK_PAPER_INFO{};
    QVImageScanServices* scan = GetImageScanServices();
    const std::shared_ptr<QV_SHEET_IMG> heldSheet = CurrentSheet(*this);
    QV_SHEET_IMG* sheet = heldSheet.get();
    if (scan)
        scan->sheetArray().m_bLastDoubleScan = m_stProp.SCAN_FACE == 3;

    ImageDescriptionHandle rawDesc = nullptr;
    QVIMG* raw = nullptr;
    const auto start = platform::Now();
    const int32_t rc = QvSvcReadJPEG(faceData.get(), p->ulFaceSize, &rawDesc, &raw, 512);
    LogSheetNumber(*this);
    LogDecodeTime("     Front: Decompress time is %fs.\n", start);
    QvImgPtr image(raw);
    QvDescPtr desc(rawDesc);
    if (rc != 0)
        return ImageProcessFail(uint32_t(rc), "ReadJPEG failed");
    faceData.reset();
    (*desc)->hRes = p->uiXRes;
    (*desc)->vRes = p->uiYRes;
    if (firstPage)
        if (QVResult r = DoStartImageProcessing(desc.get(), p); r != 0)
            return r;

    // The half state of this sheet.
    m_bCarrierSheet = sheet && sheet->bCarrierSheet;
    const int32_t kind = sheet ? int32_t(sheet->ulCarrierKind) : 0;
    const int32_t flag = scan ? scan->scanFinishFlag() : kNoHalf;
    const bool waiting = flag == kHalfOfKind2 || flag == kHalfOfKind1;
    const bool separate = m_bA3Separate == 1;
    int32_t v = kNoHalf;
    auto setFlag = [&](int32_t value) {
        if (scan)
            scan->setScanFlag(value);
    };
    if (!m_bCarrierSheet) {
        if (waiting)
            return ImageProcessFail(kQVJobErrA3HalfPending, "A3CarrierSheet failed");
        setFlag(kNoHalf);
    } else if (separate) {
        setFlag(kNoHalf);
    } else if (!waiting) {
        if (kind != 1 && kind != 2)
            return ImageProcessFail(kQVErrArgument, "A3CarrierSheet failed");
        m_iA3FirstSide = kind;
        v = kind == 2 ? kHalfOfKind2 : kHalfOfKind1;
        setFlag(v);
    } else {
        if (kind == m_iA3FirstSide)
            return ImageProcessFail(kQVJobErrA3SameKind, "A3CarrierSheet failed");
        m_iA3FirstSide = 0;
        v = kHalvesUnited;
        setFlag(v);
    }

    if (QVResult r = PreProcess(*this, image, desc, true, p); r != 0)
        return r;
    QVSVC_IMAGE_PARAMS svc{};
    CreateSvcImgGParams(*p, sheet, &svc);
    const bool keptHalf = m_bCarrierSheet && !separate && (v == kHalfOfKind2 || v == kHalfOfKind1);

    if (!m_bCarrierSheet) {
        if (QVResult r = DoImfrwSingleFaceImageProcess(image.release(), desc.release(), true, &svc,
                                                       &p->stBlankPaperInfo);
            r != 0)
            return ImageProcessFail(r, "SingleFaceImageProcess failed");
    } else {
        SendNotificationQueueToMonitor(FourCC("qvcs"));
        if (separate) {
            QvImgPtr united;
            if (QVResult r = Unite(*this, united, image.get(), desc.get(), nullptr, nullptr, 0, 0); r != 0)
                return r;
            image.reset();
            if (QVResult r = DoImfrwSingleFaceImageProcess(united.release(), desc.release(), true, &svc,
                                                           &p->stBlankPaperInfo);
                r != 0)
                return ImageProcessFail(r, "SingleFaceImageProcess Back failed");
        } else if (keptHalf) {
            if (QVResult r = DoProcessPreviewImage(image.get(), desc.get(), false, true, sheet); r != 0)
                return ImageProcessFail(r, "DoProcessPreviewImage", "DoProcessPreviewImage.");
            // The controller keeps the image and its own copy of the description.
            if (scan)
                scan->setA3Image(image.release(), desc.get());
            else
                image.reset();
            desc.reset();
        } else {
            QVIMG* first = scan ? scan->previousFaceImage() : nullptr;
            ImageDescriptionHandle firstDesc = scan ? scan->previousFaceDesc() : nullptr;
            if (!first || !firstDesc)
                return ImageProcessFail(kQVErrCarrierUnite, "QDUniteImages", "QDUniteImages.");
            QvImgPtr united;
            const QVResult r = Unite(*this, united, first, firstDesc, image.get(), desc.get(), 0, 1);
            image.reset();
            if (scan)
                scan->releaseA3Image();
            if (r != 0)
                return r;
            if (QVResult f = DoImfrwSingleFaceImageProcess(united.release(), desc.release(), true, &svc,
                                                           &p->stBlankPaperInfo);
                f != 0)
                return f;
        }
    }

    if (!keptHalf) {
        ++m_ulSheetImgIndex;
        // The multi-document crop counts the pages of a plain sheet at the automatic size.
        const uint32_t code = m_stProp.PAGES_SIZE_CODE;
        const bool cropCounts = (m_ucHardWareType == 31 || m_ucHardWareType == 32) &&
                                (code == kPageAuto || code == kPageAutoLong) && !m_bCarrierSheet;
        if (scan)
            cropCounts ? scan->sheetArray().AddLatestScan() : scan->sheetArray().SheetProcessed();
        SendNotificationQueueToMonitor(FourCC("ussc"));
    } else if (scan) {
        scan->sheetArray().AddLatestScan();
    }
    return 0;
}

void QVDevCtlJ3960::DeleteLastScannedA3SheetImageForKT300WhenStopScan()
{
    if (!m_bA3Flag)
        return;
    QVImageScanServices* scan = GetImageScanServices();
    QVScanJobServices* job = GetScanJobServices();
    if (scan && job && scan->sheetArray().LatestScanCount() > 0) {
        job->removeSheetImageWithIndex(int(m_ulSheetImgIndex) + scan->imfrStartIndex());
        scan->sheetArray().DropLatestScan();
    }
    if (scan) {
        scan->setScanFlag(kNoHalf);
        scan->releaseA3Image();
    }
    m_bA3Flag = false;
}

void QVDevCtlJ3960::DeleteLastScannedA3SheetImageForkT300()
{
    QVImageScanServices* scan = GetImageScanServices();
    QVScanJobServices* job = GetScanJobServices();
    if (!scan || !job)
        return;
    const int32_t s = scan->imfrStartIndex();
    const int32_t n = scan->sheetArray().LatestScanCount();
    if (s + n <= 0)
        return;
    const int32_t last = n + s - 1;
    const std::shared_ptr<QV_SHEET_IMG> sheet = scan->sheetArray().At(size_t(last));
    if (sheet && sheet->bA3FirstHalf) {
        scan->setScanFlag(kNoHalf);
        scan->releaseA3Image();
        job->removeSheetImageWithIndex(last);
        // The job holds one sheet fewer; its start stays where it is and never goes below 0.
        scan->sheetArray().DropLatestScan();
    }
    m_bA3Flag = false;
}

} // namespace qv
