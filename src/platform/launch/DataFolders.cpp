/*
 * Builds the ordered list of data folders from the environment, the user's own folder first, so
 * callers that stop at the first hit prefer it.
 */
#include "platform/launch/DataFolders.h"

#include <cstdlib>

#include "platform/folders/Folders.h"

namespace qv::platform {

namespace fs = std::filesystem;

fs::path DataHomeFolder()
{
    const char* home = std::getenv("XDG_DATA_HOME");
    return home && *home ? fs::path(home) : HomeFolder() / ".local/share";
}

std::vector<fs::path> DataFolders()
{
    std::vector<fs::path> out{DataHomeFolder()};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts as unset, so both take the default pair.
    for (const std::string& d : SplitList(dirs && *dirs ? dirs : "/usr/local/share:/usr/share"))
        out.push_back(d);
    return out;
}

std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    // A trailing colon leaves start equal to the size, still valid for substr: "/a::/b:" gives
    // "/a" and "/b", its two empty parts dropped.
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        std::string part = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!part.empty())
            out.push_back(part);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return out;
}

} // namespace qv::platform
