// The ring of image lines between the device-reading thread (its one writer) and the
// imaging thread of one page side (its one reader). The writer reserves whole blocks,
// fills them in place and publishes what it wrote; the reader copies bytes out without
// consuming them, then consumes or discards. Either side waits, re-checking at least every
// 100 ms on the injectable clock, while the ring is full or empty.
//
// Threads: exactly one writer and one reader at a time; ResetBuffer and the destructor
// only while neither uses the ring. Each counter changes only under its own lock, held just
// for the update; the count is published before the finished flag.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/ResultCodes.h"

namespace qv {

class QVDevCtlJ620_LoopBuffer {
public:
    static constexpr QVResult kErrNoMemory = 9;
    static constexpr QVResult kErrCanceled = 0xD0020009;
    // A time-out value that waits without limit.
    static constexpr uint32_t kNoTimeout = 0xFFFFFFFF;

    QVDevCtlJ620_LoopBuffer();
    ~QVDevCtlJ620_LoopBuffer();
    QVDevCtlJ620_LoopBuffer(const QVDevCtlJ620_LoopBuffer&) = delete;
    QVDevCtlJ620_LoopBuffer& operator=(const QVDevCtlJ620_LoopBuffer&) = delete;

    // Sizes and empties the ring; no thread may use it meanwhile.
    QVResult ResetBuffer(uint32_t bytesPerLine, uint16_t linesPerBlock, uint16_t blocks);
    // Writer: the next free block (waits for one); timeoutSec in seconds or kNoTimeout.
    QVResult GetBlockPtrToWrite(uint8_t** block, uint32_t timeoutSec);
    // Writer: publishes bytes of the block last reserved; a short block only as the last one.
    QVResult EndWriteBlock(uint32_t bytes, bool finished);
    // Writer: publishes bytes - skip and discards skip bytes at the read position.
    QVResult EndWriteBlockAndSkipByte(uint32_t bytes, uint32_t skip, bool finished);
    // Reader: copies up to length bytes without consuming them; a short copy only at the
    // end of the stream (finished then tells whether it took all there will ever be).
    QVResult ReadBuffer(uint8_t* destination, uint32_t length, uint32_t* got, bool* finished, uint32_t timeoutSec);
    // Reader: consumes bytes (never more than are readable).
    QVResult FinishReadBuf(uint32_t bytes);
    // Reader: discards bytes as they arrive; stops early at the end of the stream.
    QVResult FreeBuffer(uint32_t bytes, uint32_t* freed, bool* finished, uint32_t timeoutSec);

    // Any thread: asks every wait to return kErrCanceled; stays set until ResetBuffer.
    void Cancel();

    // Set from outside to cancel (Cancel() also wakes the waits at once).
    std::atomic<bool> m_bCanceled{false};
    std::atomic<bool> m_bReadCanceled{false};
    std::atomic<bool> m_bWriteCanceled{false};
    std::atomic<bool> m_bFinished{false};
    uint32_t m_ulBPL = 0;
    uint32_t m_ulBlockSize = 0;
    uint16_t m_uiBlocks = 0;
    uint32_t m_ulTotalSize = 0;
    uint8_t* m_pBufferStart = nullptr;
    uint8_t* m_pBufferEnd = nullptr; // the last byte, not one past it

private:
    uint32_t ReadableBytes();
    uint32_t WritableBytes();
    void AddReadable(uint32_t n);
    void SubReadable(uint32_t n);
    void AddWritable(uint32_t n);
    // True when the writer has finished and exactly readable bytes are left unconsumed.
    bool EndedLeaving(uint32_t readable);
    uint8_t* Wrapped(uint8_t* p, uint32_t advance) const;
    uint64_t WakeCount();
    void WaitForChange(uint64_t seen);
    void Wake();

    uint32_t m_ulSizeCanRead = 0;  // guarded by m_CriticalSectionRead
    uint32_t m_ulSizeCanWrite = 0; // guarded by m_CriticalSectionWrite
    uint8_t* m_pWritePtr = nullptr; // writer's own
    uint8_t* m_pReadPtr = nullptr;  // reader's own
    std::mutex m_CriticalSectionRead;
    std::mutex m_CriticalSectionWrite;
    // Wakes a waiting side early; the waits still re-check every 100 ms without it.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    uint64_t m_wakeCount = 0; // guarded by m_wakeLock
};

} // namespace qv
