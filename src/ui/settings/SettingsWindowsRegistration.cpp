#include "ui/settings/SettingsWindowsRegistration.h"

#include "app/windows/WindowFactory.h"

namespace qv::ui {

void RegisterSettingsWindows()
{
    // Each window of this folder adds its kind here: WindowFactory::Register(WindowKind::…, maker).
}

} // namespace qv::ui
