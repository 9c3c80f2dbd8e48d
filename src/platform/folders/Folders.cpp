#include "platform/folders/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "platform/syslog/SysLog.h"

namespace qv::platform {
namespace {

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
bool CheckedTempFolder(const fs::path& t)
{
    struct stat st {};
    if (lstat(t.c_str(), &st) != 0)
        return false;
    const char* why = S_ISLNK(st.st_mode) ? "is a link" : !S_ISDIR(st.st_mode) ? "is no folder"
                      : st.st_uid != getuid() ? "belongs to another user" : nullptr;
    if (why) {
        WriteSystemLog(LOG_WARNING, "The temporary folder " + t.string() + " " + why + "; it is not used");
        errno = EACCES;
        return false;
    }
    return (st.st_mode & 077) == 0 || chmod(t.c_str(), 0700) == 0;
}

} // namespace

fs::path HomeFolder() { return fs::path(Env("HOME")); }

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
    std::string home = Env("HOME");
    if (!home.empty() && home[0] == '/')
        return fs::path(home) / ".cache" / kProductFolder;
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

fs::path ExistingTempFolder()
{
    fs::path t = TempFolder();
    struct stat st {};
    if (lstat(t.c_str(), &st) != 0)
        return {};
    return CheckedTempFolder(t) ? t : fs::path();
}

} // namespace qv::platform
