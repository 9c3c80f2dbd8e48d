/*
 * Runs callbacks at deadlines on the injectable clock, with a single-shot QTimer only as the
 * wake-up. start() puts the timer in a shared list and stop() takes it out. The QTimer and
 * FireDue() both go through FireIfDue(), which alone decides whether the callback runs.
 */
#include "ui/scan/ClockTimer.h"

#include <algorithm>
#include <vector>

#include "app/bridge/MainThreadCheck.h"

namespace qv::ui {
namespace {

std::vector<ClockTimer*>& Armed()
{
    static std::vector<ClockTimer*> armed;
    return armed;
}

bool IsArmed(ClockTimer* t)
{
    const auto& a = Armed();
    return std::find(a.begin(), a.end(), t) != a.end();
}

} // namespace

ClockTimer::ClockTimer()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        // A wake-up before the deadline arms again, as after the one-day limit in Arm(). After a
        // true result m_active is not read, since the callback may have destroyed the timer.
        if (!FireIfDue() && m_active)
            Arm();
    });
}

ClockTimer::~ClockTimer() { stop(); }

void ClockTimer::start(std::chrono::milliseconds interval, bool repeating, std::function<void()> onFire)
{
    app::AssertMainThread("ClockTimer::start");
    m_interval = std::max(interval, std::chrono::milliseconds(1));
    m_repeating = repeating;
    m_onFire = std::move(onFire);
    m_deadline = platform::Now() + m_interval;
    m_active = true;
    if (!IsArmed(this))
        Armed().push_back(this);
    Arm();
}

void ClockTimer::stop()
{
    m_active = false;
    m_timer.stop();
    auto& a = Armed();
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
}

void ClockTimer::Arm()
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - platform::Now());
    m_timer.start(int(std::clamp<int64_t>(left.count(), 0, 24 * 3600 * 1000)));
}

bool ClockTimer::FireIfDue()
{
    if (!m_active || platform::Now() < m_deadline)
        return false;
    if (m_repeating) {
        // Counts from the old deadline: with 100 ms due at 100 and the clock at 350, it fires for
        // 100, 200 and 300.
        m_deadline += m_interval;
        Arm();
    } else {
        stop();
    }
    // The callback may stop, restart or destroy this timer: it runs last.
    std::function<void()> fire = m_onFire;
    fire();
    return true;
}

void ClockTimer::FireDue()
{
    bool fired = true;
    while (fired) {
        fired = false;
        // Callbacks may change the list, so the loop walks a copy and checks each pointer again
        // before use.
        const std::vector<ClockTimer*> snapshot = Armed();
        for (ClockTimer* t : snapshot)
            if (IsArmed(t) && t->FireIfDue())
                fired = true;
    }
}

} // namespace qv::ui
