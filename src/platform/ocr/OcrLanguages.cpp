/*
 * Answers which recognition languages are installed by looking for their traineddata files in one
 * folder, and converts between the three kinds of language id through a constant table. The
 * queries get the folder from Folder(), which loads it on first use and keeps it under g_mutex
 * until releaseOCRHandle. Only the folder is remembered: the files are examined again on each
 * query, so a language added or removed meanwhile shows in the next answer. The number conversions
 * go through InfoWhere and IntOf, so a known id whose file is absent gives 0 just as an unknown
 * one does.
 */
#include "platform/ocr/OcrLanguages.h"

#include <syslog.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/syslog/SysLog.h"

namespace qv::platform {
namespace {

// SDK ids 0-10 are the extension applications' language indexes; library OCR ids are the
// engine's own numbers, apart from every language id so that a mixed-up kind finds nothing.
constexpr OcrLanguage kLanguages[] = {
    {1, 0, 1001, "jpn", "Japanese", true},
    {10, 1, 1002, "eng", "English", true},
    {12, 2, 1003, "fra", "French", true},
    {11, 3, 1004, "deu", "German", true},
    {13, 4, 1005, "ita", "Italian", true},
    {14, 5, 1006, "spa", "Spanish", true},
    {2, 6, 1007, "chi_sim", "Chinese (Simplified)", true},
    {3, 7, 1008, "chi_tra", "Chinese (Traditional)", true},
    {4, 8, 1009, "kor", "Korean", true},
    {16, 9, 1010, "rus", "Russian", true},
    {15, 10, 1011, "por", "Portuguese", true},
    {17, 11, 1012, "tur", "Turkish", false},
    {100, 12, 1013, "ara", "Arabic", false},
    {200, 13, 1014, "ind", "Indonesian", false},
    {201, 14, 1015, "tha", "Thai", false},
    {202, 15, 1016, "vie", "Vietnamese", false},
    {300, 16, 1017, "ces", "Czech", false},
    {301, 17, 1018, "dan", "Danish", false},
    {302, 18, 1019, "nld", "Dutch", false},
    {304, 19, 1020, "fin", "Finnish", false},
    {305, 20, 1021, "ell", "Greek", false},
    {306, 21, 1022, "hun", "Hungarian", false},
    {307, 22, 1023, "nor", "Norwegian", false},
    {308, 23, 1024, "pol", "Polish", false},
    {309, 24, 1025, "ron", "Romanian", false},
    {310, 25, 1026, "swe", "Swedish", false},
};

// The engine's script and orientation data, installed with the engine itself.
constexpr const char* kBasePackage = "osd";
constexpr const char* kDebianTessdata = "/usr/share/tesseract-ocr/5/tessdata";

// The engine's error codes, as logged.
enum : int { kErrUnknownLanguage = 1, kErrNotInstalled = 2, kErrBadIndex = 3, kErrNoBasePackage = 4 };

std::mutex g_mutex;
std::optional<std::filesystem::path> g_folder; // the loaded "module"; guarded by g_mutex

// The folder, loading it first; nullopt while it is missing.
std::optional<std::filesystem::path> Folder()
{
    // Called before the lock is taken, because loadOCRHandleModule locks g_mutex itself and a
    // std::mutex cannot be locked twice by one thread. A release on another thread between the two
    // steps leaves nullopt here, which the callers treat as a missing folder.
    loadOCRHandleModule();
    std::lock_guard lock(g_mutex);
    return g_folder;
}

// Opens the file and checks its table of contents, so a query over the whole table reads the head
// of each traineddata file present.
bool Installed(const std::filesystem::path& folder, const OcrLanguage& lang)
{
    return IsTraineddataFile(folder / (std::string(lang.tesseract) + ".traineddata"));
}

// bMarkerOCR is an integer 0 or 1 here; createOCRLanguagesInfoByMarker turns it into a boolean for
// its own list.
PlistDictionary Info(const OcrLanguage& lang)
{
    return {{"ID", lang.id},
            {"Name", lang.name},
            {"bMarkerOCR", lang.markerOcr ? 1 : 0},
            {"SDKLanguageID", lang.sdkId},
            {"LIBOCR_ID", lang.libOcrId}};
}

void LogError(const char* what, int code)
{
    WriteSystemLog(LOG_ERR, std::string(what) + " failed, errorCode = " + std::to_string(code));
}

// The information of the first language whose field equals value, when installed.
template <typename Field>
std::optional<PlistDictionary> InfoWhere(Field field, int value, const char* what)
{
    auto folder = Folder();
    if (!folder)
        return std::nullopt;
    // The field is a pointer to member, so one loop serves all three id kinds: sdkId with value 3
    // stops at "deu", whose id is 11.
    for (const auto& lang : kLanguages)
        if (lang.*field == value) {
            if (Installed(*folder, lang))
                return Info(lang);
            // The search ends at the matching row even when its file is absent, so the log tells a
            // known language that is not installed (2) from an id the table lacks (1).
            LogError(what, kErrNotInstalled);
            return std::nullopt;
        }
    LogError(what, kErrUnknownLanguage);
    return std::nullopt;
}

// Reads one number out of a query's answer; no answer, a missing key and a value that is no
// integer all become 0.
int IntOf(const std::optional<PlistDictionary>& info, const char* key)
{
    if (!info)
        return 0;
    auto it = info->find(key);
    return it != info->end() && it->second.isInteger() ? int(*it->second.integer()) : 0;
}

} // namespace

std::span<const OcrLanguage> OcrLanguageTable() { return kLanguages; }

// Looks in the table only: a name comes back whether or not the language is installed.
std::string TesseractLanguageForLibOcrID(int libOcrId)
{
    for (const auto& lang : kLanguages)
        if (lang.libOcrId == libOcrId)
            return lang.tesseract;
    return {};
}

std::filesystem::path TessdataFolder()
{
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // A variable that is set but empty counts as unset.
    return prefix && *prefix ? std::filesystem::path(prefix) : std::filesystem::path(kDebianTessdata);
}

bool IsTraineddataFile(const std::filesystem::path& file)
{
    std::error_code ec;
    // The error_code form returns false instead of throwing when the file is missing or its folder
    // cannot be entered. Links are followed, so a link to a regular file passes.
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    auto size = std::filesystem::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in)
        return false;
    // The table of contents: an entry count, then one offset per entry (-1 for none), each
    // inside the file. The engine reads files of either byte order.
    constexpr uint32_t kMaxEntries = 64;
    // Room for the largest table accepted, 4 + 8 * 64 = 516 bytes. The zero fill makes the count
    // of an empty file 0, which is refused below.
    std::array<char, 4 + 8 * kMaxEntries> head{};
    in.read(head.data(), head.size());
    size_t got = size_t(in.gcount());
    uint32_t count;
    std::memcpy(&count, head.data(), 4);
    // The byte order is told by the count: 24 entries written in the other order read as
    // 402653184, far above 64, and swapping gives 24 again. A count outside 1..64 both ways is
    // refused.
    bool swap = count == 0 || count > kMaxEntries;
    if (swap)
        count = __builtin_bswap32(count);
    // The whole table must have been read before its offsets are used: 24 entries need 4 + 8 * 24
    // = 196 bytes.
    if (got < 4 || count == 0 || count > kMaxEntries || got < 4 + 8 * size_t(count))
        return false;
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        int64_t offset;
        std::memcpy(&offset, head.data() + 4 + 8 * i, 8);
        if (swap)
            offset = int64_t(__builtin_bswap64(uint64_t(offset)));
        if (offset == -1)
            continue;
        // Entries start after the table and before the end of the file. Negative offsets other
        // than -1 fail the first comparison, so the unsigned one sees no negative number.
        if (offset < int64_t(4 + 8 * count) || uint64_t(offset) >= size)
            return false;
        any = true;
    }
    // A table whose entries are all -1 holds no data and is refused.
    return any;
}

