// Free space and identity of the volume that holds a path, in 64 bits, behind one small
// interface: production asks the file system (statvfs, stat); tests install a volume
// of their own to run the disk-full and size-limit cases without filling a disk.
// Any thread.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qv::platform {

class VolumeSpace {
public:
    virtual ~VolumeSpace() = default;
    // Bytes an unprivileged user may still write on the volume of path (an existing
    // file or folder). 0 and *bytes set, or the errno of the failed query.
    virtual int FreeBytes(const std::filesystem::path& path, uint64_t* bytes) = 0;
    // An id that two paths share exactly when they lie on the same volume; 0 or errno.
    virtual int VolumeId(const std::filesystem::path& path, uint64_t* id) = 0;
};

// The file system's answers.
class FileSystemVolumeSpace : public VolumeSpace {
public:
    int FreeBytes(const std::filesystem::path& path, uint64_t* bytes) override;
    int VolumeId(const std::filesystem::path& path, uint64_t* id) override;
};

// The volume space in force; the file system's unless a test installed another.
VolumeSpace& GetVolumeSpace();
// Installs space (not owned) for the whole process; nullptr restores the file system's.
void SetVolumeSpace(VolumeSpace* space);

} // namespace qv::platform
