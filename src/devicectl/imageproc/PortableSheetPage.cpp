/*
 * Takes one sheet from its JPEG to the single-face step and pairs the two halves of a carrier
 * sheet on the way. ProcessPortableSheetPage decodes, settles the half state from the sheet's kind
 * and the controller's flag, then processes the page, keeps it as a first half or unites it with
 * the kept one. That state outlives the call: a second half can be united only if the first left
 * its flag, side and image behind. The two drop functions undo a kept half by removing its sheet,
 * lowering the latest-scan count and releasing the image.
 */
#include "devicectl/imageproc/PortableSheetPage.h"

#include "core/services/LogMode.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/imageproc/FaceHandOff.h"
#include "devicectl/imageproc/ImageProcSteps.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {

namespace {

// The controller's half state.
constexpr int32_t kNoHalf = 0, kHalfOfKind2 = 1, kHalfOfKind1 = 2, kHalvesUnited = 3;
constexpr uint32_t kPageAuto = 0x8001, kPageAutoLong = 0x8003;

} // namespace

QVResult ProcessPortableSheetPage(QVDevCtl& dev, QV_IMAGE_PARAMS* p, bool firstPage, int32_t* firstHalfSide)
{
    if (!p)
        return kQVErrGeneral;
    // The block is owned here from now on; clearing the pointer in p keeps it from being freed a
    // second time, and each early return frees it.
    JpegPtr faceData(reinterpret_cast<uint8_t*>(p->pFaceData));
    p->pFaceData = nullptr;
    SendCommondToMonitor(FourCC("ssih"), 2);
    p->stBlankPaperInfo = BLANK_PAPER_INFO{};
    QVImageScanServices* scan = GetImageScanServices();
    // The shared pointer keeps the sheet alive for the whole call, even if it is removed from the
    // array meanwhile.
    const std::shared_ptr<QV_SHEET_IMG> heldSheet = CurrentSheet(dev);
    QV_SHEET_IMG* sheet = heldSheet.get();
    if (scan)
        scan->sheetArray().m_bLastDoubleScan = dev.m_stProp.SCAN_FACE == 3;

    QvImgPtr image;
    QvDescPtr desc;
    if (QVResult r = DecodeFront(dev, p, faceData, image, desc); r != 0)
        return r;
    if (firstPage)
        if (QVResult r = dev.DoStartImageProcessing(desc.get(), p); r != 0)
            return r;

    // The half state of this sheet.
    dev.m_bCarrierSheet = sheet && sheet->bCarrierSheet;
    const int32_t kind = sheet ? int32_t(sheet->ulCarrierKind) : 0;
    // Without a controller the flag reads as nothing held, so a carrier half is then taken as a
    // first one.
    const int32_t flag = scan ? scan->scanFinishFlag() : kNoHalf;
    const bool waiting = flag == kHalfOfKind2 || flag == kHalfOfKind1;
    const bool separate = dev.m_bA3Separate == 1;
    int32_t v = kNoHalf;
    auto setFlag = [&](int32_t value) {
        if (scan)
            scan->setScanFlag(value);
    };
    // A plain sheet may not come between two halves: while one is waiting it fails, and the flag
    // keeps its value.
    if (!dev.m_bCarrierSheet) {
        if (waiting)
            return ImageProcessFail(kQVJobErrA3HalfPending, "A3CarrierSheet failed");
        setFlag(kNoHalf);
    } else if (separate) {
        // Each half becomes a page of its own, so nothing is held over to the next sheet.
        setFlag(kNoHalf);
    } else if (!waiting) {
        // A first half must name its side, since the second is checked against it.
        if (kind != 1 && kind != 2)
            return ImageProcessFail(kQVErrArgument, "A3CarrierSheet failed");
        *firstHalfSide = kind;
        // Kind and flag run crosswise: kind 2 gives flag 1, kind 1 gives flag 2, while
        // firstHalfSide keeps the kind itself.
        v = kind == 2 ? kHalfOfKind2 : kHalfOfKind1;
        setFlag(v);
    } else {
        // The second half must be the other side. After a first half of kind 2, another kind 2
        // fails and kind 1 completes the pair.
        if (kind == *firstHalfSide)
            return ImageProcessFail(kQVJobErrA3SameKind, "A3CarrierSheet failed");
        *firstHalfSide = 0;
        v = kHalvesUnited;
        setFlag(v);
    }

    if (QVResult r = PreProcess(dev, image, desc, true, p); r != 0)
        return r;
    QVSVC_IMAGE_PARAMS svc{};
    dev.CreateSvcImgGParams(*p, sheet, &svc);
    // True only for a first half that has to wait; it gets a preview but no face step, and the
    // sheet index does not advance.
    const bool keptHalf = dev.m_bCarrierSheet && !separate && (v == kHalfOfKind2 || v == kHalfOfKind1);

    if (!dev.m_bCarrierSheet) {
        // release() gives image and description to the call, so neither may be used after it.
        if (QVResult r = dev.DoImfrwSingleFaceImageProcess(image.release(), desc.release(), true, &svc,
                                                       &p->stBlankPaperInfo);
            r != 0)
            return ImageProcessFail(r, "SingleFaceImageProcess failed");
    } else {
        SendNotificationQueueToMonitor(FourCC("qvcs"));
        if (separate) {
            QvImgPtr united;
            // With no second face, the union is made from this half alone.
            if (QVResult r = Unite(dev, united, image.get(), desc.get(), nullptr, nullptr, 0, 0); r != 0)
                return r;
            image.reset();
            if (QVResult r = dev.DoImfrwSingleFaceImageProcess(united.release(), desc.release(), true, &svc,
                                                           &p->stBlankPaperInfo);
                r != 0)
                return ImageProcessFail(r, "SingleFaceImageProcess Back failed");
        } else if (keptHalf) {
            // The preview has to come first, because setA3Image takes the image away.
            if (QVResult r = dev.DoProcessPreviewImage(image.get(), desc.get(), false, true, sheet); r != 0)
                return ImageProcessFail(r, "DoProcessPreviewImage", "DoProcessPreviewImage.");
            // The controller keeps the image and its own copy of the description.
            if (scan)
                scan->setA3Image(image.release(), desc.get());
            else
                image.reset();
            desc.reset();
        } else {
            // The kept pair still belongs to the controller, so these pointers are good only until
            // releaseA3Image.
            QVIMG* first = scan ? scan->previousFaceImage() : nullptr;
            ImageDescriptionHandle firstDesc = scan ? scan->previousFaceDesc() : nullptr;
            if (!first || !firstDesc)
                return ImageProcessFail(kQVErrCarrierUnite, "QDUniteImages", "QDUniteImages.");
            QvImgPtr united;
            // The result is checked only after both halves are let go, so a failed union leaves no
            // kept image behind.
            const QVResult r = Unite(dev, united, first, firstDesc, image.get(), desc.get(), 0, 1);
            image.reset();
            if (scan)
                scan->releaseA3Image();
            if (r != 0)
                return r;
            if (QVResult f = dev.DoImfrwSingleFaceImageProcess(united.release(), desc.release(), true, &svc,
                                                           &p->stBlankPaperInfo);
                f != 0)
                return f;
        }
    }

    if (!keptHalf) {
        // The index moves on only when a page is complete; a united pair therefore advances it
        // once for its two sheets.
        ++dev.m_ulSheetImgIndex;
        // The multi-document crop counts the pages of a plain sheet at the automatic size.
        const uint32_t code = dev.m_stProp.PAGES_SIZE_CODE;
        const bool cropCounts = (dev.m_ucHardWareType == 31 || dev.m_ucHardWareType == 32) &&
                                (code == kPageAuto || code == kPageAutoLong) && !dev.m_bCarrierSheet;
        // AddLatestScan raises the latest-scan count alone; SheetProcessed raises the
        // scanned-paper count as well.
        if (scan)
            cropCounts ? scan->sheetArray().AddLatestScan() : scan->sheetArray().SheetProcessed();
        SendNotificationQueueToMonitor(FourCC("ussc"));
    } else if (scan) {
        // A waiting half already counts as a scan, which is why the drop functions take one off
        // again.
        scan->sheetArray().AddLatestScan();
    }
    return 0;
}

