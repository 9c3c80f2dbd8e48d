// The quick menu's settings file: what the quick-menu program is told about the scan it
// receives (its parameter record, the document type the crop found, the carrier-sheet and
// crop settings, the usage record), written as a property list in the extension
// applications' temporary folder. Plain functions over plain records. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv {
class QVSheetImageArray;
}

namespace qv::app {

inline constexpr const char* kQuickMenuSettingFileName = "QuickMenuSettingFileFromQVInfo.plist";

// The quick-menu parameter record (filled by the quick menu's launch, kept between launches).
struct QVQuickMenuParam {
    uint8_t bDeleteFiles = 0;
    uint8_t bShowQMNextTime = 0;
    uint8_t ucHardWareType = 0;
    uint8_t bSizeLagerThanBiz = 0;
    uint8_t bDoubleScan = 0;
    int32_t iResolution = 0;
    std::vector<std::vector<std::string>> arrBizTempFile; // one array of paths per card output
};

// What the file says about the scan besides the record.
struct QuickMenuScanFacts {
    int32_t detectDocTypeInfo = 0;    // m_iDetectDocTypeInfo
    long csProcessMode = 0;           // "CS Process Mode"
    long csPageSizeCode = 0;          // "CS Page Size Code"
    long csSepaPageSizeCode = 0;      // "CS Sepa Page Size Code"
    bool a3Scanned = false;           // a sheet of the scan carries the A3 mark
    int32_t paperType = 0;            // of the scan's settings snapshot
    int32_t multiPreCorrection = 0;
    int32_t bookPreCorrection = 0;
    bool eScanMode = false;
    std::optional<platform::PlistValue> collectToolInfo; // the usage record, when there is one
};

// "Crop Mode": paper type 1 → 1, 2 → 2; type 0 → 1 with multi-document pre-correction,
// else 2 with book pre-correction, else none.
std::optional<int> QuickMenuCropMode(int32_t paperType, int32_t multiPreCorrection, int32_t bookPreCorrection);

// The file's dictionary; nullopt without the record.
std::optional<platform::PlistValue> QuickMenuSettings(const QVQuickMenuParam* param, const QuickMenuScanFacts& facts);

// The detected document-type value of a scan's sheets: the first sheet with a front or
// back image gives its front's (or, without a front image, its back's) value; for hardware
// types 31..40 and the pair codes 150 and above the first cut image of the first sheet
// with cut images gives it instead. nullopt when no sheet gives one.
std::optional<int32_t> DetectDocTypeInfo(const QVSheetImageArray& sheets, int hardwareType);
// Some sheet of the scan is an A3 carrier sheet.
bool SheetsCarryA3Mark(const QVSheetImageArray& sheets);

// Writes the file into the extension applications' temporary folder (made when missing);
// its path, or nullopt when the folder or the file could not be written (then no file is left).
std::optional<std::filesystem::path> WriteQuickMenuSettingFile(const platform::PlistValue& settings);
// Deletes a settings file handed to the quick menu: only the file of that name in our own
// temporary folder, never another path that a list may hold. True when it was deleted.
bool DeleteQuickMenuSettingFile(const std::string& path);

} // namespace qv::app
