// Runs a piece of a test as another local user, in a forked child: the attacks of a
// neighbour on the same machine (a name squatted in /dev/shm, a link planted in a shared
// folder) need a second uid. Only root can take one; other runs skip these tests.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qv::test {

// Two uids no account uses, one for the victim and one for the neighbour.
inline constexpr uid_t kVictimUid = 47011;
inline constexpr uid_t kNeighbourUid = 47012;

inline bool CanChangeUser() { return ::geteuid() == 0; }

// The body's result (0 for success) as the child's exit status; -1 when the child died.
inline int RunAsUser(uid_t uid, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::umask(0);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(120);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace qv::test
