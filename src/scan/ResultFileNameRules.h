// The rules a result file's name must meet before a file is made or renamed with it:
// one name inside the save folder, visible, within the file system's length. They hold
// for a name the user types, a configured base name and the output of a date pattern.
// Any thread.
#pragma once

#include <string_view>

namespace qv {

enum class QVNameCheck {
    kOk,
    kEmpty,     // nothing but white space ("InputFileName")
    kTooLong,   // name + extension above 239 characters or 254 bytes ("RenameContextLength")
    kBadName,   // begins with ".", or holds "/", ":" or NUL ("RenameContextNameError")
};

// name without its extension; extension without its dot.
QVNameCheck CheckResultFileName(std::string_view name, std::string_view extension);
// The message key of a refusal; empty for kOk.
const char* NameCheckMessageKey(QVNameCheck check);

} // namespace qv
