// Builds the scan-settings snapshot QV_SCANNING_SETTING of a starting scan: the fields
// that come from the property array just written into the device, the values derived
// from them, and the marker-OCR and OCR-language choice. Pure functions over plain
// records; the scan start gathers the settings they need.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "devicectl/QVDevCtlRecords.h"
#include "scan/start/QVScanningSetting.h"

namespace qv::scan {

struct QVSnapshotInput {
    uint8_t hardwareType = 0;
    bool bookModeScan = false;
    bool eScan = false;
    long compressRates[5] = {-1, -1, -1, -1, -1}; // stored "Compress Rate 1".."5"; -1 absent
    long resolutionSetting = 0;  // the resolution setting the array was built with
    bool selectedOrganize = false;
    long continueScan = 0;       // "ContinueScan" of the application, else the family's profile key
    long unitProcessMode = 0;    // page-combining "Process Mode" (0 when unreadable)
    long unitPageSizeCode = 0;   // "Page Size Code"
    long unitSepaPageSizeCode = 0; // "Sepa Page Size Code"
};

// The JPEG quality value of a compression byte (rates 1..5; a stored value above 1024
// or a missing one gives the rate's default).
int32_t JpegQualityOfCompressLevel(uint8_t level, const long (&rates)[5]);

// Sets every field but the page-size doubles and iLargeCutMode from the array (count at
// most 255 entries) and in. The OCR fields are left to FillScanningSettingOcr.
void FillScanningSettingFromProperties(const QV_PROP* props, uint8_t count, const QVSnapshotInput& in,
                                       QV_SCANNING_SETTING* out);

// What the OCR choice asks about languages (product language ids).
struct QVOcrLanguageFacts {
    std::function<bool(int)> packageInstalled; // an OCR language package is installed
    std::function<bool(int)> supportsMarker;   // the language offers marker OCR
    std::function<int(int)> engineId;          // the OCR engine's id of the language
    int resourceLanguage = 10;                 // the language of the application language number
    int osLanguage = 10;                       // the operating system's language
};

// The OCR settings of the target (the application's value when readable, else the profile's).
struct QVOcrSettings {
    bool extApp = false;                  // the target is an extension application (200..299)
    std::optional<long> extSearchableLang; // "SearchableLang"
    long profileLanguage = 10;            // "PDFLagOcr"
    long markerOcr = 0;                   // "Marker OCR" / "DoMarkerOCR"
    long colorMode = 1, fileFormat = 1, searchable = 0, rotation = 0, firstPageOcr = 0, markerMode = 0;
    long pagesPerFile = 9999, pageSplit = 0;
    bool packageErrorShown = false;       // the base or language package error was shown in this job
    int appLanguage = 0;                  // LANG_ID
    bool englishVersion = false;
};

struct QVOcrChoice {
    bool marker = false;
    bool searchable = false;
    int language = 10;
    bool languagePackageExist = true; // cleared when the chosen language has no package
};

// getUseMarkerAndOCRLagForScan: the marker-OCR flag and the OCR language before the
// snapshot's own clearing rules.
QVOcrChoice ChooseMarkerAndOcrLanguage(const QVOcrSettings& s, const QVOcrLanguageFacts& facts);

// The OCR fields of the snapshot (needs iCardMode and iPaperType already set); the
// choice it made, after its clearing rules.
QVOcrChoice FillScanningSettingOcr(const QVOcrSettings& s, const QVOcrLanguageFacts& facts, uint8_t hardwareType,
                                   QV_SCANNING_SETTING* out);

} // namespace qv::scan
