// The scan-settings window on the application's own road: the tray menu's "Scan
// Settings…" opens it over the coordinator, black and white chosen and applied is what the
// next button press of the simulated first-generation scanner scans, and closing leaves the
// coordinator idle. Prints how long the window took to show.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/shell/ApplicationWiring.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/tray/QVMenuController.h"
#include "app/coordinator/QVUIController.h"
#include "app/windows/WindowFactory.h"
#include "core/Localization.h"
#include "core/log/TraceRing.h"
#include "settings/NConfigMethods.h"
#include "sim/demo/SimulatedRun.h"
#include "support/PdfTools.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowsRegistration.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using app::WindowFactory;

// CPU seconds the process used while the main loop turned for ms of real time.
double CpuWhileIdle(int ms)
{
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    getrusage(RUSAGE_SELF, &after);
    auto secs = [](const rusage& r) {
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    return secs(after) - secs(before);
}

QAction* ActionTitled(QMenu* menu, const std::string& title)
{
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == title)
            return a;
    return nullptr;
}

class SettingsScanRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLog();
        WindowFactory::Clear();
        ui::RegisterSettingsWindows();
    }
    void TearDown() override
    {
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        if (run)
            for (const std::string& e : run->Scanner().ProtocolErrors())
                ADD_FAILURE() << "scanner refused: " << e;
        run.reset();
        WindowFactory::Clear();
        TerminateLog();
    }

    TempHome home;
    app::ApplicationWiring wiring;
    std::unique_ptr<sim::SimulatedRun> run;
    app::QVMenuController menu;
    std::unique_ptr<app::CoordinatorWiring> road;
};

TEST_F(SettingsScanRoad, TrayItemOpensTheWindowAndBlackAndWhiteReachesTheNextScan)
{
    const fs::path saveFolder = home.path() / "Pictures";
    fs::create_directories(saveFolder);
    std::string why;
    run = sim::SimulatedRun::Create("zk-7342", &why, {.count = 1});
    ASSERT_NE(run, nullptr) << why;
    run->Install();
    road = std::make_unique<app::CoordinatorWiring>(wiring.queue(), QVScanControllerEnvironment{}, &menu);
    ASSERT_EQ(road->construct(), 0u);
    menu.setUIController(&road->ui());
    run->Plug();
    ASSERT_TRUE(TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, 20000));
    app::QVUIController& coordinator = road->ui();
    coordinator.updateDockMenu();

    QAction* item = ActionTitled(coordinator.dockMenu(), LocalizedString("DockMenuScanSettings"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    QElapsedTimer shown;
    shown.start();
    item->trigger();
    auto* w = dynamic_cast<ui::QVMainWndController*>(coordinator.getWindowController(19));
    ASSERT_TRUE(w && w->mainWindow()->isVisible());
    std::printf("tray item to window shown: %lld ms\n", static_cast<long long>(shown.elapsed()));
    EXPECT_EQ(coordinator.monitorStatus(), 1u);
    EXPECT_EQ(coordinator.windowType(), 19);
    // With the pointer away nothing of the window ticks.
    const double idleOpen = CpuWhileIdle(2000);
    std::printf("CPU over 2 s with the window open, pointer away: %.3f s\n", idleOpen);
    EXPECT_FALSE(w->tabStrip()->shineTimerActive());

    // Black and white, applied, then closed.
    QComboBox* colour = w->scanModeView()->colorModeButton();
    ASSERT_EQ(colour->count(), 4);
    colour->setCurrentIndex(3);
    Q_EMIT colour->activated(3);
    w->applyAction();
    w->closeAction();
    EXPECT_EQ(coordinator.monitorStatus(), 0u);
    EXPECT_EQ(coordinator.windowType(), 0);
    TurnUntil([] { return false; }, 50);
    EXPECT_EQ(coordinator.getWindowController(19), nullptr);
    std::printf("CPU over 2 s with the window closed: %.3f s\n", CpuWhileIdle(2000));

    // The next press scans 1-bit pages.
    run->PressButton();
    ASSERT_TRUE(TurnUntil([&] { return road->scan().m_bScanOrProcessing.load() || coordinator.m_bIsScanning; }, 20000));
    ASSERT_TRUE(TurnUntil([&] { return !road->scan().m_bScanOrProcessing.load() && !coordinator.m_bIsScanning; },
                          180000));
    const auto pdfs = PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u);
    const std::vector<PdfImage> images = PdfImages(pdfs[0]);
    ASSERT_FALSE(images.empty());
    for (const PdfImage& image : images) {
        EXPECT_EQ(image.bpc, 1) << image.page;
        EXPECT_EQ(image.color, "gray") << image.page;
    }
}

} // namespace
} // namespace qv::test
