// A file made in a folder that others may write to (a shared save folder, /tmp) and given
// its name only when whole. It is opened unnamed where the file system allows (nothing is
// left if the process dies), else under a random hidden working name created exclusively;
// either way never through a link, a FIFO or a file of someone else, and checked to be a
// regular file of ours before a byte goes in. Placing it takes the name without replacing
// what is there unless asked to, by the descriptor written: a file someone moved to the
// working name never takes the target's name. One thread at a time.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace qv::platform {

class NewFile {
public:
    NewFile() = default;
    // An open file that was not placed is removed.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Opens a new file for target in target's folder, with mode less the umask. 0 or the
    // errno (ENOENT for a missing folder, EACCES, ENOSPC, ...).
    int Open(const std::filesystem::path& target, mode_t mode);
    // The open file, for writing; -1 when none is open.
    int Fd() const { return m_fd; }
    const std::filesystem::path& Target() const { return m_target; }

    // Syncs the file to disk and gives it the target's name: EEXIST (and nothing changed
    // at the name) when something is there, unless replace is set. Another file renamed
    // over our working name is never placed: the bytes written, still held open, go into a
    // new working file instead (EBUSY when that keeps failing). The file is closed and gone
    // from its working place whatever the result. 0 or the errno.
    int Place(bool replace = false);
    // As Place without replacing, at name in the same folder; on EEXIST the file stays open
    // for another name. 0 or the errno.
    int PlaceAs(const std::string& name);
    // The device and inode of the file written (kept after Place); 0 before any Open.
    dev_t Device() const { return m_dev; }
    ino_t Inode() const { return m_ino; }
    // Closes and removes the file.
    void Discard();

    // Whether name is one of this helper's working names (the leftovers of a process that
    // died while writing).
    static bool IsWorkingName(const std::string& name);
    // Removes the working files that a process that died left in folder: only names of
    // the helper's pattern, only regular files of ours. The count removed.
    static int RemoveLeftovers(const std::filesystem::path& folder);

private:
    void Close();
    bool IsOurs(const std::string& name) const;
    int LinkByDescriptor(const std::string& name) const;
    int RenameChecked(const std::string& name, bool replace);
    int Rewrite();

    int m_fd = -1;
    int m_dir = -1;
    std::filesystem::path m_target;
    std::string m_working; // the working name in the folder; empty for an unnamed file
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    mode_t m_mode = 0600;
};

// Tests: whether Open may make unnamed files, as a file system without them does not.
void SetNewFileUnnamedForTest(bool allowed);

} // namespace qv::platform
