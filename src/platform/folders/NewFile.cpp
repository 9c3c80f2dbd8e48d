#include "platform/folders/NewFile.h"

#include "platform/folders/FileWrite.h"
#include "platform/folders/FolderEntries.h"
#include "platform/syslog/SysLog.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Working names: "." + the target's name (cut to fit) + "~qv" + 8 random letters or digits + ".part".
constexpr const char* kMark = "~qv";
constexpr const char* kSuffix = ".part";
constexpr size_t kRandomLength = 8;
constexpr size_t kTail = 3 + kRandomLength + 5;
constexpr size_t kMaxName = 255;
constexpr int kNameTries = 64;

std::string RandomLetters()
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char raw[kRandomLength] = {};
    size_t got = 0;
    while (got < sizeof raw) {
        const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    std::string s(kRandomLength, 'x');
    for (size_t i = 0; i < kRandomLength; ++i)
        s[i] = kAlphabet[raw[i] % 62];
    return s;
}

std::string WorkingNameFor(const std::string& name)
{
    std::string head = name.substr(0, kMaxName - 1 - kTail);
    return "." + head + kMark + RandomLetters() + kSuffix;
}

bool EndsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The working name that earlier versions gave a PDF (".<name>.pdf.part"): only such files
// left empty by a kill are taken for leftovers.
bool IsLegacyPdfWorkingName(const std::string& name)
{
    return name.size() > 10 && name[0] == '.' && EndsWith(name, ".pdf.part");
}

std::atomic<bool> g_unnamedAllowed{true};

// Whether /proc lets an unnamed file be linked into a folder without privileges.
bool CanLinkUnnamed() { return g_unnamedAllowed && access("/proc/self/fd", X_OK) == 0; }

} // namespace

void SetNewFileUnnamedForTest(bool allowed) { g_unnamedAllowed = allowed; }

NewFile::~NewFile() { Discard(); }

