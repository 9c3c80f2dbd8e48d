/*
 * Hands the window factory one maker for each scan-time window kind and notifier kind, so callers
 * can ask for a window by kind without knowing its class. No window is built during registration;
 * a maker's body runs when the maker is called. The makers differ in how they reach the
 * coordinator: some windows need no host, some take a host reference and so can't be built before
 * one is published, and some take small lookup functions and can be built earlier.
 * RegisterScanWindows therefore has to run before these kinds are requested, but not after the
 * coordinator exists.
 */
#include "ui/scan/ScanWindowsRegistration.h"

#include "app/windows/WindowFactory.h"
#include "scan/controller/QVScanController.h"
#include "ui/scan/CoordinatorCropHost.h"
#include "ui/scan/CoordinatorWindowHost.h"
#include "ui/scan/QVAlertWindowController.h"
#include "ui/scan/QVCheckScanMessageController.h"
#include "ui/scan/QVCropMessageWndController.h"
#include "ui/scan/QVDevChangeMessageController.h"
#include "ui/scan/QVErrorMessageWndController.h"
#include "ui/scan/QVMSavePanel.h"
#include "ui/scan/QVMultiFeedWndController.h"
#include "ui/scan/QVPopWndController.h"
#include "ui/scan/QVScanCropModeSelectionWndController.h"
#include "ui/scan/QVScanWndControllerW730.h"
#include "ui/scan/QVSearchablePDFWndController.h"
#include "ui/scan/QVWaitForMacOCRWndController.h"

namespace qv::ui {
namespace {

// A window over the published coordinator and scan job controller; null before both are.
template <class Window>
app::WindowFactory::Maker MakerOf()
{
    // The return type is spelled out because the two returns, nullptr and a unique_ptr to Window,
    // would not deduce to one type.
    return [](const app::WindowMakeContext&) -> std::unique_ptr<app::CoordinatedWindow> {
        CoordinatorWindowHost* host = CoordinatorWindowHost::Published();
        // The window takes its host by reference, so there is nothing to build without one;
        // whoever requests the kind must be ready for a null window.
        if (!host)
            return nullptr;
        return std::make_unique<Window>(*host);
    };
}

} // namespace

void RegisterScanWindows()
{
    // Each window of this folder adds its kind here: WindowFactory::Register(WindowKind::…, maker).
    using app::NotifierKind;
    using app::WindowFactory;
    using app::WindowKind;
    using app::WindowMakeContext;
    WindowFactory::Register(WindowKind::SearchablePDF,
                            [](const WindowMakeContext&) { return std::make_unique<QVSearchablePDFWndController>(); });
    WindowFactory::Register(WindowKind::Wait,
                            [](const WindowMakeContext&) { return std::make_unique<QVWaitForMacOCRWndController>(); });
    WindowFactory::Register(WindowKind::QuickMenuPop,
                            [](const WindowMakeContext&) { return std::make_unique<QVPopWndController>(); });
    WindowFactory::Register(WindowKind::Alert,
                            [](const WindowMakeContext&) { return std::make_unique<QVAlertWindowController>(); });
    WindowFactory::RegisterNotifier(NotifierKind::DeviceChange,
                                    [] { return std::make_unique<QVDevChangeMessageController>(); });
    WindowFactory::RegisterNotifier(NotifierKind::CheckScan,
                                    [] { return std::make_unique<QVCheckScanMessageController>(); });
    // RegisterForm runs at once, during registration, while the maker on the next line runs later,
    // on request.
    QVErrorMessageWndController::RegisterForm();
    app::WindowFactory::Register(app::WindowKind::Error, MakerOf<QVErrorMessageWndController>());
    QVMultiFeedWndController::RegisterForm();
    app::WindowFactory::Register(app::WindowKind::MultiFeed, MakerOf<QVMultiFeedWndController>());
    // The scan window is made at start-up, before the coordinator is published: it finds
    // the host and the preview lock when it needs them.
    QVScanWndControllerW730::RegisterForm();
    app::WindowFactory::Register(app::WindowKind::ScanWindow, [](const WindowMakeContext&) {
        // Both arguments are functions, not pointers, so each call reads the host and the lock as
        // they are at that moment. Either one can yield null while its object doesn't exist yet.
        return std::make_unique<QVScanWndControllerW730>(
            [] { return static_cast<ScanWindowHost*>(CoordinatorWindowHost::Published()); },
            [] { return g_imgArrayLock.get(); });
    });
    WindowFactory::Register(WindowKind::SavePanel, [](const WindowMakeContext&) { return QVMSavePanel::savePanel(); });
    // Made with the coordinator, before it is published: the host is found when needed.
    app::WindowFactory::Register(app::WindowKind::CropMessage, [](const WindowMakeContext&) {
        // Unlike MakerOf, this never refuses to build: the null check moves to the window, which
        // has to test what the lookup returns.
        return std::make_unique<QVCropMessageWndController>(
            [] { return static_cast<CropWindowHost*>(CoordinatorCropHost::Published()); });
    });
    // This follows the pattern of MakerOf but asks for the crop host, which MakerOf can't supply.
    app::WindowFactory::Register(app::WindowKind::CropModeSelection,
                                 [](const WindowMakeContext&) -> std::unique_ptr<app::CoordinatedWindow> {
                                     CoordinatorCropHost* host = CoordinatorCropHost::Published();
                                     if (!host)
                                         return nullptr;
                                     return std::make_unique<QVScanCropModeSelectionWndController>(*host);
                                 });
}

} // namespace qv::ui
