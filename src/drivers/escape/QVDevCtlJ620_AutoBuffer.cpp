/*
 * Collects a stream in one growing heap block and gives the whole block away once the stream is
 * finished. A writer either copies bytes in with WriteBuffer, or fills the room it got from
 * AppendSpace and confirms it with EndAppend. OutputPtr sleeps until the finished flag or a
 * cancel, then passes the block to its caller and leaves the object without one. Growing may move
 * the block, so a pointer from AppendSpace is good only until the next call that grows it.
 */
#include "drivers/escape/QVDevCtlJ620_AutoBuffer.h"

#include <cstdlib>
#include <cstring>

#include "platform/clock/Clock.h"

namespace qv {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(100);

// Capacity for needed bytes: doubled from the old one so that a page of many strips is not
// copied once per strip; 0 when the 32-bit size would wrap.
uint32_t GrownCapacity(uint32_t capacity, uint64_t needed)
{
    if (needed > UINT32_MAX)
        return 0;
    // From a capacity of 4096, a need of 10000 bytes goes through 8192 to 16384. Doubling past the
    // 32-bit range is cut to its largest value, which still covers the need.
    uint64_t c = std::max<uint64_t>(capacity, 4096);
    while (c < needed)
        c *= 2;
    return uint32_t(std::min<uint64_t>(c, UINT32_MAX));
}

} // namespace

QVDevCtlJ620_AutoBuffer::~QVDevCtlJ620_AutoBuffer() { std::free(m_pBuffer); }

QVResult QVDevCtlJ620_AutoBuffer::ResetBuffer()
{
    m_bCanceled = false;
    m_bFinished = false;
    m_ulSize = 0;
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_capacity = 0;
    return 0;
}

// The empty lock is needed: a waiter that has tested the flags but is not yet asleep still holds
// it, so the notification cannot fall in between and get lost.
void QVDevCtlJ620_AutoBuffer::Wake()
{
    { std::lock_guard lock(m_wakeLock); }
    m_wake.notify_all();
}

void QVDevCtlJ620_AutoBuffer::Cancel()
{
    m_bCanceled = true;
    Wake();
}

QVResult QVDevCtlJ620_AutoBuffer::GrowTo(uint64_t capacity)
{
    if (capacity > UINT32_MAX)
        return kErrNoMemory;
    // The result goes to a separate pointer first, because a failed realloc leaves the old block
    // alive and it must not be lost.
    auto* grown = static_cast<uint8_t*>(std::realloc(m_pBuffer, size_t(capacity)));
    if (!grown)
        return kErrNoMemory;
    m_pBuffer = grown;
    m_capacity = uint32_t(capacity);
    return 0;
}

QVResult QVDevCtlJ620_AutoBuffer::Reserve(uint64_t bytes)
{
    return bytes > m_capacity ? GrowTo(bytes) : 0;
}

QVResult QVDevCtlJ620_AutoBuffer::AppendSpace(uint64_t size, uint8_t** at)
{
    if (!at)
        return kQVErrArgument;
    if (m_bCanceled)
        return kErrCanceled;
    const uint64_t needed = uint64_t(m_ulSize) + size;
    // Always a buffer, so that even an empty band gets a pointer it may offset.
    if (needed > m_capacity || !m_pBuffer) {
        const uint32_t capacity = GrownCapacity(m_capacity, needed);
        if (capacity == 0 || GrowTo(capacity) != 0)
            return kErrNoMemory;
    }
    *at = m_pBuffer + m_ulSize;
    return 0;
}

QVResult QVDevCtlJ620_AutoBuffer::EndAppend(uint32_t size, bool finished)
{
    if (uint64_t(m_ulSize) + size > m_capacity)
        return kQVErrArgument;
    m_ulSize += size;
    // The flag is set after the size, with release order, so a thread that sees it also sees the
    // bytes and the final size.
    m_bFinished.store(finished, std::memory_order_release);
    if (finished)
        Wake();
    return 0;
}

QVResult QVDevCtlJ620_AutoBuffer::WriteBuffer(const uint8_t* data, uint32_t size, bool finished)
{
    if (!data)
        return kQVErrArgument;
    uint8_t* at = nullptr;
    if (QVResult rc = AppendSpace(size, &at); rc != 0)
        return rc;
    std::memcpy(at, data, size);
    return EndAppend(size, finished);
}

QVResult QVDevCtlJ620_AutoBuffer::OutputPtr(uint8_t** buffer, uint32_t* size)
{
    if (!buffer || !size)
        return kQVErrArgument;
    for (;;) {
        // Cancel is tested before the finished flag, so a stream that is both finished and
        // cancelled is not handed over.
        if (m_bCanceled)
            return kErrCanceled;
        if (m_bFinished.load(std::memory_order_acquire))
            break;
        std::unique_lock lock(m_wakeLock);
        platform::GetClock().WaitFor(lock, m_wake, kPoll, [this] {
            return m_bCanceled.load() || m_bFinished.load(std::memory_order_acquire);
        });
    }
    // A stream that fills whole 4096-byte pages gets a closing zero byte.
    if (m_ulSize % 4096 == 0) {
        // Zero is a multiple of 4096 too: an empty stream comes out as one zero byte, and 8192
        // bytes come out as 8193.
        if (QVResult rc = Reserve(uint64_t(m_ulSize) + 1); rc != 0)
            return rc;
        m_pBuffer[m_ulSize++] = 0;
    }
    *buffer = m_pBuffer;
    *size = m_ulSize;
    // The caller owns the block now. Forgetting it here keeps the destructor and ResetBuffer from
    // freeing it a second time.
    m_pBuffer = nullptr;
    m_ulSize = 0;
    m_capacity = 0;
    return 0;
}

} // namespace qv
