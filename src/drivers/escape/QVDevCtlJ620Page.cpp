// The J620's page hand-off and its part of the page processing: the job's reading thread,
// the taking of a page's streams with their real heights, the page height the device
// measured, the business-card snap, the option record and the business-card cut. The rest
// of a page's processing is the base's (each face a JPEG stream of its own).
#include <cstdlib>

#include "core/services/ShellGlobals.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/QVDevCtlJ620.h"
#include "platform/imaging/QvImgOps.h"
#include "platform/imaging/QvJpeg.h"

namespace qv {

using namespace escape;

namespace {

using cmdblock::kPageAuto;
using cmdblock::kPageAutoLong;
using cmdblock::kPageBizCard;
using cmdblock::kPageBizCardLying;

constexpr QVResult kCancelled = QVDevCtlJ620_AutoBuffer::kErrCanceled;
constexpr uint8_t kSideFront = 0, kSideBack = 0x80;
// About 1.1 mm, trimmed from a card measured on an automatic-size page.
constexpr double kCardTrim = 0.0433;

bool IsCard(uint32_t code) { return code == kPageBizCard || code == kPageBizCardLying; }

} // namespace

QVResult QVDevCtlJ620::CreateMainScanThread()
{
    const QVResult r = m_ScanJobThread.Start(&QVDevCtl::ScanPapers, this);
    if (r != 0)
        Fail("QVDevCtlJ620::CreateMainScanThread", r, "Create thread");
    return r;
}

QVResult QVDevCtlJ620::DoCheckQTThreadSafe()
{
    // The strip encoder's compressor keeps its state per call.
    gQTThreadSafe = 1;
    return 0;
}

QVResult QVDevCtlJ620::DoGetImageData(char** front, uint32_t* frontSize, char** back, uint32_t* backSize)
{
    static constexpr const char* fn = "QVDevCtlJ620::DoGetImageData";
    Marker marker(fn);
    const uint32_t face = m_stProp.SCAN_FACE;
    // A one-sided page goes out through the front pair whichever side it is, as the page
    // processing decodes the front.
    if (!front || !frontSize || (face == 3 && (!back || !backSize))) {
        Fail(fn, kQVErrArgument, "Saving image data failed");
        return kQVErrArgument;
    }
    *front = nullptr;
    *frontSize = 0;
    if (back && backSize) {
        *back = nullptr;
        *backSize = 0;
    }

    uint8_t* data[2] = {};
    uint32_t size[2] = {};
    QVResult took[2] = {0, 0};
    const bool scanned[2] = {face != 2, face != 1};
    for (int side = 0; side < 2; ++side) {
        if (!scanned[side])
            continue;
        took[side] = m_ImgAutoBuf[side].OutputPtr(&data[side], &size[side]);
        if (took[side] != 0) {
            Fail(fn, took[side], side ? "The m_ImgAutoBuf[1].OutputPtr() function returns an error"
                                      : "The m_ImgAutoBuf[0].OutputPtr() function returns an error");
            break;
        }
    }
    EndScanningThread();
    const auto dropAll = [&] {
        std::free(data[0]);
        std::free(data[1]);
    };
    // A failure of the page's own threads cancels its buffers, so a take that came out
    // whole on every side read is a page the scanner has read: a job error the image side
    // set meanwhile keeps it, and the job ends after it.
    bool whole = true;
    for (int side = 0; side < 2; ++side)
        if (scanned[side])
            whole = whole && took[side] == 0 && data[side] && m_ulImageLines[side] != 0;
    if (QVResult error = m_ulImageProcessError; error != 0 && !whole) {
        dropAll();
        Fail(fn, error, "Return current error");
        return error;
    }
    for (int side = 0; side < 2; ++side)
        if (scanned[side] && took[side] == 0 && m_ulImageLines[side] == 0)
            took[side] = kCancelled; // a side of no lines is no page
    for (QVResult r : took)
        if (r != 0) {
            // A cancelled take without a stored error is still no page: never success.
            dropAll();
            return r;
        }
    for (int side = 0; side < 2; ++side)
        if (data[side])
            QvSvcChangeJPEGHeight(data[side], size[side], uint16_t(m_ulImageLines[side]));
    if (face == 3) {
        *front = reinterpret_cast<char*>(data[0]);
        *frontSize = size[0];
        *back = reinterpret_cast<char*>(data[1]);
        *backSize = size[1];
    } else {
        const int side = face == 2 ? 1 : 0;
        *front = reinterpret_cast<char*>(data[side]);
        *frontSize = size[side];
    }
    return 0;
}

QVResult QVDevCtlJ620::DoClearDeviceDataBuf(bool)
{
    Marker marker("QVDevCtlJ620::DoClearDeviceDataBuf");
    CancelReadImageData();
    return EndScanningThread();
}

QVResult QVDevCtlJ620::GetImageDataInfo(uint8_t side, QV_IMAGEDATA_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ620::GetImageDataInfo";
    if ((side != kSideFront && side != kSideBack) || !info) {
        Fail(fn, kQVErrArgument, "Checking parameters failed");
        return kQVErrArgument;
    }
    uint32_t length = m_stWindowInfo.ulLength;
    if (m_stProp.COMPRESS_TYPE == 1 && !(m_FirmImage.m_byAutoLengthDetect && m_FirmImage.m_byOverScanMode))
        length &= ~7u;
    *info = {m_stWindowInfo.ulWidth, length, m_ulImageLines[side == kSideFront ? 0 : 1]};
    return 0;
}

QVResult QVDevCtlJ620::GetPaperLength(uint8_t side, uint16_t* lines)
{
    static constexpr const char* fn = "QVDevCtlJ620::GetPaperLength";
    if ((side != kSideFront && side != kSideBack) || !lines) {
        Fail(fn, kQVErrArgument, "Checking parameters failed");
        return kQVErrArgument;
    }
    const J620_WINDOW_INFO& w = m_stWindowInfo;
    *lines = uint16_t(uint64_t(w.uiYRes) * w.ulPaperLength / 1200);
    const J620_ADF_IMAGE_INFO& a = m_stADFImageInfo;
    const uint16_t rawRes = m_stRawWindowInfo[1].uiYRes;
    if (a.wPaperLength[1] != 0 && rawRes != 0 && (a.bfEndPaper || a.wPaperLength[1] != a.wImageLength[1])) {
        const J620_PARA_FROM_EEPROM& p = m_stParaFromEEPROM;
        // The back's measurement serves either side.
        *lines = uint16_t(double(a.wPaperLength[1]) * w.uiYRes / rawRes * (1 - p.s8YMagnification[1] / 2000.0) *
                          (1 - p.s8YUserMagnificaiton[1] / 1000.0) * (1 - p.s8YThermistorMagnification[1] / 2000.0));
    }
    return 0;
}

void QVDevCtlJ620::SetSimilarSize(double inches)
{
    uint32_t code = m_stProp.PAGES_SIZE_CODE, length = m_stWindowInfo.ulPaperLength;
    if (!cmdblock::SimilarSizeForLength(kPageBizCard, inches, &code, &length))
        return;
    m_stProp.PAGES_SIZE_CODE = code;
    m_stWindowInfo.ulPaperLength = length;
    m_stWindowInfo.ulLength = uint32_t(uint64_t(m_stWindowInfo.uiYRes) * length / 1200) & ~7u;
}

QVResult QVDevCtlJ620::DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info)
{
    static constexpr const char* fn = "QVDevCtlJ620::DoAdjustmentAfterPageScan";
    Marker marker(fn);
    if (!info)
        return kQVErrArgument;
    const bool frontSide = m_stProp.SCAN_FACE != 2;
    const uint8_t side = frontSide ? kSideFront : kSideBack;
    if (QVResult r = GetImageLenInfo(&m_stADFImageInfo)) {
        Fail(fn, r, "Getting image length info failed");
        return r;
    }
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    const auto measured = [&](const char* frontText, const char* backText) {
        if (QVResult r = GetImageDataInfo(side, info)) {
            Fail(fn, r, frontSide ? frontText : backText);
            return r;
        }
        if (m_stProp.PAGES_SIZE_CODE == kPageBizCard && m_stProp.SCAN_RES_Y)
            SetSimilarSize(double(info->ulPageLength) / m_stProp.SCAN_RES_Y);
        return QVResult(0);
    };
    if (firstSheet) {
        m_bChangeJPEGHeight = code == kPageBizCard || code == kPageAuto || code == kPageAutoLong;
        if (m_bChangeJPEGHeight)
            return measured("Front face or double faces, and getting image data info failed",
                            "Back face, and getting image data info failed");
    } else if (m_bChangeJPEGHeight) {
        // Each card is measured against both sizes again.
        if (IsCard(code))
            m_stProp.PAGES_SIZE_CODE = kPageBizCard;
        return measured("Front face or double faces, getting image info failed",
                        "Back face, getting image data info failed");
    }
    uint16_t lines = 0;
    if (QVResult r = GetPaperLength(side, &lines)) {
        Fail(fn, r, frontSide ? "Front face or double faces, getting paper length failed"
                              : "Back face, getting paper length failed");
        return r;
    }
    info->ulPageLength = lines;
    return 0;
}