void loadOCRHandleModule()
{
    std::lock_guard lock(g_mutex);
    // A folder once found is kept, even if TESSDATA_PREFIX changes later; only releaseOCRHandle
    // makes the next call look again. The lock is held throughout, so threads arriving together
    // search one after the other.
    if (g_folder)
        return;
    std::filesystem::path folder = TessdataFolder();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        WriteSystemLog(LOG_ERR, "loadOCRHandle:" + folder.string() + " is not exist.");
        return;
    }
    g_folder = folder;
}

void releaseOCRHandle()
{
    std::lock_guard lock(g_mutex);
    g_folder.reset();
}

bool isOCRHandleModuleLoaded()
{
    std::lock_guard lock(g_mutex);
    return g_folder.has_value();
}

int languageCount()
{
    auto folder = Folder();
    int n = 0;
    if (folder)
        for (const auto& lang : kLanguages)
            n += Installed(*folder, lang) ? 1 : 0;
    return n;
}

// The index counts installed languages in table order: with only "eng" and "deu" present, 0 is
// English and 1 is German.
std::optional<PlistDictionary> languageInfoInIndex(int index)
{
    auto folder = Folder();
    if (!folder)
        return std::nullopt;
    int i = 0;
    // i moves on only for an installed language, since && stops before i++ otherwise. A negative
    // or too large index matches nothing and is logged as code 3.
    for (const auto& lang : kLanguages)
        if (Installed(*folder, lang) && i++ == index)
            return Info(lang);
    LogError("languageInfoInIndex:get language info", kErrBadIndex);
    return std::nullopt;
}

