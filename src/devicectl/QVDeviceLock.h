// The only way to hold a transport's device lock: a move-only guard that unlocks exactly
// what it locked, once. A lock attempt that failed leaves the guard empty, so a caller
// cannot unlock a lock it never got.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/ResultCodes.h"

namespace qv {

class QVUSBDriver;

class QVDeviceLock {
public:
    QVDeviceLock() = default;
    ~QVDeviceLock() { Unlock(); }
    QVDeviceLock(QVDeviceLock&& other) noexcept : m_driver(other.m_driver) { other.m_driver = nullptr; }
    QVDeviceLock& operator=(QVDeviceLock&& other) noexcept;
    QVDeviceLock(const QVDeviceLock&) = delete;
    QVDeviceLock& operator=(const QVDeviceLock&) = delete;

    bool OwnsLock() const { return m_driver != nullptr; }
    explicit operator bool() const { return OwnsLock(); }
    // The thread that holds the guard: gives the lock back; 0 when it held none.
    QVResult Unlock();

    // Any thread. One non-blocking attempt: 0 and an owning guard, 0xE0020002 when busy, else the
    // transport's failure (the guard stays empty).
    static QVResult TryLock(QVUSBDriver* driver, QVDeviceLock* out);
    // Any thread. Retries every periodMs (on the injectable clock) while busy; gives up with 0xD0010003 when giveUp becomes
    // true, and with 0xE0020002 (busy) once maxWaitMs have passed. Answers the first result other than busy.
    static QVResult Lock(QVUSBDriver* driver, QVDeviceLock* out, int periodMs = 3,
                         const std::atomic<bool>* giveUp = nullptr, int maxWaitMs = kMaxWaitMs);

    // No holder keeps the lock longer than a scan's longest exchange; a wait past it would hang.
    static constexpr int kMaxWaitMs = 60000;
    // Waits of the main thread stay short: it must keep serving the desktop.
    static constexpr int kMainThreadMaxWaitMs = 1000;

private:
    QVUSBDriver* m_driver = nullptr; // the driver whose device lock this guard holds
};

} // namespace qv
