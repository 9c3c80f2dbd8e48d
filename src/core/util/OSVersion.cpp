/*
 * Looks for the VERSION_ID line in the os-release files, /etc first, and returns its value without
 * quotes but with a line end. A file that cannot be opened yields no lines, so the next one is
 * tried.
 */
#include "core/util/OSVersion.h"

#include <fstream>

#include "core/log/ConsoleLog.h"

namespace qv {

std::optional<std::string> OSVersionFromFile(const std::string& osReleaseFile)
{
    std::ifstream in(osReleaseFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0)
            continue;
        std::string v = line.substr(11);
        // The size test keeps a lone quote from counting as a pair; "12" in quotes becomes 12.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v + "\n";
    }
    return std::nullopt;
}

std::optional<std::string> createOSVersion()
{
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"})
        if (auto v = OSVersionFromFile(file))
            return v;
    ConsoleLogPrint(__LINE__, __FILE__, __func__, 0, "Failed to create task to createOSVersion");
    return std::nullopt;
}

} // namespace qv
