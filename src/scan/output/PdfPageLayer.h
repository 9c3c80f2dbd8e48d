// The PDF page layer: plain functions that open a result PDF under a free name with the
// product's Creator text, turn one scanned page into a page of it and into a one-page PDF
// file of its own, append a one-page PDF, and close the file; on the way they guard the
// free disk space and the two 1 GiB limits and keep the job's size estimates. They run on
// the thread that saves pages. The shared state they keep (Creator text, the last page's
// sizes, the throttle flag) lives in the published scan job controller; without one they
// still work and keep nothing.
//
// A result PDF holds no page data in memory: each page names its one-page file, whose
// data the writer copies when PDF_End writes the result. JPEG data is never decoded or
// encoded again on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "devicectl/imageproc/QVImageProcRecords.h"
#include "scan/output/QVPdfContext.h"

namespace qv::platform {
class PdfDocument;
}

namespace qv {

// Results of the layer.
inline constexpr int32_t kPdfErrNoFreeName = -37;    // name000.pdf .. name255.pdf all taken
inline constexpr uint32_t kPdfErrCompress = 9;       // the page could not be compressed (memory)
inline constexpr uint32_t kPdfErrFileTooLarge = 36;  // one PDF would pass 1 GiB
inline constexpr uint32_t kPdfErrJobTooLarge = 48;   // the job's files would pass 1 GiB
inline constexpr uint32_t kPdfErrCreate = 152;       // a PDF could not be created
inline constexpr int32_t kBitmapInfoMissing = 206;
// Sizes of the limits and reserves.
inline constexpr uint64_t kPdfSizeLimit = 0x40000000;  // 1 GiB, allowed exactly
inline constexpr uint64_t kFreeSpaceMargin = 5120;
// What a PDF takes beyond its pages' data, per page (objects, cross-reference entries):
// about 500 bytes, counted twice over.
inline constexpr uint64_t kPdfPageOverhead = 1024;
inline constexpr uint64_t kOcrReservePerPage = 102400;
inline constexpr uint64_t kMarkerOcrReserve = 0x200000;
inline constexpr uint64_t kThrottleThreshold = 0x20000000; // 512 MiB

// Page flags handed to PDF_AddImage.
enum QVPdfPageFlag { kPdfFlagSearchable = 0, kPdfFlagSystemDisk = 1, kPdfFlagFirstPageOcr = 2, kPdfFlagMarkerOcr = 3 };

// A raw one-bit image as the PDF layer reads it.
struct QVBitmapInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerComponent = 1;
    uint32_t bitsPerPixel = 1;
    uint32_t bytesPerRow = 0;
    uint32_t dataSize = 0;
    const uint8_t* data = nullptr;
    uint32_t bitmapInfo = 0;
};

// The Creator text of the job's PDF files: the product text ("... Quality for e-Scan" in
// eScan mode) and the model text, each once.
std::string PdfCreatorText();

// Opens a result PDF at *url; a taken name becomes name000.pdf .. name255.pdf (the free one
// replaces *url). *context is set. 0, -50 (no url or folder), -37, or a file result.
int32_t PDF_Start(std::filesystem::path* url, QVPdfContext** context);

// Adds page to the result PDF and writes its one-page PDF at *onePage (may be null).
// *saveFolder is consumed by the free-space lookup. flags may be null (4 bytes). When the
// save folder went away (or can no longer be looked into) or its disk is short of room, the
// page still goes in and the folder's failure is answered (-43, -5000 or -34 as 32 bits;
// FolderCannotTakeResult says so). *saveFolderFull (may be null) tells whether it was -34.
uint32_t PDF_AddImage(QVPdfContext* context, QV_PAGE_IMG* page, uint32_t quality, uint32_t* sizeEstimate,
                      uint32_t closedFilesTotal, uint64_t* diskEstimate, std::filesystem::path* saveFolder,
                      std::filesystem::path* onePage, const uint8_t* flags, uint32_t pageNumber,
                      bool* saveFolderFull = nullptr);
// Writes only the page's one-page PDF (pages combined later).
uint32_t PDF_AddImageForAfterDo(QV_PAGE_IMG* page, uint32_t quality, uint32_t* sizeEstimate,
                                uint32_t closedFilesTotal, std::filesystem::path* onePage);
// Appends the first page of the one-page PDF to the open result PDF. On a failure at the
// first page of a file the result PDF is closed and its working copy (the last entry of the
// controller's m_aFileURL) removed. 0, 38 or 0xD0040028.
uint32_t PDF_AddPageByFile(QVPdfContext** context, const std::filesystem::path& onePage, int32_t ocrLanguageId,
                           uint32_t pagesPerFile, uint32_t pageNumber, const std::filesystem::path& targetVolumeFile);
// Writes and closes the result PDF and clears *context. 0 or a file result (-34 disk full).
int32_t PDF_End(QVPdfContext** context);
// Writes a result PDF made elsewhere (a combined or a searchable one) at its name or, when
// someone else took that name meanwhile, at the first free of name000.pdf .. name255.pdf, as
// PDF_End does: the job's lists follow it to the name it took and the file written is
// recorded as the job's. 0 or the save's error (an errno, or a negative PDF error).
int32_t SaveResultPdf(platform::PdfDocument& doc);
// PDF_End for a result whose pages must not be lost: when its own folder cannot take it
// (gone -43, refused -5000, full -34), it goes into the first of the folders elsewhere
// that can (made when missing), under its own name or the first free numbered one, and
// *keptAs names that file. When none takes it, its one-page files are kept in a folder
// of their own made in pagesIn ("Kept pages of <name>"), named by *pagesKeptIn.
// The result is the failure in its own folder (0 when it was written there).
int32_t PDF_EndKeeping(QVPdfContext** context, const std::vector<std::filesystem::path>& elsewhere,
                       std::filesystem::path* keptAs, const std::filesystem::path& pagesIn = {},
                       std::filesystem::path* pagesKeptIn = nullptr);
// Whether a result that PDF_EndKeeping answered with rc went elsewhere for its folder's sake.
bool FolderCannotTakeResult(int32_t rc);
// Free bytes of the volume holding *url (an existing item); *url is cleared. 0, -50, -43
// or a file result.
int16_t GetVolumeInfo(std::filesystem::path* url, uint64_t* freeBytes);
// The bitmap of a raw one-bit image. 0 or 206.
int32_t readBitmapInfo(const QVIMG* image, QVBitmapInfo* bi);

} // namespace qv
