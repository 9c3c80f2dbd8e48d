// Flushes of files already written and renamed into place, made on a thread of their own so
// that the thread that wrote them (the main one) never waits for a slow disk. Readers see
// the file whole at once; the flush only makes it outlive a crash of the machine.
#pragma once

#include <filesystem>

namespace qv::platform {

// Any thread. Queues a flush of file and, when newName, of its folder (the new name); made
// in order on the flushing thread. A flush still queued when the process ends is left to the
// system's own write-back.
void FlushInBackground(const std::filesystem::path& file, bool newName);
// Waits until every flush queued before the call is made (tests; a caller that must know).
void WaitForBackgroundFlushes();

} // namespace qv::platform
