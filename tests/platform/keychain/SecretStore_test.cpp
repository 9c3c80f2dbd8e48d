/*
 * Points the session bus at a socket path the test never creates, under a temporary home, runs the
 * store's calls against it, then searches the files left in that home for the password.
 */
#include "platform/keychain/SecretStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

using namespace qv::platform;

// With no Secret Service reachable every call answers an error, and nothing of the
// password lands anywhere else.
TEST(SecretStore, WithoutServiceEveryCallFails)
{
    qv::test::TempHome home;
    qv::test::ScopedEnv env;
    env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string());

    EXPECT_FALSE(SecretServiceAvailable());
    SecretAttributes match{std::string("02:00:00:00:00:01"), std::string("02:00:00:00:00:01"), std::nullopt};
    EXPECT_EQ(SecretAddItem({"02:00:00:00:00:01", "02:00:00:00:00:01", "d"}, "hunter2"), kErrSecNotAvailable);
    std::vector<SecretItemInfo> items;
    EXPECT_EQ(SecretFindItems(match, items), kErrSecNotAvailable);
    // A non-empty start value tells a string left alone from one the failed read cleared.
    std::string password = "unchanged";
    EXPECT_EQ(SecretReadPassword(match, password), kErrSecNotAvailable);
    EXPECT_EQ(password, "unchanged");
    EXPECT_EQ(SecretUpdatePassword(match, "x"), kErrSecNotAvailable);
    EXPECT_EQ(SecretDeleteItem(match), kErrSecNotAvailable);

    // The text searched for must stay the one given to SecretAddItem, or the search proves
    // nothing; a home without files passes.
    for (auto& e : std::filesystem::recursive_directory_iterator(home.path()))
        if (e.is_regular_file()) {
            EXPECT_EQ(qv::test::ReadFile(e.path()).find("hunter2"), std::string::npos) << e.path();
        }
}

} // namespace
