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
    Folder,       // a folder things are looked up in: no one else may add names to it, so
                  // a sticky one (as /tmp) fails too
};

// The canonical form of path when it is absolute, exists as kind, and every entry met on the
// way to it (each folder from / down, each link of a chain and the folders its target is
// reached through, and the file itself) belongs to the user or root and is writable by no
// one else; a folder on the way may be sticky (as /tmp: others may add entries there but not
// move ours). As nothing on the way can then be changed by anyone else, the canonical path
// keeps naming what was checked. nullopt otherwise, with the reason in *reason (may be null).
std::optional<std::filesystem::path> TrustedPath(const std::filesystem::path& path, TrustedKind kind,
                                                 std::string* reason);

} // namespace qv
