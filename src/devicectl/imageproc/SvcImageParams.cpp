// The two parameter blocks of the image operations: the job block filled once per scan
// job and the per-sheet block filled before each face is processed.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Localization.h"
#include "core/log/EventLog.h"
#include "core/product/ProductPlists.h"
#include "core/services/ShellGlobals.h"
#include "core/util/ModelComment.h"
#include "devicectl/QVDevCtl.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/imageproc/SvcImageParams.h"
#include "settings/NConfigMethods.h"

namespace qv {

// The OCR open mode of the last job block; read by the OCR set-up.
std::atomic<int32_t> g_nOCROpenMode{0};

// The answer stays within 0 to 1024 whatever the store holds. For level 0x33 the store is asked
// for key 67: an answer of 500 is returned as it is, while 2000 or no answer gives 788.
uint32_t JpegQualityForCompressLevel(uint8_t level)
{
    struct Row {
        uint8_t level;
        uint32_t key;
        uint32_t fallback;
    };
    static constexpr Row kRows[] = {{0x33, 67, 788}, {0x66, 68, 450}, {0x99, 69, 389}, {0xCC, 70, 286}, {0xFF, 71, 0}};
    // A level that is not in the table keeps this starting row, which has the key and default of
    // 0x99. Level 0x10, for example, reads key 69 and falls back to 389.
    Row row{0, 69, 389};
    for (const Row& r : kRows)
        if (r.level == level)
            row = r;
    // Left untouched when the store cannot answer: the level's default then holds.
    long value = long(row.fallback);
    settings::NConfigMethods::GetConfigForShareKey(row.key, &value);
    // The check has to come before the unsigned cast, which would turn a stored -1 into
    // 4294967295. 1024 itself is still accepted.
    if (value < 0 || value > 1024)
        value = long(row.fallback);
    return uint32_t(value);
}

QVResult QVDevCtl::CreateSvcImgGlobalParams(QVSVC_IMAGE_GLOBAL_PARAMS* params)
{
    if (!params)
        return 0;
    *params = QVSVC_IMAGE_GLOBAL_PARAMS{};
    // The controller's hardware type wins when the services exist; the device's own type is used
    // only without them.
    params->ucHardWareType = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : m_ucHardWareType;
    std::string comment = m_stProp.ESCAN_MODE ? "Quorvane Manager Quality for e-Scan" : "Quorvane Manager";
    // The null check is needed because appending a null char pointer to a std::string is
    // undefined.
    if (const char* model = GetCommentWithHardWareType(nullptr))
        comment += model;
    // A comment longer than the field is cut to fit and still ends with a terminator.
    std::snprintf(params->szComment, sizeof params->szComment, "%s", comment.c_str());
    params->pDocGammaLUT = m_pDocGammaLUT;
    params->cmWorld = m_cmWorld;
    for (int i = 0; i < 11; ++i) {
        params->pRBTGammaLUT[i] = m_pRBTGammaLUT[i];
        params->pRBTGammaLUT2[i] = m_pRBTGammaLUT2[i];
    }
    params->bQTThreadSafe = 1; // the image operations are safe on any thread
    params->iLangID = LANG_ID.load();
    params->bHasAltiVec = 0;
    params->bHasSSE2 = __builtin_cpu_supports("sse2") ? 1 : 0;
    int32_t openMode = 0;
    // atoi answers 0 for text that does not start with a number, so such an entry gives mode 0.
    // Only a missing entry falls back to the language flag: 0 for English, otherwise 11.
    if (const auto lang = FindLocalizedString("AppLanguage"))
        openMode = std::atoi(lang->c_str());
    else
        openMode = g_bIsEnglishLanguageVersion ? 0 : 11;
    params->iOCROpenMode = openMode;
    g_nOCROpenMode = openMode;
    params->bIsEnglishVersion = g_bIsEnglishLanguageVersion ? 1 : 0;
    return 0;
}

// Merges the page's own parameters with the job's properties. The sheet may be null: the device's
// hardware type then selects the paper size and bUniteImage is 0.
void QVDevCtl::CreateSvcImgGParams(QV_IMAGE_PARAMS p, QV_SHEET_IMG* sheet, QVSVC_IMAGE_PARAMS* svc)
{
    if (!svc)
        return;
    // Fields that a branch below skips rely on this zeroing, such as the paper size when its
    // lookup fails.
    std::memset(svc, 0, sizeof *svc);
    QVImageScanServices* scan = GetImageScanServices();
    svc->bDoubleFace = p.bDoubleFace;
    // Mode 1 gives 5 at any resolution. Mode 0 goes by the horizontal resolution, so 300 gives 3
    // and an unlisted 240 gives 0; any other mode leaves 0.
    if (m_stProp.RESO_MODE == 1)
        svc->uiResoMode = 5;
    else if (m_stProp.RESO_MODE == 0)
        switch (m_stProp.SCAN_RES_X) {
        case 150: svc->uiResoMode = 1; break;
        case 200: svc->uiResoMode = 2; break;
        case 300: svc->uiResoMode = 3; break;
        case 600: svc->uiResoMode = 4; break;
        default: svc->uiResoMode = 0; break;
        }
    svc->ulPaperLength = p.ulPaperLength;
    svc->ucColorMode = p.ucColorMode;
    svc->ucMonoLevel = p.ucMonoLevel;
    svc->bBlankSkip = p.bBlankSkip;
    svc->bEraseShadow = m_bNotCarrierSheetSize;
    svc->bKatamuki = p.bKatamuki;
    svc->bMukihosei = p.bMukihosei;
    svc->uiGammaConvType = m_stProp.GAMMA_CONV_TYPE;
    svc->iOCRLang = scan ? scan->scanningOCRLanguageID() : 0;
    svc->bOCRRun = 1;
    svc->u32PageSizeCode = m_stProp.PAGES_SIZE_CODE;
    svc->uiMixedPaperSizeSupport = m_stProp.MIXEDPAPERSIZE_SUPPORT;
    // These two size codes are never looked up, so their width and length stay 0.
    if (scan && m_stProp.PAGES_SIZE_CODE != 0x8040 && m_stProp.PAGES_SIZE_CODE != 0x8041) {
        double width = 0, height = 0;
        if (scan->paperSize(m_stProp.PAGES_SIZE_CODE, sheet ? sheet->ulHardWareType : m_ucHardWareType, &width,
                            &height) == 0) {
            svc->dPaperSizeLength = height;
            svc->dPaperSizeWidth = width;
        }
    }
    svc->nUniteProcType = m_bA3Separate;
    svc->bUniteImage = sheet ? sheet->bCarrierSheet : 0;
    svc->ucCompressQTbl = JpegQualityForCompressLevel(p.ucCompressLevel);
    svc->uiBizCardCompressQTbl = JpegQualityForCompressLevel(m_stProp.BIZCARD_COMPRESS_LEVEL);
    svc->uiCardMode = m_stProp.TALLOVEX_APP;
    svc->u32CSPageSizeCode = 0;
    // The property counts from 1 and the block from 0: format 1 becomes 0. A property of 0 would
    // wrap to 255 in the cast.
    svc->uiFileFormat = uint8_t(m_stProp.FILE_FORMAT - 1);
    svc->bRBT = m_stProp.REDUCE_BLEED_THROUGH != 0;
    svc->iRBTParam = 0;
    svc->bDoUSM = getDoUSMMode();
    svc->bDarkMode = m_stProp.DARK_MODE == 1;
    svc->u8ContentsCorrect = m_stProp.CONTENTSCORRECTION;
    svc->ucDocUniteMode = m_stProp.DOCUNITE_MODE;
    // Reads the flag copied into the block above, so it must stay after that assignment.
    svc->ucMukihoseiMode = svc->bKatamuki ? m_stProp.MUKIHOSEI_MODE : 0;
    svc->u8ScanMode = m_stProp.ESCAN_MODE != 0;
}

} // namespace qv
