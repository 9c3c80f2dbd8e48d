#include "scan/output/ResultFileNaming.h"

#include <cstdio>
#include <cstdlib>

#include "core/ResultCodes.h"
#include "core/files/FileCreate.h"
#include "core/files/FileDelete.h"
#include "core/files/FileNoReplace.h"
#include "core/files/FileQueries.h"
#include "platform/clock/Clock.h"
#include "platform/folders/VolumeSpace.h"
#include "scan/output/FileNameCheck.h"
#include "settings/ConfigEnvironment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Past this many tries a folder is taken to be full of our names: the search ends rather
// than running on.
constexpr long kMaxNumberTries = 100000;

std::string Printf(const char* format, long value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Applies a localised pattern to the six values; false for a conversion other than %d
// (with flags "0" or "-", a width or a precision) and %%, or for more than six.
bool ApplyPattern(std::string_view pattern, const long (&values)[6], std::string* out)
{
    out->clear();
    int used = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out->push_back(pattern[i]);
            continue;
        }
        size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') {
            out->push_back('%');
            i = j;
            continue;
        }
        std::string conversion = "%";
        while (j < pattern.size() && (pattern[j] == '0' || pattern[j] == '-'))
            conversion.push_back(pattern[j++]);
        for (int digits = 0; j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && digits < 2; ++digits)
            conversion.push_back(pattern[j++]);
        if (j < pattern.size() && pattern[j] == '.') {
            conversion.push_back(pattern[j++]);
            for (int digits = 0; j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && digits < 2; ++digits)
                conversion.push_back(pattern[j++]);
        }
        if (j >= pattern.size() || pattern[j] != 'd' || used == 6)
            return false;
        conversion += "ld";
        *out += Printf(conversion.c_str(), values[used++]);
        i = j;
    }
    return true;
}

bool Exists(const fs::path& file) { return CheckFileExistence(file) == 0; }

bool Listed(const std::vector<fs::path>* results, const fs::path& file)
{
    if (!results)
        return false;
    for (const auto& r : *results)
        if (r == file)
            return true;
    return false;
}

// The first n from `from` on for which stem_%.3ld.ext names no file.
long FirstFreeNumber(const fs::path& folder, const std::string& stem, const char* ext, long from)
{
    long n = from;
    for (long tries = 0; tries < kMaxNumberTries && Exists(folder / (stem + Printf("_%.3ld", n) + ext)); ++tries)
        ++n;
    return n;
}

// The stamp a JPEG scan began with: its first file's, the number after it cut off. A scan's
// files share it and number on, whatever second each is made in; stamp (this second's) for
// the first file, or when the first file bears no stamp of this method.
std::string ScanStamp(const std::vector<fs::path>& results, const fs::path& folder, const char* ext,
                      const std::string& stamp)
{
    if (results.empty() || results.front().parent_path() != folder || results.front().extension() != ext)
        return stamp;
    std::string first = results.front().stem().string();
    if (first.size() > stamp.size() + 1 && first[stamp.size()] == '_' &&
        first.find_first_not_of("0123456789", stamp.size() + 1) == std::string::npos)
        first.resize(stamp.size());
    return first.size() == stamp.size() ? first : stamp;
}

int16_t CheckName(const std::string& stem, const char* ext)
{
    // Skip the dot of the extension: the rules count the extension's characters.
    return FileNameRefusalKey(stem, ext + 1) ? static_cast<int16_t>(kParamErr) : 0;
}

} // namespace

