// The real clock: steady_clock for intervals, system_clock for dates.
#pragma once

#include "platform/clock/Clock.h"

namespace qv::platform {

class SystemClock final : public Clock {
public:
    TimePoint Now() const override;
    WallTime WallNow() const override;
    void SleepFor(Duration d) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Duration timeout,
                 const std::function<bool()>& pred) override;
};

} // namespace qv::platform
