// Cache pairs written the way the format describes them, for the tests and the fuzz target
// that read what another run (or another user) left on disk.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "drivers/overhead/W730ShadingRecords.h"

namespace qv::test {

// The ".SHD" bytes of the given geometries and payloads (reserved block zero).
inline std::vector<uint8_t> ShdBytes(const CLBMAP_W730SHDINFO& w, const std::vector<uint8_t>& table,
                                     const CLBMAP_W730SHDINFO& e, const std::vector<uint8_t>& eData,
                                     const CLBMAP_W730SHDINFO& b, const std::vector<uint8_t>& black)
{
    std::vector<uint8_t> out(16, 0);
    auto put = [&out](const void* p, size_t n) {
        const auto* bytes = static_cast<const uint8_t*>(p);
        out.insert(out.end(), bytes, bytes + n);
    };
    put(&w, 16);
    put(table.data(), table.size());
    put(&e, 16);
    put(eData.data(), eData.size());
    put(&b, 16);
    put(black.data(), black.size());
    return out;
}

// The ".bin" text: the wrapping sum of the whole little-endian words of each block.
inline std::string ShdChecksum(const std::vector<std::vector<uint8_t>>& blocks)
{
    uint32_t sum = 0;
    for (const auto& block : blocks)
        for (size_t i = 0; i + 4 <= block.size(); i += 4) {
            uint32_t word;
            std::memcpy(&word, block.data() + i, 4);
            sum += word;
        }
    return std::to_string(int32_t(sum));
}

inline std::vector<uint8_t> Bytes16(const CLBMAP_W730SHDINFO& g)
{
    std::vector<uint8_t> v(16);
    std::memcpy(v.data(), &g, 16);
    return v;
}

// Writes a pair under base + ".SHD" / ".bin" with a checksum that matches.
inline void WritePair(const std::string& base, const CLBMAP_W730SHDINFO& w, const std::vector<uint8_t>& table,
                      const CLBMAP_W730SHDINFO& e, const std::vector<uint8_t>& eData, const CLBMAP_W730SHDINFO& b,
                      const std::vector<uint8_t>& black)
{
    const std::vector<uint8_t> shd = ShdBytes(w, table, e, eData, b, black);
    std::ofstream(base + ".SHD", std::ios::binary).write(reinterpret_cast<const char*>(shd.data()),
                                                        std::streamsize(shd.size()));
    std::ofstream(base + ".bin") << ShdChecksum({std::vector<uint8_t>(16, 0), Bytes16(w), table, Bytes16(e), eData,
                                                 Bytes16(b), black});
}

// The short-form name of a device's pair (without the extension).
inline std::string PairBase(const std::string& folder, const uint8_t* id, const CLBMAP_W730SHD& w)
{
    char name[512];
    std::snprintf(name, sizeof name, "%s/HW400-%02x%02x%02x%02x-%04d%02d%02d%02d%02d%02d-S%03d-%c0", folder.c_str(),
                  id[0], id[1], id[2], id[3], w.wYear, w.byMonth, w.byDay, w.byHour, w.byMinute, w.bySecond,
                  w.byLevel < 100 ? 246 : 210, w.byLevel < 100 ? 'C' : 'D');
    return name;
}

// A cache file on a disk that does not answer: a FIFO in its place, whose open blocks until
// Release (or, should the test hold it on the thread that would release it, the watchdog
// after `watchdog`). The open then reads nothing the load accepts.
class HeldFile {
public:
    HeldFile(const std::string& path, std::chrono::seconds watchdog) : m_path(path)
    {
        std::filesystem::remove(m_path);
        m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
        m_watchdog = std::thread([this, watchdog] {
            const auto end = std::chrono::steady_clock::now() + watchdog;
            while (!m_released && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!m_released.exchange(true)) {
                m_rescued = true;
                LetThrough(std::chrono::seconds(30));
            }
        });
    }
    ~HeldFile()
    {
        Release(std::chrono::seconds(0));
        m_watchdog.join();
        ::unlink(m_path.c_str());
    }
    bool Made() const { return m_made; }
    // Lets the reader through once it is there, waiting for it at most limit; whether one was.
    bool Release(std::chrono::milliseconds limit)
    {
        return !m_released.exchange(true) && LetThrough(limit);
    }
    // The watchdog had to let the reader through: the test's own thread was the one held.
    bool Rescued() const { return m_rescued; }

private:
    bool LetThrough(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_released{false}, m_rescued{false};
    std::thread m_watchdog;
};

} // namespace qv::test
