// The countdown of the overhead scanner's timer scan, in tenths of a second on the
// injectable clock: three seconds before the end the scanner is told to blink quickly, at the
// end that the scan may start; each tick reports the seconds left for the scan window. The
// coordinator's timer calls Tick; the rules stay here so a test runs them on virtual time.
// Main thread.
#pragma once

#include <functional>
#include <optional>

#include "platform/clock/Clock.h"

namespace qv::app {

class TimerScanCountdown {
public:
    struct Hooks {
        std::function<void()> quickSignal;            // setTimerScanFlagAsLightFlag
        std::function<void()> scanMayStart;           // setTimerScanFlagAsScanStartFlag
        std::function<void(double secondsLeft)> draw; // the scan window's countdown
    };

    explicit TimerScanCountdown(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // countDownStartWithSecounds: starts anew from now.
    void Start(int seconds);
    // timerScanStopTimer.
    void Stop();
    bool Running() const { return m_start.has_value(); }
    // timerFireMethod: false once the countdown has ended (or was not running).
    bool Tick();

    int lengthTenths() const { return m_lengthTenths; }
    bool quickSignalGiven() const { return m_quickSignalGiven; }

private:
    Hooks m_hooks;
    std::optional<platform::Clock::TimePoint> m_start;
    int m_lengthTenths = 0;          // m_iTimerScanCountdownTime
    bool m_quickSignalGiven = false; // m_bTimerFireQuickLED
};

} // namespace qv::app
