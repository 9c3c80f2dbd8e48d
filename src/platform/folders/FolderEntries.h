#pragma once
#include <functional>

namespace qv::platform {

// Calls `each` with the name of every entry of the open folder `dir` but "." and "..".
// The listing reads through a copy of the descriptor, so `dir` stays the caller's, usable
// for the *at() calls on the names. False when the folder cannot be listed.
bool ForEachEntryAt(int dir, const std::function<void(const char* name)>& each);

} // namespace qv::platform
