// What the three page saves of the scan job controller share: the settings they read from
// the running scan's snapshot, the sheet a page belongs to, the folders, the JPEG output
// and the preview rule. Called on the thread that saves pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "devicectl/imageproc/QVImageProcRecords.h"

namespace qv {

class QVScanController;

inline constexpr uint32_t kNoSplitPagesPerFile = 9999;
inline constexpr uint32_t kMaxPagesPerPdf = 1000;
inline constexpr uint32_t kJobSizeLimit = 0x40000000; // 1 GiB, allowed exactly
inline constexpr uint32_t kUIErrFolderUrl = 9;

// Temporary folders of a job's output.
inline constexpr const char* kResultFilesFolder = "ResultFiles";
inline constexpr const char* kSearchablePDFFolder = "SearchablePDFFiles";
inline constexpr const char* kCardModeResultFolder = "CardModeResultFiles";

// The output settings of the running scan, as its snapshot holds them.
struct IntakeSettings {
    bool pdf = true;
    uint32_t quality = 0;
    bool split = false;
    uint32_t pagesPerFile = 1; // 1 for JPEG, the split count, or 9999 without split
    bool searchable = false;
    bool firstPageOcr = false;
    bool markerOcr = false;
    bool cardMode = false;
};
IntakeSettings ReadIntakeSettings(const QVScanController& c);

// The OCR helper takes the job's pages (checkIsDoOCR).
bool IsDoOCR(const QVScanController& c);

// The sheet record of the page being saved: the sheet the active device is processing,
// else the one at m_IMFRStartIndex + m_nLastestScanCount; null when there is none.
std::shared_ptr<QV_SHEET_IMG> IntakeSheet(QVScanController& c);

// A temporary folder of the job; 0, 9 when no path came back, or the folder's error.
uint32_t IntakeTempFolder(const char* name, std::filesystem::path* folder);
// The destination of result files: the card-mode folder or the save folder. 0 or 9.
uint32_t IntakeDestination(QVScanController& c, const IntakeSettings& s, std::filesystem::path* folder);

// Compresses the page at the snapshot's quality and disposes of its image. 0, 9 or
// 0xF0000001.
uint32_t CompressPage(QV_PAGE_IMG* page, uint32_t quality, std::vector<uint8_t>* jpeg);
// The comment of the job's JPEG files (product text and model text, at most 127 bytes).
std::string JpegComment();
// Writes a JPEG file with the comment. firstWrite: the one-page file (access denied is
// then "folder refused"). 0, 38, 152 or the framework's error.
uint32_t WriteJpegFile(const std::filesystem::path& file, const std::vector<uint8_t>& jpeg, bool firstWrite);

// Records the page's one-page file in its crop output or its sheet, and counts it.
void RecordOnePage(QV_PAGE_IMG* page, QV_SHEET_IMG* sheet, const std::filesystem::path& onePage);
// The preview rule of a saved page. normalSave applies the carrier-sheet conditions.
void TakePreview(QVScanController& c, const QV_PAGE_IMG* page, const QV_SHEET_IMG* sheet, bool normalSave);

} // namespace qv
