// The J2180's calibration on the simulated scanner: the gain and offset search against the
// device's own optimum, the failures the scan start turns into optical errors, the upkeep
// of the effective calibration (expiry, temperature, the device's request, the cover), a
// press during a calibration, what the uneven, dusty sensor reads once the host's shading
// is in the device, and the connect's calibration on its worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "devicectl/QVDeviceLock.h"
#include "tests/drivers/j2180/J2180Fixture.h"

namespace qv::test {
namespace {

class J2180Calibration : public J2180Test {
protected:
    void SetUp() override
    {
        J2180Test::SetUp();
        Open();
        RunMainFirmwareOnUsbPower();
        clock->Advance(std::chrono::seconds(1000));
    }
    uint64_t Now()
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::seconds>(clock->Now().time_since_epoch()).count());
    }
    int Poll()
    {
        int buttons = 0;
        EXPECT_EQ(dev->CheckAndUpdateAGCShading(0, &buttons), 0u);
        return buttons;
    }
    int GainUploads()
    {
        int n = 0;
        for (const auto& s : Trace())
            n += s == ">1BC6";
        return n;
    }
};

TEST_F(J2180Calibration, SearchReachesTheOptimumInBothSlots)
{
    SetFactory(Factory::kValid, Factory::kValid);
    ASSERT_EQ(dev->InitFactoryData(true), 0u);
    for (int slot : {2, 3}) {
        int offset = 0, gain = 0;
        Model().WithJ2180([&](sim::SimJ2180Part&, sim::SimEscapeSensor& s) {
            offset = sim::SimJ2180Part::OptimumOffset(s, slot);
            gain = sim::SimJ2180Part::OptimumGain(s, slot, offset);
        });
        ASSERT_GT(gain, 0);
        const _AGCDATA& made = dev->m_stEffectiveClb.stAGCPrm[slot];
        EXPECT_EQ(int(int16_t(made.uiOff_Front)), offset) << slot;
        EXPECT_EQ(made.uiGain_Front, gain) << slot;
        EXPECT_TRUE(dev->m_stEffectiveClb.bEnable[slot]);
        EXPECT_TRUE(dev->m_stEffectiveClb.bUpdateAGCShading[slot]);
        EXPECT_EQ(dev->m_stEffectiveClb.nAGCNextCalcTime[slot], Now() + 300);
    }
    EXPECT_EQ(J2180([](sim::SimJ2180Part& j) { return j.bracketOpen; }), 0);
}

TEST_F(J2180Calibration, FailuresBecomeOpticalErrorsAtTheScan)
{
    // A lamp too weak for gain 63.
    SetFactory(Factory::kValid, Factory::kValid);
    Model().WithJ2180([](sim::SimJ2180Part&, sim::SimEscapeSensor& s) { s.SetFaceLevel(0, 0.2); });
    dev->LoadFactoryClb_AGC();
    SHDPRM_NEW shading;
    EXPECT_EQ(dev->CalibrationForScan(300, &shading), 0xD004000Fu);
    EXPECT_EQ(dev->m_stEffectiveClb.dwOccurClbErr[2], 130);
    EXPECT_EQ(dev->UseEffectiveClbWhenScan(300), 0xD004000Fu);
    EXPECT_EQ(Model().OpticalError(), 2);
    EXPECT_EQ(EventIds().back(), 10000u);
    // A failed slot is not computed again until the cover opens (the first poll fails the
    // 600-dpi slot as well).
    Poll();
    EXPECT_EQ(dev->m_stEffectiveClb.dwOccurClbErr[3], 130);
    Model().ClearTranscript();
    Poll();
    EXPECT_EQ(GainUploads(), 0);
    Model().SetAdf(true, false, false);
    Poll();
    EXPECT_EQ(dev->m_stEffectiveClb.dwOccurClbErr[2], 0);
}

TEST_F(J2180Calibration, FactoryShadingOfOnlyFFFFIsAbsent)
{
    SetFactory(Factory::kShadingAllFFFF, Factory::kShadingAllFFFF);
    EXPECT_EQ(dev->UseEffectiveClbWhenScan(300), 0xD004000Du);
    EXPECT_EQ(Model().OpticalError(), 7);
    EXPECT_TRUE(dev->m_stFactoryClb.bAGCEnable[2]);
    EXPECT_EQ(dev->m_stFactoryClb.stShdFactory[2].ulShdSize, 0u);
}

