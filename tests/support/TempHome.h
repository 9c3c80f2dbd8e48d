// A fresh, empty home for one test: HOME, the XDG_* folders and TMPDIR point into a
// temporary folder that is removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"

namespace qv::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return m_root; }

private:
    std::filesystem::path m_root;
    ScopedEnv m_env;
};

// A test fixture with a TempHome.
class TempHomeTest : public ::testing::Test {
protected:
    TempHome home;
};

// The tests' fixture folder (tests/data in the source tree).
std::filesystem::path TestDataDir();

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// Writes a whole file, creating folders.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

} // namespace qv::test
