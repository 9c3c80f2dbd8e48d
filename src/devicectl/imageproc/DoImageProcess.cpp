// The base body of a sheet's image processing (first-generation and J840 classes): decode
// the sheet's JPEG (split first when both faces came as one), correct each face, judge
// carrier sheets, unite carrier halves, run the per-face step and count the sheet.
// Every image and description is held by an owning handle, so each leaves exactly once on
// every path; the per-face step takes what it is given.
#include <cstdio>
#include <cstdlib>

#include "core/files/ScanTempFile.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "core/log/EventLog.h"
#include "core/services/LogMode.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/imageproc/FaceHandOff.h"
#include "devicectl/imageproc/ImageProcLog.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"
#include "devicectl/imageproc/ImageProcSteps.h"

namespace qv {
namespace {

constexpr const char* kTraceName = "QVDeviceCtl::DoImageProcess";

int32_t Locale() { return LANG_ID.load() == 0 ? 1033 : 0; }

QVResult SimplexFromJpeg(QVDevCtl& dev, QV_IMAGE_PARAMS* p, JpegPtr& faceData, QvDescPtr& desc, bool keeps,
                         QV_SHEET_IMG* sheet, bool firstPage, QVSVC_IMAGE_PARAMS& svc);

} // namespace

// Logs and gives the code back, so that a caller can report and return in one statement.
QVResult ImageProcessFail(uint32_t code, const char* console, const char* trace)
{
    ImageProcFail(kTraceName, "DoImageProcess", code, console, trace);
    return code;
}

void LogSheetNumber(const QVDevCtl& dev)
{
    if (LOG_MODE.load() != 1)
        return;
    QVImageScanServices* scan = GetImageScanServices();
    char line[32];
    // The number is the sheet index plus the controller's start index: index 2 with start 1 prints
    // "Page 3:". Without scan services the start counts as 0.
    std::snprintf(line, sizeof line, "Page %d:\n", int(dev.m_ulSheetImgIndex) + (scan ? scan->imfrStartIndex() : 0));
    WriteLogToFile(line);
}

void LogDecodeTime(const char* format, platform::Clock::TimePoint start)
{
    LogDecodeDuration(format, platform::Now() - start);
}

void LogDecodeDuration(const char* format, platform::Clock::Duration took)
{
    if (LOG_MODE.load() != 1)
        return;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    char line[64];
    // The format must hold exactly one floating-point conversion. 250000 microseconds become 0.25
    // and print as 0.250000 with %f; a line longer than 63 characters is cut.
    std::snprintf(line, sizeof line, format, double(float(double(us) / 1000 / 1000)));
    WriteLogToFile(line);
}

QVResult DecodeFront(QVDevCtl& dev, QV_IMAGE_PARAMS* p, JpegPtr& faceData, QvImgPtr& image, QvDescPtr& desc)
{
    ImageDescriptionHandle rawDesc = nullptr;
    QVIMG* raw = nullptr;
    const auto start = platform::Now();
    const int32_t rc = QvSvcReadJPEG(faceData.get(), p->ulFaceSize, &rawDesc, &raw, 512);
    LogSheetNumber(dev);
    LogDecodeTime("     Front: Decompress time is %fs.\n", start);
    // Both handles take over before the return code is checked, so a partial result is freed by
    // the caller's handles. On failure the JPEG also stays with the caller.
    image.reset(raw);
    desc.reset(rawDesc);
    if (rc != 0)
        return ImageProcessFail(uint32_t(rc), "ReadJPEG failed");
    // The JPEG is dropped as soon as the pixels exist, so compressed and decoded data are not both
    // held through the later steps. The resolutions then come from the sheet's parameters instead
    // of the decoder.
    faceData.reset();
    (*desc)->hRes = p->uiXRes;
    (*desc)->vRes = p->uiYRes;
    return 0;
}

QVResult CorrectFace(QVDevCtl& dev, QvImgPtr& image, QvDescPtr& desc, bool front)
{
    // DoDistortion gets the address of the pointer and may put another image there. The handle
    // lets go first and takes back whatever comes out, also on failure, so an image that was
    // replaced is not freed a second time.
    QVIMG* raw = image.release();
    QVResult rc = dev.DoDistortion(&raw, desc.get(), front);
    image.reset(raw);
    if (rc != 0)
        return ImageProcessFail(rc, "DoDistortion failed");
    return 0;
}

QVResult PreProcess(QVDevCtl& dev, QvImgPtr& image, QvDescPtr& desc, bool front, QV_IMAGE_PARAMS* p)
{
    // The same release and take-back as in CorrectFace, since this step may replace the image too.
    QVIMG* raw = image.release();
    QVResult rc = dev.DoSingleFacePreProcess(&raw, desc.get(), front, p);
    image.reset(raw);
    if (rc != 0)
        return ImageProcessFail(rc, "SingleFacePreProcess failed");
    return 0;
}

// Decides whether the sheet is a carrier sheet and writes the answer to the device and, when there
// is one, the sheet record. Pixels are needed in the grey-copy branch alone, so a caller with a
// null image must not lead there.
QVResult JudgeCarrierSheet(QVDevCtl& dev, const QVIMG* image, ImageDescriptionHandle desc, QV_IMAGE_PARAMS* p,
                           QV_SHEET_IMG* sheet, bool duplex)
{
    // An excluded size clears the device's flag and leaves the sheet record as it was.
    if (dev.m_bNotCarrierSheetSize) {
        dev.m_bCarrierSheet = false;
        return 0;
    }
    QVImageScanServices* scan = GetImageScanServices();
    const bool isA3 = dev.IsA3CarrierSheetSize(p->ulPaperLength);
    int32_t kind = 1;
    // With mixed paper sizes the answer is read from the sheet record instead of the image, and it
    // still needs an A3 carrier length.
    if (dev.m_stProp.MIXEDPAPERSIZE_SUPPORT == 2) {
        dev.m_bCarrierSheet = isA3 && sheet && sheet->bCarrierSheet;
        if (!duplex && dev.m_bCarrierSheet && sheet)
            sheet->ulA3Separate = 1;
        kind = sheet ? int32_t(sheet->ulCarrierKind) : 1;
    } else if (isA3) {
        // The grey copy gets a description of its own, so that the conversion does not alter the
        // one belonging to the colour image.
        QvDescPtr greyDesc(CopyImageDescriptionHandle(desc));
        QVIMG* grey = nullptr;
        if (const int32_t rc = QvSvcGetScaleCopy(image, greyDesc.get(), &grey); rc != 0)
            return ImageProcessFail(uint32_t(rc), "GetGrayScaleCopy failed");
        QvImgPtr ownedGrey(grey);
        QvSvcRect area{};
        dev.m_bCarrierSheet = QvSvcIsCarrierSheet(grey, greyDesc.get(), &area, 0, &kind);
        // Missing scan services count as processing type 1, which means no separate A3 halves.
        dev.m_bA3Separate = (scan ? scan->a3PageSizeProperty().procType : 1) != 1;
    } else {
        dev.m_bCarrierSheet = false;
    }
    if (sheet) {
        sheet->bCarrierSheet = dev.m_bCarrierSheet;
        // Kind and separation are written for carrier sheets only. A simplex sheet gets 1 whatever
        // the device's setting; a duplex sheet follows m_bA3Separate.
        if (dev.m_bCarrierSheet) {
            sheet->ulCarrierKind = uint32_t(kind);
            sheet->ulA3Separate = duplex ? (dev.m_bA3Separate == 1) : 1;
        }
    }
    return 0;
}

// Joins carrier halves into one image. The simplex way passes null for the second image and its
// description. Without scan services a default A3 page property is used.
QVResult Unite(QVDevCtl& dev, QvImgPtr& united, const QVIMG* first, ImageDescriptionHandle firstDesc,
               const QVIMG* second, ImageDescriptionHandle secondDesc, int32_t option, int32_t flag)
{
    QVImageScanServices* scan = GetImageScanServices();
    const uint8_t hw = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : dev.m_ucHardWareType;
    QVIMG* out = nullptr;
    uint8_t result = 0;
    const int32_t rc = QvSvcUniteImages(&out, first, firstDesc, second, secondDesc, option, flag,
                                        dev.m_stProp.DIRECTION_ADJUST, &result, 0,
                                        scan ? scan->a3PageSizeProperty() : QV_A3_PAGESIZE_PROPERTY{}, hw, Locale());
    united.reset(out);
    // The imaging code goes to the log, while callers see the one carrier error whatever the
    // cause.
    if (rc != 0) {
        ImageProcFail(kTraceName, "DoImageProcess", uint32_t(rc), "QDUniteImages", "QDUniteImages.");
        return kQVErrCarrierUnite;
    }
    return 0;
}

namespace {

// A simplex face on its way as JPEG: the class's start and the sheet's settings from the
// header, then the face step judges before anything is decoded.
QVResult SimplexFromJpeg(QVDevCtl& dev, QV_IMAGE_PARAMS* p, JpegPtr& faceData, QvDescPtr& desc, bool keeps,
                         QV_SHEET_IMG* sheet, bool firstPage, QVSVC_IMAGE_PARAMS& svc)
{
    LogSheetNumber(dev);
    if (firstPage)
        if (QVResult r = dev.DoStartImageProcessing(desc.get(), p); r != 0)
            return ImageProcessFail(r, "The DoStartImageProcessing() function returns an error");
    // No carrier sheet on this way: the judgement reads no pixels.
    if (QVResult r = JudgeCarrierSheet(dev, nullptr, desc.get(), p, sheet, false); r != 0)
        return r;
    // Must follow the carrier judgement, which may change the sheet record that these settings are
    // made from.
    dev.CreateSvcImgGParams(*p, sheet, &svc);
    FaceOutcome out;
    bool decided = false;
    RunJpegStep(faceData.get(), p->ulFaceSize, desc.get(), true, keeps, &svc, &p->stBlankPaperInfo, out, decided);
    // The step has settled the face without decoding it. The JPEG moves on when it is passed
    // through unchanged; otherwise it stays in faceData and is freed by DoImageProcess.
    if (decided) {
        SetPreview2Monitor(nullptr, 0, 4);
        if (QVResult r = DeliverFace(dev, true, out, out.passedThrough ? std::move(faceData) : nullptr); r != 0)
            return ImageProcessFail(r, "DoSingleFaceImageProcess front failed", "SingleFaceImageProcess front failed");
        return 0;
    }
    QVIMG* raw = nullptr;
    const auto start = platform::Now();
    // Unlike DecodeFront, this decodes into the description already made from the header, which
    // DoStartImageProcessing and the settings have used.
    const int32_t rc = QvSvcReadSplitedJPEG(faceData.get(), p->ulFaceSize, desc.get(), &raw, 512);
    LogDecodeTime("     Front: Decompress time is %fs.\n", start);
    QvImgPtr image(raw);
    if (rc != 0)
        return ImageProcessFail(uint32_t(rc), "ReadJPEG failed");
    faceData.reset();
    (*desc)->hRes = p->uiXRes;
    (*desc)->vRes = p->uiYRes;
    if (QVResult r = CorrectFace(dev, image, desc, true); r != 0)
        return r;
    if (QVResult r = PreProcess(dev, image, desc, true, p); r != 0)
        return r;
    // Both handles let go because the face step takes ownership, also when it fails; nothing here
    // may use them afterwards.
    if (QVResult r = dev.DoImfrwSingleFaceImageProcess(image.release(), desc.release(), true, &svc,
                                                       &p->stBlankPaperInfo);
        r != 0)
        return ImageProcessFail(r, "DoSingleFaceImageProcess front failed", "SingleFaceImageProcess front failed");
    return 0;
}

} // namespace

// Takes a sheet one of three ways: a simplex face that may stay JPEG, a simplex face decoded at
// once, or a duplex sheet. Any failure returns before the counting at the end, so a failed sheet
// does not advance the index.
QVResult QVDevCtl::DoImageProcess(QV_IMAGE_PARAMS* p, bool firstPage)
{
    if (!p)
        return kQVErrGeneral;
    // The JPEG data is ours from here on, whatever happens.
    JpegPtr faceData(reinterpret_cast<uint8_t*>(p->pFaceData));
    JpegPtr backData(reinterpret_cast<uint8_t*>(p->pBackData));
    // Cleared so that whoever frees the parameters later does not release the same data again.
    p->pFaceData = p->pBackData = nullptr;
    SendNotificationQueueToMonitor(FourCC("ssih"));
    p->stBlankPaperInfo = BLANK_PAPER_INFO{};
    QVImageScanServices* scan = GetImageScanServices();
    const std::shared_ptr<QV_SHEET_IMG> heldSheet = CurrentSheet(*this); // kept while the step runs
    QV_SHEET_IMG* sheet = heldSheet.get();
    if (scan)
        scan->sheetArray().m_bLastDoubleScan = m_stProp.SCAN_FACE == 3;
    QVSVC_IMAGE_PARAMS svc{};

    // Stays null for duplex sheets. A null description here simply sends a simplex face the
    // decoding way.
    QvDescPtr headDesc = p->bDoubleFace ? nullptr : FaceDescFromHeader(
        reinterpret_cast<const uint8_t*>(faceData.get()), p->ulFaceSize, *p);
    const bool keeps = headDesc && FaceKeptByClassSteps(**headDesc, true, *p);
    if (headDesc && MayGoAsJpeg(*this, *p, keeps)) {
        if (QVResult r = SimplexFromJpeg(*this, p, faceData, headDesc, keeps, sheet, firstPage, svc); r != 0)
            return r;
    } else if (!p->bDoubleFace) {
        QvImgPtr image;
        QvDescPtr desc;
        if (QVResult r = DecodeFront(*this, p, faceData, image, desc); r != 0)
            return r;
        // Runs once per job, after the decode because it needs the description, and before the
        // first correction.
        if (firstPage)
            if (QVResult r = DoStartImageProcessing(desc.get(), p); r != 0)
                return ImageProcessFail(r, "The DoStartImageProcessing() function returns an error");
        if (QVResult r = CorrectFace(*this, image, desc, true); r != 0)
            return r;
        // Judged on the corrected image but before the pre-processing, and before the settings are
        // made from the sheet record.
        if (QVResult r = JudgeCarrierSheet(*this, image.get(), desc.get(), p, sheet, false); r != 0)
            return r;
        if (QVResult r = PreProcess(*this, image, desc, true, p); r != 0)
            return r;
        CreateSvcImgGParams(*p, sheet, &svc);
        if (m_bCarrierSheet) {
            SendNotificationQueueToMonitor(FourCC("qvcs"));
            QvImgPtr united;
            if (QVResult r = Unite(*this, united, image.get(), desc.get(), nullptr, nullptr, 0, 0); r != 0)
                return r;
            // The source image is freed once the united one exists, so the face step does not run
            // with both in memory. The description is kept and goes along with the united image.
            image.reset();
            if (QVResult r = DoImfrwSingleFaceImageProcess(united.release(), desc.release(), true, &svc,
                                                           &p->stBlankPaperInfo);
                r != 0)
                return ImageProcessFail(r, "SingleFaceImageProcess back failed");
        } else if (QVResult r = DoImfrwSingleFaceImageProcess(image.release(), desc.release(), true, &svc,
                                                              &p->stBlankPaperInfo);
                   r != 0) {
            return ImageProcessFail(r, "DoSingleFaceImageProcess front failed", "SingleFaceImageProcess front failed");
        }
    } else if (QVResult r = ProcessDuplexSheet(*this, p, std::move(faceData), std::move(backData), sheet, firstPage, svc); r != 0) {
        return r;
    }

    // A sheet with status 2 is not counted and leaves the index where it is, so the next sheet
    // uses the same one. The status is read after the steps, so a change they made counts. A sheet
    // without a record is counted.
    if (!sheet || sheet->ulStatus != 2) {
        ++m_ulSheetImgIndex;
        if (scan)
            scan->sheetArray().SheetProcessed();
        SendNotificationQueueToMonitor(FourCC("ussc"));
    }
    return 0;
}

} // namespace qv
