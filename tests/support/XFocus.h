// Gives an X window of an application under test the keyboard before keys are sent to it.
#pragma once

#include <unistd.h>

#include <string>

#include "CommandOutput.h"

namespace qv::test {

// Focuses `window` (an id as xdotool prints it) and waits until the display has kept the
// focus there for a few checks in a row: the application routes a key to the window it last
// saw focused, so a key sent while its own activation of another window is still on the way
// is lost, and a Tab lost that way moves the focus one control short. `display` empty: the
// environment's DISPLAY. False when the window never kept the focus.
inline bool FocusXWindow(const std::string& window, const std::string& display = {})
{
    const std::string x = display.empty() ? std::string() : "DISPLAY=" + display + " ";
    int steady = 0;
    for (int check = 0; check < 150 && steady < 3; ++check) {
        const std::string focused = CommandOutput(x + "xdotool getwindowfocus 2>/dev/null");
        if (focused.substr(0, focused.find('\n')) == window) {
            ++steady;
        } else {
            steady = 0;
            CommandOutput(x + "timeout 5 xdotool windowfocus --sync " + window + " 2>/dev/null");
        }
        usleep(100 * 1000);
    }
    return steady >= 3;
}

} // namespace qv::test
