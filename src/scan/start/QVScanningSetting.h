// The scan-settings snapshot of a running scan, taken when the scan starts from the
// properties just written into the device and from the settings store, so that page
// intake, the finish, the crop exchange and the scan-time windows need not open the
// store again. Fields in the order of the design.
#pragma once

#include <cstdint>

namespace qv {

struct QV_SCANNING_SETTING {
    int32_t iCMCompressQTbl = 0;   // business-card compression byte
    int32_t iCardMode = 0;         // 1: card mode of the card filing application
    int32_t iColorMode = 0;        // the colour-mode setting (property + 1)
    int32_t iCompressQTbl = 0;     // JPEG quality value of the compression rate
    int32_t iFileFormat = 0;       // 1 PDF, other JPEG
    int32_t iMojikukiri = 0;       // text-only document
    int32_t iMonoLevel = 0;        // black-and-white threshold
    int32_t iPageSizeCode = 0;
    double dPageSizeHeight = 0;    // set by the crop exchange only
    double dPageSizeWidth = 0;
    int32_t iResolution = 0;       // the resolution setting 1..5
    int32_t iScanMode = 0;         // 1 both sides, 2 front side
    int32_t iKatamukihosei = 0;
    int32_t iIsDoMukihosei = 0;
    int32_t iIsDoMarkerOCR = 0;
    int32_t iIsDoSearchablePDF = 0;
    int32_t iOCRLanguageID = 0;
    int32_t iResourceID = 0;       // the application language number
    uint8_t bIsEnglishVersion = 0;
    int32_t iOCRMode = 0;
    int32_t iSearchablePDFMode = 0;
    int32_t iPageSplitCnt = 0;
    int32_t iPageCntSplit = 0;
    int32_t iContinueScan = 0;
    int32_t iContinue4J2180 = 0;
    int32_t iPaperType = 0;        // 0 document, 1 several documents, 2 book
    int32_t iBookDivideType = 0;
    int32_t iMultiPreCorrection = 0;
    int32_t iMultiCrop = 0;
    int32_t iBookPreCorrection = 0;
    int32_t iStartScanSetting = 0;
    int32_t iStartScanTime = 0;
    int32_t iContinueScanSetting = 0;
    int32_t iContinueScanMode = 0;
    int32_t iContinueScanTime = 0;
    int32_t iCropModeForPlist = 0;
    int32_t iConfirmWindowStatus = 0;
    int32_t iSeletedOrganize = 0;
    int32_t iDarkMode = 0;
    int32_t iContentsCorrection = 0;
    int32_t iMukihoseiMode = 0;
    int32_t iDocuniteMode = 0;
    int32_t iBlankSkip = 0;
    int32_t iUintProcessMode = 0;
    int32_t iEScanMode = 0;        // 1 in eScan mode
    int32_t iReduceBleedThrough = 0;
    int32_t iMultiFeed = 0;
    int32_t iUintProcessPageSize = 0;
    int32_t iSenmeiHosei = 0;
    int32_t iLargeCutMode = 0;     // nothing sets it
    int32_t iDoContentsCorrection = 0;
    int32_t iRename = 0;           // 1 once the finish hands the files to the rename step
};

} // namespace qv
