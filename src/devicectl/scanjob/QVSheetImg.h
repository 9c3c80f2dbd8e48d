// The sheet record of a scan job: one per sheet read, made zero-filled by the reading
// thread and then owned by the scan job controller's sheet array. Image processing, the
// crop steps and the controller fill the fields the reading thread leaves at zero.
//
// The record carries pointers, so it keeps the field order and meaning of the design,
// not its 32-bit byte offsets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qv {

struct QV_PAGE_IMG;
struct _CROPPOSINFO;

struct QV_SHEET_IMG {
    std::vector<QV_PAGE_IMG*>* arrFacePageImg = nullptr; // output pages of the front
    std::vector<QV_PAGE_IMG*>* arrBackPageImg = nullptr; // of the back; book crop pages in book mode
    std::filesystem::path urlFaceIMFRImage;
    std::filesystem::path urlBackIMFRImage;
    std::filesystem::path urlFaceCardImage;
    std::filesystem::path urlBackCardImage;
    std::filesystem::path urlFaceCropImage;
    std::filesystem::path urlBackCropImage;
    std::filesystem::path urlFaceScanFile; // page files, set by the reading thread
    std::filesystem::path urlBackScanFile;
    _CROPPOSINFO* pFaceCropPos = nullptr;
    _CROPPOSINFO* pBackCropPos = nullptr;
    uint32_t ulStatus = 0;     // 1 first scan, 2 multi-feed, 3 later scan; 4, 5 the controller's
    uint32_t ulScanCount = 0;  // the controller's m_IMFRScanCount when read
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
    uint32_t ulA3Separate = 0;  // carrier sheet: halves go out as separate pages
    uint32_t ulCarrierKind = 0; // 1 by default; a carrier sheet's kind
    uint8_t bA3FirstHalf = 0;
    uint8_t bFaceEditConfirmed = 0;
    uint8_t bBackEditConfirmed = 0;
    uint32_t FacePaperResultSize[2] = {0, 0};
    uint32_t BackPaperResultSize[2] = {0, 0};
    uint32_t ulUnitedWithPrevious = 0;
};

} // namespace qv
