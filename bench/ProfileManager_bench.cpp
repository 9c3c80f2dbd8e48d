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
#include "settings/NConfigInternal.h"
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

// The open window's 30 applications: the lists are checked against the machine when the
// window opens (no viewer or extension application here), so the window's store gets 10
// viewers, 10 extension applications (with their information files) and 10 listed
// applications as a machine with them would have them, and its list is rebuilt.
void GiveThirtyApplications(World& w, qv::ui::QVMainWndController& s)
{
    using qv::platform::PlistDictionary;
    using qv::platform::PlistValue;
    const std::string location = "/usr/bin/true", description;
    qv::platform::PlistArray registry;
    for (long n = 1; n <= 10; ++n) {
        const std::string viewer = "Viewer " + std::to_string(n), listed = "Listed " + std::to_string(n);
        qv::settings::SetPredefAppListConfig(n, 50 + n, &viewer, &location);
        qv::settings::SetAppListConfig(n, &listed, &location, 0, &description, 100 + n, false);
        const std::filesystem::path app = w.home / ("Ext" + std::to_string(n) + ".app");
        std::filesystem::create_directories(app / "Contents");
        qv::platform::WritePlistFileAtomic(
            app / "Contents/QuorvaneInfo.plist",
            PlistValue(PlistDictionary{{"Launch", PlistDictionary{{"Label", PlistValue("Ext " + std::to_string(n))}}}}));
        registry.push_back(PlistDictionary{{"Application Bundle", PlistValue("com.example.ext" + std::to_string(n))},
                                           {"Application Location", PlistValue(app.string())},
                                           {"Application Plist Location", "/Contents/QuorvaneInfo.plist"},
                                           {"Application Command", PlistValue(int64_t(200 + n))},
                                           {"Application Type", 1}});
    }
    NConfig::SetConfigObject(qv::settings::kExtensionAppList, PlistValue(std::move(registry)),
                             qv::settings::gPropertyListJ2XXX);
    s.updateAppListPopupButton(s.appSettingView()->m_applicationID - 1);
}

bool Constructed(World& w, benchmark::State& state)
{
    if (!w.ui)
        state.SkipWithError("the coordinator did not construct");
    return w.ui != nullptr;
}

// The coordinator's opener of the scan-settings window; null (and the run skipped) when it
// did not open.
qv::ui::QVMainWndController* OpenSettingsWindow(World& w, benchmark::State& state)
{
    w.ui->openMainWindow();
    auto* s = dynamic_cast<qv::ui::QVMainWndController*>(w.ui->getWindowController(19));
    if (!s || !s->isWindowOpenning()) {
        state.SkipWithError("the settings window did not open");
        return nullptr;
    }
    return s;
}

void BM_StandaloneManagerOpened(benchmark::State& state)
{
    World& w = TheWorld();
    if (!Constructed(w, state))
        return;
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

// The scan-settings window opened (the peer), the manager opened embedded in it, and the
// window shown on its application tab with the 30 applications (given to its store).
enum class Then { Nothing, Manager, ApplicationTab };
void SettingsWindowThen(benchmark::State& state, Then then)
{
    const bool manager = then == Then::Manager;
    World& w = TheWorld();
    if (!Constructed(w, state))
        return;
    for (auto _ : state) {
        if (manager)
            state.PauseTiming();
        auto* s = OpenSettingsWindow(w, state);
        if (!s)
            break;
        if (manager) {
            state.ResumeTiming();
            s->profileView()->profileManageAction();
            if (!s->profileView()->managerWindow()->isWindowOpenning()) {
                state.SkipWithError("the manager did not open");
                break;
            }
        }
        if (then == Then::ApplicationTab) {
            GiveThirtyApplications(w, *s);
            s->tabStrip()->selectTabItemIndex(qv::ui::kTabApplication);
            s->tabSwitch(qv::ui::kTabApplication);
            if (const int n = s->appSettingView()->applicationButton()->count() - 1; n != 30) {
                state.SkipWithError(("the application tab lists " + std::to_string(n) + " applications, not 30").c_str());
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
void BM_SettingsWindowOpened(benchmark::State& state) { SettingsWindowThen(state, Then::Nothing); }
void BM_EmbeddedManagerOpened(benchmark::State& state) { SettingsWindowThen(state, Then::Manager); }
void BM_ApplicationTabOpened(benchmark::State& state) { SettingsWindowThen(state, Then::ApplicationTab); }
BENCHMARK(BM_SettingsWindowOpened)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedManagerOpened)->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ApplicationTabOpened)->Iterations(20)->Unit(benchmark::kMillisecond);

// The list alone rebuilt on the open window (a profile switch or the plug-in's new list).
void BM_ApplicationListRebuilt(benchmark::State& state)
{
    World& w = TheWorld();
    if (!Constructed(w, state))
        return;
    auto* s = OpenSettingsWindow(w, state);
    if (!s)
        return;
    GiveThirtyApplications(w, *s);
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
