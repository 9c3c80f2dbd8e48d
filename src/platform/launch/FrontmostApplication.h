// The application in front: the process of the X11 active window (the window manager's
// _NET_ACTIVE_WINDOW on the root window, that window's _NET_WM_PID) and its executable.
// Where no such answer exists (no display, Wayland without X11, a window manager that
// does not say) the answer is empty. Any thread; each call opens its own connection.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace qv::platform {

struct FrontmostApplication {
    pid_t pid = 0;
    std::filesystem::path executable;
};

// display: the X11 display name; null for $DISPLAY.
std::optional<FrontmostApplication> FindFrontmostApplication(const char* display = nullptr);

// --- quick menu and ocr set-up ---
// Asks the window manager to bring the window of a process to the front (the first of the
// managed windows whose _NET_WM_PID is pid). False without a display or such a window.
bool ActivateWindowOfProcess(pid_t pid, const char* display = nullptr);
// --- end quick menu and ocr set-up ---

// The executable of a running process; nullopt when it cannot be read.
std::optional<std::filesystem::path> ExecutableOfProcess(pid_t pid);

} // namespace qv::platform
