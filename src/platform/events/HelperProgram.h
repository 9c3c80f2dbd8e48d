// The life every helper program of ours shares: it serves the process that started it and
// ends with that process, and SIGTERM or SIGINT (its bridge closing it) ends its event loop.
#pragma once

#include <sys/types.h>

class QCoreApplication;

namespace qv::platform {

// Ties this process to its launcher, which then ends it by ending itself. The launcher's
// pid, or 0 when the launcher has already gone.
pid_t BindToLauncher();
// SIGTERM and SIGINT quit app's event loop; false when that cannot be set up.
bool QuitOnTerminationSignals(QCoreApplication& app);

} // namespace qv::platform
