// What a scan job's reading and image threads ask of the scan job controller: the end of
// the job, the pages, the sheet array and the few controller members the loops read or
// write. The scan layer implements it on the same object it publishes as
// g_pScanControllerServices; tests install a recording fake.
//
// Every call here may come from a job thread while the main thread uses the controller,
// so an implementation guards the sheet array and these members itself.
#pragma once

#include <cstdint>

namespace qv {

struct QV_PAGE_IMG;
struct QV_SHEET_IMG;

class QVScanJobServices {
public:
    virtual ~QVScanJobServices() = default;

    // scanComplete:isLastPage: — a page (or, with a null page and last set, the end of a
    // good job); 0 or the page save's error.
    virtual uint32_t scanComplete(QV_PAGE_IMG* page, bool isLastPage) = 0;
    // occurScanError: — the end of a failed job; the answer is not looked at.
    virtual uint32_t occurScanError(uint32_t code) = 0;
    // getCropSheetImgIsValid: — the sheet already has valid crop output.
    virtual bool getCropSheetImgIsValid(QV_SHEET_IMG* sheet) = 0;
    // removeSheetImageWithIndex: — releases and removes the sheet at index; nothing when
    // the index is outside the array.
    virtual void removeSheetImageWithIndex(int index) = 0;

    // m_arrSheetImage: count, element (null outside), and placing a new sheet at index,
    // appended when the array holds no more than index records. The array owns it after.
    virtual int sheetImageCount() = 0;
    virtual QV_SHEET_IMG* sheetImageAtIndex(int index) = 0;
    virtual void insertSheetImage(QV_SHEET_IMG* sheet, int index) = 0;

    // Members the loops read or write.
    virtual int IMFRStartIndex() = 0;           // m_IMFRStartIndex
    virtual void setIMFRStartIndex(int index) = 0;
    virtual int IMFRScanCount() = 0;            // m_IMFRScanCount
    virtual int lastestScanCount() = 0;         // m_nLastestScanCount
    virtual void setLastestScanCount(int count) = 0;
    virtual bool isDeviceConnected() = 0;       // m_IsDeviceConnected
    virtual uint32_t PDFSimilarSize() = 0;      // m_ulPDFSimilarSize
    virtual bool PDFMakeThreadLock() = 0;       // m_bPDFMakeThreadLock
    virtual void setFaceOrBackErr(int which) = 0; // m_iFaceOrBackErr
    virtual bool continueScan() = 0;            // m_bContinueScan
};

// The scan job controller as the job threads see it; null until published.
extern QVScanJobServices* g_pScanJobServices;

} // namespace qv
