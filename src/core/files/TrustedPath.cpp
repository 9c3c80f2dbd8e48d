#include "core/files/TrustedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qv {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> Refuse(std::string* reason, const std::string& why)
{
    if (reason)
        *reason = why;
    return std::nullopt;
}

// Whether only the user or root can change what lies at p. In a sticky folder others may
// add entries but cannot rename or remove ours, and the next part of the path is checked
// for its owner in turn.
bool OwnedAndClosed(const struct stat& st, std::string* why)
{
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        *why = "owned by uid " + std::to_string(st.st_uid);
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))) {
        *why = "writable by group or others";
        return false;
    }
    return true;
}

} // namespace

std::optional<fs::path> TrustedPath(const fs::path& path, TrustedKind kind, std::string* reason)
{
    // A relative path would depend on the working folder of the moment.
    if (path.empty() || !path.is_absolute())
        return Refuse(reason, "\"" + path.string() + "\" is not an absolute path");
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return Refuse(reason, "\"" + path.string() + "\" cannot be resolved: " + std::strerror(errno));
    const fs::path canonical(real.get());

    struct stat st {};
    if (::lstat(canonical.c_str(), &st) != 0)
        return Refuse(reason, "\"" + canonical.string() + "\" cannot be examined: " + std::strerror(errno));
    const bool fits = S_ISREG(st.st_mode) || (kind == TrustedKind::FileOrFolder && S_ISDIR(st.st_mode));
    if (!fits)
        return Refuse(reason, "\"" + canonical.string() + "\" is not a " +
                                  (kind == TrustedKind::File ? "regular file" : "regular file or folder"));
    // The file itself, then every folder above it: a folder others may write to lets them
    // swap what lies below it.
    for (fs::path p = canonical;; p = p.parent_path()) {
        if (p != canonical && ::lstat(p.c_str(), &st) != 0)
            return Refuse(reason, "\"" + p.string() + "\" cannot be examined: " + std::strerror(errno));
        std::string why;
        if (!OwnedAndClosed(st, &why))
            return Refuse(reason, "\"" + p.string() + "\" is " + why);
        if (p == p.root_path())
            break;
    }
    return canonical;
}

} // namespace qv
