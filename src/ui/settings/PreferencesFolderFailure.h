// The Preferences folder cannot be written while a carrier-sheet or custom-size window
// saves: the application cannot keep the user's settings, so it ends, through the scan
// job controller's terminateApp so that the shutdown steps run. Main thread.
#pragma once

#include <cstdint>

namespace qv::ui {

class SettingsWindowHost;

// With tell, "FailToGetDataFile" with code and its help page first; then m_bAppExitError
// and the end of the application.
void EndForUnwritablePreferences(SettingsWindowHost& host, bool tell, int32_t code);

} // namespace qv::ui