QVResult QVDevCtlJ620::DoPrepareOptionImageProcessParams(QV_SCAN_IMAGE* page, void** option)
{
    if (!option)
        return kQVErrArgument;
    auto* o = static_cast<J620_OPTION_PARAMS*>(std::calloc(1, sizeof(J620_OPTION_PARAMS)));
    *option = o;
    if (!o)
        return 0;
    if (m_bChangeJPEGHeight) {
        o->bUseLength = 1;
        o->ulLength = page ? page->ImageDataInfo.ulPageLength : 0;
    } else if (m_stProp.PAGES_SIZE_CODE == kPageBizCardLying) {
        o->bUseLength = 1;
        o->ulLength = uint32_t(m_stWindowInfo.uiYRes * 2.1654);
    }
    o->ulWidth = cmdblock::PageWidthPixels(m_stProp.PAGES_SIZE_CODE, m_stWindowInfo.uiXRes, m_stProp.CUST_PAGE_WIDTH);
    return 0;
}

bool QVDevCtlJ620::FaceKeptByClassSteps(const ImageDescription&, bool, const QV_IMAGE_PARAMS&)
{
    // Only a business card is cut; every other face stays as scanned.
    return !IsCard(m_stProp.PAGES_SIZE_CODE);
}

QVResult QVDevCtlJ620::DoSingleFacePreProcess(QVIMG** img, ImageDescription** desc, bool, QV_IMAGE_PARAMS* params)
{
    static constexpr const char* fn = "QVDevCtlJ620::DoSingleFacePreProcess";
    Marker marker(fn);
    if (!IsCard(m_stProp.PAGES_SIZE_CODE))
        return 0;
    if (!img || !*img || !desc || !*desc || !params)
        return kQVErrArgument;
    const auto* o = static_cast<const J620_OPTION_PARAMS*>(params->pOptionParams);
    const QVIMG& image = **img;
    uint32_t length = o ? o->ulLength : 0;
    if (!m_bNotCarrierSheetSize) {
        const uint32_t trim = uint32_t(params->uiYRes * kCardTrim);
        length = length > trim ? length - trim : 0;
    }
    if (o && o->bUseLength)
        length = uint16_t(length) & ~7u;
    // Never past the lines decoded, never an empty cut.
    if (length == 0 || length > image.uiHeight)
        length = image.uiHeight;
    const uint32_t width = o ? o->ulWidth : 0;
    QvSvcRect rect{0, 0, int32_t(image.uiWidth), int32_t(length)};
    if (width != 0 && image.uiWidth > width) {
        rect.left = int32_t((image.uiWidth - width) / 2);
        rect.right = rect.left + int32_t(width);
    }
    QVIMG* cut = nullptr;
    if (const int32_t r = QvSvcAutoSize(*img, desc, rect, m_stProp.COLOR_MODE != 2, &cut); r != 0) {
        Fail(fn, uint32_t(r), "AutoSize failed");
        return uint32_t(r);
    }
    QvSvcDisposeQVIMG(*img);
    *img = cut;
    return 0;
}

} // namespace qv
