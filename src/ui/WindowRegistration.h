// The window layer's one entry point: every window of ui/ registers its kind with the
// window factory here, before the UI coordinator is built. The coordinator never names a
// window class; a kind left unregistered simply does not open. Main thread.
#pragma once

namespace qv::ui {

void RegisterWindows();

} // namespace qv::ui
