// The check a file must pass before this process loads it as code or runs it, when its
// path comes from a file another program installed (an extension application's setting
// plug-in or setting application): nobody but the user or root may have been able to put
// something else at that path. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

enum class TrustedKind {
    File,         // a regular file (a library to load, a program to run)
    FileOrFolder, // a regular file, or a folder (an application bundle)
};

// The canonical form of path (links resolved) when it is absolute, exists as kind, and it
// and every folder above it up to / belong to the user or root and are writable by no one
// else, or are sticky (as /tmp: others may add entries there but not move ours). nullopt
// otherwise, with the reason in *reason (may be null).
std::optional<std::filesystem::path> TrustedPath(const std::filesystem::path& path, TrustedKind kind,
                                                 std::string* reason);

} // namespace qv
