// Registers the scan-time windows (scan window, error and multi-feed windows, progress and notices) with the window factory. Main thread.
#pragma once

namespace qv::ui {

void RegisterScanWindows();

} // namespace qv::ui
