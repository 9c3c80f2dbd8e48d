// Key numbers of the settings the scan start reads or changes, shared by its files.
#pragma once

#include <cstdint>

namespace qv::scan::keys {

// Profile keys the start names by number (the store names them only by number).
enum : uint32_t {
    kFileNamingMethod = 3,
    kFileIndexStart = 6,
    kButtonDefination = 9,
    kDocumentMode = 11,
    kSkipBlankPage = 12,
    kKatamukiHosei = 13,
    kMukiHosei = 14,
    kHighQualityImage = 15,
    kReduceBleedThrough = 16,
    kBWBrightnessSetting = 17,
    kFileSplit = 19,
    kSplitPageNumber = 20,
    kDoMarkerOCR = 21,
    kMarkerMode = 22,
    kPDFSearchable = 23,
    kPDFPageOcr = 24,
    kPaperType = 30,
    kBookDivideType = 31,
    kPreCorrection = 32,
    kMultiCrop = 33,
    kQTbl = 36,
    kContinueScan = 37,
    kContinueScanForJ2180 = 38,
    kFirstTimesScanInterval = 47,
    kSecondTimesScanInterval = 48,
    kHW400ContinueScanMode = 49,
    kHW400ContinueScanSetting = 50,
    kHW400StartScanSetting = 51,
    kDarkMode = 52,
    kContentsCorrectionSetting = 53,
    kContentsCorrectionType = 54,
    kDocumentUnite = 55,
    kCompressRate1 = 67,
    kAutoConnect = 76,
};

// Extension-application keys the settings layer names only by number.
enum : int {
    kExtTextOnly = 4,
    kExtBlankSkip = 5,
    kExtDeskew = 6,
    kExtRotation = 7,
    kExtHighQuality = 8,
    kExtPaperType = 11,
    kExtBookDivide = 12,
    kExtMultiCrop = 13,
    kExtBookPre = 14,
    kExtMultiPre = 15,
    kExtCompression = 16,
    kExtSearchable = 18,
    kExtOcrPage = 19,
    kExtPDFPageDivide = 24,
    kExtScanningSide = 25,
    kExtContinueScan = 26,
    kExtBWBrightness = 30,
    kExtMultiFeed = 31,
    kExtReduceBleed = 33,
    kExtStartScanTime = 41,
    kExtContinueScanMode = 42,
    kExtTimerScanTime = 43,
    kExtDarkMode = 44,
    kExtContentCorrection = 45,
    kExtAutoComposite = 47,
    kExtCarrierSheetMode = 49,
};

// Application-wide settings.
enum : int {
    kMainCheckGlazePaper = 99,
    kMainFirstConnect = 100,
    kMainCSCustomPagesizes = 125,
    kMainEScanMode = 129,
    kMainEScanModeForHW400 = 130,
};

} // namespace qv::scan::keys
