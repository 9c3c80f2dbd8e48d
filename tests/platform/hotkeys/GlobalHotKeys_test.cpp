// Desktop-wide hot keys as X11 key grabs on a private X server: a key another client has
// grabbed is refused, released grabs are free again, and without a display nothing grabs.
#include <gtest/gtest.h>

#include "platform/hotkeys/GlobalHotKeys.h"
#include "support/ScopedEnv.h"
#include "support/XvfbServer.h"

namespace qv::platform {
namespace {

constexpr uint32_t kF1 = 0xFFBE, kF2 = 0xFFBF;
constexpr uint16_t kMods = kModControl | kModAlt | kModShift;

TEST(GlobalHotKeys, NothingWithoutADisplay)
{
    test::ScopedEnv env;
    env.Set("DISPLAY", std::nullopt);
    GlobalHotKeys keys;
    EXPECT_FALSE(keys.connected());
    EXPECT_FALSE(keys.Register({1, kF1, kMods}));
    EXPECT_EQ(keys.fd(), -1);
    EXPECT_TRUE(keys.TakePresses().empty());
}

TEST(GlobalHotKeys, GrabsAreExclusiveUntilReleased)
{
    test::XvfbServer x;
    ASSERT_NO_FATAL_FAILURE(x.Start());
    if (::testing::Test::IsSkipped())
        return;
    GlobalHotKeys first(x.display().c_str()), second(x.display().c_str());
    ASSERT_TRUE(first.connected());
    EXPECT_GE(first.fd(), 0);
    EXPECT_TRUE(first.Register({1, kF1, kMods}));
    EXPECT_FALSE(second.Register({1, kF1, kMods})); // held by the first client
    EXPECT_TRUE(second.Register({2, kF2, kMods}));
    EXPECT_TRUE(second.Register({3, kF1, kModControl})); // another modifier set is another key
    EXPECT_FALSE(first.Register({4, 0x10FFFF, kMods}));  // no key of this keyboard
    first.UnregisterAll();
    EXPECT_TRUE(second.Register({1, kF1, kMods}));
}

} // namespace
} // namespace qv::platform
