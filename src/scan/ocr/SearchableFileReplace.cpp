#include "scan/ocr/SearchableFileReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <random>
#include <string>

#include "core/log/ConsoleLog.h"
#include "platform/folders/FileWrite.h"
#include "platform/folders/NewFile.h"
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

// A regular file of ours at name in the folder, not followed; nullopt when none is there.
// The owner counts too: a freed inode's number may come back as another user's new file.
std::optional<FileIdentity> FileAt(int dir, const std::string& name)
{
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::atomic<bool> g_exchangeAllowed{true};

bool Exchange(int dir, const std::string& a, const std::string& b)
{
    if (!g_exchangeAllowed) {
        errno = EINVAL;
        return false;
    }
    return ::renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE) == 0;
}

bool MoveNoReplace(int dir, const std::string& from, const std::string& to)
{
    return ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Gives the file written (open at fd, once named source) the name to without replacing
// anything: a link to the file itself, so nothing renamed over source meanwhile can go in
// its stead. Where the file system has no links (or there is no /proc) source moves and is
// checked after; a file that turns out not to be ours goes back. EEXIST when to is taken.
bool PlaceNoReplace(int dir, int fd, const std::string& source, const std::string& to, const FileIdentity& written)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dir, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (FileAt(dir, source) == written)
            ::unlinkat(dir, source.c_str(), 0);
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        // Someone renamed another file over it: the file written has no name left to move.
        errno = EBUSY;
        return false;
    }
    if (!MoveNoReplace(dir, source, to))
        return false;
    if (FileAt(dir, to) == written)
        return true;
    MoveNoReplace(dir, to, source);
    errno = EBUSY;
    return false;
}

} // namespace

void SetBeforeReplacingOwnFileForTest(std::function<void(const fs::path&)> hook)
{
    BeforeReplacing() = std::move(hook);
}

void SetExchangeAllowedForTest(bool allowed) { g_exchangeAllowed = allowed; }

bool PutInPlaceOfOwnFile(const fs::path& from, const fs::path& name, PlacedFiles& placed,
                         const std::vector<fs::path>& taken, fs::path* placedAs, const FileIdentity& written)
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
    // What from holds is opened first and taken only when it is the very file written.
    const int fd = ::openat(dir, source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        FileIdentity{st.st_dev, st.st_ino} != written) {
        const int e = fd < 0 ? errno : EBUSY;
        if (fd >= 0)
            ::close(fd);
        ::close(dir);
        errno = e;
        return false;
    }
    auto finish = [&](const fs::path* at) {
        const int e = errno;
        if (at) {
            placed.erase(name);
            placed[*at] = written;
            if (placedAs)
                *placedAs = *at;
        }
        ::close(fd);
        ::close(dir);
        errno = e;
        return at != nullptr;
    };
    const auto recorded = placed.find(name);
    const std::optional<FileIdentity> ours = recorded == placed.end() ? std::nullopt : std::optional(recorded->second);
    if (ours && FileAt(dir, target) == ours) {
        // The file written gets a fresh hidden name of its own by its descriptor (the working
        // name is one others know and may keep renaming over); where links are not possible
        // the working name itself takes part.
        static std::mt19937_64 random{std::random_device{}()};
        std::string swapping = source;
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int tries = 0; tries < 16; ++tries) {
            const std::string hidden = "." + target + "." + std::to_string(random() % 1000000000) + ".swap";
            if (::linkat(AT_FDCWD, self.c_str(), dir, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                swapping = hidden;
                break;
            }
            if (errno != EEXIST)
                break;
        }
        // Someone renamed another file over the working name since it was opened: the file
        // written has no name left, and nothing is moved for it.
        if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            errno = EBUSY;
            return finish(nullptr);
        }
        if (BeforeReplacing())
            BeforeReplacing()(name);
        // The two swap places; the name must now hold the file written and the other name the
        // file we placed. Anything else (renamed over either name since the look) swaps back,
        // unless what would go back to the name is neither ours nor what came out of it.
        if (Exchange(dir, swapping, target)) {
            if (FileAt(dir, target) == written && FileAt(dir, swapping) == ours) {
                ::unlinkat(dir, swapping.c_str(), 0);
                if (swapping != source && FileAt(dir, source) == written)
                    ::unlinkat(dir, source.c_str(), 0);
                return finish(&name);
            }
            const bool clean = FileAt(dir, target) == written || FileAt(dir, swapping) == ours;
            // What we placed is gone from the name: the record goes with it.
            if (!clean)
                placed.erase(name);
            if (clean && !Exchange(dir, swapping, target)) {
                const int e = errno;
                if (swapping != source && FileAt(dir, swapping) == written)
                    ::unlinkat(dir, swapping.c_str(), 0);
                errno = e;
                return finish(nullptr);
            }
        }
        // A file system that cannot swap gets no rename after a look: ours goes under a
        // free name below and the file placed before stays.
        if (swapping != source && FileAt(dir, swapping) == written)
            ::unlinkat(dir, swapping.c_str(), 0);
    }
    // The name is not ours (or no longer): ours takes it only when free, else the next free one.
    if (PlaceNoReplace(dir, fd, source, target, written))
        return finish(&name);
    int next = 0;
    for (int tries = 0; errno == EEXIST && tries < 1000; ++tries) {
        int used = next;
        const fs::path other = FirstFreeNumberedName(name, next, taken, &used);
        if (used > 999)
            break;
        if (PlaceNoReplace(dir, fd, source, other.filename().string(), written))
            return finish(&other);
        next = used + 1;
    }
    return finish(nullptr);
}

void RemoveFileAndMoveSearchableFileWhenIndicateCancel(std::vector<fs::path>& results,
                                                       const std::vector<fs::path>& sources, size_t redoIndex,
                                                       PlacedFiles& placed)
{
    static std::mt19937_64 random{std::random_device{}()};
    for (size_t i = redoIndex; i < results.size() && i < sources.size(); ++i) {
        // The plain file is copied beside the result first, under a hidden name of its own,
        // as a new file of ours whose identity is known: from there it takes the result's
        // place in one step.
        fs::path staged;
        FileIdentity written{};
        bool copied = false;
        {
            platform::NewFile copy;
            int err = copy.Open(results[i], 0666);
            const int in = err ? -1 : ::open(sources[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (err == 0 && in < 0)
                err = errno;
            if (err == 0) {
                err = platform::CopyRest(in, copy.Fd());
                ::close(in);
            }
            for (int tries = 0; err == 0 && !copied && tries < 16; ++tries) {
                staged = results[i].parent_path() / ("." + results[i].filename().string() + "." +
                                                     std::to_string(random() % 1000000000) + ".plain");
                err = copy.PlaceAs(staged.filename().string());
                copied = err == 0;
                if (err == EEXIST)
                    err = 0;
            }
            written = {copy.Device(), copy.Inode()};
            errno = err;
        }
        if (!copied || !PutInPlaceOfOwnFile(staged, results[i], placed, results, &results[i], written)) {
            Log(results[i].string() + " move failed!");
            const int dir = copied ? OpenFolder(staged.parent_path()) : -1;
            if (dir >= 0) {
                if (FileAt(dir, staged.filename().string()) == written)
                    ::unlinkat(dir, staged.filename().c_str(), 0);
                ::close(dir);
            }
        }
    }
}

} // namespace qv
