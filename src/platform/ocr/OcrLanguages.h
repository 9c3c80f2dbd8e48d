// OCR language packages. A language package is an installed Tesseract traineddata file in
// the tessdata folder (TESSDATA_PREFIX when set, else Debian's folder for Tesseract 5); the
// base package is the script-and-orientation data that comes with the engine. One table
// maps the system's language ids to the extension applications' numbers (SDK ids), the
// engine's own numbers (library OCR ids) and Tesseract's names. The queries answer as if
// nothing were installed while the tessdata folder is missing. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/plist/PlistValue.h"

namespace qv::platform {

struct OcrLanguage {
    int id;                // the system's language id ("ID")
    int sdkId;             // "SDKLanguageID": the extension applications' language index
    int libOcrId;          // "LIBOCR_ID": the engine's number, kept in the scan settings
    const char* tesseract; // the traineddata file's name without ".traineddata"
    const char* name;      // "Name"
    bool markerOcr;        // "bMarkerOCR"
};

// The whole table, in the order the languages are listed.
std::span<const OcrLanguage> OcrLanguageTable();
// Tesseract's name for a library OCR id; empty when the id is unknown.
std::string TesseractLanguageForLibOcrID(int libOcrId);

// The tessdata folder as Tesseract finds it (not checked).
std::filesystem::path TessdataFolder();
// A readable regular file that starts with a traineddata archive's table of contents.
bool IsTraineddataFile(const std::filesystem::path& file);

// Finds the tessdata folder once; a missing folder is logged and tried again next time.
void loadOCRHandleModule();
// Forgets the folder (application end; tests that move TESSDATA_PREFIX).
void releaseOCRHandle();
// Whether the folder was found (what the settings windows ask).
bool isOCRHandleModuleLoaded();

// Number of installed languages.
int languageCount();
// Information of the index-th installed language, or of one language; nullopt (logged
// with its error code) when there is none. Keys "ID", "Name", "bMarkerOCR",
// "SDKLanguageID", "LIBOCR_ID".
std::optional<PlistDictionary> languageInfoInIndex(int index);
std::optional<PlistDictionary> languageInfoWithID(int languageId);
std::optional<PlistDictionary> languageInfoWithSDKID(int sdkId);
std::optional<PlistDictionary> languageInfoWithLIBOCRID(int libOcrId);
// True when the base package is installed.
bool languageCheckPakage();

bool isLanguagePackInstall(int languageId);

// --- quick menu and ocr set-up ---
// The engines in use, a bit set (0 while the tessdata folder is missing): bit 1 the engine
// itself, whose base package reads every script's orientation and the other languages;
// bit 0 it with an East Asian language (ids 1..4) installed. Bit 2 is not used here.
inline constexpr int kOcrEngineEastAsian = 1 << 0;
inline constexpr int kOcrEngineBase = 1 << 1;
int QvSvcGetEngineIDInUse();
// --- end quick menu and ocr set-up ---
// Conversions between the identifier kinds; 0 when the language is unknown or not installed.
int getLibOcrIDbyLanguageID(int languageId);
int languageMarkerOCRWithID(int languageId);
int getLanguageIDbyLibOcrID(int libOcrId);
int getSDKIDbyLibOcrID(int libOcrId);
int getLanguageIDByLanguageSDKID(int sdkId);
// The installed languages for the settings windows: {"ID", "Name", "bMarkerOCR" (boolean)},
// only those with marker OCR when markerOnly.
PlistArray createOCRLanguagesInfoByMarker(bool markerOnly);

} // namespace qv::platform
