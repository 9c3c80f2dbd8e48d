// The preferences domain file with merge-on-write under an advisory file lock.
#include "settings/PreferencesDomain.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/log/TextLog.h"
#include "core/log/TraceRing.h"
#include "platform/folders/Folders.h"

namespace qv::settings {

namespace fs = std::filesystem;
using platform::PlistValue;

namespace {

// Holds an exclusive flock on "<file>.lock" for the lifetime of the object.
class FileLock {
public:
    explicit FileLock(const fs::path& file)
    {
        std::string lock = file.string() + ".lock";
        m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = errno;
        } else if (::flock(m_fd, LOCK_EX) != 0) {
            m_error = errno;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_fd >= 0; }
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// The text-log line that says why a save of the domain file failed.
void LogSaveFailure(const fs::path& file, int error, const char* step)
{
    if (!(dwTrcOnOffFlg & kTrcGateText))
        return;
    std::string message = std::string(step) + " " + file.string() + " failed";
    WriteLog(3, "PreferencesDomain::Synchronize()", kLogKindErrno, static_cast<uint32_t>(error), message.c_str());
}

// The stored dictionary with the pending changes applied.
platform::PlistDictionary WithPending(
    platform::PlistDictionary all,
    const std::map<std::string, std::optional<platform::PlistValue>, std::less<>>& pending)
{
    for (auto& [k, v] : pending) {
        if (v)
            all[k] = *v;
        else
            all.erase(k);
    }
    return all;
}

} // namespace

PreferencesDomain::PreferencesDomain(std::string domain) : m_domain(std::move(domain)) {}

PreferencesDomain& PreferencesDomain::Application()
{
    static PreferencesDomain app(platform::kApplicationId);
    return app;
}

fs::path PreferencesDomain::File() const
{
    return platform::PreferencesFile(m_domain);
}

bool PreferencesDomain::Exists() const
{
    std::error_code ec;
    return fs::exists(File(), ec);
}

bool PreferencesDomain::LoadLocked(const fs::path& file)
{
    m_loadedFrom = file;
    m_cache.clear();
    m_cacheMalformed = false;
    PlistValue v;
    switch (platform::ReadPlistFile(file, v)) {
    case platform::PlistFileError::None:
        if (auto* d = v.dictionary()) {
            m_cache = std::move(*d);
            return true;
        }
        m_cacheMalformed = true;
        return true;
    case platform::PlistFileError::NotFound:
        return true;
    case platform::PlistFileError::Malformed:
        m_cacheMalformed = true;
        return true;
    default:
        return false;
    }
}

std::optional<PlistValue> PreferencesDomain::Copy(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    if (m_loadedFrom != file)
        LoadLocked(file);
    if (auto it = m_pending.find(key); it != m_pending.end())
        return it->second;
    if (auto it = m_cache.find(key); it != m_cache.end())
        return it->second;
    return std::nullopt;
}

PlistValue PreferencesDomain::CopyAll()
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    if (m_loadedFrom != file)
        LoadLocked(file);
    return PlistValue(WithPending(m_cache, m_pending));
}

void PreferencesDomain::Set(std::string_view key, PlistValue value)
{
    std::lock_guard lock(m_mutex);
    m_pending[std::string(key)] = std::move(value);
}

void PreferencesDomain::Remove(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    m_pending[std::string(key)] = std::nullopt;
}

void PreferencesDomain::DiscardPending()
{
    std::lock_guard lock(m_mutex);
    m_pending.clear();
}

bool PreferencesDomain::Reload()
{
    std::lock_guard lock(m_mutex);
    return LoadLocked(File());
}

void PreferencesDomain::HoldWrites(bool hold)
{
    std::lock_guard lock(m_mutex);
    m_holdWrites = hold;
}

bool PreferencesDomain::Synchronize()
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    if (m_pending.empty() || m_holdWrites)
        return LoadLocked(file);
    if (!platform::EnsureFolder(file.parent_path())) {
        LogSaveFailure(file, errno, "Creating the folder of");
        m_pending.clear();
        LoadLocked(file);
        return false;
    }
    FileLock fileLock(file);
    if (!fileLock.held()) {
        LogSaveFailure(file, fileLock.error(), "Locking");
        m_pending.clear();
        return false;
    }
    errno = 0;
    if (!LoadLocked(file)) {
        LogSaveFailure(file, errno ? errno : EIO, "Reading");
        m_pending.clear();
        return false;
    }
    if (m_cacheMalformed) {
        // Keep the damaged file for inspection before it is replaced.
        std::error_code ec;
        fs::copy_file(file, file.string() + ".bak", fs::copy_options::overwrite_existing, ec);
    }
    PlistValue whole(WithPending(m_cache, m_pending));
    m_pending.clear();
    int error = 0;
    if (platform::WritePlistFileAtomic(file, whole, &error) != platform::PlistFileError::None) {
        LogSaveFailure(file, error, "Writing");
        return false;
    }
    m_cache = std::move(*whole.dictionary());
    m_cacheMalformed = false;
    return true;
}

void PreferencesDomain::RemoveStaleTemporaries()
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    FileLock fileLock(file);
    if (fileLock.held())
        platform::RemoveStaleTemporaries(file);
}

bool PreferencesDomain::Backup()
{
    std::lock_guard lock(m_mutex);
    fs::path file = File();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return true;
    FileLock fileLock(file);
    return fs::copy_file(file, file.string() + ".bak", fs::copy_options::overwrite_existing, ec) && !ec;
}

} // namespace qv::settings
