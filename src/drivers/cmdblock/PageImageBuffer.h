// The image data of one page as the reading thread collects it: one malloc'ed block that
// grows geometrically, so a long page is not copied once per chunk, and never past the
// largest page a command-block scanner can send, so a device that keeps sending can
// neither wrap the size nor hold unbounded memory. The block goes to the reading loop,
// which frees it with free().
#pragma once

#include <cstdint>

namespace qv::cmdblock {

// The largest page the family sends: the widest window (10624/1200 in) by the longest
// one (41424/1200 in, the long automatic size) at 600 dpi, three bytes a pixel, both
// faces in one stream; a JPEG of it stays under twice its pixels.
inline constexpr uint64_t kMaxScanDpi = 600;
inline constexpr uint64_t kLongestWindow1200 = 41424;
inline constexpr uint64_t kMaxPageImageBytes = (10624 * kMaxScanDpi / 1200) * (kLongestWindow1200 * kMaxScanDpi / 1200) * 3 * 2 * 2;
// The page's size travels as a u32 and the buffer arithmetic must stay far from a wrap.
static_assert(kMaxPageImageBytes < 0x80000000ull);

class PageImageBuffer {
public:
    enum class Append { kDone, kTooLarge, kNoMemory };

    // limit: the most bytes the page may hold (at most kMaxPageImageBytes).
    explicit PageImageBuffer(uint64_t limit = kMaxPageImageBytes);
    ~PageImageBuffer();
    PageImageBuffer(const PageImageBuffer&) = delete;
    PageImageBuffer& operator=(const PageImageBuffer&) = delete;

    // False when the first block cannot be had.
    bool Allocated() const { return m_data != nullptr; }
    // Adds n bytes; the page is left as it was when they do not fit.
    Append Add(const uint8_t* bytes, uint32_t n);
    uint32_t Size() const { return uint32_t(m_size); }
    char* Data() const { return m_data; }
    // Hands the block to the caller, who frees it with free().
    char* Release();

    // The capacity to grow to so that `needed` bytes fit: capacity doubled until they do,
    // at most limit; 0 when needed is beyond limit.
    static uint64_t GrownCapacity(uint64_t capacity, uint64_t needed, uint64_t limit);

private:
    char* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_capacity = 0;
    uint64_t m_limit;
};

} // namespace qv::cmdblock
