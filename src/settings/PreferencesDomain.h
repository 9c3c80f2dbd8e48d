// A preferences domain: one XML property-list file in the user's Preferences folder whose
// top-level entries are the settings. Changes are collected in memory and written by
// Synchronize, which merges only the changed entries into the file as it is on disk now
// (other writers' entries survive), under an advisory lock, by an atomic replace. In the
// application (WriteBehind) the write, with its flush to the disk, is made by a writer thread
// of the file, so the main thread never waits on the disk; elsewhere Synchronize writes
// itself, and hands the changes to the writer only when another process keeps the lock
// longer than it may wait. Changes handed over are seen by every read of every domain object
// of the same file until they are written. Main thread; the internal mutexes keep the writer
// (or a stray call from another thread) from tearing state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/plist/PlistValue.h"

namespace qv::settings {

class PreferencesDomain {
public:
    explicit PreferencesDomain(std::string domain);
    // Changes still waiting for the lock are written by the domain's writer after it goes.
    ~PreferencesDomain();
    PreferencesDomain(const PreferencesDomain&) = delete;
    PreferencesDomain& operator=(const PreferencesDomain&) = delete;

    // The application's own domain ("com.kyr.QuorvaneManager").
    static PreferencesDomain& Application();

    std::filesystem::path File() const;
    const std::string& Name() const { return m_domain; }

    // The entry as last read from the file, with this process's unwritten changes applied.
    std::optional<platform::PlistValue> Copy(std::string_view key);
    // The whole domain the same way (an empty dictionary when it does not exist).
    platform::PlistValue CopyAll();
    // True when the file exists.
    bool Exists() const;

    void Set(std::string_view key, platform::PlistValue value);
    void Remove(std::string_view key);
    // Drops the changes not yet handed to Synchronize (those waiting for the lock stay).
    void DiscardPending();

    // Re-reads the file and writes the unwritten changes into it (or hands them to the writer,
    // see WriteBehind); changes that leave the stored entries as they are write nothing.
    // False when the file cannot be written; the unwritten changes are then dropped, so that nothing a failed
    // caller handed over reaches the file later, and the text log says why.
    // While another process holds the file's lock the changes are kept and written by the
    // domain's writer when the lock is free (true); reads see them meanwhile.
    // While writes are held it only re-reads the file, keeping the unwritten changes.
    bool Synchronize();
    // Re-reads the file, keeping the unwritten changes. False when it cannot be read.
    bool Reload();
    // On: every Synchronize hands its writes to the file's writer thread and answers at once
    // (false only when the folder cannot be written at all); a write that fails later is
    // told through SetUnwrittenNotice. Off (the default): Synchronize writes itself.
    static void WriteBehind(bool on);
    // Holds back the writes of Synchronize until released, so that a sequence of changes
    // (the first open of the store) reaches the file in one write or not at all.
    void HoldWrites(bool hold);
    // Removes the temporary files of saves that were killed, under the file lock.
    void RemoveStaleTemporaries();

    // Copies the file to "<file>.bak" (replacing an older copy). True when there was
    // nothing to copy or the copy was made.
    bool Backup();

    // Called once on the writer's thread when changes that waited for the lock cannot be
    // written: the lock stayed held past the writer's patience (they are still written
    // when it comes free) or the write failed (they are dropped). error is the errno.
    // Any thread; nullptr: only the log says so.
    static void SetUnwrittenNotice(std::function<void(const std::filesystem::path& file, int error)> notice);
    // At quit: stops the writers (a batch on its way is written whole) and tries once more, within bound for all domains, to
    // write what still waits for the lock; what cannot be written is logged. Main thread.
    static void FinishWrites(std::chrono::milliseconds bound);

    // What identifies the file's state on disk: a rewrite changes at least one of these.
    struct FileStamp {
        uint64_t device = 0, inode = 0;
        int64_t size = 0;
        int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const FileStamp&) const = default;
    };

    // The object's own state, and what the process knows of one file (shared by the
    // domain objects of that file and its writer thread, which may outlive them).
    struct State;
    struct SharedFile;

private:
    std::string m_domain;
    std::shared_ptr<State> m_state;
};

} // namespace qv::settings
