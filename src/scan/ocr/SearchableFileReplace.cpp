#include "scan/ocr/SearchableFileReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "core/files/FileNoReplace.h"
#include "core/log/ConsoleLog.h"
#include "scan/ocr/SearchablePDFNames.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::function<void(const fs::path&)>& BeforeReplacing()
{
    static std::function<void(const fs::path&)> hook;
    return hook;
}

void Log(const std::string& text)
{
    ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "RemoveFileAndMoveSearchableFileWhenIndicateCancel", uint32_t(errno),
                    text.c_str());
}

// The folder, opened without following a link in its last part; -1 on failure.
int OpenFolder(const fs::path& folder)
{
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The regular file at name in the folder, not followed; nullopt when none is there.
std::optional<std::pair<dev_t, ino_t>> FileAt(int dir, const std::string& name)
{
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::pair<dev_t, ino_t>{st.st_dev, st.st_ino};
}

bool Exchange(int dir, const std::string& a, const std::string& b)
{
    return ::renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool MoveNoReplace(int dir, const std::string& from, const std::string& to)
{
    return ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

void SetBeforeReplacingOwnFileForTest(std::function<void(const fs::path&)> hook)
{
    BeforeReplacing() = std::move(hook);
}

bool PutInPlaceOfOwnFile(const fs::path& from, const fs::path& name, PlacedFiles& placed,
                         const std::vector<fs::path>& taken, fs::path* placedAs)
{
    if (from.parent_path() != name.parent_path()) {
        errno = EXDEV;
        return false;
    }
    const int dir = OpenFolder(name.parent_path());
    if (dir < 0)
        return false;
    const std::string source = from.filename().string();
    const std::string target = name.filename().string();
    const std::optional<std::pair<dev_t, ino_t>> moving = FileAt(dir, source);
    if (!moving) {
        ::close(dir);
        errno = ENOENT;
        return false;
    }
    auto record = [&](const fs::path& at) {
        placed.erase(name);
        placed[at] = *moving;
        if (placedAs)
            *placedAs = at;
        ::close(dir);
        return true;
    };
    const auto recorded = placed.find(name);
    const std::optional<std::pair<dev_t, ino_t>> ours =
        recorded == placed.end() ? std::nullopt : std::optional(recorded->second);
    if (ours && FileAt(dir, target) == ours) {
        if (BeforeReplacing())
            BeforeReplacing()(name);
        // The two swap places; what came out must be the file we placed. Anything else
        // (renamed over our name since the look) goes back, untouched.
        if (Exchange(dir, source, target)) {
            if (FileAt(dir, source) == ours) {
                ::unlinkat(dir, source.c_str(), 0);
                return record(name);
            }
            if (!Exchange(dir, source, target)) {
                const int e = errno;
                ::close(dir);
                errno = e;
                return false;
            }
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot swap: the rename over our own file, right after the look.
            if (::renameat(dir, source.c_str(), dir, target.c_str()) == 0)
                return record(name);
        }
    }
    // The name is not ours (or no longer): from takes it only when free, else the next free one.
    if (MoveNoReplace(dir, source, target))
        return record(name);
    int next = 0;
    for (int tries = 0; errno == EEXIST && tries < 1000; ++tries) {
        int used = next;
        const fs::path other = FirstFreeNumberedName(name, next, taken, &used);
        if (used > 999)
            break;
        if (MoveNoReplace(dir, source, other.filename().string()))
            return record(other);
        next = used + 1;
    }
    const int e = errno;
    ::close(dir);
    errno = e;
    return false;
}

void RemoveFileAndMoveSearchableFileWhenIndicateCancel(std::vector<fs::path>& results,
                                                       const std::vector<fs::path>& sources, size_t redoIndex,
                                                       PlacedFiles& placed)
{
    static std::mt19937_64 random{std::random_device{}()};
    for (size_t i = redoIndex; i < results.size() && i < sources.size(); ++i) {
        // The plain file is copied beside the result first, under a hidden name of its own:
        // from there it takes the result's place in one step.
        fs::path staged;
        bool copied = false;
        for (int tries = 0; !copied && tries < 16; ++tries) {
            staged = results[i].parent_path() /
                     ("." + results[i].filename().string() + "." + std::to_string(random() % 1000000000) + ".plain");
            copied = CopyFileNoReplace(sources[i], staged);
            if (!copied && errno != EEXIST)
                break;
        }
        if (!copied || !PutInPlaceOfOwnFile(staged, results[i], placed, results, &results[i])) {
            Log(results[i].string() + " move failed!");
            std::error_code ec;
            if (copied)
                fs::remove(staged, ec);
        }
    }
}

} // namespace qv
