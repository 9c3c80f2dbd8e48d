// The J620 class as a whole: construction, initialisation with its colour profile and
// gamma tables, and the slots that do nothing for this family.
#include "drivers/escape/QVDevCtlJ620.h"

#include "devicectl/QvSvcColour.h"
#include "drivers/escape/EscapeMarker.h"
#include "platform/folders/Folders.h"

namespace qv {

QVDevCtlJ620::QVDevCtlJ620()
{
    m_pDocGammaLUT = nullptr;
    m_pBizCardGammaLUT = nullptr;
}

QVDevCtlJ620::~QVDevCtlJ620()
{
    // No page thread may outlive the object whose buffers it uses: unblock them, let the
    // job end, then join whatever is left.
    CancelReadImageData();
    EndScanJob(); // a job reads the tables released here
    EndScanningThread();
    QvSvcReleaseGammaLUT(m_pDocGammaLUT);
    QvSvcReleaseGammaLUT(m_pBizCardGammaLUT);
    m_pDocGammaLUT = m_pBizCardGammaLUT = nullptr;
}

QVResult QVDevCtlJ620::DoInitailize(std::string* profileName)
{
    static constexpr const char* fn = "QVDevCtlJ620::DoInitailize";
    escape::Marker marker(fn);
    if (!profileName)
        return kQVErrArgument;
    // The caller owns the name whatever follows.
    *profileName = DEVICE_CLR_FILE;
    const std::string doc = (platform::ResourcesFolder() / GAMMA_CONVERT_FILE).string();
    if (::QvSvcReadGammaLUTForDoc(doc.c_str(), &m_pDocGammaLUT) != 0) {
        Fail(fn, kQVErrGeneral, "ReadGammaLUTForDoc failed");
        return kQVErrGeneral;
    }
    const std::string biz = (platform::ResourcesFolder() / BIZCARD_GAMMA_CONVERT_FILE).string();
    if (::QvSvcReadGammaLUT(biz.c_str(), &m_pBizCardGammaLUT) != 0) {
        Fail(fn, kQVErrGeneral, "ReadGammaLUT failed");
        return kQVErrGeneral;
    }
    return 0;
}

QVResult QVDevCtlJ620::DoReleaseDevice() { return 0; }
QVResult QVDevCtlJ620::DoReadCustProps(uint16_t, QV_PROPVALUE*) { return kQVErrUnknownPropRead; }
QVResult QVDevCtlJ620::DoWriteCustProp(uint16_t, QV_PROPVALUE) { return kQVErrUnknownPropWrite; }
QVResult QVDevCtlJ620::DoScanDelay(bool, uint64_t*) { return 0; }
QVResult QVDevCtlJ620::DoStartImageProcessing(ImageDescription**, QV_IMAGE_PARAMS*) { return 0; }
QVResult QVDevCtlJ620::DoFinishImageProcessing() { return 0; }
QVResult QVDevCtlJ620::DoDistortion(QVIMG**, ImageDescription**, bool) { return 0; }
bool QVDevCtlJ620::IsA3CarrierSheetSize(uint32_t) { return false; }
// Creation passes a failed step's code through unchanged.
QVResult QVDevCtlJ620::DoCheckReturnError(QVResult code) { return code; }

} // namespace qv