bool NewFile::IsWorkingName(const std::string& name)
{
    if (name.size() < 2 + kTail || name[0] != '.' || !EndsWith(name, kSuffix))
        return false;
    const size_t mark = name.size() - kTail;
    if (name.compare(mark, 3, kMark) != 0)
        return false;
    for (size_t i = mark + 3; i < mark + 3 + kRandomLength; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

int NewFile::Open(const fs::path& target, mode_t mode)
{
    Discard();
    m_dev = 0;
    m_ino = 0;
    if (target.empty() || !target.has_filename())
        return EINVAL;
    const std::string name = target.filename().string();
    if (name == "." || name == "..")
        return EINVAL;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    m_dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0)
        return errno;
    m_target = target;

    int fd = -1;
    if (CanLinkUnnamed()) {
        fd = openat(m_dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        // A file system without unnamed files answers one of these; any other failure
        // (no room, no access) is the answer.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
            const int err = errno;
            Discard();
            return err;
        }
    }
    if (fd < 0) {
        // O_EXCL creates or fails: a link, a FIFO or anyone's file at the name is never opened.
        for (int i = 0; i < kNameTries && fd < 0; ++i) {
            m_working = WorkingNameFor(name);
            fd = openat(m_dir, m_working.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                        mode);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            const int err = errno;
            m_working.clear();
            Discard();
            return err;
        }
    }
    m_fd = fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        Discard();
        return EPERM;
    }
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_mode = mode;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

// The bytes written, still held open, go into a new working file of ours (another one
// took the working name): the file written is that one from here on.
int NewFile::Rewrite()
{
    const std::string name = m_target.filename().string();
    std::string working;
    int fd = -1;
    for (int i = 0; i < kNameTries && fd < 0; ++i) {
        working = WorkingNameFor(name);
        fd = openat(m_dir, working.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m_mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return errno;
    struct stat st {};
    int err = fstat(fd, &st) == 0 ? 0 : errno;
    char buffer[1 << 16];
    for (off_t at = 0; err == 0;) {
        const ssize_t n = pread(m_fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        if (!WriteAll(fd, buffer, size_t(n)))
            err = errno ? errno : EIO;
        at += n;
    }
    if (err == 0 && fsync(fd) != 0)
        err = errno;
    if (err != 0) {
        close(fd);
        struct stat now {};
        if (fstatat(m_dir, working.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            unlinkat(m_dir, working.c_str(), 0);
        return err;
    }
    close(m_fd);
    m_fd = fd;
    m_working = working;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    return 0;
}

bool NewFile::IsOurs(const std::string& name) const
{
    struct stat st {};
    return m_dir >= 0 && !name.empty() && fstatat(m_dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           st.st_dev == m_dev && st.st_ino == m_ino;
}

// Links the file written, whatever its working name holds now.
int NewFile::LinkByDescriptor(const std::string& name) const
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    return linkat(AT_FDCWD, self.c_str(), m_dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Moves the working name to name, where linking is not possible: only while it holds our
// file, and the name must hold our file after. A neighbour may rename a file of theirs over
// the working name at any time (a folder all may write to, not sticky): theirs stays where
// they put it, never taken for ours, and the bytes written go into a new working file that
// is moved instead. When the name ends up holding theirs (moved in the instant between the
// look and the rename), it is taken (EEXIST) and the file stays open for another name.
int NewFile::RenameChecked(const std::string& name, bool replace)
{
    for (int tries = 0; tries < kNameTries; ++tries) {
        if (!IsOurs(m_working)) {
            WriteSystemLog(LOG_WARNING, "Another file took the working name of " + m_target.string() +
                                            "; it is left alone and the file is written anew");
            if (const int err = Rewrite())
                return err;
            continue;
        }
        int rc = 0;
        if (replace) {
            rc = renameat(m_dir, m_working.c_str(), m_dir, name.c_str()) == 0 ? 0 : errno;
        } else if (renameat2(m_dir, m_working.c_str(), m_dir, name.c_str(), RENAME_NOREPLACE) == 0) {
            rc = 0;
        } else if (errno != EINVAL && errno != ENOSYS) {
            rc = errno;
        } else if (faccessat(m_dir, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            rc = EEXIST;
        } else {
            rc = renameat(m_dir, m_working.c_str(), m_dir, name.c_str()) == 0 ? 0 : errno;
        }
        if (rc != 0)
            return rc;
        m_working.clear();
        if (IsOurs(name))
            return 0;
        WriteSystemLog(LOG_WARNING, "Another file took the working name of " + m_target.string() +
                                        " as it was placed; what is at the name is not taken for ours");
        if (const int err = Rewrite())
            return err;
        return EEXIST;
    }
    return EBUSY;
}

int NewFile::PlaceAs(const std::string& name)
{
    if (m_fd < 0)
        return EBADF;
    if (fsync(m_fd) != 0) {
        const int err = errno;
        Discard();
        return err;
    }
    int rc = LinkByDescriptor(name);
    if (rc == EEXIST)
        return rc;
    // A file system without hard links (a memory card's, for one), or no /proc: the
    // working name moves.
    if (rc != 0 && !m_working.empty())
        rc = RenameChecked(name, false);
    if (rc == EEXIST)
        return rc;
    Discard();
    return rc;
}

int NewFile::Place(bool replace)
{
    if (m_fd < 0)
        return EBADF;
    const std::string name = m_target.filename().string();
    if (!replace) {
        const int rc = PlaceAs(name);
        Discard();
        return rc;
    }
    if (fsync(m_fd) != 0) {
        const int err = errno;
        Discard();
        return err;
    }
    if (m_working.empty()) {
        // Replacing: a name of its own first, then one rename over the old file.
        for (int i = 0; i < kNameTries; ++i) {
            m_working = WorkingNameFor(name);
            const int err = LinkByDescriptor(m_working);
            if (err == 0)
                break;
            m_working.clear();
            if (err != EEXIST) {
                Discard();
                return err;
            }
        }
        if (m_working.empty()) {
            Discard();
            return EEXIST;
        }
    }
    const int rc = RenameChecked(name, true);
    Discard();
    return rc;
}

void NewFile::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

void NewFile::Discard()
{
    Close();
    if (m_dir >= 0) {
        // What another user moved to the working name is theirs to remove.
        if (IsOurs(m_working))
            unlinkat(m_dir, m_working.c_str(), 0);
        close(m_dir);
    }
    m_dir = -1;
    m_working.clear();
}

int NewFile::RemoveLeftovers(const fs::path& folder)
{
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    int removed = 0;
    const uid_t self = geteuid();
    ForEachEntryAt(dir, [dir, self, &removed](const char* entry) {
        const std::string name = entry;
        const bool ours = IsWorkingName(name);
        if (!ours && !IsLegacyPdfWorkingName(name))
            return;
        struct stat st {};
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != self)
            return;
        if (!ours && st.st_size != 0)
            return;
        if (unlinkat(dir, name.c_str(), 0) == 0)
            ++removed;
    });
    close(dir);
    return removed;
}

} // namespace qv::platform
