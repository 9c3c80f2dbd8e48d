/*
 * Describes a finished scan as a property list and writes it under a fresh name for another
 * program to read. CreateScanResultFile drives the work: BuildScanResultDictionary places each
 * value through the key table, SaveScanResultFile writes the XML, and a failure leads to the
 * question whether the scanned files stay. RemoveScanResultLeftovers recognises old files by the
 * name pattern that FileName produces, so the two must change together.
 */
#include "core/apps/ScanResultFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/files/FileDelete.h"
#include "core/files/FileErrors.h"
#include "core/files/TempFolders.h"
#include "platform/folders/BackgroundFlush.h"
#include "platform/folders/FileWrite.h"
#include "platform/folders/Folders.h"

namespace qv {
namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

struct KeyKind {
    int kind;
    const char* key;
    int parent;
};
// The one source for both key text and nesting. A parent of 0 puts the key in the root; any other
// parent must itself have a row here, because SetScanResultValue looks up its key text too.
constexpr KeyKind kKeyKinds[] = {
    {kSRKindInfo, "INFO", 0},
    {kSRKindFileDesc, "FileDesc", kSRKindInfo},
    {kSRKindVersion, "Version", kSRKindInfo},
    {kSRKindApplication, "Application", kSRKindInfo},
    {kSRKindAppSetting, "AppSetting", kSRKindInfo},
    {kSRKindLaunchMode, "LaunchMode", kSRKindInfo},
    {kSRKindScannerName, "ScannerName", kSRKindInfo},
    {kSRKindScan, "SCAN", 0},
    {kSRKindDuplex, "Duplex", kSRKindScan},
    {kSRKindScanMode, "ScanMode", kSRKindScan},
    {kSRKindColorMode, "ColorMode", kSRKindScan},
    {kSRKindPaperSize, "PaperSize", kSRKindScan},
    {kSRKindFiles, "FILES", 0},
    {kSRKindFileCount, "FileCount", kSRKindFiles},
    {kSRKindFileN, "File%d", kSRKindFiles},
    {kSRKindFileNameFormat, "FileNameFormat", kSRKindScan},
    {kSRKindFileName, "FileName", kSRKindScan},
    {kSRKindFileCounterDigits, "FileCounterDigits", kSRKindScan},
};

constexpr const char* kCropFilesKey = "CROPFILES";
constexpr int kMethodUserText = 3; // the naming method that uses the file-name text as given
// Tries of a name within one second before giving up.
constexpr int kNameTries = 1000;

PlistArray Paths(const std::vector<std::filesystem::path>& files)
{
    PlistArray out;
    for (const auto& f : files)
        out.emplace_back(f.string());
    return out;
}

std::string FileName(const std::tm& t, int n)
{
    char name[96];
    // Six ints of at most 11 characters each and the 11 of the prefix make 77, so len stays within
    // the buffer and can be used as the string's length.
    int len = std::snprintf(name, sizeof name, "ScanResult_%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                            t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string s(name, size_t(len));
    // The first try has no suffix and the second ends in "_2", so "_1" is not produced.
    if (n > 1)
        s += "_" + std::to_string(n);
    return s + ".plist";
}

// "ScanResult_" digits [ "_" digits ] ".plist", as FileName makes them.
bool IsScanResultName(std::string_view name)
{
    constexpr std::string_view head = "ScanResult_", tail = ".plist";
    // Requiring more than the 17 characters of head and tail leaves at least one in the middle,
    // which front() and back() below need.
    if (name.size() <= head.size() + tail.size() || name.substr(0, head.size()) != head ||
        name.substr(name.size() - tail.size()) != tail)
        return false;
    const std::string_view middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    return middle.front() != '_' && middle.back() != '_' &&
           middle.find_first_not_of("0123456789_") == std::string_view::npos;
}

} // namespace

int RemoveScanResultLeftovers()
{
    const std::filesystem::path temp = platform::ExistingTempFolder();
    if (temp.empty())
        return 0;
    // Down the checked temporary folder one folder at a time, never through a link.
    int dir = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (const auto& part : std::filesystem::path(kExtAppTempFolder)) {
        if (dir < 0)
            return 0;
        // The child is opened relative to its parent, so the parent is closed only afterwards. A
        // failed open leaves -1 in dir, caught at the next round or by the check after the loop.
        const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0)
        return 0;
    // On success the stream owns dir and closedir closes it; until then dir still serves fstatat
    // and unlinkat. On failure it remains ours to close.
    DIR* entries = ::fdopendir(dir);
    if (!entries) {
        ::close(dir);
        return 0;
    }
    int removed = 0;
    while (const dirent* e = ::readdir(entries)) {
        struct stat st {};
        // The name test comes first and spares other entries the stat call. AT_SYMLINK_NOFOLLOW
        // looks at the entry itself, so a link fails the regular-file test whatever it points to.
        if (!IsScanResultName(e->d_name) || ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(dir, e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(entries);
    return removed;
}

const char* ScanResultKeyString(int kind)
{
    for (const auto& k : kKeyKinds)
        if (k.kind == kind)
            return k.key;
    return nullptr;
}

int ScanResultParentKind(int kind)
{
    for (const auto& k : kKeyKinds)
        if (k.kind == kind)
            return k.parent;
    return 0;
}

bool SetScanResultValue(PlistValue& root, int kind, PlistValue value)
{
    const char* key = ScanResultKeyString(kind);
    // An unknown kind must be refused here, since ScanResultParentKind answers 0 for it just as
    // for a root key.
    if (!key || !(root.isNone() || root.isDictionary()))
        return false;
    int parent = ScanResultParentKind(kind);
    if (parent == 0)
        return root.set(key, std::move(value));
    const char* parentKey = ScanResultKeyString(parent);
    const PlistValue* current = root.find(parentKey);
    // The parent dictionary is copied, changed and put back, which keeps the keys set earlier. A
    // parent value of another type is replaced: setting kSRKindFileCount after the "FILES" array
    // would drop the array.
    PlistValue dict = current && current->isDictionary() ? *current : PlistValue::MakeDictionary();
    dict.set(key, std::move(value));
    return root.set(parentKey, std::move(dict));
}

int ScanResultDuplex(int scanSide) { return scanSide == 3 ? 1 : 0; }

int ScanResultScanMode(int quality) { return quality >= 1 && quality <= 4 ? quality : 99; }

int ScanResultColorMode(int colorMode)
{
    switch (colorMode) {
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return 5;
    default:
        return 1;
    }
}

int ScanResultPaperSize(int paperCode)
{
    // Searched by code: 13 gives 3 and 0x8002 gives 99, while a code without a row falls through
    // to 0.
    static const struct {
        int code;
        int value;
    } kPapers[] = {{1, 1}, {5, 2}, {13, 3}, {2, 4}, {7, 5}, {52, 6}, {53, 7}, {3, 8}, {4, 9}, {0x8002, 99}};
    for (const auto& p : kPapers)
        if (p.code == paperCode)
            return p.value;
    return 0;
}

PlistValue BuildScanResultDictionary(const ScanResultFileInput& in)
{
    PlistValue root = PlistValue::MakeDictionary();
    SetScanResultValue(root, kSRKindFiles, Paths(in.files));
    SetScanResultValue(root, kSRKindFileDesc, "KYRFILELISTFORMAT");
    SetScanResultValue(root, kSRKindVersion, "1.0");
    SetScanResultValue(root, kSRKindApplication, "Quorvane Manager");
    // An absent optional leaves its key out of the dictionary; one that holds an empty string
    // still writes the key.
    if (in.appSettingFile)
        SetScanResultValue(root, kSRKindAppSetting, *in.appSettingFile);
    if (in.scannerName)
        SetScanResultValue(root, kSRKindScannerName, *in.scannerName);
    SetScanResultValue(root, kSRKindColorMode, ScanResultColorMode(in.colorMode));
    SetScanResultValue(root, kSRKindLaunchMode, in.quickMenuMode ? 1 : 0);
    SetScanResultValue(root, kSRKindScanMode, ScanResultScanMode(in.quality));
    SetScanResultValue(root, kSRKindDuplex, ScanResultDuplex(in.scanSide));
    SetScanResultValue(root, kSRKindPaperSize, ScanResultPaperSize(in.paperSize));
    // A name the user gave after the scan is the receiver's file name as it stands.
    bool userName = in.userFileName && !in.userFileName->empty();
    const std::string& text = userName ? *in.userFileName : in.fileName;
    // The condition groups as (userName || method is 3) ? 1 : 0, so a user name gives 1 under any
    // naming method.
    SetScanResultValue(root, kSRKindFileNameFormat, userName || in.fileNamingMethod == kMethodUserText ? 1 : 0);
    if (!text.empty())
        SetScanResultValue(root, kSRKindFileName, text);
    SetScanResultValue(root, kSRKindFileCounterDigits, in.fileCounterDigits);
    // This key has no kind in the table, so it is set on the root directly, and only when there
    // are files to list.
    if (!in.cropInfoFiles.empty())
        root.set(kCropFilesKey, Paths(in.cropInfoFiles));
    return root;
}

int SaveScanResultFile(const PlistValue& root, std::time_t when, std::filesystem::path* url)
{
    if (url)
        url->clear();
    if (!url || !root.isDictionary())
        return kScanResultFileFailed;
    std::string folder;
    if (int16_t rc = GetTempFolder(&folder, kExtAppTempFolder))
        return rc;
    if (when == 0)
        when = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&when, &local))
        return kScanResultFileFailed;
    std::string xml = root.toXml();
    // Names made in the same second differ by a counter; a name that exists, as a file or
    // a link, is never opened.
    for (int n = 1; n <= kNameTries; ++n) {
        std::filesystem::path file = std::filesystem::path(folder) / FileName(local, n);
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A taken name is the one error worth another try. Others, such as a missing permission,
        // would meet the next name as well and end the loop with their own result.
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return FileResultFromErrno(errno);
        bool written = platform::WriteAll(fd, xml.data(), xml.size());
        // Saved before close, which may overwrite errno. A close error is taken over only when the
        // write succeeded, so the first failure is the one reported.
        int err = errno;
        if (::close(fd) != 0 && written) {
            written = false;
            err = errno;
        }
        // A partly written file is removed so that no receiver finds it, and kIoErr stands in when
        // errno held nothing.
        if (!written) {
            ::unlink(file.c_str());
            return err ? FileResultFromErrno(err) : kIoErr;
        }
        // Handed to the application at once, from the main thread: the application reads it
        // from the page cache, and the flush to the disk is made behind it.
        platform::FlushInBackground(file, true);
        *url = file;
        return 0;
    }
    return kScanResultFileFailed;
}

int CreateScanResultFile(const ScanResultFileInput& input, std::filesystem::path* url)
{
    int rc = SaveScanResultFile(BuildScanResultDictionary(input), input.when, url);
    if (rc == 0)
        return 0;
    // The message names the folder of the first result file, or an empty text when the scan has
    // none.
    std::string folder = input.files.empty() ? std::string() : input.files.front().parent_path().string();
    std::string text = FillFormat(LocalizedString("ScanResultFileNoWriteAccess"), {std::to_string(rc), folder});
    // Without a callback the left side is already true, so the empty std::function is not called,
    // which would throw. Only the result files are deleted on a No; the crop-information files are
    // left.
    bool keep = !input.keepFilesAfterFailure ||
                input.keepFilesAfterFailure(LocalizedString("KyrQvMon"), text, "ScanResultFileNoWriteAccessHelp");
    if (!keep)
        for (const auto& f : input.files)
            DeleteFileAsURL(f);
    return rc;
}

} // namespace qv
