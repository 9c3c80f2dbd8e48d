// The device properties of a scan: the 39 entries written into the active device before
// every start, built from a plain record of the settings that the start gathered (from the
// profile, or from the target extension application's settings file with the profile as
// fallback). The same function builds the eScan-mode array. Pure: it reads only its input.
#pragma once

#include <cstdint>
#include <optional>

#include "core/ResultCodes.h"
#include "devicectl/QVDevCtlRecords.h"
#include "scan/start/PaperSizes.h"

namespace qv::scan {

inline constexpr uint8_t kScanPropertyCount = 39;

// One setting under the reading rule: the extension application's value when the target
// is an extension application and the key can be read there, else the profile's.
struct QVSettingPair {
    std::optional<long> ext;
    long profile = 0;
    long get() const { return ext ? *ext : profile; }
};

// Everything the array is built from.
struct QVScanPropertyInput {
    // The job and the device.
    uint8_t hardwareType = 0;
    int langId = 0;               // the application language number
    bool eScan = false;           // build the eScan-mode array
    bool extApp = false;          // the target is an extension application ("E")
    bool cardMode = false;        // a linked extension application in card mode
    bool linked = false;          // automatic linking found a target (m_nExtAppIndex != 0)
    bool quickMenu = false;       // the UI coordinator's m_bQuickMenu
    bool bookModeScan = false;    // m_bBookModeScan
    bool resumed = false;         // m_bScanCanceled: the job resumes
    bool longPress = false;       // the active device's scan button was held down
    bool longPageSizeScan = false; // m_bLongPageSizeScan as the job holds it
    bool cameraDetect = false;    // m_bIsCameraDetect
    bool deviceSupportsEScan = false;
    bool needMultiFeedWindow = true; // the UI coordinator's isNeedOpenMultiFeedWindow
    bool preCorrectionForEScan = false; // the UI coordinator's isPreCorrectionEnableForEScan
    long firstConnectType = -1;   // application-wide "First Connect"
    bool cardCompressValid = false; // CARD_MODE_VALID of m_BizCardPropInfo
    uint8_t cardCompressLevel = 0;  // COMPRESS_LEVEL of m_BizCardPropInfo

    // The settings.
    QVSettingPair colorMode, fileFormat, resolution, darkMode, reduceBleedThrough, textOnly, blankSkip,
        highQuality, deskew, paperType, compression, scanningSide, rotation, documentUnite, bookDivideType,
        multiCrop, multiPreCorrection, bookPreCorrection, continueScan, startScanTime, timerScanTime;
    std::optional<long> extRemoveScanMode;     // "RemoveScanMode"
    std::optional<long> extContentCorrection;  // "ContentCorrection"
    long contentsCorrectionSetting = 0, contentsCorrectionType = 0;
    std::optional<long> extBrightness;         // "BWBrightness"
    long bwBrightnessSetting = 0, mmr2 = 0;
    long startScanSetting = 0;                 // "HW400 StartScan Setting"
    std::optional<long> extContinueScanMode;   // "ContinueScanMode"
    long continueScanSetting = 0, continueScanModeProfile = 0; // "HW400 ContinueScan Setting"/"Mode"
    std::optional<long> extPagesPerFile;       // "PDFPageDivide"
    long fileSplit = 0, splitPageNumber = 1;
    std::optional<long> extPaperSizeW730;      // "PaperSizeW730"
    QVSettingPair paperSize;                   // sheet-fed: "PaperSize" / "Page Size Code"
    long overheadPaperSize = 0;                // the profile's overhead "Page Size Code"
    std::optional<QVCustomPageSize> customSize; // the profile's custom size of the family
    std::optional<long> extMultiFeed;          // "MultiFeedControl"
    long mixedPaperSize = 0, mixedPaperSizeMultifeed = 0;
};

// What building the array decided for the job.
struct QVScanPropertyOutcome {
    int colorMode = 0, resolution = 0, scanSide = 0; // m_ScanSettingsForExtApp
    uint32_t pageSizeCode = 0;
    bool longPageSizeScan = false;
    int supportCustSize = 0;          // 0, 1 raised to the minimum, 2 cut to the maximum
    std::optional<int> scanMode;      // m_enumScanMode (set only for a job that is not resumed)
    bool checkTurnedPage = false;     // m_bCheckTurnedPage_Kavik (with scanMode)
    bool prepareTurnCamera = false;   // page-turn scanning: prepare the camera
    bool cardSplitPages = false;      // card mode: the profile's split goes to 1 and the next value
    long cardSplitPageNumber = 0;
};

// Fills props (room for kScanPropertyCount) and *count. 0, or kQVErrScanSetting when the
// paper size, the compression or the scan type is out of range (*count stays 0).
QVResult MakeScanPropertyArray(const QVScanPropertyInput& in, int scanType, QV_PROP* props, uint8_t* count,
                               QVScanPropertyOutcome* outcome);

// The black-and-white threshold of a brightness −5..5.
uint8_t MonoLevelOfBrightness(long brightness);
// Dots per inch of a resolution setting (1..5; the others 300, as 5).
uint16_t DpiOfResolution(long setting);
// The compression byte of a setting 1..5; 0 for any other value.
uint8_t CompressLevelOfSetting(long setting);

// A property value of an array: the first byte, the first 16-bit word, or the double.
const QV_PROP* FindProperty(const QV_PROP* props, uint8_t count, uint16_t id);
uint8_t PropertyByte(const QV_PROP& p);
uint16_t PropertyWord(const QV_PROP& p);
double PropertyDouble(const QV_PROP& p);

} // namespace qv::scan
