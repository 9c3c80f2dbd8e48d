/*
 * Converts the processing parameters between the struct, a QVSVC_IMAGE_PARAMS block and a keyed
 * archive. FromBlock and toBlock copy field by field, while archive and Unarchive both walk
 * ForEachField, whose table pairs a key with its coder type and field. Encode picks the written
 * type from that table; Decode goes by the type of the field itself. A new field therefore needs a
 * table row to survive archiving and a line in both block conversions to survive those.
 */
#include "scan/crop/ImageParam.h"

#include <cstring>

#include "platform/plist/KeyedArchive.h"

namespace qv {
namespace {

using platform::PlistValue;

// How a field is coded in the archive; "_bDarkMode" is an integer although it is a flag.
enum class Coded { Bool, Int, Double };

// One table drives both directions: the key, the coder type and the field.
template <class F>
void ForEachField(ImageParam& p, F&& f)
{
    // The strings are the archive's keys: rename one and Unarchive misses the value in existing
    // archives, leaving the field at its default.
    f("_bDoubleFace", Coded::Bool, p.bDoubleFace);
    f("_uiResoMode", Coded::Int, p.uiResoMode);
    f("_ulPaperLength", Coded::Int, p.ulPaperLength);
    f("_ucColorMode", Coded::Int, p.ucColorMode);
    f("_ucMonoLevel", Coded::Int, p.ucMonoLevel);
    f("_bBlankSkip", Coded::Bool, p.bBlankSkip);
    f("_bEraseShadow", Coded::Bool, p.bEraseShadow);
    f("_bMukihosei", Coded::Bool, p.bMukihosei);
    f("_bKatamuki", Coded::Bool, p.bKatamuki);
    f("_uiGammaConvType", Coded::Int, p.uiGammaConvType);
    f("_iOCRLang", Coded::Int, p.iOCRLang);
    f("_bOCRRun", Coded::Bool, p.bOCRRun);
    f("_u32PageSizeCode", Coded::Int, p.u32PageSizeCode);
    f("_uiMixedPaperSizeSupport", Coded::Int, p.uiMixedPaperSizeSupport);
    f("_dPaperSizeLength", Coded::Double, p.dPaperSizeLength);
    f("_dPaperSizeWidth", Coded::Double, p.dPaperSizeWidth);
    f("_nUniteProcType", Coded::Int, p.nUniteProcType);
    f("_bUniteImage", Coded::Bool, p.bUniteImage);
    f("_ucCompressQTbl", Coded::Int, p.ucCompressQTbl);
    f("_uiBizCardCompressQTbl", Coded::Int, p.uiBizCardCompressQTbl);
    f("_uiCardMode", Coded::Int, p.uiCardMode);
    f("_u32CSPageSizeCode", Coded::Int, p.u32CSPageSizeCode);
    f("_uiFileFormat", Coded::Int, p.uiFileFormat);
    f("_bRBT", Coded::Bool, p.bRBT);
    f("_iRBTParam", Coded::Int, p.iRBTParam);
    f("_u8USMParam", Coded::Int, p.u8USMParam);
    f("_bDarkMode", Coded::Int, p.bDarkMode);
    f("_u8ContentsCorrect", Coded::Int, p.u8ContentsCorrect);
    f("_u8ScanMode", Coded::Int, p.u8ScanMode);
}

// The cast follows the table and not the field: _bDarkMode is a bool listed as Int, so true is
// written as the integer 1.
template <class T>
PlistValue Encode(Coded coded, const T& v)
{
    switch (coded) {
    case Coded::Bool: return PlistValue(bool(v));
    case Coded::Double: return PlistValue(double(v));
    case Coded::Int: break;
    }
    // int32 coders keep the 32-bit pattern of unsigned fields.
    if constexpr (std::is_same_v<T, uint32_t>)
        return PlistValue(int64_t(int32_t(v)));
    else
        return PlistValue(int64_t(v));
}

// Flags and integers each accept a boolean or an integer, so _bDarkMode reads back from its
// integer form. Integers are cut to the field's width: -1 in a uint32_t field becomes 4294967295,
// undoing Encode's signed form, and 300 in a uint8_t field becomes 44.
template <class T>
void Decode(const PlistValue& value, T& field)
{
    if constexpr (std::is_same_v<T, bool>)
        field = value.boolean().value_or(value.integer().value_or(0) != 0);
    else if constexpr (std::is_same_v<T, double>)
        field = value.real().value_or(0);
    else
        field = T(value.integer().value_or(value.boolean().value_or(false) ? 1 : 0));
}

} // namespace

ImageParam ImageParam::FromBlock(const QVSVC_IMAGE_PARAMS& b)
{
    ImageParam p;
    // Flags are normalised: a nonzero value becomes true, and toBlock later hands it back as 1.
    p.bDoubleFace = b.bDoubleFace != 0;
    p.uiResoMode = b.uiResoMode;
    p.ulPaperLength = b.ulPaperLength;
    p.ucColorMode = b.ucColorMode;
    p.ucMonoLevel = b.ucMonoLevel;
    p.bBlankSkip = b.bBlankSkip != 0;
    p.bEraseShadow = b.bEraseShadow != 0;
    p.bMukihosei = b.bMukihosei != 0;
    p.bKatamuki = b.bKatamuki != 0;
    p.uiGammaConvType = b.uiGammaConvType;
    p.iOCRLang = b.iOCRLang;
    p.bOCRRun = b.bOCRRun != 0;
    p.u32PageSizeCode = b.u32PageSizeCode;
    p.uiMixedPaperSizeSupport = b.uiMixedPaperSizeSupport;
    p.dPaperSizeLength = b.dPaperSizeLength;
    p.dPaperSizeWidth = b.dPaperSizeWidth;
    p.nUniteProcType = b.nUniteProcType;
    p.bUniteImage = b.bUniteImage != 0;
    p.ucCompressQTbl = b.ucCompressQTbl;
    // Kept signed here and cast back in toBlock, so 0xFFFFFFFF is held as -1 and returns
    // unchanged; iRBTParam does the same.
    p.uiBizCardCompressQTbl = int32_t(b.uiBizCardCompressQTbl);
    p.uiCardMode = b.uiCardMode;
    p.u32CSPageSizeCode = b.u32CSPageSizeCode;
    p.uiFileFormat = b.uiFileFormat;
    p.bRBT = b.bRBT != 0;
    p.iRBTParam = int32_t(b.iRBTParam);
    p.bDarkMode = b.bDarkMode != 0;
    p.u8ContentsCorrect = b.u8ContentsCorrect;
    p.u8ScanMode = b.u8ScanMode;
    return p;
}

// A trip through the block loses u8USMParam: an object holding 5 there comes back from FromBlock
// with 0 and no longer compares equal.
QVSVC_IMAGE_PARAMS ImageParam::toBlock() const
{
    QVSVC_IMAGE_PARAMS b;
    // Block members that get no assignment below must be 0 rather than indeterminate.
    std::memset(&b, 0, sizeof b);
    b.bDoubleFace = bDoubleFace;
    b.uiResoMode = uiResoMode;
    b.ulPaperLength = ulPaperLength;
    b.ucColorMode = ucColorMode;
    b.ucMonoLevel = ucMonoLevel;
    b.bBlankSkip = bBlankSkip;
    b.bEraseShadow = bEraseShadow;
    b.bMukihosei = bMukihosei;
    b.bKatamuki = bKatamuki;
    b.uiGammaConvType = uiGammaConvType;
    b.iOCRLang = iOCRLang;
    b.bOCRRun = bOCRRun;
    b.u32PageSizeCode = u32PageSizeCode;
    b.uiMixedPaperSizeSupport = uiMixedPaperSizeSupport;
    b.dPaperSizeLength = dPaperSizeLength;
    b.dPaperSizeWidth = dPaperSizeWidth;
    b.nUniteProcType = nUniteProcType;
    b.bUniteImage = bUniteImage;
    b.ucCompressQTbl = ucCompressQTbl;
    b.uiBizCardCompressQTbl = uint32_t(uiBizCardCompressQTbl);
    b.uiCardMode = uiCardMode;
    b.u32CSPageSizeCode = u32CSPageSizeCode;
    b.uiFileFormat = uiFileFormat;
    b.bRBT = bRBT;
    b.iRBTParam = uint32_t(iRBTParam);
    b.bDarkMode = bDarkMode;
    b.u8ContentsCorrect = u8ContentsCorrect;
    b.u8ScanMode = u8ScanMode;
    return b;
}

platform::PlistData ImageParam::archive() const
{
    platform::KeyedObject o;
    o.classChain = {"ImageParam", "NSObject"};
    // ForEachField takes a mutable reference because Unarchive writes through it, so this const
    // method hands it a copy.
    ImageParam copy = *this;
    ForEachField(copy, [&](const char* key, Coded coded, auto& field) { o.fields[key] = Encode(coded, field); });
    return platform::ArchiveKeyedObject(o);
}

std::optional<ImageParam> ImageParam::Unarchive(const platform::PlistData& bytes)
{
    const auto o = platform::UnarchiveKeyedObject(bytes);
    // The first name in the chain is the object's own class; archive puts ImageParam there, ahead
    // of its base.
    if (!o || o->classChain.front() != "ImageParam")
        return std::nullopt;
    ImageParam p;
    ForEachField(p, [&](const char* key, Coded, auto& field) {
        // Keys outside the table are never looked up, so an archive with extra fields still loads.
        if (auto it = o->fields.find(key); it != o->fields.end())
            Decode(it->second, field);
    });
    return p;
}

} // namespace qv
