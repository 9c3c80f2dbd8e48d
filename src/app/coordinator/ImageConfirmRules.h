// The rules of the step after an overhead-scanner or document-unite scan: how the scan's
// pages are handled (crop-mode choice, image confirmation, combining), the crop-info files
// the confirmation helper reads, the result codes its answers and the combining become,
// the helper's arguments, and the names the rename panel proposes and generates. Plain
// functions, so the coordinator and the tests share them. Any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::app {

// The handling method: 0 none, 1 the user chooses in the crop-mode choice window, 2 documents,
// 3 book. Only the overhead scanner (hardware types 40..149) with scanned sheets has one.
int ImageHandleMethod(int hardwareType, bool hasSheets, int paperType);
// Whether the method holds the scan for a window or the helper: the choice window, or the
// confirmation of documents or of a book when its pre-correction is on.
bool ImageHandleHoldsScan(int method, int multiPreCorrection, int bookPreCorrection);
// Whether a scan without a handling method combines its cropped files first (document unite
// of the portable models, pages scanned, neither marker OCR nor a searchable PDF).
bool DocumentUniteCombines(int hardwareType, int docuniteMode, uint32_t scannedSheets, int markerOCR,
                           int searchablePDF);

// The crop-info files in folder: "CropInfo_<n>.plist", sorted by n as an integer. nullopt
// when the folder is missing or holds none.
std::optional<std::vector<std::filesystem::path>> ListCropInfoFiles(const std::filesystem::path& folder);
// sortByCropFileName: the order of two crop-info files by the integer after "CropInfo_" in
// their names without extension (a name without digits there counts as 0).
bool CropFileNameLess(const std::filesystem::path& a, const std::filesystem::path& b);

// The scan's last result for a confirmation helper's result code c (not 0).
uint32_t ImageConfirmErrorResult(uint32_t c);
// The scan's last result for a combining result r: the combining's own codes as they are,
// any other as 0xB002 and its low 16 bits.
bool IsOwnCombineCode(int32_t r);
uint32_t CombineErrorResult(int32_t r);

// The helper's arguments after its program: the crop-info files, the confirmation type, the
// OCR language ("%ld"), the OCR open mode ("%d") and "1"/"0" for SSE2.
std::vector<std::string> ImageConfirmArguments(const std::vector<std::filesystem::path>& cropInfo,
                                               const std::string& confirmType, long ocrLanguage, int ocrOpenMode,
                                               bool sse2);
// The product language for the helper's OCR: the system's language when its package is
// installed, else the interface language's resource language when installed, else English.
template <class Installed>
int ImageConfirmLanguage(int systemLanguage, int interfaceLanguage, Installed installed)
{
    if (installed(systemLanguage))
        return systemLanguage;
    if (installed(interfaceLanguage))
        return interfaceLanguage;
    return 10;
}

// The rename panel's first proposal: the custom name when there is one, else the first
// file's name without extension, cut to stampLength characters for the date methods.
std::string RenameProposal(int method, const std::optional<std::string>& customName, std::string_view firstStem,
                           size_t stampLength);
// The name the panel's delegate generates: year, month (1..12), day, hour, minute and second
// without leading zeros, then the high and the low 32-bit half of the microsecond counter.
std::string GeneratedPanelName(const std::tm& local, uint64_t microseconds);
// panel:userEnteredFilename:confirmed: — typed as it is when it holds more than white space,
// the scan made exactly one file and the chosen path is not that file; else generated.
std::string PanelUserEnteredFilename(const std::string& typed, const std::vector<std::filesystem::path>& files,
                                     const std::filesystem::path& chosen, const std::string& generated);

// The error window's number on an occupancy report: the cloud service's occupancy gives
// ownNumber; a mobile device's gives 56 while the other party is using the scanner right now
// (occupancy status 0), else 55.
int OccupyErrorNumber(bool cloud, int occupyStatus, int ownNumber);

} // namespace qv::app
