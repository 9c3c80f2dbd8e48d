#include "platform/folders/Folders.h"
#include "platform/folders/TempFolderRename.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "platform/folders/FolderEntries.h"
#include "platform/syslog/SysLog.h"

namespace qv::platform {
namespace {

// Tests' stand-in for the user database's home of the account.
std::mutex g_accountHomeMutex;
std::optional<fs::path> g_accountHome; // guarded by g_accountHomeMutex

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// An XDG base directory: the variable when it holds an absolute path, else HOME/fallback.
fs::path XdgBase(const char* variable, const char* fallback)
{
    std::string v = Env(variable);
    if (!v.empty() && v[0] == '/')
        return fs::path(v);
    return HomeFolder() / fallback;
}

// Read once: the program does not move while it runs, and the resources are looked up on
// every scan start and dock refresh.
const fs::path& ExecutableFolder()
{
    static const fs::path folder = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::path() : exe.parent_path();
    }();
    return folder;
}

// Under a shared /tmp another user could have made the name first, or left a link there:
// pages of scanned documents must never land in, nor anything be deleted through, a folder
// someone else controls. A folder of ours open to others is made private again.
// Why t, as lstat saw it, is not ours to use; null when it is.
const char* Refusal(const struct stat& st)
{
    return S_ISLNK(st.st_mode) ? "is a link" : !S_ISDIR(st.st_mode) ? "is no folder"
           : st.st_uid != getuid() ? "belongs to another user" : nullptr;
}

bool CheckedTempFolder(const fs::path& t)
{
    struct stat st {};
    if (lstat(t.c_str(), &st) != 0)
        return false;
    if (const char* why = Refusal(st)) {
        WriteSystemLog(LOG_WARNING, "The temporary folder " + t.string() + " " + why + "; it is not used");
        errno = EACCES;
        return false;
    }
    return (st.st_mode & 077) == 0 || chmod(t.c_str(), 0700) == 0;
}

// Deep enough for any job's folders; a deeper tree is left rather than the stack spent.
constexpr int kMaxRemoveDepth = 32;

// Removes name from the open folder dir, a folder with all it holds, each level opened
// without following a link and checked to be the entry that was examined.
bool RemoveTreeAt(int dir, const char* name, int depth)
{
    struct stat st {};
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(dir, name, 0) == 0 || errno == ENOENT;
    if (depth >= kMaxRemoveDepth)
        return false;
    const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return false;
    struct stat opened {};
    bool emptied = fstat(sub, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    if (emptied && !ForEachEntryAt(sub, [sub, depth, &emptied](const char* entry) {
            emptied = RemoveTreeAt(sub, entry, depth + 1) && emptied;
        }))
        emptied = false;
    close(sub);
    return emptied && (unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

} // namespace

fs::path HomeFolder()
{
    const std::string home = Env("HOME");
    if (!home.empty() && home[0] == '/')
        return fs::path(home);
    // Without HOME, the account's own: never the working folder, which may be anyone's.
    {
        std::lock_guard lock(g_accountHomeMutex);
        if (g_accountHome)
            return *g_accountHome;
    }
    std::string buffer(16384, '\0');
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return {};
}

void SetAccountHomeForTest(std::optional<fs::path> home)
{
    std::lock_guard lock(g_accountHomeMutex);
    g_accountHome = std::move(home);
}

fs::path PreferencesFolder() { return XdgBase("XDG_CONFIG_HOME", ".config") / kProductFolder / "Preferences"; }

fs::path PreferencesFile(const std::string& domain) { return PreferencesFolder() / (domain + ".plist"); }

fs::path LogsFolder() { return XdgBase("XDG_STATE_HOME", ".local/state") / kProductFolder / "Logs"; }

fs::path ApplicationSupportFolder()
{
    return XdgBase("XDG_DATA_HOME", ".local/share") / kProductFolder / "Application Support";
}

fs::path LocalApplicationSupportFolder()
{
    std::string v = Env("QV_LOCAL_APP_SUPPORT");
    if (!v.empty())
        return fs::path(v);
    return fs::path("/usr/local/share") / kProductFolder / "Application Support";
}

fs::path TempFolder()
{
    // On disk, not in the runtime folder: one job may hold a gigabyte of page files, and
    // the runtime folder is a small memory-backed file system on most desktops.
    std::string cache = Env("XDG_CACHE_HOME");
    if (!cache.empty() && cache[0] == '/')
        return fs::path(cache) / kProductFolder;
    // Without HOME the account's home, as for the preferences: a name in the shared TMPDIR
    // is one another user can take first.
    if (const fs::path home = HomeFolder(); !home.empty())
        return home / ".cache" / kProductFolder;
    std::string tmp = Env("TMPDIR");
    if (tmp.empty() || tmp[0] != '/')
        tmp = "/tmp";
    return fs::path(tmp) / (std::string(kProductFolder) + "-" + std::to_string(getuid()));
}

fs::path ResourcesFolder()
{
    std::string v = Env("QV_RESOURCES_DIR");
    if (!v.empty())
        return fs::path(v);
    return ExecutableFolder().parent_path() / "share" / "quorvane-manager";
}

bool EnsureFolder(const fs::path& folder)
{
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder && !EnsureFolder(folder.parent_path()))
        return false;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return true;
}

fs::path EnsureTempFolder()
{
    fs::path t = TempFolder();
    if (!EnsureFolder(t))
        return {};
    return CheckedTempFolder(t) ? t : fs::path();
}

namespace {

// The folder that holds relative's last name, opened through the temporary folder as checked
// to be ours, never following a link; *last is that name. -1 with *absent when a folder on
// the way is not there, -1 alone when it is not ours or relative is no plain path inside.
int OpenHolderInTempFolder(const fs::path& relative, fs::path* last, bool* absent)
{
    *absent = false;
    if (relative.empty() || relative.is_absolute())
        return -1;
    for (const fs::path& part : relative)
        if (part == ".." || part == ".")
            return -1;
    const fs::path t = TempFolder();
    int dir = open(t.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        if (errno == ENOENT) {
            *absent = true;
            return -1;
        }
        WriteSystemLog(LOG_WARNING, "The temporary folder " + t.string() + " is a link or no folder; nothing is removed");
        return -1;
    }
    struct stat st {};
    if (fstat(dir, &st) != 0 || st.st_uid != getuid()) {
        WriteSystemLog(LOG_WARNING, "The temporary folder " + t.string() + " belongs to another user; nothing is removed");
        close(dir);
        return -1;
    }
    if ((st.st_mode & 077) != 0)
        fchmod(dir, 0700);
    // The folders on the way, each entered without following a link.
    *last = relative.filename().empty() ? relative.parent_path().filename() : relative.filename();
    const fs::path way = relative.filename().empty() ? relative.parent_path().parent_path() : relative.parent_path();
    for (const fs::path& part : way) {
        const int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        close(dir);
        if (next < 0) {
            *absent = err == ENOENT;
            return -1;
        }
        dir = next;
    }
    return dir;
}

} // namespace

bool RemoveFromTempFolder(const fs::path& relative)
{
    fs::path last;
    bool absent = false;
    const int dir = OpenHolderInTempFolder(relative, &last, &absent);
    if (dir < 0)
        return absent;
    const bool ok = RemoveTreeAt(dir, last.c_str(), 0);
    close(dir);
    return ok;
}

bool RenameInTempFolder(const fs::path& relative, const std::string& newName)
{
    if (newName.empty() || newName.find('/') != std::string::npos || newName == "." || newName == "..")
        return false;
    fs::path last;
    bool absent = false;
    const int dir = OpenHolderInTempFolder(relative, &last, &absent);
    if (dir < 0)
        return false;
    const bool ok = renameat(dir, last.c_str(), dir, newName.c_str()) == 0;
    close(dir);
    return ok;
}

std::string TempFolderRefusal()
{
    const fs::path t = TempFolder();
    struct stat st {};
    const char* why = lstat(t.c_str(), &st) == 0 ? Refusal(st) : nullptr;
    return why ? t.string() + " " + why : std::string();
}

fs::path ExistingTempFolder()
{
    fs::path t = TempFolder();
    struct stat st {};
    if (lstat(t.c_str(), &st) != 0)
        return {};
    return CheckedTempFolder(t) ? t : fs::path();
}

} // namespace qv::platform
