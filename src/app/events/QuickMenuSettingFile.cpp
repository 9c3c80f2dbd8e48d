/*
 * Collects what the quick menu is told about a scan into one dictionary and looks after the file
 * that holds it. DetectDocTypeInfo and SheetsCarryA3Mark read the sheets for values that the facts
 * record has fields for; QuickMenuSettings joins that record with the parameter record; the last
 * two functions write the result and delete it again. They share only a fixed file name in the
 * temporary folder, so each write goes to the same path.
 */
#include "app/events/QuickMenuSettingFile.h"

#include "core/files/FileCreate.h"
#include "core/files/FileDelete.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "devicectl/imageproc/QVSheetImageArray.h"

namespace qv::app {
namespace {

namespace fs = std::filesystem;
using platform::PlistArray;
using platform::PlistValue;

// The low half of a sheet's 64-bit paper result, as the file's signed 32-bit value.
int32_t Value(const uint32_t (&size)[2]) { return int32_t(size[0]); }

void Log(const char* function, const std::string& text)
{
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, function, 0, text.c_str());
}

} // namespace

// The corrections matter for paper type 0 only, multi before book: with both set the result is 1.
// A type such as 3 gives nullopt, and the caller then leaves "Crop Mode" out of the dictionary.
std::optional<int> QuickMenuCropMode(int32_t paperType, int32_t multiPreCorrection, int32_t bookPreCorrection)
{
    if (paperType == 1)
        return 1;
    if (paperType == 2)
        return 2;
    if (paperType == 0) {
        if (multiPreCorrection != 0)
            return 1;
        if (bookPreCorrection != 0)
            return 2;
    }
    return std::nullopt;
}

std::optional<PlistValue> QuickMenuSettings(const QVQuickMenuParam* param, const QuickMenuScanFacts& facts)
{
    if (!param)
        return std::nullopt;
    PlistValue d = PlistValue::MakeDictionary();
    d.set("bDeleteFiles", param->bDeleteFiles != 0);
    d.set("bShowQMNextTime", param->bShowQMNextTime != 0);
    d.set("bSizeLagerThanBiz", param->bSizeLagerThanBiz != 0);
    d.set("bDoubleScan", param->bDoubleScan != 0);
    d.set("DeviceNumber", int64_t(param->ucHardWareType));
    d.set("nResolution", int64_t(param->iResolution));
    PlistArray cards;
    // A card without paths still adds an empty array, so a card's place in the outer array stays
    // its index.
    for (const auto& card : param->arrBizTempFile) {
        PlistArray paths;
        for (const std::string& p : card)
            paths.emplace_back(p);
        cards.emplace_back(std::move(paths));
    }
    d.set("arrBizTempFile", std::move(cards));
    d.set("Result Size", int64_t(facts.detectDocTypeInfo));
    d.set("A3 Separate", facts.csProcessMode == 1);
    // Mode 1 reads the one page size code, other modes the other. With csPageSizeCode 16 and
    // csSepaPageSizeCode 5, mode 1 gives "A3 Card" true and mode 0 gives false.
    const long pageSize = facts.csProcessMode == 1 ? facts.csPageSizeCode : facts.csSepaPageSizeCode;
    d.set("A3 Card", pageSize == 16 || pageSize == 17);
    d.set("A3 Scanned", facts.a3Scanned);
    if (std::optional<int> crop = QuickMenuCropMode(facts.paperType, facts.multiPreCorrection, facts.bookPreCorrection))
        d.set("Crop Mode", int64_t(*crop));
    // Stored as the integer 1 or 0, unlike the booleans above.
    d.set("bEscanMode", int64_t(facts.eScanMode ? 1 : 0));
    if (facts.collectToolInfo && facts.collectToolInfo->dictionary())
        d.set("Collect Tool Info", *facts.collectToolInfo);
    return d;
}

std::optional<int32_t> DetectDocTypeInfo(const QVSheetImageArray& sheets, int hardwareType)
{
    std::optional<int32_t> value;
    for (size_t i = 0; i < sheets.Count(); ++i) {
        std::shared_ptr<QV_SHEET_IMG> sheet = sheets.At(i);
        if (!sheet || (sheet->urlFaceIMFRImage.empty() && sheet->urlBackIMFRImage.empty()))
            continue;
        // The first sheet with an image path settles this value, even when its size is 0.
        value = Value(!sheet->urlFaceIMFRImage.empty() ? sheet->FacePaperResultSize : sheet->BackPaperResultSize);
        break;
    }
    // The models that cut several documents from a page report the first document's type.
    if ((hardwareType >= 31 && hardwareType <= 40) || hardwareType >= 150)
        for (size_t i = 0; i < sheets.Count(); ++i) {
            std::shared_ptr<QV_SHEET_IMG> sheet = sheets.At(i);
            if (!sheet || sheet->arrFacePageImg.empty())
                continue;
            if (const QV_CROP_IMAGE* cut = sheet->arrFacePageImg.front())
                value = int32_t(uint32_t(cut->ullPaperResultSize));
            // The search stops at the first sheet with cut images even if its first entry is null;
            // value then keeps what the first loop found.
            break;
        }
    return value;
}

bool SheetsCarryA3Mark(const QVSheetImageArray& sheets)
{
    for (size_t i = 0; i < sheets.Count(); ++i)
        if (std::shared_ptr<QV_SHEET_IMG> sheet = sheets.At(i); sheet && sheet->bCarrierSheet)
            return true;
    return false;
}

std::optional<fs::path> WriteQuickMenuSettingFile(const PlistValue& settings)
{
    std::string folder;
    if (int16_t rc = GetTempFolder(&folder, kExtAppTempFolder); rc != 0) {
        Log(__func__, "the temporary folder cannot be made, error " + std::to_string(rc));
        return std::nullopt;
    }
    const fs::path file = fs::path(folder) / kQuickMenuSettingFileName;
    if (int16_t rc = WritePropertyListToFile(settings, file); rc != 0) {
        Log(__func__, "the quick menu's settings file cannot be written, error " + std::to_string(rc));
        std::error_code ec;
        // Removes what a failed write may have left, so that no partial file is read later; ec
        // keeps the removal from throwing.
        fs::remove(file, ec);
        return std::nullopt;
    }
    return file;
}

bool DeleteQuickMenuSettingFile(const std::string& path)
{
    std::string folder;
    if (path.empty() || GetTempFolder(&folder, kExtAppTempFolder) != 0)
        return false;
    const fs::path ours = fs::path(folder) / kQuickMenuSettingFileName;
    // Compared as text after normalising: "folder/./name" matches, while a symbolic link to the
    // same file does not, since links are not resolved. The path built here is the one deleted,
    // not the string passed in.
    if (fs::path(path).lexically_normal() != ours.lexically_normal())
        return false;
    return DeleteFileAsURL(ours) == 0;
}

} // namespace qv::app
