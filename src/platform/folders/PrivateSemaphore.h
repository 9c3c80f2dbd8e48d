// Named semaphores that another local user can neither pre-create nor open. Their names live
// in one folder every user may write (/dev/shm), so a name is created with O_EXCL and mode
// 0600 only; a name taken by someone else is given up for a fresh one rather than opened.
#pragma once

#include <semaphore.h>

#include <string>

namespace qv::platform {

// Creates the semaphore *name (a leading '/', no other slash) with the value given. A stale
// semaphore of this user under the name is replaced; when the name belongs to another user,
// a fresh name (the old one and a random suffix) is chosen and written back to *name.
// SEM_FAILED with errno set when none could be made.
sem_t* CreatePrivateSemaphore(std::string* name, unsigned value);

// True when the semaphore's file exists, belongs to this user and nobody else may open it.
bool SemaphoreIsPrivate(const std::string& name);

} // namespace qv::platform
