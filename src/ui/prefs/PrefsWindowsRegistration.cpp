#include "ui/prefs/PrefsWindowsRegistration.h"

#include "app/windows/WindowFactory.h"

namespace qv::ui {

void RegisterPrefsWindows()
{
    // Each window of this folder adds its kind here: WindowFactory::Register(WindowKind::…, maker).
}

} // namespace qv::ui
