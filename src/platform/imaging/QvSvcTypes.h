// The blocks that cross the boundary between the device-control core and the image
// operations: the job and per-sheet parameter blocks, the blank-page information, the
// carrier-sheet page-size property, document positions and the per-face report.
// Blocks without pointers keep their exact layout (pinned below); the job block keeps its
// field order with native pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct QvGammaLUT;   // opaque gamma table (QvGamma.h)
struct QvColorWorld; // opaque colour transform (QvColorWorld.h)

struct QVSVC_IMAGE_GLOBAL_PARAMS {
    uint8_t ucHardWareType = 0;
    char szComment[128] = {};
    QvGammaLUT* pDocGammaLUT = nullptr;
    QvGammaLUT* pCSNmlGammaLUT = nullptr; // carrier-sheet tables of the first-generation scanners
    QvGammaLUT* pCSDocGammaLUT = nullptr;
    QvColorWorld* cmWorld = nullptr;
    QvGammaLUT* pRBTGammaLUT[11] = {};
    QvGammaLUT* pRBTGammaLUT2[11] = {};
    uint8_t bQTThreadSafe = 0;
    uint32_t ulCriticalSection = 0;
    int32_t iLangID = 0;
    uint8_t bHasAltiVec = 0;
    uint8_t bHasSSE2 = 0;
    uint8_t ucBestDepthFunction = 0;
    uint32_t ulLongPaperCrop = 0;
    int32_t iOCROpenMode = 0;
    uint8_t bIsEnglishVersion = 0;
    uint8_t ucOCRParam4 = 0;
    const uint8_t* pOCRParam5 = nullptr;
    const uint8_t* pOCRParam6 = nullptr;
    uint32_t ulOCRParam8 = 0;
    uint32_t ulOCRParam0 = 0;
    uint32_t ulImageLogMode = 0;
    uint32_t ulReserved = 0;
};

#pragma pack(push, 4)
struct QVSVC_IMAGE_PARAMS {
    uint8_t bDoubleFace;          // 0
    uint8_t uiResoMode;           // 1
    uint8_t pad2[2];
    uint32_t ulPaperLength;       // 4
    uint8_t ucColorMode;          // 8
    uint8_t ucMonoLevel;          // 9
    uint8_t bBlankSkip;           // 10
    uint8_t bEraseShadow;         // 11
    uint8_t bKatamuki;            // 12 deskew
    uint8_t bMukihosei;           // 13 orientation
    uint8_t uiGammaConvType;      // 14
    uint8_t pad15;
    int32_t iOCRLang;             // 16
    uint8_t bOCRRun;              // 20
    uint8_t pad21[3];
    uint32_t u32PageSizeCode;     // 24
    uint8_t uiMixedPaperSizeSupport; // 28
    uint8_t pad29[3];
    double dPaperSizeLength;      // 32 millimetres
    double dPaperSizeWidth;       // 40 millimetres
    uint32_t nUniteProcType;      // 48
    uint8_t bUniteImage;          // 52
    uint8_t pad53[3];
    uint32_t ucCompressQTbl;      // 56
    uint32_t uiBizCardCompressQTbl; // 60
    uint8_t uiCardMode;           // 64
    uint8_t pad65[3];
    uint32_t u32CSPageSizeCode;   // 68
    uint8_t uiFileFormat;         // 72
    uint8_t bRBT;                 // 73
    uint8_t pad74[2];
    uint32_t iRBTParam;           // 76
    uint8_t bDoUSM;               // 80
    uint8_t bDarkMode;            // 81
    uint8_t u8ContentsCorrect;    // 82
    uint8_t ucDocUniteMode;       // 83
    uint8_t ucMukihoseiMode;      // 84 rotation setting less 1, applied with deskew
    uint8_t u8ScanMode;           // 85
    uint8_t pad86[2];
};
#pragma pack(pop)
static_assert(sizeof(QVSVC_IMAGE_PARAMS) == 88);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, ulPaperLength) == 4);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, iOCRLang) == 16);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, u32PageSizeCode) == 24);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, dPaperSizeLength) == 32);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, dPaperSizeWidth) == 40);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, nUniteProcType) == 48);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, ucCompressQTbl) == 56);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, u32CSPageSizeCode) == 68);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, uiFileFormat) == 72);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, iRBTParam) == 76);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, bDoUSM) == 80);
static_assert(offsetof(QVSVC_IMAGE_PARAMS, u8ScanMode) == 85);

