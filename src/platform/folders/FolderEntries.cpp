/*
 * Lists an open folder, handing each name to a callback while the listing is still open.
 */
#include "platform/folders/FolderEntries.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>

namespace qv::platform {

bool ForEachEntryAt(int dir, const std::function<void(const char* name)>& each)
{
    // closedir also closes the descriptor given to fdopendir, so dir itself is not handed over.
    const int listFd = ::dup(dir);
    DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!list) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    while (const dirent* e = ::readdir(list)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            each(e->d_name);
    }
    ::closedir(list);
    return true;
}

} // namespace qv::platform