TEST_F(J2180Calibration, Upkeep)
{
    SetFactory(Factory::kValid, Factory::kValid);
    ASSERT_EQ(dev->InitFactoryData(true), 0u);
    const auto recomputed = [&](const char* why) {
        Model().ClearTranscript();
        Poll();
        EXPECT_EQ(GainUploads() > 0, true) << why;
        EXPECT_EQ(dev->m_stEffectiveClb.nAGCNextCalcTime[2], Now() + 300) << why;
        EXPECT_FALSE(dev->m_stEffectiveClb.bSend[2]) << why;
    };
    Model().ClearTranscript();
    Poll();
    EXPECT_EQ(GainUploads(), 0) << "a current calibration is kept";
    clock->Advance(std::chrono::seconds(300));
    recomputed("expired");
    Model().SetThermistor(45);
    recomputed("temperature");
    EXPECT_EQ(dev->m_stEffectiveClb.byThermistor[2], 45);
    Model().WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { j.recalibrate = true; });
    recomputed("device's request");
    Model().SetAdf(true, false, false);
    Model().ClearTranscript();
    Poll();
    EXPECT_EQ(GainUploads(), 0) << "nothing while the cover is open";
    EXPECT_FALSE(dev->m_stEffectiveClb.bUpdateAGCShading[2]);
    Model().SetAdf(false, false, false);
    recomputed("cover closed");
    // A temperature change still pending 300 s on disables the slot at a poll.
    dev->m_stEffectiveClb.nChgThermistorTime[3] = Now();
    dev->m_stFactoryClb.bAGCEnable[3] = false;
    Poll();
    EXPECT_FALSE(dev->m_stEffectiveClb.bEnable[3]);
}

TEST_F(J2180Calibration, StatusBit6RepeatsAFewRoundsOnly)
{
    SetFactory(Factory::kValid, Factory::kValid);
    dev->LoadFactoryClb_AGC();
    Model().WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { j.statusBit6Answers = 1000; });
    Model().ClearTranscript();
    int buttons = 0;
    EXPECT_EQ(dev->CalcEffectiveClb(&buttons, true, 300), 0u);
    // Three rounds, each after one hardware status that still showed the bit.
    const auto trace = Trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), ">1B03"), 3);
    EXPECT_EQ(J2180([](sim::SimJ2180Part& j) { return j.statusBit6Answers; }), 997);
    EXPECT_TRUE(dev->m_stEffectiveClb.bEnable[2]);
}

TEST_F(J2180Calibration, APressDuringACalibrationReachesThePoll)
{
    SetFactory(Factory::kValid, Factory::kValid);
    dev->LoadFactoryClb_AGC();
    // Seen only by the ADF read inside the calibration (the poll's second read).
    Model().WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { j.pressAtAdfReply = 2; });
    EXPECT_EQ(Poll() & 1, 1);
}

TEST_F(J2180Calibration, ShadedSensorReadsFlat)
{
    Model().WithJ2180([](sim::SimJ2180Part&, sim::SimEscapeSensor& s) { s.AddDust(0, 1200, 0.4); });
    SetFactory(Factory::kValid, Factory::kValid);
    ASSERT_EQ(dev->InitFactoryData(true), 0u);
    ASSERT_EQ(dev->UseEffectiveClbWhenScan(300), 0u);
    EXPECT_TRUE(dev->m_stEffectiveClb.bSend[2]);
    const std::vector<uint8_t> line = Model().J2180Shaded(2592, 0.8);
    ASSERT_EQ(line.size(), 3u * 2592);
    const auto [lo, hi] = std::minmax_element(line.begin(), line.end());
    EXPECT_LE(*hi - *lo, 4) << int(*lo) << ".." << int(*hi);
    EXPECT_NEAR(line[600], 0.8 * 255, 4);
    // Sent once: a second scan start finds it in the device.
    Model().ClearTranscript();
    ASSERT_EQ(dev->UseEffectiveClbWhenScan(300), 0u);
    const auto trace = Trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), ">1BC3"), 0);
}

