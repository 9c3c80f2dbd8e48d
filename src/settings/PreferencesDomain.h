// A preferences domain: one XML property-list file in the user's Preferences folder whose
// top-level entries are the settings. Changes are collected in memory and written by
// Synchronize, which merges only the changed entries into the file as it is on disk now
// (other writers' entries survive), under an advisory lock, by an atomic replace. Main
// thread; the internal mutex only keeps a stray call from another thread from tearing state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/plist/PlistValue.h"

namespace qv::settings {

class PreferencesDomain {
public:
    explicit PreferencesDomain(std::string domain);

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
    // Drops the unwritten changes.
    void DiscardPending();

    // Re-reads the file and writes the unwritten changes into it; changes that leave the
    // stored entries as they are write nothing. False when the file
    // cannot be written; the unwritten changes are then dropped, so that nothing a failed
    // caller handed over reaches the file later, and the text log says why.
    // While writes are held it only re-reads the file, keeping the unwritten changes.
    bool Synchronize();
    // Re-reads the file, keeping the unwritten changes. False when it cannot be read.
    bool Reload();
    // Holds back the writes of Synchronize until released, so that a sequence of changes
    // (the first open of the store) reaches the file in one write or not at all.
    void HoldWrites(bool hold);
    // Removes the temporary files of saves that were killed, under the file lock.
    void RemoveStaleTemporaries();

    // Copies the file to "<file>.bak" (replacing an older copy). True when there was
    // nothing to copy or the copy was made.
    bool Backup();

    // What identifies the file's state on disk: a rewrite changes at least one of these.
    struct FileStamp {
        uint64_t device = 0, inode = 0;
        int64_t size = 0;
        int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    bool LoadLocked(const std::filesystem::path& file);

    std::string m_domain;
    std::mutex m_mutex;                                           // guards the members below
    std::filesystem::path m_loadedFrom;                           // file the cache was read from
    platform::PlistDictionary m_cache;                            // the file as last read
    bool m_cacheMalformed = false;                                // the file did not parse
    std::optional<std::string> m_loadedText;                      // the bytes the cache was parsed from
    std::optional<FileStamp> m_loadedStamp;                       // the file's state when they were read
    bool m_holdWrites = false;                                    // Synchronize only re-reads
    std::map<std::string, std::optional<platform::PlistValue>, std::less<>> m_pending; // nullopt: removal
};

} // namespace qv::settings
