// Stands in for the user database's home of the account for one scope: an empty path for an
// account that has none (the temporary folder then falls back to a name in TMPDIR), or a
// folder of the test's in place of the real account's home.
#pragma once

#include <filesystem>

#include "platform/folders/Folders.h"

namespace qv::test {

class ScopedAccountHome {
public:
    explicit ScopedAccountHome(const std::filesystem::path& home) { platform::SetAccountHomeForTest(home); }
    ~ScopedAccountHome() { platform::SetAccountHomeForTest(std::nullopt); }
    ScopedAccountHome(const ScopedAccountHome&) = delete;
    ScopedAccountHome& operator=(const ScopedAccountHome&) = delete;
};

} // namespace qv::test
