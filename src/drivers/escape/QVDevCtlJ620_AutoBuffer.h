// The finished stream of one page side (JPEG strips or raw lines) as the imaging thread
// appends it; the device class's image-data step waits for the finished flag and takes the
// whole buffer over with OutputPtr.
//
// Threads: the imaging thread is the only writer until it sets the finished flag (published
// after the data); OutputPtr touches the data only after seeing it. Cancel from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/ResultCodes.h"

namespace qv {

class QVDevCtlJ620_AutoBuffer {
public:
    static constexpr QVResult kErrNoMemory = 9;
    static constexpr QVResult kErrCanceled = 0xD0020009;

    QVDevCtlJ620_AutoBuffer() = default;
    ~QVDevCtlJ620_AutoBuffer();
    QVDevCtlJ620_AutoBuffer(const QVDevCtlJ620_AutoBuffer&) = delete;
    QVDevCtlJ620_AutoBuffer& operator=(const QVDevCtlJ620_AutoBuffer&) = delete;

    // Empties the buffer and clears both flags; no thread may use it meanwhile.
    QVResult ResetBuffer();
    // Writer: appends size bytes and sets the finished flag to finished.
    QVResult WriteBuffer(const uint8_t* data, uint32_t size, bool finished);
    // Writer: room for size more bytes right after the stream, for a band to be made in place
    // instead of being copied in; EndAppend then takes them into the stream. kErrCanceled or
    // kErrNoMemory leave the buffer as it was.
    QVResult AppendSpace(uint64_t size, uint8_t** at);
    // Writer: takes size bytes written at AppendSpace's pointer into the stream and sets the
    // finished flag to finished; kQVErrArgument for more than was made room for.
    QVResult EndAppend(uint32_t size, bool finished);
    // Writer: makes room for bytes in all, keeping what was written, so that a stream of known
    // length is not copied as it grows; kErrNoMemory leaves the buffer as it was.
    QVResult Reserve(uint64_t bytes);
    // Waits for the finished stream and hands it over (the caller frees it with free()).
    // A stream whose size is a multiple of 4096 gets one zero byte more.
    QVResult OutputPtr(uint8_t** buffer, uint32_t* size);
    // Any thread: asks the writer and OutputPtr to return kErrCanceled.
    void Cancel();

    std::atomic<bool> m_bCanceled{false};
    std::atomic<bool> m_bFinished{false};
    uint32_t m_ulSize = 0;
    uint8_t* m_pBuffer = nullptr;

private:
    void Wake();
    QVResult GrowTo(uint64_t capacity);

    uint32_t m_capacity = 0;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};

} // namespace qv
