// The tray click to the profile popup shown, with 20 profiles in each family and both
// families connected: the coordinator's opener through the window registration, the store
// opened and read, both lists built with their icons, laid out and shown (offscreen), then
// closed again. No peer does this job: the figure stands alone.
#include <benchmark/benchmark.h>

#include <QApplication>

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
#include "settings/NConfigMethods.h"
#include "ui/prefs/PrefsWindowsRegistration.h"

namespace {

void BM_TrayClickToProfilePopupShown(benchmark::State& state)
{
    (void)qv::app::ChooseQtPlatform();
    static int argc = 1;
    static char name[] = "ProfilePopup_bench";
    static char* argv[] = {name, nullptr};
    // Kept to the process's end: destroying it among the static objects at exit crashes.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    char pattern[] = "/tmp/qv-popup-XXXXXX";
    const std::filesystem::path home = mkdtemp(pattern);
    setenv("HOME", home.c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(v, (home / v).c_str(), 1);
    std::filesystem::create_directories(qv::platform::PreferencesFolder());

    using NConfig = qv::settings::NConfigMethods;
    for (uint8_t family : {uint8_t(0), uint8_t(40)}) {
        NConfig::OpenConfig(family, false);
        for (long i = 1; i < 20; ++i)
            NConfig::AddConfigSettingAtIndex(family, i, "Profile " + std::to_string(i));
        NConfig::SaveConfig();
        NConfig::CloseConfig();
    }
    qv::app::WindowFactory::Clear();
    qv::ui::RegisterPrefsWindows();
    std::vector<std::string> log;
    qv::test::RecordingScanJobPort scan(log);
    qv::test::FakeDeviceState devices;
    devices.Connect({14, 40});
    scan.connected = true;
    auto ui = std::make_unique<qv::app::QVUIController>(scan);
    ui->setDeviceStatePort(&devices);
    if (ui->construct() != 0) {
        state.SkipWithError("the coordinator did not construct");
        return;
    }
    for (auto _ : state) {
        ui->openClickMenu();
        if (!ui->isClickMenuOpening()) {
            state.SkipWithError("the popup did not open");
            break;
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        ui->closeClickMenu();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    ui.reset();
    qv::app::WindowFactory::Clear();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_TrayClickToProfilePopupShown)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