// Filled while the faces of a sheet are processed; cleared by the caller per sheet.
struct BLANK_PAPER_INFO {
    uint8_t bKeepFront;     // 0: keep the front JPEG after the front was processed
    uint8_t bFaceBlank;     // 1
    uint8_t bBackBlank;     // 2
    uint8_t reserved3;
    uint32_t ulFaceInkPpm;  // 4: dark pixels per million of the front's inner area
    uint32_t ulBackInkPpm;  // 8
    uint8_t bRetryFront;    // 12: process the front once more after the back
    uint8_t bRetryBack;     // 13
    uint8_t reserved14[2];
};
static_assert(sizeof(BLANK_PAPER_INFO) == 16);

// The carrier-sheet page-size property, handed by value to the union of carrier halves.
struct QV_A3_PAGESIZE_PROPERTY {
    int32_t procType;        // 1: the two halves give one united page
    int32_t outputImageSize;
    struct {
        double dHorizontal;
        double dVertical;
    } A3custPageSize[5];     // millimetres
};
static_assert(sizeof(QV_A3_PAGESIZE_PROPERTY) == 88);

// Document positions: corners clockwise from the top left, in pixels of the image.
struct QV_DOC_POS {
    int32_t x[4];
    int32_t y[4];
};
static_assert(sizeof(QV_DOC_POS) == 32);
struct QV_DOC_POS_KT300 {
    QV_DOC_POS corners;
    int32_t iAngleCentiDeg; // skew of the document, hundredths of a degree
    uint32_t ulFlags;       // bit 0: the document touches the edge of the image
};
static_assert(sizeof(QV_DOC_POS_KT300) == 40);

inline constexpr int kMultiPosMax = 20;
inline constexpr int kMultiPosKT300Max = 30;
#pragma pack(push, 4)
struct QV_MULTI_POS_BLOCK {
    uint32_t ulCount;
    QV_DOC_POS pos[kMultiPosMax];
};
struct QV_MULTI_POS_BLOCK_KT300 {
    uint32_t ulCount;
    QV_DOC_POS_KT300 pos[kMultiPosKT300Max];
};
#pragma pack(pop)
static_assert(sizeof(QV_MULTI_POS_BLOCK) == 644);
static_assert(sizeof(QV_MULTI_POS_BLOCK_KT300) == 1204);

// Position argument of the face call: first byte 1, then the record of the document.
#pragma pack(push, 1)
struct QV_FACE_POSITION {
    uint8_t bValid;
    QV_DOC_POS pos;
};
#pragma pack(pop)
static_assert(sizeof(QV_FACE_POSITION) == 33);

// Rectangle in pixels of a decoded image, right and bottom exclusive.
struct QvSvcRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// What the face step found, copied by the caller into the sheet record of the face.
struct QvSvcFaceReport {
    bool bBlank = false;
    bool bCropFailed = false;
    bool bBigCard = false;
    uint32_t paperResultSize[2] = {}; // width, height of the result in pixels
    QV_DOC_POS cropPos = {};          // the document's corners in the input image
    double dSkewDegrees = 0;          // skew that was corrected, counter-clockwise positive
};

// A scan-window preview: JPEG data of the page scaled to fit kPreviewMaxSide.
struct QvPreview {
    std::vector<uint8_t> jpeg;
    uint32_t width = 0;
    uint32_t height = 0;
};
inline constexpr uint32_t kPreviewMaxSide = 640;
void QvSvcDisposePreview(QvPreview* preview);

// Preview flags of the face step.
inline constexpr uint32_t kPreviewFlagMade = 0x1;        // a preview was made
inline constexpr uint32_t kPreviewFlagBlankSkipped = 0x2; // the page was dropped as blank

// Face-call mode bits.
inline constexpr uint32_t kFaceModeFront = 0x1;
