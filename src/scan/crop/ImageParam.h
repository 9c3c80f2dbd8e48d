// The image-processing parameters of a sheet as a crop-info file keeps them: a mirror of
// the per-page parameter block, archived under "Scanned Settings" as a keyed archive of
// class "ImageParam". Plain record; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/imaging/QvSvcTypes.h"
#include "platform/plist/PlistValue.h"

namespace qv {

struct ImageParam {
    bool bDoubleFace = false;
    uint8_t uiResoMode = 0;
    uint32_t ulPaperLength = 0;
    uint8_t ucColorMode = 0;
    uint8_t ucMonoLevel = 0;
    bool bBlankSkip = false;
    bool bEraseShadow = false;
    bool bMukihosei = false;
    bool bKatamuki = false;
    uint8_t uiGammaConvType = 0;
    int32_t iOCRLang = 0;
    bool bOCRRun = false;
    uint32_t u32PageSizeCode = 0;
    uint8_t uiMixedPaperSizeSupport = 0;
    double dPaperSizeLength = 0;
    double dPaperSizeWidth = 0;
    uint32_t nUniteProcType = 0;
    bool bUniteImage = false;
    uint32_t ucCompressQTbl = 0;
    int32_t uiBizCardCompressQTbl = 0;
    uint8_t uiCardMode = 0;
    uint32_t u32CSPageSizeCode = 0;
    uint8_t uiFileFormat = 0;
    bool bRBT = false;
    int32_t iRBTParam = 0;
    uint8_t u8USMParam = 0;
    bool bDarkMode = false;
    uint8_t u8ContentsCorrect = 0;
    uint8_t u8ScanMode = 0;

    bool operator==(const ImageParam&) const = default;

    // setImageParam: — every field but the unsharp-mask setting, which the block's
    // conversions never carry.
    static ImageParam FromBlock(const QVSVC_IMAGE_PARAMS& block);
    // imageParam — a zero block with the same fields back.
    QVSVC_IMAGE_PARAMS toBlock() const;

    // The keyed archive of this object (class "ImageParam", 29 keys).
    platform::PlistData archive() const;
    // nullopt for bytes that are no archive of an ImageParam; absent keys read as zero.
    static std::optional<ImageParam> Unarchive(const platform::PlistData& bytes);
};

} // namespace qv
