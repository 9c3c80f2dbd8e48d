/*
 * Appends each accepted line to a file that is opened and closed again on every call. Configure
 * sets the path, level and cap that Write reads under the same mutex; before that the path is
 * empty and Write does nothing.
 */
#include "platform/wifi/WifiLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::platform {

bool WifiLog::Configure(const std::string& path, int32_t level, uint32_t maxFileKBSize)
{
    if (level < 0 || level > 2 || (level > 0 && path.empty()))
        return false;
    std::lock_guard lock(m_mutex);
    m_path = path;
    m_level = level;
    m_maxBytes = uint64_t(maxFileKBSize) * 1024;
    return true;
}

void WifiLog::Write(int32_t level, const std::string& line)
{
    std::lock_guard lock(m_mutex);
    if (level > m_level || m_path.empty())
        return;
    struct stat st{};
    // A cap of 0 means no limit. The size is tested before writing, so a file can pass the cap by
    // one line and is emptied on the next call.
    const bool full = ::stat(m_path.c_str(), &st) == 0 && m_maxBytes && uint64_t(st.st_size) >= m_maxBytes;
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (full ? O_TRUNC : 0),
                          0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

} // namespace qv::platform
