/*
 * Turns the facts of a finished scan into a handling method, and that method into whether the scan
 * is held. Crop-info files are listed in numeric order and go ahead of four settings in the
 * helper's arguments, and failure codes of the helper and of the combining are mapped into scan
 * results. The naming functions choose between typed, custom and generated names. No state is
 * kept, and only the listing reads the disk.
 */
#include "app/coordinator/ImageConfirmRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qv::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCropInfoPrefix = "CropInfo_";
constexpr std::string_view kCropInfoExtension = ".plist";

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The integer after the prefix, read as far as it goes (an optional sign, then digits).
long long CropInfoNumber(const fs::path& p)
{
    std::string stem = p.stem().string();
    if (stem.compare(0, kCropInfoPrefix.size(), kCropInfoPrefix) == 0)
        stem.erase(0, kCropInfoPrefix.size());
    size_t i = 0;
    bool negative = false;
    if (i < stem.size() && (stem[i] == '-' || stem[i] == '+'))
        negative = stem[i++] == '-';
    long long n = 0;
    for (; i < stem.size() && std::isdigit(static_cast<unsigned char>(stem[i])); ++i) {
        if (n > (1LL << 58)) // far beyond any sheet count; stop before it could overflow
            break;
        // n is at most 2^58 here, so ten times n plus 9 still fits a signed 64-bit integer.
        n = n * 10 + (stem[i] - '0');
    }
    return negative ? -n : n;
}

} // namespace

int ImageHandleMethod(int hardwareType, bool hasSheets, int paperType)
{
    // Known pair codes start at 151, so a sheet-fed scanner paired with the overhead one gets 0
    // here.
    if (!InRange(hardwareType, 40, 149) || !hasSheets)
        return 0;
    switch (paperType) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

bool ImageHandleHoldsScan(int method, int multiPreCorrection, int bookPreCorrection)
{
    return method == 1 || (method == 2 && multiPreCorrection == 1) || (method == 3 && bookPreCorrection == 1);
}

bool DocumentUniteCombines(int hardwareType, int docuniteMode, uint32_t scannedSheets, int markerOCR,
                           int searchablePDF)
{
    // 171 and 172 are the pair codes of types 31 and 32 with the overhead scanner.
    const bool portable = InRange(hardwareType, 31, 39) || hardwareType == 171 || hardwareType == 172;
    return portable && docuniteMode == 1 && scannedSheets > 0 && markerOCR != 1 && searchablePDF != 1;
}

std::optional<std::vector<fs::path>> ListCropInfoFiles(const fs::path& folder)
{
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return std::nullopt;
    std::vector<fs::path> files;
    // A folder that cannot be opened yields no entries and ends as nullopt; an error midway ends
    // the loop and keeps the files found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= kCropInfoPrefix.size() + kCropInfoExtension.size() &&
            name.compare(0, kCropInfoPrefix.size(), kCropInfoPrefix) == 0 &&
            name.compare(name.size() - kCropInfoExtension.size(), kCropInfoExtension.size(), kCropInfoExtension) == 0)
            files.push_back(it->path());
    }
    if (files.empty())
        return std::nullopt;
    // Compared as text, CropInfo_10 would come before CropInfo_9. Files with equal numbers keep
    // the order the directory gave them.
    std::stable_sort(files.begin(), files.end(), CropFileNameLess);
    return files;
}

bool CropFileNameLess(const fs::path& a, const fs::path& b) { return CropInfoNumber(a) < CropInfoNumber(b); }

uint32_t ImageConfirmErrorResult(uint32_t c)
{
    // Code 3 becomes 0xB0010003 and 8 becomes 0xB0011008. Larger codes keep only their low 12
    // bits, so 0x2005 becomes 0xB0011005.
    return c <= 7 ? 0xB0010000u + c : 0xB0011000u + (c & 0xFFFu);
}

bool IsOwnCombineCode(int32_t r) { return (r >= -50010 && r <= -50006) || r == -50003; }

uint32_t CombineErrorResult(int32_t r)
{
    // -50003 passes through as 0xFFFF3CAD, while -1 becomes 0xB002FFFF.
    return IsOwnCombineCode(r) ? uint32_t(r) : 0xB0020000u + (uint32_t(r) & 0xFFFFu);
}

std::vector<std::string> ImageConfirmArguments(const std::vector<fs::path>& cropInfo, const std::string& confirmType,
                                               long ocrLanguage, int ocrOpenMode, bool sse2)
{
    std::vector<std::string> args;
    args.reserve(cropInfo.size() + 4);
    for (const fs::path& p : cropInfo)
        args.push_back(p.string());
    // The number of files varies, so these four values have fixed places only when counted from
    // the end.
    args.push_back(confirmType);
    args.push_back(std::to_string(ocrLanguage));
    args.push_back(std::to_string(ocrOpenMode));
    args.push_back(sse2 ? "1" : "0");
    return args;
}

std::string RenameProposal(int method, const std::optional<std::string>& customName, std::string_view firstStem,
                           size_t stampLength)
{
    if (customName)
        return *customName;
    std::string name(firstStem);
    // Method 3 keeps the whole stem. The length is counted in bytes, and a shorter stem stays as
    // it is.
    if (method != 3 && name.size() > stampLength)
        name.resize(stampLength);
    return name;
}

std::string GeneratedPanelName(const std::tm& t, uint64_t microseconds)
{
    char buf[128];
    // 5 January 2024, 09:07:03 with counter 5 gives "20241597305": the high half prints as 0 and
    // the low half as 5.
    std::snprintf(buf, sizeof buf, "%d%d%d%d%d%d%lu%lu", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, static_cast<unsigned long>(microseconds >> 32),
                  static_cast<unsigned long>(microseconds & 0xFFFFFFFFu));
    return buf;
}

std::string PanelUserEnteredFilename(const std::string& typed, const std::vector<fs::path>& files,
                                     const fs::path& chosen, const std::string& generated)
{
    // An empty string counts as blank too, since all_of holds for an empty range.
    const bool blank = std::all_of(typed.begin(), typed.end(), [](unsigned char c) { return std::isspace(c); });
    // The size test must come before front(), which needs a non-empty list. The paths are compared
    // as normalised text, so "a/./b" equals "a/b", but links are not resolved.
    if (!blank && files.size() == 1 && chosen.lexically_normal() != files.front().lexically_normal())
        return typed;
    return generated;
}

int OccupyErrorNumber(bool cloud, int occupyStatus, int ownNumber)
{
    if (cloud)
        return ownNumber;
    return occupyStatus != 0 ? 55 : 56;
}

} // namespace qv::app
