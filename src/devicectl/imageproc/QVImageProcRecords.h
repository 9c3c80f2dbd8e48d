// Records of the page image processing: the per-sheet input built by the image thread,
// the sheet record the reading thread adds for each sheet, and the page record handed to
// the scan job controller. They hold pointers, so they keep their field order, not the
// byte offsets of the original layout.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/imaging/QvBookModel.h"
#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvSvcTypes.h"

namespace qv {

using ::BLANK_PAPER_INFO;
using ::QV_A3_PAGESIZE_PROPERTY;
using ::QVSVC_IMAGE_PARAMS;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// A JPEG stream in a malloc'd block.
using JpegPtr = std::unique_ptr<uint8_t, FreeDeleter>;

struct QV_IMAGE_PARAMS {
    char* pFaceData = nullptr; // malloc'd; DoImageProcess frees it
    char* pBackData = nullptr; // malloc'd; DoImageProcess frees it
    uint32_t ulFaceSize = 0;
    uint32_t ulBackSize = 0;
    bool bDoubleFace = false;
    uint16_t uiXRes = 0;
    uint16_t uiYRes = 0;
    uint32_t ulPaperLength = 0; // low 16 bits: the page height in lines
    uint8_t ucColorMode = 0;
    uint8_t ucMonoLevel = 0;
    bool bBlankSkip = false;
    bool bKatamuki = false;  // deskew
    bool bMukihosei = false; // orientation
    uint8_t ucCompressLevel = 0;
    BLANK_PAPER_INFO stBlankPaperInfo{};
    void* pOptionParams = nullptr;
};

// The crop output of one page (crop variants).
struct QV_CROP_IMAGE {
    std::filesystem::path urlIMFRImage;
    std::filesystem::path urlCardImage;
    std::filesystem::path urlExtra;
    QV_DOC_POS* pCropPos = nullptr;
    uint8_t bCropFailed = 0;
    uint8_t bIsWhite = 0;
    uint8_t bBigCard = 0;
    uint64_t ullPaperResultSize = 0;
    // The book model of the sheet, on the first book page only; the crop process saves it
    // into the crop-info folder and lets it go.
    std::unique_ptr<tagBOOK_MODEL> pBookModel;
};

// Frees a crop output, first removing its files when deleteFiles is set; null is ignored.
void ReleasePageImage(QV_CROP_IMAGE* image, bool deleteFiles);

// One sheet read; zero when made, then owned by the scan job controller's sheet array.
struct QV_SHEET_IMG {
    std::vector<QV_CROP_IMAGE*> arrFacePageImg;
    std::vector<QV_CROP_IMAGE*> arrBackPageImg;
    std::filesystem::path urlFaceIMFRImage;
    std::filesystem::path urlBackIMFRImage;
    std::filesystem::path urlFaceCardImage;
    std::filesystem::path urlBackCardImage;
    std::filesystem::path urlFaceCropImage;
    std::filesystem::path urlBackCropImage;
    std::filesystem::path urlFaceScanFile;
    std::filesystem::path urlBackScanFile;
    QV_DOC_POS* pFaceCropPos = nullptr; // heap block, freed with the sheet
    QV_DOC_POS* pBackCropPos = nullptr;
    uint32_t ulStatus = 0; // 1 first scan, 2 multi-feed, 3 later scan, 4 and 5 the controller's
    uint32_t ulScanCount = 0;
    uint8_t bCarrierSheet = 0;
    uint32_t ulPageCount = 0;
    uint32_t ulHardWareType = 0;
    uint8_t ucCropMode = 0;
    uint8_t bFaceBlank = 0;
    uint8_t bBackBlank = 0;
    uint8_t bFaceCropFailed = 0;
    uint8_t bBackCropFailed = 0;
    uint8_t bFaceBigCard = 0;
    uint8_t bBackBigCard = 0;
    uint32_t reserved = 0;
    uint32_t ulA3Separate = 0;
    uint32_t ulCarrierKind = 1;
    uint8_t bA3FirstHalf = 0;
    uint8_t bFaceEditConfirmed = 0;
    uint8_t bBackEditConfirmed = 0;
    uint32_t FacePaperResultSize[2] = {};
    uint32_t BackPaperResultSize[2] = {};
    uint32_t ulUnitedWithPrevious = 0;

    QV_SHEET_IMG() = default;
    ~QV_SHEET_IMG();
    QV_SHEET_IMG(const QV_SHEET_IMG&) = delete;
    QV_SHEET_IMG& operator=(const QV_SHEET_IMG&) = delete;
};

// The page handed to scanComplete:isLastPage:.
struct QV_PAGE_IMG {
    uint16_t uiImageType = 0; // 2 for a 1-bit image, else 0
    // The result and its description in owning handles: a controller that keeps the page
    // moves them out; what is left is freed by the step that made the page.
    QvImgPtr* theQVIMG = nullptr; // null when there is no result image and description
    QvDescPtr* hDesc = nullptr;
    // A page that needed no change comes as its JPEG, untouched, in place of an image: the
    // image handle is then empty and hDesc describes the stream (cType "jpeg", its dataSize
    // the stream's size). A controller that keeps the page moves the stream out too.
    JpegPtr* pJpegData = nullptr;
    int32_t siIMFRStatus = 0;
    bool bFront = false;
    QV_CROP_IMAGE* pPageImage = nullptr;
    std::filesystem::path pURLIMFRFile;
    bool bIsWhite = false;
    int32_t iPaperType = 1;
    bool bDocUnite = false;
};

} // namespace qv
