// Registers the scan-settings windows with the window factory. Main thread.
#pragma once

namespace qv::ui {

void RegisterSettingsWindows();

} // namespace qv::ui
