// The scan-settings snapshot of a running scan, taken when the scan starts. The fields
// here are the ones the controller's own rules read; the snapshot's full record grows
// with the scan start.
#pragma once

#include <cstdint>

namespace qv {

struct QV_SCANNING_SETTING {
    int32_t iScanMode = 0; // 1 duplex, 2 simplex
    int32_t iContentsCorrection = 0;
    int32_t iDoContentsCorrection = 0;
    int32_t iBookPreCorrection = 0;
    int32_t iMultiPreCorrection = 0;
    int32_t iCropModeForPlist = 0;
    int32_t iBookDivideType = 0;
    int32_t iMultiCrop = 0;
    int32_t iOCRLanguageID = 0;
    int32_t iDocuniteMode = 0;
};

} // namespace qv
