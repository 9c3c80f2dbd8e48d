/*
 * Passes the calls of a running scan job on to the controller it was constructed with, mostly by
 * reading or writing a single controller member. The methods with code of their own adapt
 * arguments and results: they narrow types, turn handles into pointers, drop negative indexes or
 * skip a crop process that does not exist. The controller is held by reference and must outlive
 * this object. The plain forwards take no lock here; the temporary-file list is the one place that
 * does.
 */
#include "scan/controller/QVScanJobHandOff.h"

#include "scan/controller/QVScanController.h"
#include "scan/crop/QVCropProcess.h"

namespace qv {

QVSheetImageArray& QVScanJobHandOff::sheetArray() { return m_c.m_arrSheetImage; }
int32_t QVScanJobHandOff::imfrStartIndex() { return m_c.m_IMFRStartIndex; }
uint32_t QVScanJobHandOff::scanComplete(QV_PAGE_IMG* page, bool lastPage) { return m_c.scanComplete(page, lastPage); }
QV_A3_PAGESIZE_PROPERTY QVScanJobHandOff::a3PageSizeProperty() { return m_c.m_A3PageSizeProperty; }

// The controller takes the output pointers first, and its nonzero results all become -1. The
// hardware type is cut to 8 bits, so 300 would arrive as 44.
int QVScanJobHandOff::paperSize(uint32_t pageSizeCode, uint32_t hardwareType, double* width, double* height)
{
    return m_c.paperSizeWidthHeight(width, height, pageSizeCode, uint8_t(hardwareType)) == 0 ? 0 : -1;
}

int32_t QVScanJobHandOff::scanningOCRLanguageID() { return m_c.m_ScanningSettingForQVCrop.iOCRLanguageID; }
int32_t QVScanJobHandOff::scanningDocuniteMode() { return m_c.m_ScanningSettingForQVCrop.iDocuniteMode; }

void QVScanJobHandOff::invalidateFirstDocUniteSheetIMG(int32_t index)
{
    if (m_c.m_cropProcess)
        m_c.m_cropProcess->invalidateFirstDocUniteSheetIMG(index);
}

// The append happens under the global image-array lock, so it cannot interleave with other code
// that holds that lock.
void QVScanJobHandOff::addBizTempFile(const std::filesystem::path& file)
{
    std::lock_guard lock(*g_imgArrayLock);
    m_c.m_arrBizTempFile.push_back(file);
}

void QVScanJobHandOff::setTallovexHasBigPage(bool on) { m_c.m_bTallovexHasBigPage = on; }

bool QVScanJobHandOff::writeSheetImgAndImgParamToCropPlist(QV_SHEET_IMG* sheet, const QVSVC_IMAGE_PARAMS* params,
                                                           long sheetIndex, bool face)
{
    return m_c.writeSheetImgAndImgParamToCropPlist(sheet, params, sheetIndex, face);
}
void QVScanJobHandOff::setScanFlag(int32_t flag) { m_c.setScanFlag(flag); }
int32_t QVScanJobHandOff::scanFinishFlag() { return m_c.m_iScanFinishFlag; }

// The handle points to a description pointer; a null handle and a handle to null both arrive as a
// null description.
void QVScanJobHandOff::setA3Image(QVIMG* image, ImageDescriptionHandle desc)
{
    m_c.setA3Image(QvImgPtr(image), desc && *desc ? *desc : nullptr);
}

void QVScanJobHandOff::releaseA3Image() { m_c.releaseA3Image(); }
QVIMG* QVScanJobHandOff::previousFaceImage() { return m_c.m_pImgPreviousFace.get(); }

// The handle is the address of a member, so it lives no longer than this object, and a later call
// that finds a description rewrites what it points to.
ImageDescriptionHandle QVScanJobHandOff::previousFaceDesc()
{
    if (!m_c.m_hPreviousFace)
        return nullptr;
    m_previousDesc = &*m_c.m_hPreviousFace;
    return &m_previousDesc;
}

uint32_t QVScanJobHandOff::occurScanError(uint32_t code) { return m_c.occurScanError(code); }

// A static check, so it works without a crop process.
bool QVScanJobHandOff::getCropSheetImgIsValid(QV_SHEET_IMG* sheet) { return QVCropProcess::getSheetImgIsValid(sheet); }

// A negative index must stop here: cast to size_t, -1 would become the largest index.
void QVScanJobHandOff::removeSheetImageWithIndex(int index)
{
    if (index >= 0)
        m_c.removeSheetImageWithIndex(size_t(index));
}

void QVScanJobHandOff::setIMFRStartIndex(int32_t index) { m_c.m_IMFRStartIndex = index; }
int32_t QVScanJobHandOff::imfrScanCount() { return m_c.m_IMFRScanCount; }
bool QVScanJobHandOff::isDeviceConnected() { return m_c.m_IsDeviceConnected; }
uint32_t QVScanJobHandOff::pdfSimilarSize() { return m_c.m_ulPDFSimilarSize; }
bool QVScanJobHandOff::pdfMakeThreadLock() { return m_c.m_bPDFMakeThreadLock; }
void QVScanJobHandOff::setFaceOrBackErr(int32_t which) { m_c.m_iFaceOrBackErr = which; }
bool QVScanJobHandOff::continueScan() { return m_c.m_bContinueScan; }
int32_t QVScanJobHandOff::continueFeeding() { return m_c.m_ScanningSettingForQVCrop.iContinue4J2180; }
bool QVScanJobHandOff::errorContinueScan() { return m_c.m_bErrorContinueScan; }
// Clears without a condition, while the controller's method of this name first tests the slot-1
// device.
void QVScanJobHandOff::resetErrorContinueScan() { m_c.m_bErrorContinueScan = false; }
int32_t QVScanJobHandOff::scanMode() { return m_c.m_enumScanMode; }
int32_t QVScanJobHandOff::timerScanFlag() { return m_c.m_iTimerScanFlag.load(); }
// Clears just the given bits in one atomic step: flag 7 with bits 2 leaves 5, and bits set
// meanwhile by another thread survive.
void QVScanJobHandOff::clearTimerScanFlag(int32_t bits) { m_c.m_iTimerScanFlag.fetch_and(~bits); }
int32_t QVScanJobHandOff::timerScanStopFlag() { return m_c.m_iTimerScanStopFlag; }
bool QVScanJobHandOff::checkTurnedPage() { return m_c.m_bCheckTurnedPage_Kavik; }
void QVScanJobHandOff::setCheckTurnedPage(bool on) { m_c.m_bCheckTurnedPage_Kavik = on; }
bool QVScanJobHandOff::checkReflection() { return m_c.m_bCheckReflection_Kavik; }
int32_t QVScanJobHandOff::continueScanSetting() { return m_c.m_ScanningSettingForQVCrop.iContinueScan; }

} // namespace qv
