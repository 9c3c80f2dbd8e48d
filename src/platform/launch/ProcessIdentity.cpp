#include "platform/launch/ProcessIdentity.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace qv::platform {

std::optional<ProcessIdentity> IdentifyProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    // The start time is field 22 of stat, counted after the command's closing parenthesis,
    // since the command itself may hold spaces and parentheses.
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream in(dir + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return std::nullopt;
    char* end = nullptr;
    ProcessIdentity id;
    id.startTime = std::strtoull(field.c_str(), &end, 10);
    if (!end || *end != '\0')
        return std::nullopt;
    struct stat exe {};
    if (::stat((dir + "/exe").c_str(), &exe) == 0) {
        id.exeDevice = uint64_t(exe.st_dev);
        id.exeInode = uint64_t(exe.st_ino);
    }
    return id;
}

} // namespace qv::platform
