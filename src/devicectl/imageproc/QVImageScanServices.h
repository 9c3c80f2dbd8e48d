// What the page image processing asks of the scan job controller: its sheet array, the
// page hand-off and a few settings of the running scan. The scan layer implements it
// beside QVScanControllerServices; tests install a fake. Called on the job's image thread
// unless noted.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/services/ScanControllerServices.h"
#include "devicectl/imageproc/QVSheetImageArray.h"

namespace qv {

class QVImageScanServices {
public:
    virtual ~QVImageScanServices() = default;
    // m_arrSheetImage with its counters.
    virtual QVSheetImageArray& sheetArray() = 0;
    // m_IMFRStartIndex: index in the sheet array of the batch's first sheet.
    virtual int32_t imfrStartIndex() = 0;
    // scanComplete:isLastPage:. A page of a multi-fed sheet (siIMFRStatus 2) is kept: the
    // controller moves the image and description out of the page's slots and owns them
    // from then on, blank faces included. Any other page's slots it may empty after use;
    // what is left in them the caller disposes.
    virtual uint32_t scanComplete(QV_PAGE_IMG* page, bool lastPage) = 0;
    // m_A3PageSizeProperty.
    virtual QV_A3_PAGESIZE_PROPERTY a3PageSizeProperty() = 0;
    // paperSizeWidth:Height:forPaperSizeCode:withDeviceType:, millimetres; 0 on success.
    virtual int paperSize(uint32_t pageSizeCode, uint32_t hardwareType, double* width, double* height) = 0;
    // The running scan's settings snapshot: iOCRLanguageID.
    virtual int32_t scanningOCRLanguageID() = 0;
    // The running scan's settings snapshot: iDocuniteMode (1 = document-unite mode).
    virtual int32_t scanningDocuniteMode() = 0;
    // invalidateFirstDocUniteSheetIMG: of the controller's crop process.
    virtual void invalidateFirstDocUniteSheetIMG(int32_t index) = 0;
    // m_arrBizTempFile and m_bTallovexHasBigPage.
    virtual void addBizTempFile(const std::filesystem::path& file) = 0;
    virtual void setTallovexHasBigPage(bool on) = 0;

    // --- the overhead scanner's crop list ---
    // writeSheetImgAndImgParamToCropPlist:withImageParam:withSheetImgIndex:withFace: of the
    // controller's crop process: the sheet's crop-info file for sheetIndex, with the book
    // model that its first book page carries saved beside it (and let go); false when
    // nothing was written.
    virtual bool writeSheetImgAndImgParamToCropPlist(QV_SHEET_IMG* sheet, const QVSVC_IMAGE_PARAMS* params,
                                                     long sheetIndex, bool face)
    {
        (void)sheet, (void)params, (void)sheetIndex, (void)face;
        return false;
    }

    // --- the kT300's carrier-sheet halves ---
    // setScanFlag: and m_iScanFinishFlag: 0 nothing held, 1 a first half of kind 2 held,
    // 2 one of kind 1, 3 the second half arrived.
    virtual void setScanFlag(int32_t flag) { (void)flag; }
    virtual int32_t scanFinishFlag() { return 0; }
    // setA3Image:withHandle: — keeps the first half's image (taken over) and a copy of its
    // description, disposing any earlier pair.
    virtual void setA3Image(QVIMG* image, ImageDescriptionHandle desc);
    // releaseA3Image: disposes the kept pair.
    virtual void releaseA3Image() {}
    // m_pImgPreviousFace and m_hPreviousFace: the kept pair, still the controller's.
    virtual QVIMG* previousFaceImage() { return nullptr; }
    virtual ImageDescriptionHandle previousFaceDesc() { return nullptr; }
};

// The published scan job controller seen with these needs; null when it offers none. The
// published object itself when it offers them (test fakes), else what the scan layer
// installed beside it.
QVImageScanServices* GetImageScanServices();
// Installed by the scan layer while its controller lives; null removes it. Any thread reads.
void SetImageScanServices(QVImageScanServices* services);

} // namespace qv
