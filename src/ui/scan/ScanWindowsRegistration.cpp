#include "ui/scan/ScanWindowsRegistration.h"

#include "app/windows/WindowFactory.h"
#include "ui/scan/QVAlertWindowController.h"
#include "ui/scan/QVCheckScanMessageController.h"
#include "ui/scan/QVDevChangeMessageController.h"
#include "ui/scan/QVPopWndController.h"
#include "ui/scan/QVSearchablePDFWndController.h"
#include "ui/scan/QVWaitForMacOCRWndController.h"

namespace qv::ui {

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
}

} // namespace qv::ui
