// The bytes a simulated device has ready for the host's reads, taken from the front. Kept
// whole with a read position: a page block is megabytes, and a byte queue that copied and
// erased it byte by byte made the simulator the slowest part of a scan.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::sim {

class SimByteQueue {
public:
    bool empty() const { return m_at >= m_bytes.size(); }
    size_t size() const { return m_bytes.size() - m_at; }
    void clear()
    {
        m_bytes.clear();
        m_at = 0;
    }
    template <typename It>
    void assign(It first, It last)
    {
        m_bytes.assign(first, last);
        m_at = 0;
    }
    void assign(std::vector<uint8_t>&& bytes)
    {
        m_bytes = std::move(bytes);
        m_at = 0;
    }
    // The next n bytes (fewer when fewer are left), taken out of the queue.
    std::vector<uint8_t> take(size_t n)
    {
        n = std::min(n, size());
        std::vector<uint8_t> out(m_bytes.begin() + long(m_at), m_bytes.begin() + long(m_at + n));
        m_at += n;
        if (empty())
            clear();
        return out;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

} // namespace qv::sim
