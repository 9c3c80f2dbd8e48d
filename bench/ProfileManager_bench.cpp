// The profile manager opened with 20 profiles whose applications are among 30 listed ones
// (20 viewers and 10 applications of the user's list): standalone through the coordinator's
// opener (store opened, names and icons read, list built and shown offscreen), and embedded
// from the scan-settings window's profile area (on its open store). Opening the scan-settings
// window itself runs beside them as the peer that the embedded form adds to, and so does the
// application tab: the window opened and shown on that tab, and its list of the 30
// applications rebuilt (the viewers checked, the pop-up refilled in its order).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/coordinator/QVUIController.h"
#include "app/shell/QtPlatformChoice.h"
#include "app/support/FakeDeviceState.h"
#include "app/support/RecordingScanJobPort.h"
#include "app/windows/WindowFactory.h"
#include "platform/folders/Folders.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "ui/settings/AppSettingView.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/QVManagerSettingWndController.h"
#include "ui/settings/SettingsWindowsRegistration.h"

namespace {

using NConfig = qv::settings::NConfigMethods;

struct World {
    std::filesystem::path home;
    std::vector<std::string> log;
    qv::test::RecordingScanJobPort scan{log};
    qv::test::FakeDeviceState devices;
    std::unique_ptr<qv::app::QVUIController> ui;
};

World& TheWorld()
{
    static World* w = [] {
        (void)qv::app::ChooseQtPlatform();
        static int argc = 1;
        static char name[] = "ProfileManager_bench";
        static char* argv[] = {name, nullptr};
        // Kept to the process's end: destroying it among the static objects at exit crashes.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        auto* world = new World;
        char pattern[] = "/tmp/qv-manager-XXXXXX";
        world->home = mkdtemp(pattern);
        setenv("HOME", world->home.c_str(), 1);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(v, (world->home / v).c_str(), 1);
        std::filesystem::create_directories(qv::platform::PreferencesFolder());

        NConfig::OpenConfig(32, false);
        const std::string location = "/usr/bin/true";
        for (long n = 1; n <= 20; ++n) {
            const std::string title = "Viewer " + std::to_string(n);
            qv::settings::SetPredefAppListConfig(n, 50 + n, &title, &location);
        }
        for (long n = 1; n <= 10; ++n) {
            const std::string title = "Listed " + std::to_string(n), description;
            qv::settings::SetAppListConfig(n, &title, &location, 0, &description, 100 + n, false);
        }
        for (long i = 1; i < 20; ++i) {
            NConfig::AddConfigSettingAtIndex(32, i, "Profile " + std::to_string(i));
            NConfig::SetConfigAtIndex(i, qv::settings::kApplicationID, i % 2 ? 50 + i : 100 + i / 2);
        }
        NConfig::SaveConfig();
        NConfig::CloseConfig();
        qv::app::WindowFactory::Clear();
        qv::ui::RegisterSettingsWindows();
        world->devices.Connect({32});
        world->scan.connected = true;
        world->ui = std::make_unique<qv::app::QVUIController>(world->scan);
        world->ui->setDeviceStatePort(&world->devices);
        world->ui->saveIntValueForMainConfigValue(32, 102);
        world->ui->saveIntValueForMainConfigValue(32, 103);
        if (world->ui->construct() != 0)
            world->ui.reset();
        return world;
    }();
    return *w;
}

void BM_StandaloneManagerOpened(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ui) {
        state.SkipWithError("the coordinator did not construct");
        return;
    }
    for (auto _ : state) {
        w.ui->openManagerSettingWinndow();
        auto* m = dynamic_cast<qv::ui::QVManagerSettingWndController*>(w.ui->getWindowController(5));
        if (!m || !m->isWindowOpenning() || m->profileNames().size() != 20) {
            state.SkipWithError("the manager did not open with 20 profiles");
            break;
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        m->closeWindow();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StandaloneManagerOpened)->Iterations(20)->Unit(benchmark::kMillisecond);

// The scan-settings window opened (the peer), and the manager opened embedded in it.
void SettingsWindowThen(benchmark::State& state, bool manager)
{
    World& w = TheWorld();
    if (!w.ui) {
        state.SkipWithError("the coordinator did not construct");
        return;
    }
    for (auto _ : state) {
        if (manager)
            state.PauseTiming();
        w.ui->openMainWindow();
        auto* s = dynamic_cast<qv::ui::QVMainWndController*>(w.ui->getWindowController(19));
        if (!s || !s->isWindowOpenning()) {
            state.SkipWithError("the settings window did not open");
            break;
        }
        if (manager) {
            state.ResumeTiming();
            s->profileView()->profileManageAction();
            if (!s->profileView()->managerWindow()->isWindowOpenning()) {
                state.SkipWithError("the manager did not open");
                break;
            }
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (manager)
            s->profileView()->managerWindow()->closeWndAction();
        w.ui->closeMainWindow();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
void BM_SettingsWindowOpened(benchmark::State& state) { SettingsWindowThen(state, false); }
void BM_EmbeddedManagerOpened(benchmark::State& state) { SettingsWindowThen(state, true); }
BENCHMARK(BM_SettingsWindowOpened)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedManagerOpened)->Iterations(20)->Unit(benchmark::kMillisecond);

// The application tab: the window opened and shown on it with its 30 applications.
void BM_ApplicationTabOpened(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ui) {
        state.SkipWithError("the coordinator did not construct");
        return;
    }
    for (auto _ : state) {
        w.ui->openMainWindow();
        auto* s = dynamic_cast<qv::ui::QVMainWndController*>(w.ui->getWindowController(19));
        if (!s || !s->isWindowOpenning()) {
            state.SkipWithError("the settings window did not open");
            break;
        }
        s->tabStrip()->selectTabItemIndex(qv::ui::kTabApplication);
        s->tabSwitch(qv::ui::kTabApplication);
        if (s->appSettingView()->applicationButton()->count() != 31) {
            state.SkipWithError("the application tab does not list 30 applications");
            break;
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        w.ui->closeMainWindow();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplicationTabOpened)->Iterations(20)->Unit(benchmark::kMillisecond);

// The list alone rebuilt on the open window (a profile switch or the plug-in's new list).
void BM_ApplicationListRebuilt(benchmark::State& state)
{
    World& w = TheWorld();
    if (!w.ui) {
        state.SkipWithError("the coordinator did not construct");
        return;
    }
    w.ui->openMainWindow();
    auto* s = dynamic_cast<qv::ui::QVMainWndController*>(w.ui->getWindowController(19));
    if (!s || !s->isWindowOpenning()) {
        state.SkipWithError("the settings window did not open");
        return;
    }
    for (auto _ : state) {
        s->updateAppListPopupButton(s->appSettingView()->m_applicationID - 1);
        benchmark::DoNotOptimize(s->appSettingView()->applicationButton()->count());
    }
    if (s->appSettingView()->applicationButton()->count() != 31)
        state.SkipWithError("the application tab does not list 30 applications");
    w.ui->closeMainWindow();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ApplicationListRebuilt)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
