// The desktop session's Secret Service on the test's private bus, unlocked: a Wi-Fi scanner's
// password moves there at start-up, and its connection reads it from there. Skips the test
// where gnome-keyring is not installed.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/events/PrivateBus.h"

namespace qv::test {

inline void StartSessionKeyring()
{
    if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0)
        GTEST_SKIP() << "gnome-keyring is not installed";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const CommandResult keyring = RunServing(
        {"/bin/sh", "-c", "printf quorvane-test | /usr/bin/gnome-keyring-daemon --unlock --components=secrets"}, 20000);
    ASSERT_EQ(keyring.status, 0) << keyring.output;
}

} // namespace qv::test
