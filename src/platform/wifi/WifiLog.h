// The framework's own log file: a level (0 off, 1 failures, 2 exchanges) and a size cap,
// after which the file starts again. Callers never pass passwords or image data.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace qv::platform {

class WifiLog {
public:
    // false for a bad level or an empty path with a level above 0.
    bool Configure(const std::string& path, int32_t level, uint32_t maxFileKBSize);
    void Write(int32_t level, const std::string& line);

private:
    std::mutex m_mutex; // guards the fields below
    std::string m_path;
    int32_t m_level = 0;
    uint64_t m_maxBytes = 0;
};

} // namespace qv::platform
