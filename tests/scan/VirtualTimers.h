// Repeating timers on the virtual clock: the controller makes them through the factory, and
// RunFor moves virtual time forward from one due timer to the next, firing each in turn
// (earliest first, then the order they were made), as the main loop would.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock/VirtualClock.h"
#include "scan/controller/QVRepeatingTimer.h"

namespace qv::test {

class VirtualTimers {
public:
    explicit VirtualTimers(platform::VirtualClock& clock) : m_clock(clock) {}

    QVRepeatingTimerFactory Factory()
    {
        return [this](double seconds, std::function<void()> fire) -> std::unique_ptr<QVRepeatingTimer> {
            auto t = std::make_shared<Entry>();
            t->period = std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds));
            t->next = m_clock.Now() + t->period;
            t->fire = std::move(fire);
            t->order = m_made++;
            m_timers.push_back(t);
            return std::make_unique<Handle>(t);
        };
    }

    // Fires every timer due within d of virtual time; at most maxFires callbacks.
    void RunFor(platform::Clock::Duration d, int maxFires = 100000)
    {
        const auto until = m_clock.Now() + d;
        for (int fired = 0; fired < maxFires; ++fired) {
            std::shared_ptr<Entry> due;
            for (auto& t : m_timers)
                if (t->valid && t->next <= until &&
                    (!due || t->next < due->next || (t->next == due->next && t->order < due->order)))
                    due = t;
            if (!due)
                break;
            if (due->next > m_clock.Now())
                m_clock.Advance(due->next - m_clock.Now());
            due->next += due->period;
            auto fire = due->fire; // the callback may destroy its own timer
            fire();
        }
        if (until > m_clock.Now())
            m_clock.Advance(until - m_clock.Now());
        std::erase_if(m_timers, [](const auto& t) { return !t->valid; });
    }

    int Live() const
    {
        int n = 0;
        for (auto& t : m_timers)
            n += t->valid ? 1 : 0;
        return n;
    }

private:
    struct Entry {
        platform::Clock::TimePoint next;
        platform::Clock::Duration period{};
        std::function<void()> fire;
        long order = 0;
        bool valid = true;
    };
    struct Handle : QVRepeatingTimer {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        ~Handle() override { entry->valid = false; }
        std::shared_ptr<Entry> entry;
    };

    platform::VirtualClock& m_clock;
    std::vector<std::shared_ptr<Entry>> m_timers;
    long m_made = 0;
};

} // namespace qv::test
