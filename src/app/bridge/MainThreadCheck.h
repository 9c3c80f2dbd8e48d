// Windows, menus, timers and the tray belong to the main thread; a call from any other
// thread is our own bug, caught in debug builds.
#pragma once

namespace qv::app {

// True on the thread that runs the Qt application (also true before it exists).
bool IsMainThread();
// Debug builds: ends the process with a message naming where when not on the main thread.
void AssertMainThread(const char* where);

} // namespace qv::app
