/*
 * Compares device numbers to tell whether a file shares the system root's disk; undecidable cases
 * answer true.
 */
#include "scan/SystemDisk.h"

#include <sys/stat.h>
#include <system_error>

namespace qv {

bool CheckFileIsInSystemDisk(const std::filesystem::path& file, const std::filesystem::path& systemRoot)
{
    struct stat root {};
    if (stat(systemRoot.c_str(), &root) != 0)
        return true;
    std::error_code ec;
    std::filesystem::path p = file.is_absolute() ? file : std::filesystem::absolute(file, ec);
    // A file not yet created is judged by its nearest ancestor that stat accepts.
    for (;;) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0)
            return st.st_dev == root.st_dev;
        if (!p.has_relative_path())
            return true;
        p = p.parent_path();
    }
}

} // namespace qv
