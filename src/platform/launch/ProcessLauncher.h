// Starting applications as child processes: an argument array handed straight to the
// new program (never through a shell), a watcher thread per child that collects its exit,
// and the expansion of a desktop entry's Exec line with documents. Any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/launch/ApplicationFinder.h"

namespace qv::platform {

// Starts argv[0] (a path, or a name looked up on PATH) with argv in a session of its own;
// 0 and *pid, or the errno of the failure (negated), -50 for an empty argv.
int SpawnProcess(const std::vector<std::string>& argv, pid_t* pid);
// False once a child started by SpawnProcess has ended; for other processes whether one
// with that id exists.
bool IsProcessRunning(pid_t pid);
// Waits until a child started by SpawnProcess has ended or timeoutMs passed (on the
// injectable clock); true when it ended. *exitStatus gets the wait status when given.
bool WaitForProcessExit(pid_t pid, int64_t timeoutMs, int* exitStatus = nullptr);

// The command lines that open documents with app: the Exec line with %f/%F/%u/%U filled
// in (one launch per document for %f and %u), %i %c %k replaced and other field codes
// dropped; documents are appended when the line has no file field code.
std::vector<std::vector<std::string>> ExpandExecLine(const ApplicationRecord& app,
                                                     const std::vector<std::string>& documents);
// Launches app with the documents (none for an empty list); 0, or the first failure.
// *pid, when given, gets the first process started.
int LaunchApplicationWithDocuments(const ApplicationRecord& app, const std::vector<std::string>& documents,
                                   pid_t* pid = nullptr);
// Launches app with exactly these arguments after its command (no field-code filling).
int LaunchApplicationWithArguments(const ApplicationRecord& app, const std::vector<std::string>& arguments,
                                   pid_t* pid = nullptr);

} // namespace qv::platform
