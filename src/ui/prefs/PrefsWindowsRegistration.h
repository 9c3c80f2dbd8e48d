// Registers the preferences and device windows (preferences, profile popup, consumables, About, Wi-Fi list) with the window factory. Main thread.
#pragma once

namespace qv::ui {

void RegisterPrefsWindows();

} // namespace qv::ui
