/*
 * Judges a proposed file name in a fixed order, blank, then length, then forbidden characters, and
 * maps the verdict to a message key.
 */
#include "scan/ResultFileNameRules.h"

#include <cstddef>

namespace qv {
namespace {

size_t Utf8Characters(std::string_view s)
{
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", bytes C3 A9, adds
    // 1.
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

bool IsBlank(std::string_view s)
{
    for (unsigned char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
            return false;
    return true;
}

} // namespace

QVNameCheck CheckResultFileName(std::string_view name, std::string_view extension)
{
    // A zero-length name also counts as blank, so name.front() below has a character to read.
    if (IsBlank(name))
        return QVNameCheck::kEmpty;
    // Neither sum includes the joining dot; with it, 254 bytes become 255.
    if (Utf8Characters(name) + Utf8Characters(extension) > 239 || name.size() + extension.size() > 254)
        return QVNameCheck::kTooLong;
    // "/" would leave the save folder; ":" is refused as the other system's separator; a
    // leading "." makes a hidden file (and covers "." and "..").
    if (name.front() == '.' || name.find_first_of(std::string_view("/:\0", 3)) != std::string_view::npos)
        return QVNameCheck::kBadName;
    return QVNameCheck::kOk;
}

const char* NameCheckMessageKey(QVNameCheck check)
{
    switch (check) {
    case QVNameCheck::kEmpty:
        return "InputFileName";
    case QVNameCheck::kTooLong:
        return "RenameContextLength";
    case QVNameCheck::kBadName:
        return "RenameContextNameError";
    case QVNameCheck::kOk:
        break;
    }
    return "";
}

} // namespace qv
