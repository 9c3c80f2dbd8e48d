/*
 * Turns the numbers in extension-application information files into checked scan settings, using
 * tables indexed by key number. A raw value first goes through the conversion to the loaded
 * numbering; the result is then held against the accepted range and, in eScan mode, against a
 * stricter limit as well. That order matters, because both sets of limits are written for
 * converted values. Older files have their own table, whose values are checked here without a
 * conversion. The text helpers count characters, not bytes, where a limit concerns what the user
 * sees.
 */
#include "settings/extapp/ExtAppKeys.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "platform/folders/Folders.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/lists/ListsLog.h"

namespace qv::settings {

using platform::PlistValue;

namespace {

// None keeps the file's number; the others are mappings worked out case by case in
// ExtAppConvertConfigValue.
enum class Conv { None, ScanMode, ColorMode, PlusOne, Swap01, Language, Side, MultiFeed };
// Refused turns down a number even when the normal range accepts it, while None adds no limit.
enum class EScan { None, Refused, Range, ScanMode, ColorMode, RemoveMode };

// The bounds count only when something switches them on: lo and hi need ranged, escanLo and
// escanHi need EScan::Range. convLo and convHi serve PlusOne, and also None when convHi is above
// convLo.
struct Row {
    const char* key;
    Conv conv;
    int convLo, convHi; // input range of the conversion (PlusOne, and kept ranges)
    bool ranged;        // the accepted column gives a range
    int lo, hi;
    EScan escan;
    int escanLo, escanHi;
};

// As a lower bound this means no limit. Paired with INT_MAX it still demands a number, but accepts
// whatever 32-bit value it holds.
constexpr int kAny = INT_MIN;

// Keys 0..51: the scan settings, with their conversion and checks.
const Row kScanRows[52] = {
    /* 0 */ {"SaveFolder", Conv::None, 0, 0, false, 0, 0, EScan::None, 0, 0},
    /* 1 */ {"ScanMode", Conv::ScanMode, 0, 0, true, 1, 5, EScan::Range, 2, 3},
    /* 2 */ {"ColorMode", Conv::ColorMode, 0, 0, true, 1, 4, EScan::ColorMode, 0, 0},
    /* 3 */ {"Format", Conv::None, 0, 0, true, 1, 2, EScan::None, 0, 0},
    /* 4 */ {"TextOnlyDocument", Conv::None, 0, 0, true, 0, 1, EScan::Refused, 0, 0},
    /* 5 */ {"BlankPageSkip", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 6 */ {"Deskew", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 7 */ {"Rotation", Conv::None, 0, 0, true, 0, 7, EScan::None, 0, 0},
    /* 8 */ {"HighQualityImage", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 9 */ {"PaperSize", Conv::PlusOne, 0, 9, true, 1, 10, EScan::None, 0, 0},
    /* 10 */ {"PaperSizeW730", Conv::PlusOne, 0, 13, false, 0, 0, EScan::None, 0, 0},
    /* 11 */ {"PaperType", Conv::None, 0, 1, true, 0, 1, EScan::None, 0, 0},
    /* 12 */ {"BookDivideType", Conv::None, 0, 2, true, 0, 2, EScan::None, 0, 0},
    /* 13 */ {"MultiCrop", Conv::None, 0, 1, true, 0, 1, EScan::None, 0, 0},
    /* 14 */ {"BookPreCorrection", Conv::None, 0, 1, true, 0, 1, EScan::None, 0, 0},
    /* 15 */ {"MultiPreCorrection", Conv::None, 0, 1, true, 0, 1, EScan::None, 0, 0},
    /* 16 */ {"Compression", Conv::None, 0, 0, true, 1, 5, EScan::Range, 1, 3},
    /* 17 */ {"CardMode", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 18 */ {"Searchable", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 19 */ {"OcrPage", Conv::Swap01, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 20 */ {"SearchableLang", Conv::Language, 0, 0, true, 1, INT_MAX, EScan::None, 0, 0},
    /* 21 */ {"Marker OCR", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 22 */ {"ExtMarkerMode", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 23 */ {"MarkerIndex", Conv::None, 0, 0, true, 0, 2, EScan::None, 0, 0},
    /* 24 */ {"PDFPageDivide", Conv::None, 0, 0, true, 0, 999, EScan::None, 0, 0},
    /* 25 */ {"ScanningSide", Conv::Side, 0, 0, true, 1, 2, EScan::None, 0, 0},
    /* 26 */ {"ContinueScan", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 27 */ {"FileNameFormat", Conv::PlusOne, 0, 3, true, 1, 4, EScan::None, 0, 0},
    /* 28 */ {"FileName", Conv::None, 0, 0, false, 0, 0, EScan::None, 0, 0},
    /* 29 */ {"FileCounterDigits", Conv::None, 0, 0, true, 0, 6, EScan::None, 0, 0},
    /* 30 */ {"BWBrightness", Conv::None, 0, 0, true, -5, 5, EScan::Refused, 0, 0},
    /* 31 */ {"MultiFeedControl", Conv::MultiFeed, 0, 0, true, 0, 2, EScan::None, 0, 0},
    /* 32 */ {"", Conv::None, 0, 0, false, 0, 0, EScan::None, 0, 0},
    /* 33 */ {"ReduceBleedThrough", Conv::None, 0, 0, true, 0, 1, EScan::Refused, 0, 0},
    /* 34 */ {"ScanningTab", Conv::None, 0, 0, true, kAny, INT_MAX, EScan::None, 0, 0},
    /* 35 */ {"FileOptionTab", Conv::None, 0, 0, true, kAny, INT_MAX, EScan::None, 0, 0},
    /* 36 */ {"PaperTab", Conv::None, 0, 0, true, kAny, INT_MAX, EScan::None, 0, 0},
    /* 37 */ {"CompressionTab", Conv::None, 0, 0, true, kAny, INT_MAX, EScan::None, 0, 0},
    /* 38 */ {"SaveTab", Conv::None, 0, 0, true, kAny, INT_MAX, EScan::None, 0, 0},
    /* 39 */ {"SettingFile", Conv::None, 0, 0, false, 0, 0, EScan::None, 0, 0},
    /* 40 */ {"Rename", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 41 */ {"StartScanTime", Conv::None, 0, 0, true, 0, 10, EScan::None, 0, 0},
    /* 42 */ {"ContinueScanMode", Conv::None, 0, 0, true, 0, 2, EScan::None, 0, 0},
    /* 43 */ {"TimerScanTime", Conv::None, 0, 0, true, 0, 10, EScan::None, 0, 0},
    /* 44 */ {"DarkMode", Conv::None, 0, 0, true, 0, 1, EScan::Refused, 0, 0},
    /* 45 */ {"ContentCorrection", Conv::None, 0, 0, true, 0, 3, EScan::None, 0, 0},
    /* 46 */ {"RemoveScanMode", Conv::None, 0, 0, true, 1, 30, EScan::RemoveMode, 0, 0},
    /* 47 */ {"AutoComposite", Conv::None, 0, 0, true, 0, 1, EScan::None, 0, 0},
    /* 48 */ {"eScanMode", Conv::None, 0, 0, true, 0, 2, EScan::None, 0, 0},
    /* 49 */ {"CarrierSheetMode", Conv::None, 0, 0, true, 1, 2, EScan::None, 0, 0},
    /* 50 */ {"CarrierSheetSpreadPaperSize", Conv::None, 0, 0, true, 0, 3, EScan::Range, 1, 3},
    /* 51 */ {"CarrierSheetSeparatePaperSize", Conv::None, 0, 0, true, 0, 16, EScan::Refused, 0, 0},
};

// Keys 52..81: section names and the copied keys of the other sections.
const char* const kOtherKeys[30] = {
    "",             "Scanning",         "Languages",        "Application",     "AppSetting",
    "SettingExe",   "Wait",             "SettingFile",      "UseAppSetting",   "IgnoreScanButton",
    "",             "Launch",           "Label",            "Icon",            "HideAppList",
    "WithoutLaunch", "Bundle",          "BundleSetting",    "AutoConnect",     "NeedAENotify",
    "AENotifyBundleID", "ResultFileType", "",               "OCRValidity",     "LaunchBundle",
    "LaunchBundleID", "NeedManagerPlist", "NeedAddProfile", "NeedUpdateProfile", "Active Setting Index",
};

// An empty loadedKey means there is no setting to check: number 2 has a key in the file, yet
// ExtAppVerifyValidateOldConfig refuses it.
struct OldRow {
    const char* fileKey;
    const char* loadedKey;
    int lo, hi;
};
// The position is the older key number, so rows must keep their places and the blank ones must
// stay. The functions below test for 0..14, which has to follow the table's size.
const OldRow kOldRows[15] = {
    {"AutoConnect", "AutoConnect", 0, 1},
    {"", "", 0, 0},
    {"Scanning Settings", "", 0, 0},
    {"File Format", "Format", 1, 2},
    {"Skip Blank Page", "BlankPageSkip", 0, 1},
    {"Katamuki Hosei", "Deskew", 0, 1},
    {"Muki Hosei", "Rotation", 0, 1},
    {"QTbl", "Compression", 1, 5},
    {"Card Mode", "CardMode", 0, 1},
    {"Searchable PDF", "Searchable", 0, 1},
    {"Marker OCR", "Marker OCR", 0, 1},
    {"", "", 0, 0},
    {"File Format Tab", "FileOptionTab", 0, 1},
    {"Compress Tab", "CompressionTab", 0, 1},
    {"Save Folder Tab", "SaveTab", 0, 1},
};

// Gives nothing for null, for a value that is no number and for a number without an integer form,
// so callers need to test only the result.
std::optional<int32_t> Int32Of(const PlistValue* v)
{
    if (!v || !v->isNumber())
        return std::nullopt;
    auto i = v->integer();
    if (!i)
        return std::nullopt;
    // Only the low 32 bits survive, so 4294967295 becomes -1 and the range checks see -1.
    return static_cast<int32_t>(static_cast<uint32_t>(*i)); // read as a 32-bit signed value
}

bool InRange(int32_t v, int lo, int hi) { return (lo == kAny || v >= lo) && v <= hi; }

} // namespace

std::string ExtAppKeyString(int key, bool objectReader)
{
    if (key < 0 || key > 81)
        return {};
    // The static reader gets an empty string for 71, 72 and 78..81, the same answer as for a
    // number without a key.
    if (!objectReader && (key == kExtNeedAENotify || key == kExtAENotifyBundleID || key > kExtLaunchBundleID))
        return {};
    if (key <= kExtLastScanKey)
        return kScanRows[key].key;
    // The second table starts at 52: key 53 reads entry 1, "Scanning", and key 81 reads the last,
    // entry 29.
    return kOtherKeys[key - 52];
}

std::string ExtAppLoadedKey(int key, bool objectReader)
{
    // Keys 39 and 59 are both "SettingFile" in the file, at different levels. In one flat
    // dictionary they would overwrite each other, so the scan setting gets a name of its own.
    if (key == kExtScanSettingFile)
        return "SettingFileInScanning";
    return ExtAppKeyString(key, objectReader);
}

std::string ExtAppOldKeyString(int oldKey)
{
    return oldKey >= 0 && oldKey <= 14 ? kOldRows[oldKey].fileKey : "";
}

std::string ExtAppKeyStringForOldType(int oldKey)
{
    return oldKey >= 0 && oldKey <= 14 ? kOldRows[oldKey].loadedKey : "";
}

// *out is written only on success, so a refused value leaves the caller's number untouched. The
// result still has to pass ExtAppVerifyValidateConfig.
QVResult ExtAppConvertConfigValue(int key, const PlistValue* number, long* out)
{
    if (key < 0 || key > kExtLastScanKey || !out)
        return kExtAppConfigFailed;
    std::optional<int32_t> v = Int32Of(number);
    if (!v)
        return kExtAppConfigFailed;
    const Row& row = kScanRows[key];
    int32_t x = *v;
    switch (row.conv) {
    case Conv::None:
        // Equal bounds mean no check at this stage. BookDivideType has 0..2, so 3 fails here;
        // Deskew has 0..0 and is left to the accepted range.
        if (row.convHi > row.convLo && !InRange(x, row.convLo, row.convHi))
            return kExtAppConfigFailed;
        *out = x;
        return kQVSuccess;
    // 99 is drawn in to 5 so the loaded values run from 1 to 5 without a gap. A 5 in the file is
    // refused, since it would pass for 99.
    case Conv::ScanMode:
        if (x >= 1 && x <= 4)
            *out = x;
        else if (x == 99)
            *out = 5;
        else
            return kExtAppConfigFailed;
        return kQVSuccess;
    // The file's 5 is loaded as 4, and a 4 in the file is refused. Later checks therefore mean the
    // file's 5 when they name 4.
    case Conv::ColorMode:
        if (x >= 1 && x <= 3)
            *out = x;
        else if (x == 5)
            *out = 4;
        else
            return kExtAppConfigFailed;
        return kQVSuccess;
    // Moves a zero-based choice to one-based: PaperSize 0..9 becomes 1..10. The bounds apply to
    // the number before the addition.
    case Conv::PlusOne:
        if (!InRange(x, row.convLo, row.convHi))
            return kExtAppConfigFailed;
        *out = x + 1;
        return kQVSuccess;
    case Conv::Swap01:
        if (x != 0 && x != 1)
            return kExtAppConfigFailed;
        *out = 1 - x;
        return kQVSuccess;
    // The index is turned into a language id by the services. An id below 1 is not caught here but
    // by the accepted range, which starts at 1.
    case Conv::Language:
        if (x < 0)
            return kExtAppConfigFailed;
        *out = ExtAppServices().languageIdFromIndex(x);
        return kQVSuccess;
    case Conv::Side:
        if (x != 0 && x != 1)
            return kExtAppConfigFailed;
        *out = x + 1;
        return kQVSuccess;
    // 0 and 1 change places while 2 stays as it is, so 1 - x can't be used for all three.
    case Conv::MultiFeed:
        if (x == 0 || x == 1)
            *out = 1 - x;
        else if (x == 2)
            *out = 2;
        else
            return kExtAppConfigFailed;
        return kQVSuccess;
    }
    return kExtAppConfigFailed;
}

// Expects a converted value: PaperSize 0 is right in the file but fails here, where 1..10 is
// accepted.
QVResult ExtAppVerifyValidateConfig(int key, const PlistValue* value, int applicationType)
{
    if (key < 0 || key > kExtLastScanKey || !value)
        return kExtAppConfigFailed;
    // The two text settings must be handled before the table is asked, because their rows have no
    // range and would let any value through.
    if (key == kExtSaveFolder)
        return value->isString() ? checkSaveFolderIsValide(*value->string(), applicationType) : kExtAppConfigFailed;
    if (key == kExtFileName)
        return value->isString() ? checkFileNameIsValide(*value->string()) : kExtAppConfigFailed;
    const Row& row = kScanRows[key];
    // Without a range even the type goes unchecked, so a string passes for such a key.
    if (!row.ranged)
        return kQVSuccess;
    std::optional<int32_t> v = Int32Of(value);
    return v && InRange(*v, row.lo, row.hi) ? kQVSuccess : kExtAppConfigFailed;
}

QVResult ExtAppVerifyValidateConfigForEScan(int key, const PlistValue* value, int applicationType)
{
    if (ExtAppVerifyValidateConfig(key, value, applicationType) != kQVSuccess) {
        QV_CONSOLE("VerifyValidateConfig failed in NExtAppConfigMethods::VerifyValidateConfigForEScan.");
        return kExtAppConfigFailed;
    }
    // Ranged settings have already proved to be numbers, so only keys without a range, such as the
    // save folder and file name, can leave here as non-numbers. They have no stricter limit.
    std::optional<int32_t> v = Int32Of(value);
    if (!v)
        return kQVSuccess;
    const Row& row = kScanRows[key];
    switch (row.escan) {
    case EScan::None:
        return kQVSuccess;
    case EScan::Refused:
        return kExtAppConfigFailed;
    case EScan::Range:
        return InRange(*v, row.escanLo, row.escanHi) ? kQVSuccess : kExtAppConfigFailed;
    case EScan::ScanMode:
        return kQVSuccess;
    case EScan::ColorMode:
        // These are loaded values, so 4 stands for the file's 5.
        return *v == 2 || *v == 4 ? kQVSuccess : kExtAppConfigFailed;
    case EScan::RemoveMode:
        // Either bit alone is accepted but not both together: 4 and 8 pass, 12 and 13 are refused.
        return (*v & 4) && (*v & 8) ? kExtAppConfigFailed : kQVSuccess;
    }
    return kExtAppConfigFailed;
}

QVResult ExtAppVerifyValidateOldConfig(int oldKey, const PlistValue* value, bool objectReader)
{
    if (oldKey < 0 || oldKey > 14 || !value || *kOldRows[oldKey].loadedKey == '\0')
        return kExtAppConfigFailed;
    std::optional<int32_t> v = Int32Of(value);
    if (!v)
        return kExtAppConfigFailed;
    int lo = kOldRows[oldKey].lo, hi = kOldRows[oldKey].hi;
    // The object reader takes a narrower range for "QTbl", so a 3 passes for the static reader and
    // fails for this one.
    if (oldKey == 7 && objectReader)
        lo = 0, hi = 1;
    return InRange(*v, lo, hi) ? kQVSuccess : kExtAppConfigFailed;
}

std::string TrimWhiteSpace(const std::string& s)
{
    const char* ws = " \t\n\r\v\f";
    size_t b = s.find_first_not_of(ws);
    // Text of nothing but white space ends here; substr would throw if it were given npos as its
    // start.
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::string ExpandTilde(const std::string& path)
{
    // Only "~" alone or "~/..." is expanded. A form such as "~name/x" means another user's home
    // and comes back unchanged.
    if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/'))
        return path;
    return platform::HomeFolder().string() + path.substr(1);
}

// The path is tested as given, without expanding "~", so a caller has to expand it first.
QVResult checkSaveFolderIsValide(const std::string& path, int applicationType)
{
    if (applicationType == 1)
        return kQVSuccess;
    if (TrimWhiteSpace(path).empty() || Utf8Length(path) > 255)
        return kExtAppConfigFailed;
    std::error_code ec;
    // The error code overload keeps exists from throwing when the path can't be examined; such a
    // path is simply refused.
    if (!std::filesystem::exists(path, ec) || access(path.c_str(), R_OK | W_OK) != 0)
        return kExtAppConfigFailed;
    return kQVSuccess;
}

QVResult checkFileNameIsValide(const std::string& name)
{
    // The limit is 50 characters, so accented letters count once. "/" separates folders and ":" is
    // the older Mac separator, while a leading dot would hide the file.
    if (TrimWhiteSpace(name).empty() || Utf8Length(name) > 50 || name[0] == '.' ||
        name.find_first_of("/:") != std::string::npos)
        return kExtAppConfigFailed;
    return kQVSuccess;
}

bool IsPlainFileName(const std::string& name)
{
    // The length is in bytes here, unlike in the checks above. A std::string can carry a NUL, at
    // which a C file call would stop and so open a different name.
    return !name.empty() && name.size() <= 255 && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace qv::settings

namespace qv::settings {

size_t Utf8Length(const std::string& s)
{
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é", stored as C3 A9,
    // counts as 1.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string Utf8Prefix(const std::string& s, size_t n)
{
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // The cut falls where character n + 1 begins, so no sequence is split: for "éa" and n = 1
        // it comes at byte 2 and keeps both bytes of "é".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n)
                return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

} // namespace qv::settings
