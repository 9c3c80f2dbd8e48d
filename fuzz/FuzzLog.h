// The trace ring of a fuzz target, in its private home, so that the text lines the code
// writes go where they go in the application; its semaphores go when the process ends.
#pragma once

#include <cstdlib>
#include <semaphore.h>
#include <string>
#include <unistd.h>

#include "FuzzHome.h"
#include "core/log/TraceRing.h"

namespace qv::fuzz {

inline void StartFuzzLog()
{
    FuzzHome();
    SetTraceRingLockTagForTest("fuzz" + std::to_string(getpid()));
    InitLog();
    if (!TraceRingIsMapped())
        std::abort();
    std::atexit([] {
        const std::string suffix = "." + std::to_string(getuid()) + ".fuzz" + std::to_string(getpid());
        sem_unlink(("/qvlogbuf.semlock0001" + suffix).c_str());
        sem_unlink(("/qvlogbuf.Fulllock0001" + suffix).c_str());
    });
}

} // namespace qv::fuzz
