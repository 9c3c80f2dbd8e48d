// A main-loop timer measured on the injectable clock: it fires once the clock has reached
// its deadline, so the notices' ticks and the helpers' launch checks run in milliseconds
// on a test's virtual time (the test advances the clock, then calls FireDue). Nothing
// wakes while no timer is armed. Main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

#include "platform/clock/Clock.h"

namespace qv::ui {

class ClockTimer final : public QObject {
public:
    ClockTimer();
    ~ClockTimer() override;
    ClockTimer(const ClockTimer&) = delete;
    ClockTimer& operator=(const ClockTimer&) = delete;

    // (Re)arms the timer; a repeating one fires every interval from now on.
    void start(std::chrono::milliseconds interval, bool repeating, std::function<void()> onFire);
    void stop();
    bool isActive() const { return m_active; }

    // Fires every armed timer whose deadline the clock has reached, as often as it is due.
    static void FireDue();

private:
    void Arm();
    // Fires when due; false when it was not due yet.
    bool FireIfDue();

    QTimer m_timer;
    std::function<void()> m_onFire;
    platform::Clock::TimePoint m_deadline{};
    std::chrono::milliseconds m_interval{0};
    bool m_repeating = false;
    bool m_active = false;
};

} // namespace qv::ui
