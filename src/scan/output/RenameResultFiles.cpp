#include "scan/output/RenameResultFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <system_error>

#include "core/files/FileNoReplace.h"
#include "platform/folders/FileWrite.h"
#include "platform/folders/NewFile.h"

namespace qv {
namespace {

std::string Counter(int digits, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*d", digits > 0 ? digits : 1, value);
    return buf;
}

bool Exists(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found && !ec;
}

std::atomic<bool> g_exchangeAllowed{true};

using Identity = std::pair<dev_t, ino_t>;

// The file at p when it is ours (a freed inode's number may come back as another user's).
std::optional<Identity> IdentityAt(const std::filesystem::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || st.st_uid != ::geteuid())
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// A result file held open: moved by what it is, never by what its name holds.
class OwnFile {
public:
    OwnFile() = default;
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;
    ~OwnFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The file at path when it is the job's: the one placed records there, or without a
    // record a regular file of ours; never through a link. False with errno EBUSY for
    // another file, or the errno of the open.
    bool Open(const std::filesystem::path& path, const PlacedResults* placed)
    {
        m_at = path;
        m_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            if (errno == ELOOP)
                errno = EBUSY;
            return false;
        }
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            return false;
        m_id = {st.st_dev, st.st_ino};
        const auto recorded = placed ? placed->find(path) : PlacedResults::const_iterator();
        const bool ours = S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                          (!placed || recorded == placed->end() || recorded->second == m_id);
        if (!ours)
            errno = EBUSY;
        return ours;
    }

    const Identity& Id() const { return m_id; }
    bool IsAt(const std::filesystem::path& p) const { return IdentityAt(p) == m_id; }

    // Gives the file the name to, which must be free (EEXIST when it is not).
    bool MoveNoReplace(const std::filesystem::path& to)
    {
        if (Link(to))
            return Unlink();
        if (errno == EEXIST || errno == EBUSY)
            return false;
        // No links here: the name moves, and must hold our file after.
        if (::renameat2(AT_FDCWD, m_at.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return Moved(to);
        if (errno != EXDEV)
            return false;
        return CopyTo(to, false);
    }

    // Gives the file the name to in place of the file there.
    bool MoveReplacing(const std::filesystem::path& to)
    {
        const std::optional<Identity> old = IdentityAt(to);
        const std::filesystem::path hidden = HiddenBeside(to);
        if (!Link(hidden)) {
            if (errno == EXDEV || errno == EPERM || errno == EOPNOTSUPP)
                return CopyTo(to, true);
            return false;
        }
        // The two swap places: the name must now hold our file, and the hidden name the one
        // the user agreed to replace. Anything else (renamed over either meanwhile) swaps back.
        if (g_exchangeAllowed &&
            ::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
            if (IsAt(to) && IdentityAt(hidden) == old) {
                ::unlink(hidden.c_str());
                return Unlink();
            }
            ::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
            if (IsAt(hidden))
                ::unlink(hidden.c_str());
            errno = EBUSY;
            return false;
        }
        if (g_exchangeAllowed && errno != EINVAL && errno != ENOSYS) {
            const int e = errno;
            if (IsAt(hidden))
                ::unlink(hidden.c_str());
            errno = e;
            return false;
        }
        // A file system that cannot swap: one rename over the file there, checked after.
        if (::rename(hidden.c_str(), to.c_str()) == 0 && IsAt(to))
            return Unlink();
        if (IsAt(hidden))
            ::unlink(hidden.c_str());
        errno = EBUSY;
        return false;
    }

private:
    // A link to the file itself at to: nothing renamed over its old name meanwhile can go in
    // its stead. EBUSY when the file has no name left (someone renamed another over it).
    bool Link(const std::filesystem::path& to) const
    {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        const int e = errno;
        struct stat st {};
        errno = ::fstat(m_fd, &st) == 0 && st.st_nlink == 0 ? EBUSY : e;
        return false;
    }

    // The old name goes, only while it still holds our file.
    bool Unlink()
    {
        if (IsAt(m_at))
            ::unlink(m_at.c_str());
        return true;
    }

    bool Moved(const std::filesystem::path& to)
    {
        if (IsAt(to))
            return true;
        // Another file was renamed over ours just before the move: it goes back.
        ::renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, m_at.c_str(), RENAME_NOREPLACE);
        errno = EBUSY;
        return false;
    }

    // Another file system: a whole copy of the file held takes the name, then the old name goes.
    bool CopyTo(const std::filesystem::path& to, bool replace)
    {
        platform::NewFile copy;
        int err = copy.Open(to, 0666);
        if (err == 0 && ::lseek(m_fd, 0, SEEK_SET) != 0)
            err = errno;
        if (err == 0)
            err = platform::CopyRest(m_fd, copy.Fd());
        if (err == 0)
            err = replace ? copy.Place(true) : copy.PlaceAs(to.filename().string());
        if (err != 0) {
            errno = err;
            return false;
        }
        m_id = {copy.Device(), copy.Inode()};
        ::unlink(m_at.c_str());
        return true;
    }

    static std::filesystem::path HiddenBeside(const std::filesystem::path& to)
    {
        static std::mt19937_64 random{std::random_device{}()};
        return to.parent_path() / ("." + to.filename().string() + "." + std::to_string(random() % 1000000000) + ".rename");
    }

    int m_fd = -1;
    Identity m_id{};
    std::filesystem::path m_at;
};

// The record of the job's files follows a file to its new name.
void Follow(PlacedResults* placed, const std::filesystem::path& from, const std::filesystem::path& to,
            const OwnFile& file)
{
    if (!placed || from == to)
        return;
    placed->erase(from);
    placed->emplace(to, file.Id());
}

} // namespace

std::string RenameCheckedName(std::string_view name, size_t fileCount, int digits)
{
    std::string checked(name);
    if (fileCount > 1 && digits > 0)
        checked += Counter(digits, 0);
    return checked;
}

std::filesystem::path RenameTarget(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view extension, int digits, int counter)
{
    std::string file(name);
    if (digits > 0 || counter > 0)
        file += Counter(digits, counter);
    if (!extension.empty()) {
        file += '.';
        file += extension;
    }
    return folder / file;
}

int SaveFileAsNewFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (SameFile(from, to))
        return kSaveFileIsTarget;
    return MoveFileNoReplace(from, to) ? kSaveFileMoved : kSaveFileFailed;
}

