// The job's sheet records after the scan: dropping sheets that produced nothing, freeing
// sheets with or without their files, status marks for a continued scan, the counts of
// the multi-feed review, and the questions the finish asks of the sheets (crop failures,
// which scanners made them, the business-card files). Plain functions over the sheet
// array; the scan job controller's methods of the same names call them.
//
// Files are removed only when the run-time switch "DeleteFileMode" is off; a sheet's
// files that the document organiser takes over (keptForOrganizer) stay as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "devicectl/imageproc/QVSheetImageArray.h"

namespace qv {

// The temporary folders of a job, removed with the sheets at its end.
inline constexpr const char* kJobTempFolders[] = {"ScanFiles",           "IMFRFiles",          "ResultFiles",
                                                  "CardModeResultFiles", "SearchablePDFFiles", "MarkerOCRFiles"};

// Sheet statuses the controller sets and reads.
inline constexpr uint32_t kSheetMultiFeed = 2;
inline constexpr uint32_t kSheetContinue = 3;
inline constexpr uint32_t kSheetRepeat = 4;
inline constexpr uint32_t kSheetKept = 5;

// Whether the sheet has a back face (a two-sided scan kept its back).
bool SheetHasBack(const QV_SHEET_IMG& sheet);
// A sheet that produced nothing: no previews, no blank face and no crops.
bool IsEmptySheet(const QV_SHEET_IMG& sheet);

// Releases every file URL of the sheet, its crop positions and crop outputs; the files
// (scan files, previews, card images, one-page results, crop outputs) go from disk when
// deleteFiles is set.
void FreeSheetFiles(QV_SHEET_IMG& sheet, bool deleteFiles);

// cleanSheetArray: drops the empty sheets with their files.
void CleanSheetArray(QVSheetImageArray& sheets);
// releaseSheetArray:: frees every sheet from the front; with removeFolders also the job's
// temporary folders.
void ReleaseSheetArray(QVSheetImageArray& sheets, bool removeFolders, bool keptForOrganizer);
// removeSheetImageWithIndex:: frees one sheet dropped during the job; only its card
// images go from disk (the back one not when the organiser keeps it). Any thread.
void RemoveSheetImageWithIndex(QVSheetImageArray& sheets, size_t index, bool keptForOrganizer);

// setSheetIMGStatusWhenContinueScan.
void SetSheetIMGStatusWhenContinueScan(QVSheetImageArray& sheets);
// countIMFROccurPages:continuePages:repeatPages:forScanCount:: sheets with status 2, and
// with status 3 and 4 (of scan count scanCount when it is not 0). Outputs may be null and
// are untouched when there are no sheets.
void CountIMFROccurPages(const QVSheetImageArray& sheets, uint32_t* multiFeed, uint32_t* continued,
                         uint32_t* repeated, uint32_t scanCount);

// isCropFailed: any sheet's automatic crop failed on a face that counts.
bool IsCropFailed(const QVSheetImageArray& sheets);
// checkIsAllW730AndJ2Files:: 0 only overhead-scanner sheets, 1 only sheet-fed sheets with
// content, 2 both, 3 none.
int CheckIsAllW730AndJ2Files(const std::vector<std::shared_ptr<QV_SHEET_IMG>>& sheets);
std::vector<std::shared_ptr<QV_SHEET_IMG>> SheetsOf(const QVSheetImageArray& sheets);

// getTallovexFilesForQM: the business-card files, one entry per card (one or two files).
// False, with *out untouched, when there are no sheets.
using BizFileList = std::vector<std::vector<std::filesystem::path>>;
bool TallovexFiles(const QVSheetImageArray& sheets, BizFileList* out);

// removeAndReleaseSheetImgForCombineCard:: after its cards went into result files; the
// card images stay on disk when they go to the quick menu.
void RemoveAndReleaseSheetImgForCombineCard(QV_SHEET_IMG* sheet, bool cardsToQuickMenu, bool keptForOrganizer);

} // namespace qv