// The connect's calibration: the creation leaves it to the worker, which makes it under the
// device lock once the creation has given the lock back.
class J2180ConnectCalibration : public J2180Calibration {
protected:
    void SetUp() override
    {
        J2180Calibration::SetUp();
        SetFactory(Factory::kValid, Factory::kValid);
    }
    QVResult Create()
    {
        const QVResult r = dev->DoCheckDeviceCondition();
        return r ? r : dev->DoCreateDevice();
    }
    // Returns once the worker has sent its first gain values.
    void UntilTheSearchRuns()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (GainUploads() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(GainUploads(), 0) << "the calibration never started";
    }
    // Nothing reaches the scanner any more and the device lock is free.
    void ExpectTheWorkerEnded()
    {
        const size_t sent = Model().Transcript().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Model().Transcript().size(), sent);
        QVDeviceLock lock;
        EXPECT_EQ(QVDeviceLock::TryLock(driver.get(), &lock), 0u);
    }
};

TEST_F(J2180ConnectCalibration, TheCreationLeavesItToTheWorkerThatWaitsForTheDeviceLock)
{
    // The lock as the creation's caller holds it.
    QVDeviceLock held;
    ASSERT_EQ(QVDeviceLock::TryLock(driver.get(), &held), 0u);
    Model().ClearTranscript();
    ASSERT_EQ(Create(), 0u);
    EXPECT_EQ(GainUploads(), 0);
    EXPECT_FALSE(dev->m_stEffectiveClb.bEnable[2]);
    EXPECT_FALSE(dev->m_stEffectiveClb.bEnable[3]);
    held.Unlock();
    dev->WaitCalibration();
    EXPECT_GT(GainUploads(), 0);
    for (int slot : {2, 3}) {
        EXPECT_TRUE(dev->m_stEffectiveClb.bEnable[slot]) << slot;
        EXPECT_TRUE(dev->m_stEffectiveClb.bUpdateAGCShading[slot]) << slot;
    }
    EXPECT_EQ(J2180([](sim::SimJ2180Part& j) { return j.bracketOpen; }), 0);
    ExpectTheWorkerEnded();
}

TEST_F(J2180ConnectCalibration, AFailureOnTheWorkerReachesTheScanStart)
{
    // A lamp too weak for gain 63.
    Model().WithJ2180([](sim::SimJ2180Part&, sim::SimEscapeSensor& s) { s.SetFaceLevel(0, 0.2); });
    ASSERT_EQ(Create(), 0u);
    dev->WaitCalibration();
    EXPECT_EQ(dev->m_stEffectiveClb.dwOccurClbErr[2], 130);
    EXPECT_EQ(dev->UseEffectiveClbWhenScan(300), 0xD004000Fu);
    EXPECT_EQ(Model().OpticalError(), 2);
}

TEST_F(J2180ConnectCalibration, AReleaseStopsItAndTheNextCreationCalibratesAfresh)
{
    ASSERT_EQ(Create(), 0u);
    ASSERT_NO_FATAL_FAILURE(UntilTheSearchRuns());
    EXPECT_EQ(dev->ReleaseDevice(), 0u);
    ExpectTheWorkerEnded();
    EXPECT_FALSE(dev->m_stEffectiveClb.bEnable[3]) << "the second slot was made after the release";

    Open();
    ASSERT_EQ(Create(), 0u);
    dev->WaitCalibration();
    EXPECT_TRUE(dev->m_stEffectiveClb.bEnable[2]);
    EXPECT_TRUE(dev->m_stEffectiveClb.bEnable[3]);
    EXPECT_EQ(dev->m_stEffectiveClb.dwOccurClbErr[2], 0);
}

TEST_F(J2180ConnectCalibration, DestroyedDuringTheCalibration)
{
    ASSERT_EQ(Create(), 0u);
    ASSERT_NO_FATAL_FAILURE(UntilTheSearchRuns());
    const int sent = GainUploads();
    dev.reset();
    // The search ends at its next image: neither its rest nor the second slot's is made.
    EXPECT_LE(GainUploads() - sent, 2);
    ExpectTheWorkerEnded();
}

} // namespace
} // namespace qv::test
