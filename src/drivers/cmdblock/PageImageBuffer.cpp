// The growing block of one page's image data; see PageImageBuffer.h.
#include "drivers/cmdblock/PageImageBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::cmdblock {

namespace {

// Collects a page's bytes in one malloc'ed block that starts at 64 KiB or the limit, if smaller,
// and doubles on demand. Add changes the size only after the copy, and Release gives up ownership
// so the destructor frees nothing.
constexpr uint64_t kFirstBlock = 65536;

} // namespace

PageImageBuffer::PageImageBuffer(uint64_t limit) : m_limit(std::min(limit, kMaxPageImageBytes))
{
    m_capacity = std::min(kFirstBlock, std::max<uint64_t>(m_limit, 1));
    m_data = static_cast<char*>(std::malloc(m_capacity));
    if (!m_data)
        m_capacity = 0;
}

PageImageBuffer::~PageImageBuffer() { std::free(m_data); }

uint64_t PageImageBuffer::GrownCapacity(uint64_t capacity, uint64_t needed, uint64_t limit)
{
    if (needed > limit)
        return 0;
    uint64_t grown = std::max<uint64_t>(capacity, 1);
    // From 65536, a need of 200000 gives 262144. With a limit of 100000, a need of 70000 doubles
    // to 131072 and is cut to 100000, which still fits.
    while (grown < needed)
        grown *= 2;
    return std::min(grown, limit);
}

PageImageBuffer::Append PageImageBuffer::Add(const uint8_t* bytes, uint32_t n)
{
    const uint64_t needed = m_size + n;
    if (needed > m_capacity) {
        const uint64_t capacity = GrownCapacity(m_capacity, needed, m_limit);
        if (capacity == 0)
            return Append::kTooLarge;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated and still owned here.
        char* grown = static_cast<char*>(std::realloc(m_data, capacity));
        if (!grown)
            return Append::kNoMemory;
        m_data = grown;
        m_capacity = capacity;
    }
    if (n != 0)
        std::memcpy(m_data + m_size, bytes, n);
    m_size = needed;
    return Append::kDone;
}

char* PageImageBuffer::Release()
{
    char* data = m_data;
    m_data = nullptr;
    m_size = m_capacity = 0;
    return data;
}

} // namespace qv::cmdblock
