/*
 * Adds keywords and a creator to an existing PDF by running a separate tool. The keywords are
 * trimmed and limited, then written to a property list in a temporary folder, which must exist
 * before the tool starts. The tool gets the target, the source and that list as arguments, and the
 * caller waits until it ends. A searchable file, or one on the system disk, is its own target;
 * otherwise the tool writes a temporary file, which is copied beside the original and then
 * replaces it.
 */
#include "scan/ocr/MarkerPDFKeywords.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "core/files/FileQueries.h"
#include "core/files/TempFolders.h"
#include "core/log/ConsoleLog.h"
#include "platform/folders/FileWrite.h"
#include "platform/folders/NewFile.h"
#include "platform/plist/PlistValue.h"
#include "scan/output/FileNameCheck.h"
#include "scan/controller/SystemDisk.h"

extern char** environ;

namespace qv {
namespace {

inline constexpr uint32_t kNoSpace = 85;
inline constexpr uint32_t kFailed = 0xF0000001;

// A string of nothing but white space gives an empty one, which LimitPDFKeywords then drops.
std::string Trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// The longest prefix of utf8 with at most units UTF-16 units, never splitting a character.
std::string CutToUnits(const std::string& utf8, size_t units)
{
    size_t end = 0;
    while (end < utf8.size()) {
        size_t next = end + 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so next stops at the start of the
        // following one. With units 2, "a" followed by a four-byte character is cut to "a", since
        // the second character needs two UTF-16 units and would make three.
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        if (Utf16Length(std::string_view(utf8).substr(0, next)) > units)
            break;
        end = next;
    }
    return utf8.substr(0, end);
}

void Log(const char* function, uint32_t code, const std::string& text)
{
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, function, code, text.c_str());
}

} // namespace

std::vector<std::string> LimitPDFKeywords(const std::vector<std::string>& keys)
{
    std::vector<std::string> kept;
    size_t total = 0;
    for (const std::string& raw : keys) {
        std::string key = Trimmed(raw);
        if (key.empty())
            continue;
        const size_t len = Utf16Length(key);
        // If the limit were 10, keys of 6 and 7 units would be kept as 6 and 4, and the rest
        // dropped. A key that fills the limit exactly also ends the list, but uncut. Since total
        // stays below the limit until here, the subtraction cannot wrap.
        if (total + len >= kPDFKeywordsMaxChars) {
            key = CutToUnits(key, kPDFKeywordsMaxChars - total);
            if (!key.empty())
                kept.push_back(std::move(key));
            break;
        }
        total += len;
        kept.push_back(std::move(key));
    }
    return kept;
}

std::filesystem::path MarkerPDFToolPath()
{
    std::error_code ec;
    // The tool is looked for beside the running program. posix_spawn does not search PATH, so it
    // needs the folder in the name.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("QVCreateMarkerPDF") : self.parent_path() / "QVCreateMarkerPDF";
}

int WriteToURLByProcess(const std::filesystem::path& target, const std::filesystem::path& source,
                        const std::filesystem::path& keywordList, const std::filesystem::path& tool)
{
    // argv needs writable character pointers, so these copies must live until posix_spawn returns.
    // No shell is involved, and a path with spaces stays one argument.
    std::string a0 = tool.string(), a1 = target.string(), a2 = source.string(), a3 = keywordList.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, a0.c_str(), nullptr, nullptr, argv, environ) != 0) {
        Log(__func__, uint32_t(errno), "Write file failed. Error Code = -1");
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry on EINTR the function would return while
    // the tool was still running.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A tool ended by a signal has no exit code and is reported as -1.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0)
        Log(__func__, uint32_t(code), "Write file failed. Error Code = " + std::to_string(code));
    return code;
}

int WriteMarkerKeywordList(const std::filesystem::path& file, const std::vector<std::string>& keys,
                           const std::string& creator)
{
    platform::PlistArray list;
    for (std::string& key : LimitPDFKeywords(keys))
        list.emplace_back(std::move(key));
    platform::PlistValue dict = platform::PlistValue::MakeDictionary();
    dict.set("Creator", creator);
    dict.set("Keywords", std::move(list));
    int error = 0;
    // EIO stands in when the write fails without an error number, so that a failure cannot come
    // back as 0.
    return platform::WritePlistFileAtomic(file, dict, &error) == platform::PlistFileError::None ? 0
                                                                                                : (error ? error : EIO);
}

uint32_t AddKeyWordsToPDF(const std::vector<std::string>& keys, const std::filesystem::path& file, bool searchable,
                          const std::string& creator, const std::filesystem::path& tool)
{
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return kFailed;
    std::string folder;
    if (GetTempFolder(&folder, "MarkerOCRFiles") != 0)
        return kFailed;
    std::filesystem::path list = std::filesystem::path(folder) / file.filename();
    // "scan.pdf" gets the list "scan.plist", so the list does not collide with the temporary PDF,
    // which keeps the original name in the same folder.
    list.replace_extension("plist");
    if (WriteMarkerKeywordList(list, keys, creator) != 0)
        return kFailed;
    const uint64_t size = GetFileSize(file);
    // The disk of the temporary folder must have three times the file's size free: a 10 MB file
    // needs 30 MB, and exactly 30 MB is enough.
    if (GetFreeDiskSize(folder.c_str()) < 3 * size)
        return kNoSpace;

    if (searchable || CheckFileIsInSystemDisk(file))
        return WriteToURLByProcess(file, file, list, tool) == 0 ? 0 : kFailed;

    // Another disk: write beside the keyword list, copy the result into a new file of ours
    // beside the original, then let it take the original's place in one rename.
    const std::filesystem::path temp = std::filesystem::path(folder) / file.filename();
    if (WriteToURLByProcess(temp, file, list, tool) != 0)
        return kFailed;
    platform::NewFile copy;
    const int in = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    // err carries the first failure. If the source cannot be opened, copy is not opened either,
    // and the loop is skipped.
    int err = in < 0 ? errno : copy.Open(file, 0666);
    char buf[1 << 16];
    while (err == 0) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || !platform::WriteAll(copy.Fd(), buf, size_t(n)))
            err = errno ? errno : EIO;
    }
    if (in >= 0)
        ::close(in);
    std::error_code ignored;
    // Removed before err is looked at, so the temporary PDF goes away after a failed copy as well.
    std::filesystem::remove(temp, ignored);
    // Copy errors of every kind are answered with kNoSpace; the log line carries the actual error
    // number.
    if (err != 0) {
        Log(__func__, uint32_t(err), "move temp save file failed!");
        return kNoSpace;
    }
    // Up to this step the original has only been read, so the earlier failures in this branch
    // leave it as it was.
    if (int rc = copy.Place(true)) {
        Log(__func__, uint32_t(rc), "rename temp save file failed!");
        return kFailed;
    }
    return 0;
}

} // namespace qv
