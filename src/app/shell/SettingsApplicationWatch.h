// The watch of a settings application that a settings window started: it reports the
// application's start ('asdl') at once and its end ('asdt') from the launcher's one watcher
// of our children, each with the launch record. It shares nothing but the record and reaches
// the main thread only through the command bridge.
#pragma once

#include <sys/types.h>

#include <optional>

#include "core/services/MonitorBridge.h"

namespace qv::app {

// The launched process of a launch record; nullopt (and the log line) when the record or
// one of its serial-number halves is missing.
std::optional<pid_t> LaunchedProcessOf(const UserInfo* record);
// applicationSettingLaunchedByQuorvane: the process exists and this process started it.
bool applicationSettingLaunchedByQuorvane(const UserInfo* record);
// applicationSettingTerminal: the process has ended or cannot be identified.
bool applicationSettingTerminal(const UserInfo* record);
// checkApplicationSettingStatus: returns at once; the end is reported when it comes.
void checkApplicationSettingStatus(const UserInfo* record);

} // namespace qv::app
