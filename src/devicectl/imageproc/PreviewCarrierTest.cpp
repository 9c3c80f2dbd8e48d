// The scan window's preview of a face, and the carrier-sheet test on the top strip of a
// page's JPEG before the page is processed.
#include "core/services/MonitorBridge.h"
#include "devicectl/DevCtlLog.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/QVUSBDriver.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {
namespace {

// Returns the code it logs, so a check can report and leave in one statement.
QVResult Fail(const char* function, uint32_t code, const char* text)
{
    DevCtlConsoleLog(kDevCtlSource, function, code, text);
    return code;
}

// Products whose carrier-sheet fronts keep their preview (the portable scanners).
bool KeepsCarrierFrontPreview(uint16_t productId)
{
    return productId == 0x1200 || productId == 0x13F4 || productId == 0x1447;
}

} // namespace

// Makes the face's preview, records whether the face is blank and shows the preview in the scan
// window. A blank face needs neither image nor description, and nothing is sent for it. The image
// and description stay the caller's.
QVResult QVDevCtl::DoProcessPreviewImage(QVIMG* image, ImageDescription** desc, bool blank, bool front,
                                         QV_SHEET_IMG* sheet)
{
    if (!sheet)
        return Fail("DoProcessPreviewImage", kQVErrGeneral, "The value of pSheetIMGPtr is null");
    std::unique_ptr<QvPreview, decltype(&QvSvcDisposePreview)> preview(nullptr, QvSvcDisposePreview);
    if (!blank) {
        if (!image || !desc)
            return Fail("DoProcessPreviewImage", kQVErrGeneral, "The value of pQVIMG or hImg is null");
        QvPreview* raw = nullptr;
        uint32_t size = 0;
        const int32_t rc = QvSvcDoCreatePreviewImageData(image, desc, &raw, &size, front);
        // Ownership is taken before rc is checked, so a preview returned along with an error is
        // freed too.
        preview.reset(raw);
        if (rc != 0)
            return Fail("DoProcessPreviewImage", uint32_t(rc), "Creating preview data failed");
        if (!preview || size == 0)
            return Fail("DoProcessPreviewImage", kQVErrGeneral, "Preview image is null when creating it");
    }
    (front ? sheet->bFaceBlank : sheet->bBackBlank) = blank;
    // Without a driver the id is 0, which is not among the products that keep the carrier front's
    // preview.
    const uint16_t productId = m_pobjQVUSBDriver ? uint16_t(m_pobjQVUSBDriver->m_usProductID) : 0;
    // This comes after the blank flag is stored, so the sheet's record is right even when no
    // preview is shown.
    if (sheet->bCarrierSheet && sheet->ulA3Separate == 0 && front && !KeepsCarrierFrontPreview(productId))
        return 0; // the united page shows instead
    if (preview) {
        SetPreview2Monitor(nullptr, 0, 4);
        SetPreview2Monitor(preview->jpeg.data(), long(preview->jpeg.size()), 1);
    }
    return 0;
}

// Decodes just a strip of the page and tests a grey copy of it. The verdict goes to isCarrier, the
// kind to the optional kind, and for a carrier m_bA3Separate is set, which
// ProcessPortableSheetPage later reads.
QVResult QVDevCtl::DoJudgeCarrierSheetForUSSensor(char* jpeg, long size, bool* isCarrier, int* kind)
{
    const uint32_t hw = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : m_ucHardWareType;
    const bool kT300 = hw == 32;
    const uint16_t resX = m_stProp.SCAN_RES_X;
    // The strip is 50 mm high: at 300 dpi 300 / 25.4 * 50 gives 590 lines, at 600 dpi 1181. The
    // kT300 uses these two values directly, with 590 for any resolution other than 600.
    const uint32_t lines = kT300 ? (resX == 600 ? 1181 : 590) : uint32_t(resX / 25.4 * 50.0);
    if (!jpeg || !isCarrier || size <= 0)
        return Fail("DoJudgeCarrierSheetForUSSensor", kQVErrGeneral,
                    "ImageData is null or CarrierSheet is null or DataSize is zero");
    *isCarrier = false;
    uint32_t first = 0;
    // Starts about 6.5 mm in, rounded down to a multiple of 8: at 300 dpi 76 becomes 72, at 600
    // dpi 153 becomes 152.
    if (!m_bNotCarrierSheetSize)
        first = kT300 ? (resX == 600 ? 152 : 72) : uint32_t(resX / 25.4 * 6.5) / 8 * 8;
    ImageDescriptionHandle rawDesc = nullptr;
    QVIMG* rawStrip = nullptr;
    const int32_t rc = QvSvcReadJPEGForSubImage(reinterpret_cast<const uint8_t*>(jpeg), uint32_t(size), &rawDesc,
                                                &rawStrip, lines, first);
    // Both handles are wrapped before rc is checked, so whatever a failed read left is freed.
    QvImgPtr strip(rawStrip);
    QvDescPtr desc(rawDesc);
    if (rc != 0)
        return Fail("DoJudgeCarrierSheetForUSSensor", uint32_t(rc), "The QTJPEG_ReadJPEG() function returns an error");
    if (kT300) {
        (*desc)->hRes = (*desc)->vRes = resX == 600 ? 600 : 300;
    } else {
        (*desc)->hRes = resX;
        (*desc)->vRes = m_stProp.SCAN_RES_Y;
    }
    // A size that cannot be a carrier ends here with false and kind untouched; an unreadable JPEG
    // has already been reported by then.
    if (m_bNotCarrierSheetSize)
        return 0;
    // The grey copy gets a description of its own, so the strip and its description can be freed
    // before the test runs.
    QvDescPtr greyDesc(CopyImageDescriptionHandle(desc.get()));
    QVIMG* rawGrey = nullptr;
    if (const int32_t g = QvSvcGetScaleCopy(strip.get(), greyDesc.get(), &rawGrey); g != 0)
        return Fail("DoJudgeCarrierSheetForUSSensor", uint32_t(g), "The GetGrayScaleCopy() function returns an error");
    QvImgPtr grey(rawGrey);
    strip.reset();
    desc.reset();
    QvSvcRect area{};
    int32_t found = 0;
    *isCarrier = QvSvcIsCarrierSheet(grey.get(), greyDesc.get(), &area, 0, &found);
    // Written whatever the verdict, so kind means something only when isCarrier is true.
    if (kind)
        *kind = found;
    if (*isCarrier) {
        QVImageScanServices* scan = GetImageScanServices();
        // Without a controller procType counts as 1, which leaves the halves to be united.
        m_bA3Separate = (scan ? scan->a3PageSizeProperty().procType : 1) != 1;
    }
    return 0;
}

} // namespace qv