void SetRenameExchangeAllowedForTest(bool allowed) { g_exchangeAllowed = allowed; }

bool RenameResultFiles(std::vector<std::filesystem::path>& files, const std::filesystem::path& folder,
                       std::string_view name, std::string_view extension, int digits, bool replaceConfirmed,
                       PlacedResults* placed)
{
    // The panel asked about the one file's name and the user said to replace it: a counter
    // name instead would answer the question with something else.
    if (replaceConfirmed && files.size() == 1) {
        const std::filesystem::path target = RenameTarget(folder, name, extension, 0, 0);
        OwnFile own;
        if (!own.Open(files.front(), placed))
            return false;
        if (Exists(target) && !own.IsAt(target)) {
            if (!own.MoveReplacing(target))
                return false;
            Follow(placed, files.front(), target, own);
            files.front() = target;
            return true;
        }
    }
    // Several files with digits count from 1; otherwise the plain name comes first.
    const bool numbered = files.size() > 1 && digits > 0;
    int counter = numbered ? 1 : 0;
    const int width = numbered ? digits : 0;
    std::vector<std::filesystem::path> renamed;
    renamed.reserve(files.size());
    for (const auto& file : files) {
        // Held open from here on: what moves is the file the job wrote, whatever stands at
        // its name meanwhile.
        OwnFile own;
        if (!own.Open(file, placed))
            return false;
        std::filesystem::path target;
        for (;;) {
            target = RenameTarget(folder, name, extension, width, counter++);
            if (own.IsAt(target))
                break;
            if (Exists(target))
                continue;
            // Free a moment ago: someone may take it first, and then the next one is tried.
            if (own.MoveNoReplace(target))
                break;
            if (errno != EEXIST)
                return false;
        }
        Follow(placed, file, target, own);
        renamed.push_back(target);
    }
    files = std::move(renamed);
    return true;
}

} // namespace qv
