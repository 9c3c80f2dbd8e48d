/*
 * Answers the two queries with statvfs and stat, leaving the output untouched on failure, while
 * one atomic pointer decides which implementation callers get.
 */
#include "platform/folders/VolumeSpace.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace qv::platform {
namespace {

std::atomic<VolumeSpace*> g_space{nullptr};

} // namespace

int FileSystemVolumeSpace::FreeBytes(const std::filesystem::path& path, uint64_t* bytes)
{
    struct statvfs vfs {};
    if (!bytes || path.empty())
        return EINVAL;
    if (statvfs(path.c_str(), &vfs) != 0)
        return errno;
    // Both factors widened first: a large volume overflows 32 bits on the way.
    *bytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
    return 0;
}

int FileSystemVolumeSpace::VolumeId(const std::filesystem::path& path, uint64_t* id)
{
    struct stat st {};
    if (!id || path.empty())
        return EINVAL;
    if (stat(path.c_str(), &st) != 0)
        return errno;
    *id = static_cast<uint64_t>(st.st_dev);
    return 0;
}

VolumeSpace& GetVolumeSpace()
{
    // Built once on first use, even with several threads calling; a null g_space stands for this
    // object.
    static FileSystemVolumeSpace fileSystem;
    VolumeSpace* s = g_space.load(std::memory_order_acquire);
    return s ? *s : fileSystem;
}

// Pairs with the acquire load in GetVolumeSpace: a thread that sees the pointer also sees what was
// written to the object before.
void SetVolumeSpace(VolumeSpace* space) { g_space.store(space, std::memory_order_release); }

} // namespace qv::platform
