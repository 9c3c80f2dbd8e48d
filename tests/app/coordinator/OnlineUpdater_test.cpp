// The online updater setting: only an absolute path to an executable regular file counts
// as installed, and starting it runs that program.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/coordinator/OnlineUpdater.h"
#include "settings/PreferencesDomain.h"
#include "support/ServeEvents.h"
#include "support/TempHome.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The command is stored in the application-wide preferences, not in the fixture, so it has to be
// cleared around each test.
class OnlineUpdater : public TempHomeTest {
protected:
    void SetUp() override { settings::PreferencesDomain::Application().DiscardPending(); }
    void TearDown() override
    {
        settings::PreferencesDomain::Application().Remove(app::kOnlineUpdaterKey);
        settings::PreferencesDomain::Application().DiscardPending();
    }
    static void Use(const std::string& command)
    {
        settings::PreferencesDomain::Application().Set(app::kOnlineUpdaterKey, platform::PlistValue(command));
    }
};

TEST_F(OnlineUpdater, InstalledOnlyAsAnExecutableAtAnAbsolutePath)
{
    const fs::path script = home.path() / "updater.sh";
    const fs::path marker = home.path() / "started";
    // The single quotes let the marker's path contain spaces; a quote character in the path would
    // break the script.
    WriteFile(script, "#!/bin/sh\ntouch '" + marker.string() + "'\n");

    Use(script.string());
    // The path is reported as configured even while the file fails the installed check.
    EXPECT_EQ(app::OnlineUpdaterPath(), script);
    EXPECT_FALSE(app::IsOnlineUpdaterInstalled()); // not executable
    EXPECT_FALSE(app::StartOnlineUpdater());
    ::chmod(script.c_str(), 0755);
    EXPECT_TRUE(app::IsOnlineUpdaterInstalled());
    Use("updater.sh"); // a bare name would be looked up on PATH
    EXPECT_FALSE(app::IsOnlineUpdaterInstalled());
    // Folders normally carry execute bits too, so a permission check alone would accept this one.
    Use(home.path().string()); // a folder
    EXPECT_FALSE(app::IsOnlineUpdaterInstalled());
    Use((home.path() / "missing").string());
    EXPECT_FALSE(app::IsOnlineUpdaterInstalled());

    // The script still has mode 0755, so restoring its path is enough to make it startable again.
    Use(script.string());
    ASSERT_TRUE(app::StartOnlineUpdater());
    QElapsedTimer t;
    t.start();
    // The script runs in its own process, so the marker may appear after the start returns; poll
    // in 20 ms steps for at most ten seconds.
    while (!fs::exists(marker) && t.elapsed() < 10000)
        ServeEventsFor(20);
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(OnlineUpdater, DefaultIsBesideTheExecutable)
{
    // No command is set here, so this is the fallback path; whether a file exists there is not
    // checked.
    EXPECT_EQ(app::OnlineUpdaterPath().filename(), "quorvane-online-update");
    EXPECT_TRUE(app::OnlineUpdaterPath().is_absolute());
}

} // namespace
} // namespace qv::test
