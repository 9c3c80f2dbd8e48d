/*
 * Compares the volume id of the root with that of the file or its nearest parent that has one.
 */
#include "scan/controller/SystemDisk.h"

#include <system_error>

#include "platform/folders/VolumeSpace.h"

namespace qv {

bool CheckFileIsInSystemDisk(const std::filesystem::path& file, const std::filesystem::path& systemRoot)
{
    platform::VolumeSpace& volumes = platform::GetVolumeSpace();
    uint64_t root = 0;
    if (volumes.VolumeId(systemRoot, &root) != 0)
        return true;
    std::error_code ec;
    std::filesystem::path p = file.is_absolute() ? file : std::filesystem::absolute(file, ec);
    for (;;) {
        uint64_t id = 0;
        if (volumes.VolumeId(p, &id) == 0)
            return id == root;
        // The parent of a root path is itself, so without this exit the loop would not end.
        if (!p.has_relative_path())
            return true;
        p = p.parent_path();
    }
}

} // namespace qv
