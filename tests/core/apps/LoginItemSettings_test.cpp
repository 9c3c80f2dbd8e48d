/*
 * Exercises the running application's start-up entry through register, look up and unregister,
 * then edits a list that also holds another program's item. The tests create a TempHome first and
 * judge the result by reading the login items back.
 */
#include "core/apps/LoginItemSettings.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace {

using qv::platform::LoginItem;
using qv::platform::ReadLoginItems;

TEST(LoginItemSettings, RegisterAndUnregisterThisApplication)
{
    qv::test::TempHome home;
    // Starting from -1 shows that the lookup stores 0 itself, even when it finds no entry.
    int status = -1;
    EXPECT_FALSE(qv::FindCurrentAppStartupInfo(&status));
    EXPECT_EQ(status, 0);

    ASSERT_EQ(qv::RegistQuorvane(), 0);
    ASSERT_EQ(qv::RegistQuorvane(), 0); // a second time replaces, never doubles
    std::vector<LoginItem> items;
    ASSERT_TRUE(ReadLoginItems(items));
    EXPECT_EQ(items.size(), 1u);
    EXPECT_TRUE(qv::FindCurrentAppStartupInfo(&status));

    ASSERT_EQ(qv::UnRegistQuorvane(), 0);
    EXPECT_FALSE(qv::FindCurrentAppStartupInfo(&status));
}

TEST(LoginItemSettings, KeepsOtherApplicationsItems)
{
    qv::test::TempHome home;
    ASSERT_TRUE(qv::platform::AddLoginItem("/usr/bin/other", "other", false));
    std::string path = "/opt/quorvane/bin/quorvane-manager", name = "quorvane-manager";
    std::vector<LoginItem> items;
    ASSERT_TRUE(ReadLoginItems(items));
    ASSERT_EQ(qv::SaveStartupInfoLst(&items, &path, &name, false), 0);
    ASSERT_TRUE(ReadLoginItems(items));
    ASSERT_EQ(items.size(), 2u);
    // The same path and name as before, now with the last argument true, take the entry out again:
    // two items become one.
    ASSERT_EQ(qv::SaveStartupInfoLst(&items, &path, &name, true), 0);
    ASSERT_TRUE(ReadLoginItems(items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, "/usr/bin/other");
    EXPECT_EQ(qv::SaveStartupInfoLst(nullptr, &path, &name, true), -50);
    EXPECT_EQ(qv::SaveStartupInfoLst(&items, nullptr, &name, true), -50);
}

} // namespace
