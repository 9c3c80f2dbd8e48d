#include "ui/scan/ScanWindowsRegistration.h"

#include "app/WindowFactory.h"
#include "ui/scan/CoordinatorWindowHost.h"
#include "ui/scan/QVErrorMessageWndController.h"
#include "ui/scan/QVMultiFeedWndController.h"

namespace qv::ui {

void RegisterScanWindows()
{
    // Each window of this folder adds its kind here: WindowFactory::Register(WindowKind::…, maker).
    QVErrorMessageWndController::RegisterForm();
    app::WindowFactory::Register(app::WindowKind::Error,
                                 [](const app::WindowMakeContext&) -> std::unique_ptr<app::CoordinatedWindow> {
                                     CoordinatorWindowHost* host = CoordinatorWindowHost::Published();
                                     if (!host)
                                         return nullptr;
                                     return std::make_unique<QVErrorMessageWndController>(*host);
                                 });
    QVMultiFeedWndController::RegisterForm();
    app::WindowFactory::Register(app::WindowKind::MultiFeed,
                                 [](const app::WindowMakeContext&) -> std::unique_ptr<app::CoordinatedWindow> {
                                     CoordinatorWindowHost* host = CoordinatorWindowHost::Published();
                                     if (!host)
                                         return nullptr;
                                     return std::make_unique<QVMultiFeedWndController>(*host);
                                 });
}

} // namespace qv::ui
