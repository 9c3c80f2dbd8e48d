// How often a thread of this process went to sleep and was woken again, as /proc counts it:
// a thread that waits for its work adds nothing while there is none.
#pragma once

#include <fstream>
#include <string>

namespace qv::test {

// tid: a name in /proc/self/task; -1 when it is not there.
inline long Wakeups(const std::string& tid)
{
    std::ifstream in("/proc/self/task/" + tid + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

} // namespace qv::test
