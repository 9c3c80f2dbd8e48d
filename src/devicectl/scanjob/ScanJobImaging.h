// What the scan job threads use of the page image processing: the per-page parameters,
// the image framework's job set-up and reset, the JPEG height rewrite and the
// carrier-sheet test.
#pragma once

#include <cstdint>

#include "devicectl/QVDevCtl.h"

#include "platform/imaging/QvImgFrmwk.h"
#include "platform/imaging/QvJpeg.h"

// INTERIM until the page image processing is merged in.
namespace qv {
struct QV_IMAGE_PARAMS {
    char* pFaceData = nullptr;
    char* pBackData = nullptr;
    uint32_t ulFaceSize = 0;
    uint32_t ulBackSize = 0;
    bool bDoubleFace = false;
    uint16_t uiXRes = 0;
    uint16_t uiYRes = 0;
    uint32_t ulPaperLength = 0;
    uint8_t ucColorMode = 0;
    uint8_t ucMonoLevel = 0;
    bool bBlankSkip = false;
    bool bKatamuki = false;
    bool bMukihosei = false;
    uint8_t ucCompressLevel = 0;
    BLANK_PAPER_INFO stBlankPaperInfo{};
    void* pOptionParams = nullptr;
};
} // namespace qv

namespace qv {

// Image parameters of one page from its record and the property block. fixedResolutions:
// the kT300 and the overhead scanner use their own resolutions.
void FillImageParams(QVDevCtl* dev, const QV_SCAN_IMAGE& page, bool fixedResolutions, QV_IMAGE_PARAMS* p);

// INTERIM: the carrier-sheet test of the page image processing.
QVResult JudgeCarrierSheet(QVDevCtl* dev, char* jpeg, long size, bool* carrier, int* kind);

} // namespace qv
