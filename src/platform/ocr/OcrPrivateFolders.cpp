/*
 * Removes the temporary folders that ended recognition processes left behind. RemoveOcrLeftovers
 * picks entries by name, then by type, owner and mode, and RemoveFolder checks again on the opened
 * folder before it deletes anything. The work goes through directory descriptors, so a path that
 * changes meanwhile does not lead it elsewhere.
 */
#include "platform/ocr/OcrPrivateFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "platform/folders/FolderEntries.h"

namespace qv::platform {
namespace {

constexpr size_t kRandomLength = 6; // mkdtemp's XXXXXX

// A folder of ours that only we can enter, the very one that was examined.
bool IsOurPrivateFolder(const struct stat& st)
{
    // The mask 07777 takes in the set-id and sticky bits, so a folder with one of them set does
    // not match.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

// Empties the folder (the renderer leaves plain files only) and removes it; a folder that
// holds a folder of its own stays.
bool RemoveFolder(int parent, const char* name, const struct stat& examined)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Device and inode must equal those of the entry examined earlier: a folder exchanged between
    // the check and the open is left alone.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != examined.st_dev || st.st_ino != examined.st_ino ||
        !IsOurPrivateFolder(st)) {
        ::close(fd);
        return false;
    }
    const bool listed = ForEachEntryAt(fd, [fd](const char* entryName) {
        struct stat entry {};
        if (::fstatat(fd, entryName, &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(entry.st_mode))
            ::unlinkat(fd, entryName, 0);
    });
    ::close(fd);
    if (!listed)
        return false;
    // Removes an empty folder only, so a file that could not be deleted makes this fail and the
    // folder goes uncounted.
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace

bool IsOcrPrivateFolderName(const std::string& name)
{
    const size_t prefix = std::strlen(kOcrFolderPrefix);
    // Seven characters of prefix and six random ones: 13 in all.
    if (name.size() != prefix + kRandomLength || name.compare(0, prefix, kOcrFolderPrefix) != 0)
        return false;
    for (size_t i = prefix; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

int RemoveOcrLeftovers(const std::filesystem::path& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    int removed = 0;
    ForEachEntryAt(dir, [dir, &removed](const char* name) {
        if (!IsOcrPrivateFolderName(name))
            return;
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !IsOurPrivateFolder(st))
            return;
        if (RemoveFolder(dir, name, st))
            ++removed;
    });
    ::close(dir);
    return removed;
}

} // namespace qv::platform
