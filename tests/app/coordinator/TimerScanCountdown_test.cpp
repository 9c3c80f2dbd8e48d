// The timer-scan countdown on the virtual clock.
#include "app/coordinator/TimerScanCountdown.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/clock/VirtualClock.h"

namespace {

using namespace qv::app;
using namespace std::chrono_literals;

// Drives a countdown by hand on a virtual clock, so seconds pass without waiting and callbacks
// land at exact times. Start sets the length in seconds; Tick then fires the quick signal, the
// start and the drawing as they fall due, and returns false once the countdown has ended or been
// stopped. One test records times and drawn values, the other only counts calls.
struct Record {
    std::vector<int64_t> quickAtMs, startAtMs;
    std::vector<double> drawn;
};

TEST(TimerScanCountdown, FiveSecondsSignalOnceThreeSecondsBeforeTheEndThenStart)
{
    qv::platform::ScopedVirtualClock clock;
    const auto t0 = qv::platform::Now();
    auto ms = [&] { return qv::platform::ElapsedMs(t0, qv::platform::Now()); };
    Record rec;
    TimerScanCountdown countdown({[&] { rec.quickAtMs.push_back(ms()); }, [&] { rec.startAtMs.push_back(ms()); },
                                  [&](double left) { rec.drawn.push_back(left); }});
    countdown.Start(5);
    EXPECT_EQ(countdown.lengthTenths(), 50);
    int ticks = 0;
    while (countdown.Tick()) {
        clock->Advance(50ms);
        // Five seconds in 50 ms steps take 100 ticks; the bound keeps a countdown that never ends
        // from hanging the test.
        ASSERT_LT(++ticks, 1000);
    }
    // 5000 - 3000 = 2000 ms, a multiple of the 50 ms step, so the time is exact; the single
    // element also proves one signal.
    EXPECT_EQ(rec.quickAtMs, std::vector<int64_t>{2000});
    EXPECT_EQ(rec.startAtMs, std::vector<int64_t>{5000});
    ASSERT_FALSE(rec.drawn.empty());
    EXPECT_DOUBLE_EQ(rec.drawn.front(), 5.0);
    EXPECT_DOUBLE_EQ(rec.drawn.back(), 0.0);
    EXPECT_FALSE(countdown.Running());
    EXPECT_FALSE(countdown.quickSignalGiven());
    EXPECT_FALSE(countdown.Tick()); // ended: nothing more
    EXPECT_EQ(rec.startAtMs.size(), 1u);
}

TEST(TimerScanCountdown, ShortCountdownSignalsAtOnceAndRestartClearsTheSignal)
{
    qv::platform::ScopedVirtualClock clock;
    int quick = 0, start = 0;
    TimerScanCountdown countdown({[&] { ++quick; }, [&] { ++start; }, nullptr});
    countdown.Start(2); // already within the last three seconds
    EXPECT_TRUE(countdown.Tick());
    EXPECT_EQ(quick, 1);
    clock->Advance(500ms);
    EXPECT_TRUE(countdown.Tick());
    EXPECT_EQ(quick, 1);
    countdown.Start(2); // a new countdown gives its own signal
    EXPECT_TRUE(countdown.Tick());
    EXPECT_EQ(quick, 2);
    // The 5 s advance outlasts the 2 s countdown, so only Stop can keep start at 0.
    countdown.Stop();
    clock->Advance(5s);
    EXPECT_FALSE(countdown.Tick());
    EXPECT_EQ(start, 0); // a stopped countdown never lets the scan start
}

} // namespace
