// Checks made on property-list bytes before libplist parses them. libplist recurses on
// nesting (a deep file overflows the stack), copies a shared binary object once per
// reference (a few hundred bytes can expand to gigabytes), and aborts the process on a
// dictionary key that holds a NUL. Bytes that fail a check are treated as malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::platform {

// Deepest nesting accepted: a lone value is 1 deep, an array or dictionary one deeper
// than its deepest element. Our own files nest a handful of levels.
inline constexpr size_t kMaxPlistDepth = 128;
// Largest property-list file read or written.
inline constexpr uint64_t kMaxPlistFileSize = 1 << 20;
// Largest preferences domain read or written: the user's own settings, which grow with the
// lists they keep (profiles, sizes, applications), far past a file from another program.
inline constexpr uint64_t kMaxPreferencesFileSize = uint64_t(128) << 20;

// Any thread. True when bytes may go to libplist: XML (anything that is not a binary
// property list) holds no NUL byte and no value nested deeper than kMaxPlistDepth inside
// <plist>; a binary property list has a sound trailer and offset table, every
// container it reaches lies inside the file, refers to existing objects without a cycle,
// nests at most kMaxPlistDepth deep, its values expanded into a tree number no more than
// the file has bytes, and no dictionary key holds a NUL (with stringsFreeOfNul, no string
// at all: libplist cuts an ASCII string at its NUL without a word).
bool PlistInputAcceptable(std::string_view bytes, bool stringsFreeOfNul = false);

} // namespace qv::platform
