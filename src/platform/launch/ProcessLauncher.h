// Starting applications as child processes: an argument array handed straight to the
// new program (never through a shell), and one watcher thread for all of them that collects
// each one's exit. A desktop entry opens its documents through GIO, as the desktop would.
// Any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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
// True for a process this process started (and that has not been waited for elsewhere).
bool IsChildOfThisProcess(pid_t pid);
// The start time (see ProcessIdentity.h) of the process this process started under pid, as
// it was when it started, even after it ended; for a pid this process did not start, the
// start of the process that has it now; 0 when there is none. A sender whose start differs
// is not the process that was started.
uint64_t StartTimeOfStartedProcess(pid_t pid);
// When a child started here was seen to end (on the steady clock), taken while it still held
// its pid; nullopt while it runs or for a pid not started here.
std::optional<std::chrono::steady_clock::time_point> EndOfStartedProcess(pid_t pid);
// Waits until a child started by SpawnProcess has ended or timeoutMs passed (on the
// injectable clock); true when it ended. *exitStatus gets the wait status when given.
bool WaitForProcessExit(pid_t pid, int64_t timeoutMs, int* exitStatus = nullptr);
// Runs then on the watcher thread once the child started here under pid has ended; false
// (and never runs it) when pid is no running child of ours.
bool WhenChildEnds(pid_t pid, std::function<void()> then);
// Ends the watcher thread before what its calls reach goes (the application's end): the
// children live on unwatched, what waits for their ends is dropped, and a child started
// later is not watched until StartChildWatcher.
void StopChildWatcher();
// Watches the children again after a StopChildWatcher (the application's start).
void StartChildWatcher();

// A child of this process started or ended (the workspace's launch and quit notices for
// the applications we start ourselves). id: the desktop entry's id when it was started
// through one, else empty.
struct ChildEvent {
    pid_t pid = 0;
    bool launched = false;
    std::filesystem::path path;
    std::string id;
};
// The one observer of the children's starts and ends; null removes it. It is called on
// the launching thread or a watcher thread; once this returns, no call of an earlier
// observer is running.
void SetChildObserver(std::function<void(const ChildEvent&)> observer);

// Launches app with the documents (none for an empty list); 0, or the first failure (a
// negated errno, -10814 when the entry no longer reads as an application). A desktop
// entry's Exec line says how: one process for %F and %U, one per document for %f and %u
// and when it has no file code. An executable takes the documents after its command.
// *pid, when given, gets the first process started; it stays untouched when the session
// bus starts the application (DBusActivatable), since no child of ours runs it.
int LaunchApplicationWithDocuments(const ApplicationRecord& app, const std::vector<std::string>& documents,
                                   pid_t* pid = nullptr);
// Launches app with exactly these arguments after its command (no field-code filling).
int LaunchApplicationWithArguments(const ApplicationRecord& app, const std::vector<std::string>& arguments,
                                   pid_t* pid = nullptr);

} // namespace qv::platform