std::optional<PlistDictionary> languageInfoWithID(int languageId)
{
    return InfoWhere(&OcrLanguage::id, languageId, "languageInfoWithID:get language info");
}

std::optional<PlistDictionary> languageInfoWithSDKID(int sdkId)
{
    return InfoWhere(&OcrLanguage::sdkId, sdkId, "languageInfoWithSDKID:get language info");
}

std::optional<PlistDictionary> languageInfoWithLIBOCRID(int libOcrId)
{
    return InfoWhere(&OcrLanguage::libOcrId, libOcrId, "languageInfoWithLIBOCRID:get language info");
}

bool languageCheckPakage()
{
    auto folder = Folder();
    if (!folder)
        return false;
    if (IsTraineddataFile(*folder / (std::string(kBasePackage) + ".traineddata")))
        return true;
    LogError("languageCheckPakage:check", kErrNoBasePackage);
    return false;
}

// Runs the full query, so asking about an absent language also writes its error to the log.
bool isLanguagePackInstall(int languageId) { return languageInfoWithID(languageId).has_value(); }

int getLibOcrIDbyLanguageID(int languageId) { return IntOf(languageInfoWithID(languageId), "LIBOCR_ID"); }

int languageMarkerOCRWithID(int languageId) { return IntOf(languageInfoWithID(languageId), "bMarkerOCR"); }

int getLanguageIDbyLibOcrID(int libOcrId) { return IntOf(languageInfoWithLIBOCRID(libOcrId), "ID"); }

int getSDKIDbyLibOcrID(int libOcrId) { return IntOf(languageInfoWithLIBOCRID(libOcrId), "SDKLanguageID"); }

int getLanguageIDByLanguageSDKID(int sdkId) { return IntOf(languageInfoWithSDKID(sdkId), "ID"); }

PlistArray createOCRLanguagesInfoByMarker(bool markerOnly)
{
    PlistArray list;
    // Each index is looked up afresh after this count, so a package removed in between makes a
    // late index fail; the loop skips it.
    int count = languageCount();
    for (int i = 0; i < count; ++i) {
        auto info = languageInfoInIndex(i);
        if (!info)
            continue;
        auto id = info->find("ID");
        auto name = info->find("Name");
        auto marker = info->find("bMarkerOCR");
        if (id == info->end() || !id->second.isInteger() || *id->second.integer() <= 0 || name == info->end() ||
            marker == info->end() || !marker->second.isInteger())
            continue;
        bool hasMarker = *marker->second.integer() == 1;
        if (markerOnly && !hasMarker)
            continue;
        PlistDictionary entry{{"ID", id->second}, {"Name", name->second}, {"bMarkerOCR", hasMarker}};
        if (auto icon = info->find("Icon"); icon != info->end())
            entry["Icon"] = icon->second;
        list.emplace_back(std::move(entry));
    }
    return list;
}

// --- quick menu and ocr set-up ---
int QvSvcGetEngineIDInUse()
{
    auto folder = Folder();
    // Without the base package the answer is 0, whatever languages are installed. With it the
    // answer is 2, or 3 when one of Japanese, the two Chinese or Korean is there too.
    if (!folder || !IsTraineddataFile(*folder / (std::string(kBasePackage) + ".traineddata")))
        return 0;
    int bits = kOcrEngineBase;
    for (const OcrLanguage& lang : kLanguages)
        if (lang.id >= 1 && lang.id <= 4 && Installed(*folder, lang))
            bits |= kOcrEngineEastAsian;
    return bits;
}
// --- end quick menu and ocr set-up ---

} // namespace qv::platform
