// The application's start-up takes away what a run killed at the hand-off left for the
// receiving application, and only that.
#include <QCoreApplication>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/shell/ApplicationWiring.h"
#include "app/windows/WindowFactory.h"
#include "core/files/TempFolders.h"
#include "core/log/TraceRing.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"
#include "ui/WindowRegistration.h"

namespace {

namespace fs = std::filesystem;
using namespace qv;

TEST(StartUpLeftovers, AScanResultFileOfAKilledRunIsRemovedAtStartUp)
{
    InitLog();
    app::WindowFactory::Clear();
    ui::RegisterWindows();
    test::TempHome home;
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, kExtAppTempFolder), 0);
    const fs::path leftover = fs::path(temp) / "ScanResult_20261216101500.plist";
    const fs::path other = fs::path(temp) / "notes.plist";
    test::WriteFile(leftover, "<plist/>");
    test::WriteFile(other, "keep");
    {
        app::ApplicationWiring wiring;
        auto road = std::make_unique<app::CoordinatorWiring>(wiring.queue());
        ASSERT_EQ(road->construct(), 0u);
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
    }
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(test::ReadFile(other), "keep");
    app::WindowFactory::Clear();
    TerminateLog();
}

} // namespace
