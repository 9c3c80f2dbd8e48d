#include "ui/scan/ScanWindowsRegistration.h"

#include "app/windows/WindowFactory.h"
#include "ui/scan/CoordinatorWindowHost.h"
#include "ui/scan/QVErrorMessageWndController.h"
#include "ui/scan/QVMultiFeedWndController.h"

namespace qv::ui {
namespace {

// A window over the published coordinator and scan job controller; null before both are.
template <class Window>
app::WindowFactory::Maker MakerOf()
{
    return [](const app::WindowMakeContext&) -> std::unique_ptr<app::CoordinatedWindow> {
        CoordinatorWindowHost* host = CoordinatorWindowHost::Published();
        if (!host)
            return nullptr;
        return std::make_unique<Window>(*host);
    };
}

} // namespace

void RegisterScanWindows()
{
    // Each window of this folder adds its kind here: WindowFactory::Register(WindowKind::…, maker).
    QVErrorMessageWndController::RegisterForm();
    app::WindowFactory::Register(app::WindowKind::Error, MakerOf<QVErrorMessageWndController>());
    QVMultiFeedWndController::RegisterForm();
    app::WindowFactory::Register(app::WindowKind::MultiFeed, MakerOf<QVMultiFeedWndController>());
}

} // namespace qv::ui
