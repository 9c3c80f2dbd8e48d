// The J2180 class as a whole: construction, initialisation with its colour profile and
// four gamma tables, the property check before a job, the carrier-sheet size test and the
// slots that do nothing for this family.
#include "drivers/j2180/QVDevCtlJ2180.h"

#include "devicectl/QVUSBDriver.h"
#include "devicectl/QvSvcColour.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "drivers/escape/EscapeMarker.h"
#include "platform/folders/Folders.h"
#include "platform/imaging/QvSvcTypes.h"

namespace qv {

namespace {

constexpr const char* kBizCardGammaFile = "Bizmode.gmm";
constexpr uint32_t kAutoPageSize = 0x8001;
constexpr uint32_t kCustomPageSize = 0x8002;
constexpr uint32_t kLongPageSize = 0x8003;

constexpr QVResult kErrScanFace = 0xD0040025;
constexpr QVResult kErrXRes = 0xD004001C;
constexpr QVResult kErrYRes = 0xD004001D;
constexpr QVResult kErrPaperSize = 0xD004001B;
constexpr QVResult kErrMixedSize = 0xD0040034;
constexpr QVResult kErrColorMode = 0xD004001E;
constexpr QVResult kErrGammaType = 0xD0040020;
constexpr QVResult kErrBlankSkip = 0xD0040021;
constexpr QVResult kErrDirection = 0xD004002A;
constexpr QVResult kErrInclination = 0xD0040022;
constexpr QVResult kErrCompress = 0xD0040023;

} // namespace

QVDevCtlJ2180::QVDevCtlJ2180()
{
    m_pDocGammaLUT = nullptr;
    m_pBizCardGammaLUT = nullptr;
    m_stAGCData.uiGain_Front = 0x2700;
    m_stAGCData.uiGain_Back = 0x2700;
    // The device holds nothing the host must send until a calibration is made.
    m_stEffectiveClb.bSend[2] = true;
    m_stEffectiveClb.bSend[3] = true;
}

QVDevCtlJ2180::~QVDevCtlJ2180()
{
    StopCalibration(); // its job works on the members
    m_calibrationWorker.reset();
    EndScanJob(); // a job reads the tables released here
    QvSvcReleaseGammaLUT(m_pDocGammaLUT);
    QvSvcReleaseGammaLUT(m_pBizCardGammaLUT);
    QvSvcReleaseGammaLUT(m_pGammaCSNml);
    QvSvcReleaseGammaLUT(m_pGammaCSDoc);
    m_pDocGammaLUT = m_pBizCardGammaLUT = m_pGammaCSNml = m_pGammaCSDoc = nullptr;
}

QVResult QVDevCtlJ2180::DoInitailize(std::string* profileName)
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoInitailize";
    escape::Marker marker(fn);
    if (!profileName)
        return kQVErrArgument;
    // The caller owns the name whatever follows.
    *profileName = DEVICE_CLR_FILE;
    const auto resource = [](const char* name) { return (platform::ResourcesFolder() / name).string(); };
    const auto failed = [&](const char* text) {
        Fail(fn, kQVErrGeneral, text);
        return kQVErrGeneral;
    };
    if (::QvSvcReadGammaLUTForDoc(resource(GAMMA_CONVERT_FILE).c_str(), &m_pDocGammaLUT) != 0)
        return failed("ReadGammaLUTForDoc failed");
    if (::QvSvcReadGammaLUT(resource(kBizCardGammaFile).c_str(), &m_pBizCardGammaLUT) != 0)
        return failed("ReadGammaLUT failed");
    if (::QvSvcReadGammaLUT(resource(CS_GAMMA_CONVERT_FILE).c_str(), &m_pGammaCSNml) != 0)
        return failed("ReadGammaLUT failed");
    if (::QvSvcReadGammaLUTForDoc(resource(CS_DOC_GAMMA_CONVERT_FILE).c_str(), &m_pGammaCSDoc) != 0)
        return failed("ReadGammaLUTForDoc failed");
    // A carrier-sheet half the controller believes pending but no longer holds is forgotten.
    if (QVImageScanServices* s = GetImageScanServices()) {
        const int32_t flag = s->scanFinishFlag();
        if ((flag == 1 || flag == 2) && (!s->previousFaceImage() || !s->previousFaceDesc()))
            s->setScanFlag(0);
    }
    return 0;
}

