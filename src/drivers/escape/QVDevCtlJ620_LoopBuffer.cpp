/*
 * Passes bytes from one writer to one reader through a ring of equal blocks. GetBlockPtrToWrite
 * takes a block out of the writable count, and EndWriteBlock adds the filled bytes to the readable
 * count. ReadBuffer copies without consuming; FinishReadBuf and FreeBuffer move the read pointer
 * and give the room back. Each count has its own lock but the pointers have none, so a second
 * reader or writer would break the ring. Waiting threads sleep on a counter that rises with new
 * data, freed room, finish and cancel.
 */
#include "drivers/escape/QVDevCtlJ620_LoopBuffer.h"

#include <cstdlib>
#include <cstring>

#include "platform/clock/Clock.h"

namespace qv {

namespace {

// Longest single sleep, after which a waiting loop looks at its deadline again even if nothing has
// changed.
constexpr int64_t kPollMs = 100;

// Time-out bookkeeping of one wait: started now unless there is no limit.
class Deadline {
public:
    explicit Deadline(uint32_t timeoutSec)
        : m_unlimited(timeoutSec == QVDevCtlJ620_LoopBuffer::kNoTimeout), m_limitMs(int64_t(timeoutSec) * 1000)
    {
        Restart();
    }
    void Restart()
    {
        if (!m_unlimited)
            m_start = platform::Now();
    }
    // Strictly more than the limit has to pass, so a time-out of 0 still allows a first try.
    bool Passed() const { return !m_unlimited && platform::ElapsedMs(m_start, platform::Now()) > m_limitMs; }

private:
    bool m_unlimited;
    int64_t m_limitMs;
    platform::Clock::TimePoint m_start{};
};

} // namespace

QVDevCtlJ620_LoopBuffer::QVDevCtlJ620_LoopBuffer() = default;

QVDevCtlJ620_LoopBuffer::~QVDevCtlJ620_LoopBuffer() { std::free(m_pBufferStart); }

QVResult QVDevCtlJ620_LoopBuffer::ResetBuffer(uint32_t bytesPerLine, uint16_t linesPerBlock, uint16_t blocks)
{
    std::free(m_pBufferStart);
    m_pBufferStart = m_pBufferEnd = m_pWritePtr = m_pReadPtr = nullptr;
    m_ulSizeCanRead = m_ulSizeCanWrite = 0;
    m_bCanceled = m_bReadCanceled = m_bWriteCanceled = m_bFinished = false;
    // The counters are 32-bit: a ring they cannot describe is refused, not wrapped.
    const uint64_t blockSize = uint64_t(bytesPerLine) * linesPerBlock;
    const uint64_t total = blockSize * blocks;
    if (total > UINT32_MAX) {
        m_ulBPL = m_ulBlockSize = m_ulTotalSize = 0;
        m_uiBlocks = 0;
        return kQVErrArgument;
    }
    m_ulBPL = bytesPerLine;
    m_ulBlockSize = uint32_t(blockSize);
    m_uiBlocks = blocks;
    m_ulTotalSize = uint32_t(total);
    // A ring of size zero is accepted but has no memory, so a writer asking it for a block waits
    // until the time-out or a cancel.
    if (total == 0)
        return 0;
    m_pBufferStart = static_cast<uint8_t*>(std::malloc(total));
    if (!m_pBufferStart)
        return kErrNoMemory;
    // The end pointer marks the last byte and not the one after it, hence the > in Wrapped and the
    // + 1 in ReadBuffer.
    m_pBufferEnd = m_pBufferStart + total - 1;
    m_pWritePtr = m_pReadPtr = m_pBufferStart;
    m_ulSizeCanWrite = m_ulTotalSize;
    return 0;
}

uint32_t QVDevCtlJ620_LoopBuffer::ReadableBytes()
{
    std::lock_guard lock(m_CriticalSectionRead);
    return m_ulSizeCanRead;
}

uint32_t QVDevCtlJ620_LoopBuffer::WritableBytes()
{
    std::lock_guard lock(m_CriticalSectionWrite);
    return m_ulSizeCanWrite;
}

void QVDevCtlJ620_LoopBuffer::AddReadable(uint32_t n)
{
    {
        std::lock_guard lock(m_CriticalSectionRead);
        m_ulSizeCanRead += n;
    }
    Wake();
}

// No wake-up is needed here: nobody waits for fewer readable bytes, and the AddWritable that
// follows wakes the writer.
void QVDevCtlJ620_LoopBuffer::SubReadable(uint32_t n)
{
    std::lock_guard lock(m_CriticalSectionRead);
    m_ulSizeCanRead -= n;
}

void QVDevCtlJ620_LoopBuffer::AddWritable(uint32_t n)
{
    {
        std::lock_guard lock(m_CriticalSectionWrite);
        m_ulSizeCanWrite += n;
    }
    Wake();
}

// The flag is read before the count, so a set flag means the count already includes the last
// block. ReadBuffer passes the bytes it copied, since they are still counted, and FreeBuffer
// passes 0 because its bytes are gone.
bool QVDevCtlJ620_LoopBuffer::EndedLeaving(uint32_t readable)
{
    const bool ended = m_bFinished.load(std::memory_order_acquire);
    std::lock_guard lock(m_CriticalSectionRead);
    return ended && m_ulSizeCanRead == readable;
}

// In a ring of 300 bytes, offset 250 advanced by 100 gives 350 and wraps to 50. One subtraction is
// enough as long as the advance is no larger than the ring.
uint8_t* QVDevCtlJ620_LoopBuffer::Wrapped(uint8_t* p, uint32_t advance) const
{
    p += advance;
    if (p > m_pBufferEnd)
        p -= m_ulTotalSize;
    return p;
}

// To be taken before the caller tests its condition. A change that comes after the test then
// differs from this value, and WaitForChange returns at once.
uint64_t QVDevCtlJ620_LoopBuffer::WakeCount()
{
    std::lock_guard lock(m_wakeLock);
    return m_wakeCount;
}

void QVDevCtlJ620_LoopBuffer::WaitForChange(uint64_t seen)
{
    std::unique_lock lock(m_wakeLock);
    platform::GetClock().WaitFor(lock, m_wake, std::chrono::milliseconds(kPollMs),
                                 [&] { return m_wakeCount != seen; });
}

void QVDevCtlJ620_LoopBuffer::Wake()
{
    {
        std::lock_guard lock(m_wakeLock);
        // Counting under the lock lets a thread notice a wake-up that came before it went to
        // sleep, which a bare notification would not allow.
        ++m_wakeCount;
    }
    m_wake.notify_all();
}

void QVDevCtlJ620_LoopBuffer::Cancel()
{
    m_bCanceled = true;
    Wake();
}

QVResult QVDevCtlJ620_LoopBuffer::GetBlockPtrToWrite(uint8_t** block, uint32_t timeoutSec)
{
    if (!block)
        return kQVErrArgument;
    const Deadline deadline(timeoutSec);
    for (;;) {
        const uint64_t seen = WakeCount();
        // A ring without memory never has a block to give.
        if (m_pBufferStart && WritableBytes() >= m_ulBlockSize)
            break;
        // A free block is tried before the cancel flag, so a writer can still get one after Cancel
        // and learns of the cancel only when it would have to wait. The reading functions test the
        // flag first.
        if (m_bCanceled) {
            m_bWriteCanceled = true;
            return kErrCanceled;
        }
        if (deadline.Passed()) {
            *block = nullptr;
            return kQVErrBufferWaitTimeout;
        }
        WaitForChange(seen);
    }
    {
        std::lock_guard lock(m_CriticalSectionWrite);
        m_ulSizeCanWrite -= m_ulBlockSize;
    }
    *block = m_pWritePtr;
    // The pointer moves on by a whole block however few bytes are published later. The reader
    // moves on by published bytes only, so a short block must be the last of its stream.
    m_pWritePtr = Wrapped(m_pWritePtr, m_ulBlockSize);
    return 0;
}

QVResult QVDevCtlJ620_LoopBuffer::EndWriteBlock(uint32_t bytes, bool finished)
{
    // More than a block would publish bytes that were never written.
    if (bytes > m_ulBlockSize)
        return kQVErrArgument;
    // The bytes are counted before the flag is set. In the other order a reader could see the end
    // without the last bytes and stop too early.
    AddReadable(bytes);
    m_bFinished.store(finished, std::memory_order_release);
    // AddReadable has already woken the reader, but perhaps before the flag was set, so the flag
    // needs a wake-up of its own.
    Wake();
    return 0;
}

QVResult QVDevCtlJ620_LoopBuffer::EndWriteBlockAndSkipByte(uint32_t bytes, uint32_t skip, bool finished)
{
    // A skip larger than the byte count would make the unsigned difference below wrap to a huge
    // readable count.
    if (skip > bytes || bytes > m_ulBlockSize)
        return kQVErrArgument;
    AddReadable(bytes - skip);
    m_pReadPtr = Wrapped(m_pReadPtr, skip);
    AddWritable(skip);
    m_bFinished.store(finished, std::memory_order_release);
    Wake();
    return 0;
}

QVResult QVDevCtlJ620_LoopBuffer::ReadBuffer(uint8_t* destination, uint32_t length, uint32_t* got, bool* finished,
                                             uint32_t timeoutSec)
{
    if (!destination || !got || !finished || length == 0)
        return kQVErrArgument;
    const Deadline deadline(timeoutSec);
    uint32_t need = length;
    uint32_t copied = 0;
    for (;;) {
        if (m_bCanceled) {
            m_bReadCanceled = true;
            return kErrCanceled;
        }
        const uint64_t seen = WakeCount();
        // The finished flag is read before the count so that the count covers all bytes.
        const bool ended = m_bFinished.load(std::memory_order_acquire);
        const uint32_t readable = ReadableBytes();
        if (readable >= need) {
            // With 300 bytes in the ring, the read pointer at offset 250 and 100 bytes needed,
            // first is 50 and the other 50 come from the start of the ring.
            const uint32_t first = std::min<uint32_t>(need, uint32_t(m_pBufferEnd - m_pReadPtr + 1));
            std::memcpy(destination, m_pReadPtr, first);
            if (need > first)
                std::memcpy(destination + first, m_pBufferStart, need - first);
            copied = need;
            break;
        }
        if (ended) {
            // The stream has ended short of the request, so the need drops to what is left and the
            // next pass copies it. With 40 bytes left of a wanted 100, got becomes 40; with none
            // left, it is 0 and the call still succeeds.
            need = readable;
            if (need == 0)
                break;
            continue;
        }
        if (deadline.Passed()) {
            *got = 0;
            *finished = false;
            return kQVErrBufferWaitTimeout;
        }
        WaitForChange(seen);
    }
    *got = copied;
    *finished = EndedLeaving(copied);
    return 0;
}

QVResult QVDevCtlJ620_LoopBuffer::FinishReadBuf(uint32_t bytes)
{
    {
        std::lock_guard lock(m_CriticalSectionRead);
        // Consuming what was never published would hand unwritten bytes to the reader.
        if (bytes > m_ulSizeCanRead)
            return kQVErrArgument;
        m_ulSizeCanRead -= bytes;
    }
    // The pointer moves before the room is given back, so the writer gets the space only after the
    // reader has left it.
    m_pReadPtr = Wrapped(m_pReadPtr, bytes);
    AddWritable(bytes);
    return 0;
}

QVResult QVDevCtlJ620_LoopBuffer::FreeBuffer(uint32_t bytes, uint32_t* freed, bool* finished, uint32_t timeoutSec)
{
    if (!freed || !finished || bytes == 0)
        return kQVErrArgument;
    Deadline deadline(timeoutSec);
    uint32_t left = bytes;
    while (left > 0) {
        if (m_bCanceled) {
            m_bReadCanceled = true;
            return kErrCanceled;
        }
        const uint64_t seen = WakeCount();
        const bool ended = m_bFinished.load(std::memory_order_acquire);
        const uint32_t readable = ReadableBytes();
        if (readable > 0) {
            const uint32_t n = std::min(left, readable);
            // The bytes leave the readable count before they join the writable one, so no byte is
            // ever offered to both sides.
            SubReadable(n);
            m_pReadPtr = Wrapped(m_pReadPtr, n);
            AddWritable(n);
            left -= n;
            // Any progress starts the time-out afresh: it limits how long the stream may stall,
            // not how long the whole call may take.
            deadline.Restart();
            continue;
        }
        // The end of the stream is no error. If 100 bytes were to be freed and only 60 came, the
        // call reports 60 freed and finished as true.
        if (ended)
            break;
        if (deadline.Passed()) {
            *freed = bytes - left;
            *finished = false;
            return kQVErrBufferWaitTimeout;
        }
        WaitForChange(seen);
    }
    *freed = bytes - left;
    *finished = EndedLeaving(0);
    return 0;
}

} // namespace qv
