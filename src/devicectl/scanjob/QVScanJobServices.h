// What a scan job's reading and image threads ask of the scan job controller beyond the
// page image processing's needs (QVImageScanServices: sheet array, page hand-off, start
// index): the report of a failed job, the failed sheet's clean-up and the few controller
// members the loops read or write. The scan layer implements it on the object it
// publishes as g_pScanControllerServices; tests install a recording fake.
//
// Any job thread may call these while the main thread uses the controller, so an
// implementation guards what they touch.
#pragma once

#include <cstdint>

#include "core/ResultCodes.h"

namespace qv {

struct QV_SHEET_IMG;

class QVScanJobServices {
public:
    virtual ~QVScanJobServices() = default;

    // occurScanError: — the end of a failed job; the answer is not looked at.
    virtual uint32_t occurScanError(uint32_t code) = 0;
    // getCropSheetImgIsValid: — the sheet already has valid crop output.
    virtual bool getCropSheetImgIsValid(QV_SHEET_IMG* sheet) = 0;
    // removeSheetImageWithIndex: — releases the sheet at index with its files; nothing
    // when the index is outside the sheet array.
    virtual void removeSheetImageWithIndex(int index) = 0;

    virtual void setIMFRStartIndex(int32_t index) = 0; // m_IMFRStartIndex
    virtual int32_t imfrScanCount() = 0;                // m_IMFRScanCount
    virtual bool isDeviceConnected() = 0;               // m_IsDeviceConnected
    virtual uint32_t pdfSimilarSize() = 0;              // m_ulPDFSimilarSize
    virtual bool pdfMakeThreadLock() = 0;               // m_bPDFMakeThreadLock
    virtual void setFaceOrBackErr(int32_t which) = 0;   // m_iFaceOrBackErr
    virtual bool continueScan() = 0;                    // m_bContinueScan

    // --- the portable scanners' loops ---
    // m_ScanningSettingForQVCrop.iContinue4J2180: 0 reads one sheet per job.
    virtual int32_t continueFeeding() { return 0; }
    // m_bErrorContinueScan, and resetErrorContinueScan: the Wi-Fi kT300's continued scan
    // whose scanner job failed before.
    virtual bool errorContinueScan() { return false; }
    virtual void resetErrorContinueScan() {}

    // --- the overhead scanner's book-scan loop ---
    virtual int32_t scanMode() { return 0; } // m_enumScanMode: 1 timer scan
    // m_iTimerScanFlag: bit 0 arm, bit 1 scan; the loop clears bits one atomic step at a time.
    virtual int32_t timerScanFlag() { return 0; }
    virtual void clearTimerScanFlag(int32_t bits) { (void)bits; }
    virtual int32_t timerScanStopFlag() { return 0; }  // m_iTimerScanStopFlag
    virtual bool checkTurnedPage() { return false; }   // m_bCheckTurnedPage_Kavik
    virtual void setCheckTurnedPage(bool on) { (void)on; }
    virtual bool checkReflection() { return false; }   // m_bCheckReflection_Kavik
    // m_ScanningSettingForQVCrop.iContinueScan: 0 ends a job that is not a timer scan after a page.
    virtual int32_t continueScanSetting() { return 0; }
};

// The published scan job controller seen with these needs; null when it offers none. The
// published object itself when it offers them (test fakes), else what the scan layer
// installed beside it.
QVScanJobServices* GetScanJobServices();
// Installed by the scan layer while its controller lives; null removes it. Any thread reads.
void SetScanJobServices(QVScanJobServices* services);
// Any thread: hands a job's failure to that controller, when there is one.
void ReportJobError(QVResult code);

} // namespace qv