// Does nothing unless a half is pending. The sheet is removed only with both services present and
// a scan counted, but flag and image are reset whenever the controller is there.
void DropPendingA3HalfWhenStopScan(QVDevCtl& dev, std::atomic<bool>& pending)
{
    if (!pending)
        return;
    QVImageScanServices* scan = GetImageScanServices();
    QVScanJobServices* job = GetScanJobServices();
    if (scan && job && scan->sheetArray().LatestScanCount() > 0) {
        // The kept half did not raise m_ulSheetImgIndex, so with the start index added it still
        // names that half's sheet: 4 and a start of 10 give 14.
        job->removeSheetImageWithIndex(int(dev.m_ulSheetImgIndex) + scan->imfrStartIndex());
        scan->sheetArray().DropLatestScan();
    }
    if (scan) {
        scan->setScanFlag(kNoHalf);
        scan->releaseA3Image();
    }
    pending = false;
}

// Finds the sheet by the counts, not by m_ulSheetImgIndex, and removes it only if it is marked as
// a first half.
void DropLastA3FirstHalf(QVDevCtl&, std::atomic<bool>& pending)
{
    QVImageScanServices* scan = GetImageScanServices();
    QVScanJobServices* job = GetScanJobServices();
    if (!scan || !job)
        return;
    const int32_t s = scan->imfrStartIndex();
    const int32_t n = scan->sheetArray().LatestScanCount();
    if (s + n <= 0)
        return;
    // The batch's last sheet: a start index of 10 with 3 scans gives 12.
    const int32_t last = n + s - 1;
    const std::shared_ptr<QV_SHEET_IMG> sheet = scan->sheetArray().At(size_t(last));
    if (sheet && sheet->bA3FirstHalf) {
        scan->setScanFlag(kNoHalf);
        scan->releaseA3Image();
        job->removeSheetImageWithIndex(last);
        // The job holds one sheet fewer; its start stays where it is and never goes below 0.
        scan->sheetArray().DropLatestScan();
    }
    pending = false;
}

} // namespace qv
