#include "core/files/TrustedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace qv {
namespace fs = std::filesystem;

namespace {

// A chain of links longer than the kernel follows does not resolve.
constexpr int kMaxLinks = 40;

std::optional<fs::path> Refuse(std::string* reason, const std::string& why)
{
    if (reason)
        *reason = why;
    return std::nullopt;
}

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

// Whether the entry may have been put there by someone else: another owner. A link's own
// mode means nothing; its owner alone may replace it in a sticky folder.
bool OwnedByAnother(const struct stat& st) { return st.st_uid != ::geteuid() && st.st_uid != 0; }

bool WritableByOthers(const struct stat& st) { return st.st_mode & (S_IWGRP | S_IWOTH); }

bool Sticky(const struct stat& st) { return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX); }

void Prepend(std::deque<std::string>& toWalk, const fs::path& p)
{
    std::deque<std::string> parts;
    for (const fs::path& part : p.relative_path())
        parts.push_back(part.string());
    toWalk.insert(toWalk.begin(), parts.begin(), parts.end());
}

} // namespace

std::optional<fs::path> TrustedPath(const fs::path& path, TrustedKind kind, std::string* reason)
{
    // A relative path would depend on the working folder of the moment.
    if (path.empty() || !path.is_absolute())
        return Refuse(reason, Quoted(path) + " is not an absolute path");
    // The path is walked as the kernel resolves it, one entry at a time, so that every link
    // of a chain is seen (resolving it first would show only where the chain ends today).
    fs::path at = "/";
    struct stat st {};
    if (::lstat("/", &st) != 0)
        return Refuse(reason, "\"/\" cannot be examined: " + std::string(std::strerror(errno)));
    if (OwnedByAnother(st))
        return Refuse(reason, "\"/\" is owned by uid " + std::to_string(st.st_uid));
    std::deque<std::string> toWalk;
    Prepend(toWalk, path);
    int links = 0;
    while (!toWalk.empty()) {
        const std::string part = toWalk.front();
        toWalk.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // The folder above was checked on the way down.
            at = at.parent_path();
            if (::lstat(at.c_str(), &st) != 0)
                return Refuse(reason, Quoted(at) + " cannot be examined: " + std::strerror(errno));
            continue;
        }
        // The folder this entry lies in may be sticky only where the entry is not another's.
        if (S_ISDIR(st.st_mode) && WritableByOthers(st) && !Sticky(st))
            return Refuse(reason, Quoted(at) + " is writable by group or others");
        const fs::path next = at / part;
        if (::lstat(next.c_str(), &st) != 0)
            return Refuse(reason, Quoted(path) + " cannot be resolved: " + std::strerror(errno));
        if (OwnedByAnother(st))
            return Refuse(reason, Quoted(next) + " is owned by uid " + std::to_string(st.st_uid));
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return Refuse(reason, Quoted(path) + " cannot be resolved: " + std::strerror(ELOOP));
            std::error_code ec;
            const fs::path target = fs::read_symlink(next, ec);
            if (ec)
                return Refuse(reason, Quoted(next) + " cannot be read: " + ec.message());
            Prepend(toWalk, target);
            if (target.is_absolute())
                at = "/";
            // Back to the folder the link lies in (or /), already checked.
            if (::lstat(at.c_str(), &st) != 0)
                return Refuse(reason, Quoted(at) + " cannot be examined: " + std::strerror(errno));
            continue;
        }
        if (!toWalk.empty() && !S_ISDIR(st.st_mode))
            return Refuse(reason, Quoted(path) + " cannot be resolved: " + std::strerror(ENOTDIR));
        at = next;
    }
    const bool fits = kind == TrustedKind::File     ? S_ISREG(st.st_mode)
                      : kind == TrustedKind::Folder ? S_ISDIR(st.st_mode)
                                                    : S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    if (!fits)
        return Refuse(reason, Quoted(at) + " is not a " +
                                  (kind == TrustedKind::File     ? "regular file"
                                   : kind == TrustedKind::Folder ? "folder"
                                                                 : "regular file or folder"));
    if (WritableByOthers(st) && (kind == TrustedKind::Folder || !Sticky(st)))
        return Refuse(reason, Quoted(at) + " is writable by group or others");
    return at;
}

} // namespace qv
