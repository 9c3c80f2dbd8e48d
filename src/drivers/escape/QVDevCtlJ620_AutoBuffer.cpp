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

QVResult QVDevCtlJ620_AutoBuffer::WriteBuffer(const uint8_t* data, uint32_t size, bool finished)
{
    if (!data)
        return kQVErrArgument;
    if (m_bCanceled)
        return kErrCanceled;
    if (size > 0) {
        const uint64_t needed = uint64_t(m_ulSize) + size;
        if (needed > m_capacity) {
            const uint32_t capacity = GrownCapacity(m_capacity, needed);
            if (capacity == 0 || GrowTo(capacity) != 0)
                return kErrNoMemory;
        }
        std::memcpy(m_pBuffer + m_ulSize, data, size);
        m_ulSize = uint32_t(needed);
    }
    m_bFinished.store(finished, std::memory_order_release);
    if (finished)
        Wake();
    return 0;
}

QVResult QVDevCtlJ620_AutoBuffer::OutputPtr(uint8_t** buffer, uint32_t* size)
{
    if (!buffer || !size)
        return kQVErrArgument;
    for (;;) {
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
        if (QVResult rc = Reserve(uint64_t(m_ulSize) + 1); rc != 0)
            return rc;
        m_pBuffer[m_ulSize++] = 0;
    }
    *buffer = m_pBuffer;
    *size = m_ulSize;
    m_pBuffer = nullptr;
    m_ulSize = 0;
    m_capacity = 0;
    return 0;
}

} // namespace qv
