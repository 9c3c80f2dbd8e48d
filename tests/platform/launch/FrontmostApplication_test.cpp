// The application in front on X11.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/launch/FrontmostApplication.h"

namespace qv::platform {
namespace {

TEST(FrontmostApplication, NoAnswerWithoutADisplay)
{
    // The socket this address names does not exist, so the look-up has to come back empty.
    EXPECT_FALSE(FindFrontmostApplication("unix:/nonexistent/quorvane-test-display").has_value());
}

TEST(FrontmostApplication, ExecutableOfAProcess)
{
    const auto self = ExecutableOfProcess(getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->filename(), std::filesystem::read_symlink("/proc/self/exe").filename());
    // No process has id 0 or a negative one under /proc, so both must give an empty answer.
    EXPECT_FALSE(ExecutableOfProcess(0).has_value());
    EXPECT_FALSE(ExecutableOfProcess(-1).has_value());
}

} // namespace
} // namespace qv::platform
