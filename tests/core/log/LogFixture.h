// A fresh home, virtual time and a started trace ring for each logging test. The ring's
// semaphores get a per-process tag so parallel test processes never share them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <semaphore.h>
#include <ctime>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/Localization.h"
#include "core/log/TraceRing.h"
#include "platform/clock/VirtualClock.h"
#include "support/TempHome.h"

namespace qv::test {

inline uint32_t U32At(const std::string& bytes, size_t off)
{
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
}

inline uint16_t U16At(const std::string& bytes, size_t off)
{
    uint16_t v = 0;
    std::memcpy(&v, bytes.data() + off, 2);
    return v;
}

inline uint32_t U32At(const uint8_t* base, size_t off)
{
    uint32_t v = 0;
    std::memcpy(&v, base + off, 4);
    return v;
}

// A test that ends with the ring still up (or a start that failed half-way) leaves the
// semaphores behind; tests remove the ones they made.
inline void UnlinkTestSemaphores(const std::string& tag)
{
    std::string suffix = "." + std::to_string(getuid()) + "." + tag;
    sem_unlink(("/qvlogbuf.semlock0001" + suffix).c_str());
    sem_unlink(("/qvlogbuf.Fulllock0001" + suffix).c_str());
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dates are checked as text: the virtual clock starts at 2027-01-15 08:00:00 UTC.
        setenv("TZ", "UTC", 1);
        tzset();
        qv::ReloadLocalizedStrings();
        SetTraceRingLockTagForTest(tag);
        dwTrcOnOffFlg = 0xFFFF0000u;
        InitLog();
        ASSERT_TRUE(TraceRingIsMapped());
    }
    void TearDown() override
    {
        if (TraceRingIsMapped())
            TerminateLog();
        dwTrcOnOffFlg = 0xFFFF0000u;
        UnlinkTestSemaphores(tag);
    }

    const std::string tag = "t" + std::to_string(getpid());
    TempHome home;
    platform::ScopedVirtualClock clock;
};

} // namespace qv::test
