/*
 * Runs the platform choice over a table of environments and checks both its answer and what it
 * leaves in QT_QPA_PLATFORM, which later Qt start-up reads.
 */
#include "app/shell/QtPlatformChoice.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"

namespace {

TEST(QtPlatformChoice, OffscreenOnlyWithoutADisplayOrWhenAskedFor)
{
    struct Case {
        const char* platform; // QT_QPA_PLATFORM; nullptr: unset
        // An empty value counts as no display: the row with "" for both display variables expects
        // offscreen, as the row with both unset does.
        const char* display;
        const char* wayland;
        bool offscreen;
        // nullptr means still unset: with DISPLAY ":0" and no platform named, nothing may be
        // written.
        const char* platformAfter;
    } cases[] = {
        {nullptr, nullptr, nullptr, true, "offscreen"},
        {nullptr, "", "", true, "offscreen"},
        {nullptr, ":0", nullptr, false, nullptr},
        {nullptr, nullptr, "wayland-0", false, nullptr},
        {"xcb", nullptr, nullptr, false, "xcb"},
        {"offscreen", ":0", nullptr, true, "offscreen"},
    };
    for (const Case& c : cases) {
        qv::test::ScopedEnv env;
        auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        // Each row sets all three variables, because the call below can itself write
        // QT_QPA_PLATFORM.
        env.Set("QT_QPA_PLATFORM", opt(c.platform));
        env.Set("DISPLAY", opt(c.display));
        env.Set("WAYLAND_DISPLAY", opt(c.wayland));
        EXPECT_EQ(qv::app::ChooseQtPlatform(), c.offscreen) << (c.platform ? c.platform : "-") << " "
                                                            << (c.display ? c.display : "-");
        const char* after = std::getenv("QT_QPA_PLATFORM");
        // getenv gives null for an unset variable, which std::string cannot take, so both sides
        // turn null into "unset".
        EXPECT_EQ(after ? std::string(after) : std::string("unset"),
                  c.platformAfter ? std::string(c.platformAfter) : std::string("unset"));
    }
}

} // namespace
