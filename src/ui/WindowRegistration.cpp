/*
 * Calls the registration functions of the scan, settings and preferences windows, one group after
 * another.
 */
#include "ui/WindowRegistration.h"

#include "ui/prefs/PrefsWindowsRegistration.h"
#include "ui/scan/ScanWindowsRegistration.h"
#include "ui/settings/SettingsWindowsRegistration.h"

namespace qv::ui {

void RegisterWindows()
{
    RegisterScanWindows();
    RegisterSettingsWindows();
    RegisterPrefsWindows();
}

} // namespace qv::ui
