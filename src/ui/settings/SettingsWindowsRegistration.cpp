#include "ui/settings/SettingsWindowsRegistration.h"

#include "app/windows/WindowFactory.h"
#include "ui/settings/CoordinatorSettingsHost.h"
#include "ui/settings/QVMainWndController.h"

namespace qv::ui {

void RegisterSettingsWindows()
{
    using app::WindowFactory;
    using app::WindowKind;
    WindowFactory::Register(WindowKind::ScanSettings,
                            [](const app::WindowMakeContext&) -> std::unique_ptr<app::CoordinatedWindow> {
                                std::unique_ptr<CoordinatorSettingsHost> host = CoordinatorSettingsHost::Make();
                                if (!host)
                                    return nullptr;
                                return std::make_unique<QVMainWndController>(std::move(host));
                            });
}

} // namespace qv::ui
