/*
 * Gives the window factory one maker for each of three window kinds. The two scan-settings windows
 * need their host when they are made, so their makers fetch it first and then hand it over. The
 * profile manager takes a function that fetches the host instead.
 */
#include "ui/settings/SettingsWindowsRegistration.h"

#include "app/windows/WindowFactory.h"
#include "ui/settings/CoordinatorSettingsHost.h"
#include "ui/settings/QVEscanMainWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/QVManagerSettingWndController.h"

namespace qv::ui {

void RegisterSettingsWindows()
{
    using app::WindowFactory;
    using app::WindowKind;
    WindowFactory::Register(WindowKind::ScanSettings,
                            [](const app::WindowMakeContext&) -> std::unique_ptr<app::CoordinatedWindow> {
                                std::unique_ptr<CoordinatorSettingsHost> host = CoordinatorSettingsHost::Make();
                                // Without a host no window is made, and whoever asked the factory
                                // gets null.
                                if (!host)
                                    return nullptr;
                                // The window takes over the host, which is not shared with other
                                // windows.
                                return std::make_unique<QVMainWndController>(std::move(host));
                            });
    WindowFactory::Register(WindowKind::EScanSettings,
                            [](const app::WindowMakeContext&) -> std::unique_ptr<app::CoordinatedWindow> {
                                std::unique_ptr<CoordinatorSettingsHost> host = CoordinatorSettingsHost::Make();
                                if (!host)
                                    return nullptr;
                                return std::make_unique<QVEscanMainWndController>(std::move(host));
                            });
    // Made at start-up, before the coordinator is published: the host comes at the first opening.
    WindowFactory::Register(WindowKind::ProfileManager, [](const app::WindowMakeContext&) -> std::unique_ptr<app::CoordinatedWindow> {
        // Each call of this function makes a host anew, and it can answer null, so the result
        // needs a test at opening.
        return std::make_unique<QVManagerSettingWndController>(
            std::function<std::shared_ptr<SettingsWindowHost>()>([] { return CoordinatorSettingsHost::Make(); }));
    });
}

} // namespace qv::ui
