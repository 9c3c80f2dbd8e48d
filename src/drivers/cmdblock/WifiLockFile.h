// The lock file that keeps two processes of this user from reserving a Wi-Fi scanner at
// once. It lives in the user's private runtime folder, is opened without following links
// and is used only when it is a regular file of ours.
#pragma once

#include <string>

namespace qv::cmdblock {

// $XDG_RUNTIME_DIR/quorvane-pcwifioccupy.filelock, else the same name in our temporary
// folder; empty when neither can be had.
std::string WifiLockFilePath();
// Opens (creating it with mode 0600) and locks the file exclusively without waiting: the
// descriptor, or -1 when another open file holds the lock, the file cannot be opened, or
// it is no regular file of ours. *why names the failure for the log.
int LockWifiLockFile(const std::string& path, const char** why);

} // namespace qv::cmdblock
