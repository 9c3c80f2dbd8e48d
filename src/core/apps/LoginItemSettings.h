// Adding this application to the user's login items or removing it (XDG autostart
// entries). Nothing in the system calls these yet. Main thread.
#pragma once

#include <string>
#include <vector>

#include "platform/launch/LoginItems.h"

namespace qv {

inline constexpr int kLoginItemsFailed = 206;

// True when a login item starts this application (paths compared without regard to
// case); *status 0 when the items were read, 206 otherwise.
bool FindCurrentAppStartupInfo(int* status);
// Drops the items naming the application (by path when removing, by the path's last
// component equal to appName when adding), adds {path, not hidden} when adding, stores
// the result; 0, 206 on failure, -50 for a missing argument.
int SaveStartupInfoLst(const std::vector<platform::LoginItem>* items, const std::string* appPath,
                       const std::string* appName, bool remove);
// The same for this application's own path and name.
int SaveQuorvaneRegistInfo(bool remove);
int RegistQuorvane();
int UnRegistQuorvane();

} // namespace qv