std::tm LocalTimeNow()
{
    std::time_t t = std::chrono::system_clock::to_time_t(platform::GetClock().WallNow());
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

std::string FormatNameStamp(int method, const std::tm& t, std::string_view pattern)
{
    const long values[6] = {t.tm_year + 1900L, t.tm_mon + 1L, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    std::string stamp;
    if (method == kNamingLocalDate && ApplyPattern(pattern, values, &stamp))
        return stamp;
    const char* format = method == kNamingStampHyphens ? "%ld-%.2ld-%.2ld-%.2ld-%.2ld-%.2ld" : "%ld%.2ld%.2ld%.2ld%.2ld%.2ld";
    char buf[96];
    std::snprintf(buf, sizeof buf, format, values[0], values[1], values[2], values[3], values[4], values[5]);
    return buf;
}

int16_t MakeResultFileName(const QVNamingSettings& settings, const fs::path& folder, bool temp, const std::tm& time,
                           std::string_view pattern, std::vector<fs::path>* results, int32_t* counter, fs::path* out)
{
    if (!out)
        return 0;
    out->clear();
    if (folder.empty())
        return 0;
    const int method = temp ? kNamingStamp : settings.method;
    const char* ext = settings.fileFormat == kFileFormatPdf ? ".pdf" : ".jpg";

    if (method == kNamingLocalDate || method == kNamingStamp || method == kNamingStampHyphens) {
        const std::string now = FormatNameStamp(method, time, pattern);
        if (int16_t rc = CheckName(now, ext))
            return rc;
        if (temp || settings.fileFormat == kFileFormatPdf) {
            fs::path candidate = folder / (now + ext);
            for (long n = 0; Exists(candidate) || (!temp && Listed(results, candidate)); ++n) {
                if (n >= kMaxNumberTries)
                    return kDupFNErr;
                candidate = folder / (now + Printf("%.3ld", n) + ext);
            }
            *out = candidate;
            return 0;
        }
        if (!results)
            return kCFObjectErr;
        const std::string stamp = ScanStamp(*results, folder, ext, now);
        long next = 1;
        if (!results->empty()) {
            fs::path& last = results->back();
            const std::string lastStem = last.stem().string();
            if (lastStem.size() >= stamp.size() && lastStem.compare(0, stamp.size(), stamp) == 0) {
                if (lastStem.size() > stamp.size()) {
                    // stamp, a separator, the number the previous file was given
                    next = std::strtol(lastStem.c_str() + stamp.size() + 1, nullptr, 10) + 1;
                } else {
                    // The previous file of this second has the plain stamp: it becomes _001.
                    long n = FirstFreeNumber(folder, stamp, ext, 1);
                    fs::path renamed = folder / (stamp + Printf("_%.3ld", n) + ext);
                    if (Exists(last) && MoveFileNoReplace(last, renamed))
                        last = renamed;
                    next = n + 1;
                }
                *out = folder / (stamp + Printf("_%.3ld", FirstFreeNumber(folder, stamp, ext, next)) + ext);
                return 0;
            }
        }
        fs::path candidate = folder / (stamp + ext);
        if (Exists(candidate))
            candidate = folder / (stamp + Printf("_%.3ld", FirstFreeNumber(folder, stamp, ext, 1)) + ext);
        *out = candidate;
        return 0;
    }

    if (!counter)
        return static_cast<int16_t>(kParamErr);
    for (long tries = 0; tries < kMaxNumberTries; ++tries) {
        ++*counter;
        std::string number;
        if (settings.digits > 0)
            number = Printf(Printf("%%.%dld", settings.digits).c_str(), *counter);
        else if (*counter != 1)
            number = Printf("%ld", static_cast<long>(*counter) - 1);
        const std::string stem = settings.baseName + number;
        if (int16_t rc = CheckName(stem, ext))
            return rc;
        fs::path candidate = folder / (stem + ext);
        int16_t rc = CheckFileExistence(candidate);
        if (rc == kFnfErr) {
            *out = candidate;
            return 0;
        }
        if (rc != 0)
            return rc;
    }
    return kDupFNErr;
}

void UpdateSerialNumber(const std::vector<fs::path>& group, long first, size_t stampLength, long index,
                        std::vector<fs::path>& results)
{
    if (group.empty())
        return;
    const fs::path folder = group.front().parent_path();
    const std::string stem = group.front().filename().string().substr(0, stampLength);
    long n = first;
    for (size_t i = 0; i < group.size(); ++i) {
        n = FirstFreeNumber(folder, stem, ".pdf", n);
        fs::path target = folder / (stem + Printf("_%.3ld", n) + ".pdf");
        ++n;
        // A failed move leaves the file and its entry as they were; the others go on.
        if (!MoveFileNoReplace(group[i], target))
            continue;
        long at = index + static_cast<long>(i) + 1;
        if (at >= 0 && static_cast<size_t>(at) < results.size())
            results[static_cast<size_t>(at)] = target;
    }
}

void ModifySerialNumbers(std::vector<fs::path>& results, int fileFormat, int method, size_t stampLength)
{
    if (fileFormat != kFileFormatPdf ||
        (method != kNamingLocalDate && method != kNamingStamp && method != kNamingStampHyphens))
        return;
    std::vector<fs::path> group;
    std::string groupStamp;
    long groupFront = 0; // index in results of the group's first file
    for (long i = static_cast<long>(results.size()) - 1; i >= 0; --i) {
        const fs::path file = results[static_cast<size_t>(i)];
        const std::string stem = file.stem().string();
        if (stem.size() < stampLength)
            continue;
        if (stem.size() > stampLength) {
            if (stem.compare(0, stampLength, groupStamp) != 0 || groupStamp.size() != stampLength) {
                UpdateSerialNumber(group, 1, stampLength, groupFront - 1, results);
                group.clear();
                groupStamp = stem.substr(0, stampLength);
            }
            group.insert(group.begin(), file);
            groupFront = i;
            continue;
        }
        if (stem == groupStamp && !group.empty()) {
            long n = FirstFreeNumber(file.parent_path(), stem, ".pdf", 1);
            fs::path target = file.parent_path() / (stem + Printf("_%.3ld", n) + ".pdf");
            if (MoveFileNoReplace(file, target))
                results[static_cast<size_t>(i)] = target;
            UpdateSerialNumber(group, n + 1, stampLength, groupFront - 1, results);
            group.clear();
        } else {
            groupStamp = stem;
            UpdateSerialNumber(group, 1, stampLength, groupFront - 1, results);
            group.clear();
        }
    }
    UpdateSerialNumber(group, 1, stampLength, groupFront - 1, results);
}

// The default save folder is the home's Pictures folder, which a new Linux account need not
// have: it is made on first use. A folder the user chose is never made, as a missing one may
// be a drive that is not mounted.
static void MakeDefaultSaveFolder(const fs::path& folder)
{
    const auto home = settings::ConfigEnv().homeFolder ? settings::ConfigEnv().homeFolder() : std::nullopt;
    std::error_code ec;
    if (home && folder == fs::path(*home) / "Pictures" && !fs::exists(folder, ec))
        fs::create_directory(folder, ec);
}

int16_t CheckSaveFolderWritable(const fs::path& folder)
{
    if (folder.empty())
        return static_cast<int16_t>(kParamErr);
    MakeDefaultSaveFolder(folder);
    for (long n = 0;; ++n) {
        fs::path probe = folder / Printf("CheckFolderValid%.10ld", n);
        int16_t rc = CreateFile(probe);
        if (rc == kDupFNErr && n < kMaxNumberTries)
            continue;
        if (rc == kDskFulErr || rc == kDirFulErr)
            return kUIErrDiskFull;
        if (rc != 0)
            return rc;
        DeleteFileAsURL(probe);
        // An empty probe file fits on a full disk; no page does.
        uint64_t free = 0;
        if (platform::GetVolumeSpace().FreeBytes(folder, &free) == 0 && free == 0)
            return kUIErrDiskFull;
        return 0;
    }
}

} // namespace qv
