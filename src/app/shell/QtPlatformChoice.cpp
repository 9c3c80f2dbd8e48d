/*
 * Settles the platform through the environment: a QT_QPA_PLATFORM already set wins, then a
 * display, and offscreen is forced when neither is set.
 */
#include "app/shell/QtPlatformChoice.h"

#include <cstdlib>
#include <string_view>

namespace qv::app {
namespace {

bool Set(const char* name)
{
    // A variable set to an empty text counts as not set.
    const char* v = std::getenv(name);
    return v && *v;
}

} // namespace

bool ChooseQtPlatform()
{
    if (Set("QT_QPA_PLATFORM"))
        return std::string_view(std::getenv("QT_QPA_PLATFORM")).starts_with("offscreen");
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY"))
        return false;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}

} // namespace qv::app
