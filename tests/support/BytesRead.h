// The bytes a process has read through read calls and their kind so far ("rchar" of its
// /proc io file): what a test or benchmark counts to see how often a file is read again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace qv::test {

// Of this process when pid is 0.
inline uint64_t BytesRead(pid_t pid = 0)
{
    std::ifstream io(pid ? "/proc/" + std::to_string(pid) + "/io" : std::string("/proc/self/io"));
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

} // namespace qv::test