QVResult QVDevCtlJ2180::DoCheckPropList()
{
    static constexpr const char* fn = "QVDevCtlJ2180::DoCheckPropList";
    escape::Marker marker(fn);
    const QV_PROP_BLOCK& p = m_stProp;
    const auto refuse = [&](QVResult code, const char* text) {
        Fail(fn, code, text);
        return code;
    };
    // No page thread of this class reads a back side, so only the front is scanned.
    if (p.SCAN_FACE != 1)
        return refuse(kErrScanFace, "Scan face error");
    if (p.SCAN_RES_X < 1 || p.SCAN_RES_X > 600)
        return refuse(kErrXRes, "X directory DPI error");
    if (p.SCAN_RES_Y < 1 || p.SCAN_RES_Y > 600)
        return refuse(kErrYRes, "Y directory DPI error");
    if (p.PAGES_SIZE_CODE == kCustomPageSize) {
        if (p.CUST_PAGE_WIDTH > 8.64)
            return refuse(kErrPaperSize, "Paper size error(width)");
        if (p.CUST_PAGE_LENGTH > 14.855)
            return refuse(kErrPaperSize, "Paper size error(length)");
        const double pixels = p.CUST_PAGE_WIDTH * double(p.SCAN_RES_X);
        const double lines = p.CUST_PAGE_LENGTH * double(p.SCAN_RES_Y);
        if (pixels < 9.0 || pixels > 5184.0 || lines < 1.0 || lines > 8913.0)
            return refuse(kErrPaperSize, "Paper size error");
    }
    if (p.MIXEDPAPERSIZE_SUPPORT > 2)
        return refuse(kErrMixedSize, "Mixed paper size support error");
    if (p.COLOR_MODE > 3)
        return refuse(kErrColorMode, "Color mode error");
    if (p.GAMMA_CONV_TYPE > 1)
        return refuse(kErrGammaType, "GAMMA convert type error");
    if (p.BLANK_SKIP > 1)
        return refuse(kErrBlankSkip, "blank skip failed");
    if (p.DIRECTION_ADJUST > 1)
        return refuse(kErrDirection, "Direction adjust error");
    if (p.INCLINATION_ADJUST > 1)
        return refuse(kErrInclination, "Inclination adjust error");
    if (p.COMPRESS_TYPE > 1)
        return refuse(kErrCompress, "Compress type error");
    return 0;
}

bool QVDevCtlJ2180::IsA3CarrierSheetSize(uint32_t lines)
{
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    if (lines == 0 || (code != kAutoPageSize && code != kLongPageSize) || m_stProp.SCAN_RES_Y == 0)
        return false;
    // Fourteen inches and more once the carrier's margins are taken off.
    double mm = double(lines) * 25.4 / double(m_stProp.SCAN_RES_Y);
    mm -= 6.499999999999999;
    mm -= 3.5;
    return mm >= 355.59999999999997;
}

QVResult QVDevCtlJ2180::CreateSvcImgGlobalParams(QVSVC_IMAGE_GLOBAL_PARAMS* params)
{
    const QVResult r = QVDevCtl::CreateSvcImgGlobalParams(params);
    if (params) {
        params->pCSNmlGammaLUT = m_pGammaCSNml;
        params->pCSDocGammaLUT = m_pGammaCSDoc;
    }
    return r;
}

QVResult QVDevCtlJ2180::DoReleaseDevice()
{
    // The device closes next: a calibration on the worker ends first.
    StopCalibration();
    return 0;
}
QVResult QVDevCtlJ2180::DoReadCustProps(uint16_t, QV_PROPVALUE*) { return kQVErrUnknownPropRead; }
QVResult QVDevCtlJ2180::DoWriteCustProp(uint16_t, QV_PROPVALUE) { return kQVErrUnknownPropWrite; }
QVResult QVDevCtlJ2180::DoScanDelay(bool, uint64_t*) { return 0; }
QVResult QVDevCtlJ2180::DoStartImageProcessing(ImageDescription**, QV_IMAGE_PARAMS*) { return 0; }
QVResult QVDevCtlJ2180::DoFinishImageProcessing() { return 0; }
QVResult QVDevCtlJ2180::DoDistortion(QVIMG**, ImageDescription**, bool) { return 0; }
// Every failed step's code reaches the caller as it is.
QVResult QVDevCtlJ2180::DoCheckReturnError(QVResult code) { return code; }

} // namespace qv
