// The run-time switch "DeleteFileMode": when non-zero, scan files and the job's temporary
// folders stay on disk (their URLs are still released), so a support engineer can look at
// every intermediate file of a job. Set once at start-up; read on the main thread.
#pragma once

namespace qv {

extern int DELETE_FILE_MODE;

// True when a job's files may be removed from disk: the switch is off and, for files that
// the document organiser may still take over, the job did not hand them to it.
inline bool ScanFilesMayBeDeleted(bool keptForOrganizer = false)
{
    return DELETE_FILE_MODE == 0 && !keptForOrganizer;
}

} // namespace qv
