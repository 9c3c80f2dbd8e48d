#include "ui/scan/ScanWindowsRegistration.h"

#include "app/windows/WindowFactory.h"

namespace qv::ui {

void RegisterScanWindows()
{
    // Each window of this folder adds its kind here: WindowFactory::Register(WindowKind::…, maker).
}

} // namespace qv::ui
