/*
 * Works out elapsed time from a stored start at every tick rather than counting ticks, so late or
 * uneven ticks do not stretch the countdown.
 */
#include "app/coordinator/TimerScanCountdown.h"

#include <chrono>

namespace qv::app {
namespace {

// The last stretch in which the scanner blinks quickly.
constexpr int kQuickSignalTenths = 30;

} // namespace

void TimerScanCountdown::Start(int seconds)
{
    m_lengthTenths = seconds * 10;
    m_quickSignalGiven = false;
    m_start = platform::Now();
}

void TimerScanCountdown::Stop() { m_start.reset(); }

bool TimerScanCountdown::Tick()
{
    if (!m_start)
        return false;
    const std::chrono::duration<double> since = platform::Now() - *m_start;
    const double elapsed = since.count() * 10;
    if (elapsed >= m_lengthTenths) {
        m_quickSignalGiven = false;
        // Stopped before the hooks run, so they already see Running() as false.
        Stop();
        if (m_hooks.scanMayStart)
            m_hooks.scanMayStart();
        if (m_hooks.draw)
            m_hooks.draw(0.0);
        return false;
    }
    // After Start(10) the length is 100 tenths, so the first tick from 70 up to 100 signals, once.
    if (m_lengthTenths - elapsed <= kQuickSignalTenths && !m_quickSignalGiven) {
        if (m_hooks.quickSignal)
            m_hooks.quickSignal();
        m_quickSignalGiven = true;
    }
    if (m_hooks.draw)
        m_hooks.draw((m_lengthTenths - elapsed) / 10);
    return true;
}

} // namespace qv::app
