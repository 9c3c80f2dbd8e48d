#include "scan/controller/SystemDisk.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace qv {
namespace {

TEST(SystemDisk, ComparesTheFileSystemOfTheNearestExistingFolder)
{
    test::TempHome home;
    const std::filesystem::path notYet = home.path() / "no" / "such" / "file.pdf";
    // /proc is a file system of its own: a different disk from the temporary home.
    EXPECT_TRUE(CheckFileIsInSystemDisk(notYet, home.path()));
    EXPECT_FALSE(CheckFileIsInSystemDisk(notYet, "/proc"));
    EXPECT_FALSE(CheckFileIsInSystemDisk("/proc/self/status", home.path()));
    EXPECT_TRUE(CheckFileIsInSystemDisk("/proc/self/status", "/proc"));
}

} // namespace
} // namespace qv
