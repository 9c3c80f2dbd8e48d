// Preparation of a job and the sheet cycle against the simulated scanner: windows, mode
// pages, gamma table, lamp warm-up, loading, reading and its failures, page lengths,
// delays and the clean-up.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <numeric>
#include <thread>

#include "CmdBlockFixture.h"
#include "core/log/LogTime.h"
#include "drivers/cmdblock/GammaLut.h"

namespace qv::test {
namespace {

using sim::SimReadFault;
using sim::SimSense;
using sim::SimSheet;

// The multiplier 31 is odd, so the bytes run through all 256 values before they repeat. Two seeds
// differ at every position, which makes swapped sheets or sides show; a loss of exactly 256 bytes
// shows only in the length.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 31);
    return v;
}

// Runs the steps of a scan one by one on the test's own thread, without Start() and the job
// thread, so each step's return code can be checked directly.
class QVDevCtl7342Job : public CmdBlockTest {
protected:
    // Writes just these four properties. The others keep what an earlier call left, so a test that
    // needs defaults has to reset m_stProp first.
    void SetProps(uint8_t face, uint16_t dpi, uint32_t pageCode)
    {
        dev.m_stProp.SCAN_FACE = face;
        dev.m_stProp.SCAN_RES_X = dev.m_stProp.SCAN_RES_Y = dpi;
        dev.m_stProp.PAGES_SIZE_CODE = pageCode;
    }

    // The end of the paper also leaves code 0 and no data, so callers must look at their paperEnd
    // flag to tell it from a sheet that was read.
    struct Sheet {
        QVResult code = 0;
        std::vector<uint8_t> data;
    };
    // Loads and reads one sheet as the reading loop does.
    Sheet ReadSheet(bool* first, bool* paperEnd)
    {
        // The order is load, start, read, and the first step that fails ends the sheet with its
        // code.
        Sheet s;
        if ((s.code = dev.DoLoadPaper(first, paperEnd)) != 0 || *paperEnd)
            return s;
        if ((s.code = dev.DoStartScan()) != 0)
            return s;
        char* front = nullptr;
        char* back = nullptr;
        uint32_t frontSize = 0, backSize = 0;
        s.code = dev.DoGetImageData(&front, &frontSize, &back, &backSize);
        // A failed read leaves front null and data empty, which the fault tests rely on. Otherwise
        // the buffer belongs to the caller and is released with free once copied.
        if (front)
            s.data.assign(front, front + frontSize);
        std::free(front);
        return s;
    }
};

TEST_F(QVDevCtl7342Job, PreparationSendsWindowsModePagesAndGammaAndWaitsForTheLamp)
{
    OpenTransportOnly();
    SetProps(3, 300, 1);
    Model().SetLampWarmUp(3);
    ASSERT_EQ(dev.ScanPrepare(), 0u);

    const auto windows = Model().Windows();
    // Face 3 is duplex and needs one window per side, in the order 0x00, 0x80. The count is
    // asserted because the next lines index both entries.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].id, 0x00);
    EXPECT_EQ(windows[1].id, 0x80);
    EXPECT_EQ(windows[0].xRes, 300);
    EXPECT_EQ(windows[1].length, 14032u);
    EXPECT_TRUE(dev.m_bNotCarrierSheetSize);
    // The order of the pages counts as well as their bytes. Byte 3 of the first page is 0x00 for
    // this fixed size; the automatic size below expects 0x80 there.
    EXPECT_EQ(Model().ModePages(),
              (std::vector<std::vector<uint8_t>>{{0x3C, 0x06, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00},
                                                 {0x38, 0x06, 0x89, 0x00, 0x00, 0x00, 0x00, 0x00}}));
    // The expected table comes from MakeLUTTable itself, so this checks that the table reaches the
    // scanner whole, not that its curve is right.
    uint8_t lut[256];
    cmdblock::MakeLUTTable(lut);
    EXPECT_EQ(Model().LastLut(), std::vector<uint8_t>(lut, lut + 256));
    // A warm-up of 3 has to cost at least 150 ms on the test clock, that is 50 ms for each count.
    EXPECT_GE(clock->Slept(), std::chrono::milliseconds(150));
}

TEST_F(QVDevCtl7342Job, AutomaticSizeAsksForTheLongWindow)
{
    OpenTransportOnly();
    SetProps(1, 200, 0x8001);
    ASSERT_EQ(dev.ScanPrepare(), 0u);
    ASSERT_EQ(Model().Windows().size(), 1u);
    EXPECT_EQ(Model().Windows()[0].length, 16800u);
    EXPECT_EQ(Model().ModePages()[0][3], 0x80);
    EXPECT_FALSE(dev.m_bNotCarrierSheetSize);

    // 0x8003 has the same high bit as the accepted 0x8001 but gets no window: the call fails with
    // 0xD0040009.
    SetProps(1, 200, 0x8003);
    EXPECT_EQ(dev.DoSetWindowInfo(), 0xD0040009u);
}

TEST_F(QVDevCtl7342Job, LampThatNeverWarmsUpEndsAfter120Seconds)
{
    OpenTransportOnly();
    // The count is far larger than the wait can use up, so only the wait's own bound can end it.
    // The upper limit of 121 seconds leaves less than a second for the last pause.
    Model().SetLampWarmUp(1 << 30);
    EXPECT_EQ(dev.DoTryLampOn(), 0xD0020005u);
    EXPECT_GT(clock->Slept(), std::chrono::seconds(120));
    EXPECT_LT(clock->Slept(), std::chrono::seconds(121));
}

TEST_F(QVDevCtl7342Job, PropertyChecks)
{
    struct Case {
        const char* name;
        void (*set)(QV_PROP_BLOCK&);
        QVResult code;
    };
    // Each row changes a valid 300 dpi duplex set-up just enough to break one rule, or to sit
    // exactly on a limit. The custom sizes are in inches: 8.85 wide and 34 long pass, 8.86 and
    // 34.01 do not.
    const Case cases[] = {
        {"good", [](QV_PROP_BLOCK&) {}, 0},
        {"face", [](QV_PROP_BLOCK& p) { p.SCAN_FACE = 4; }, 0xD0040025},
        {"x dpi", [](QV_PROP_BLOCK& p) { p.SCAN_RES_X = 601; }, 0xD004001C},
        {"y dpi", [](QV_PROP_BLOCK& p) { p.SCAN_RES_Y = 0; }, 0xD004001D},
        {"custom width",
         [](QV_PROP_BLOCK& p) {
             p.PAGES_SIZE_CODE = 0x8002;
             p.CUST_PAGE_WIDTH = 8.86;
             p.CUST_PAGE_LENGTH = 11;
         },
         0xD004001B},
        {"custom 8.85 in at 600 dpi",
         [](QV_PROP_BLOCK& p) {
             // The width limit still holds at the highest resolution tested: 8.85 inches at 600
             // dpi is 5310 dots and must pass.
             p.PAGES_SIZE_CODE = 0x8002;
             p.SCAN_RES_X = p.SCAN_RES_Y = 600;
             p.CUST_PAGE_WIDTH = 8.85;
             p.CUST_PAGE_LENGTH = 11;
         },
         0},
        {"custom length",
         [](QV_PROP_BLOCK& p) {
             p.PAGES_SIZE_CODE = 0x8002;
             p.CUST_PAGE_WIDTH = 8;
             p.CUST_PAGE_LENGTH = 34.01;
         },
         0xD004001B},
        {"custom 34 in at 600 dpi",
         [](QV_PROP_BLOCK& p) {
             p.PAGES_SIZE_CODE = 0x8002;
             p.SCAN_RES_X = p.SCAN_RES_Y = 600;
             p.CUST_PAGE_WIDTH = 8;
             p.CUST_PAGE_LENGTH = 34.0;
         },
         0},
        {"custom width dots",
         [](QV_PROP_BLOCK& p) {
             // Far below the upper limit, but 0.02 inch at 300 dpi is only 6 dots, so the size is
             // refused for having too few.
             p.PAGES_SIZE_CODE = 0x8002;
             p.CUST_PAGE_WIDTH = 0.02;
             p.CUST_PAGE_LENGTH = 5;
         },
         0xD004001B},
        {"custom length dots",
         [](QV_PROP_BLOCK& p) {
             // 0.001 inch at 300 dpi is 0.3 of a line, less than one whole line to scan.
             p.PAGES_SIZE_CODE = 0x8002;
             p.CUST_PAGE_WIDTH = 5;
             p.CUST_PAGE_LENGTH = 0.001;
         },
         0xD004001B},
        {"colour", [](QV_PROP_BLOCK& p) { p.COLOR_MODE = 4; }, 0xD004001E},
        {"gamma", [](QV_PROP_BLOCK& p) { p.GAMMA_CONV_TYPE = 2; }, 0xD0040020},
        {"blank", [](QV_PROP_BLOCK& p) { p.BLANK_SKIP = 2; }, 0xD0040021},
        {"direction", [](QV_PROP_BLOCK& p) { p.DIRECTION_ADJUST = 2; }, 0xD004002A},
        {"inclination", [](QV_PROP_BLOCK& p) { p.INCLINATION_ADJUST = 2; }, 0xD0040022},
        {"compress", [](QV_PROP_BLOCK& p) { p.COMPRESS_TYPE = 2; }, 0xD0040023},
    };
    for (const Case& c : cases) {
        // Without this reset a bad value from one row would stay and fail the next, since SetProps
        // does not touch most of the checked fields. The row's own change comes last so that it
        // can override SetProps.
        dev.m_stProp = {};
        SetProps(3, 300, 1);
        c.set(dev.m_stProp);
        EXPECT_EQ(dev.DoCheckPropList(), c.code) << c.name;
    }
    // The check works on the properties alone; a refused job must not have sent anything to the
    // scanner.
    EXPECT_TRUE(scanner->Received().empty());
}

TEST_F(QVDevCtl7342Job, ThreeDuplexSheetsThenPaperEnd)
{
    OpenTransportOnly();
    SetProps(3, 300, 1);
    std::vector<SimSheet> sheets;
    // Sizes, seeds and lengths differ from sheet to sheet, so a page or length delivered for the
    // wrong sheet cannot match.
    for (uint8_t i = 0; i < 3; ++i)
        sheets.push_back({Bytes(70000 + i, i), Bytes(50000, uint8_t(100 + i)), 3300u + i});
    Model().LoadSheets(sheets);
    ASSERT_EQ(dev.ScanPrepare(), 0u);

    // Both flags live across the sheets. DoLoadPaper has to clear first itself, or the empty
    // feeder after the third sheet would be reported as 0xD0040006 instead of the end of the
    // paper.
    bool first = true, paperEnd = false;
    for (int i = 0; i < 3; ++i) {
        Sheet s = ReadSheet(&first, &paperEnd);
        ASSERT_EQ(s.code, 0u) << i;
        ASSERT_FALSE(paperEnd);
        // With duplex, the first buffer holds both sides in one run, the front's bytes followed
        // directly by the back's.
        std::vector<uint8_t> both = sheets[size_t(i)].front;
        both.insert(both.end(), sheets[size_t(i)].back.begin(), sheets[size_t(i)].back.end());
        EXPECT_EQ(s.data, both) << i;
        // The 7 is a marker that shows whether the adjustment overwrites a field it should leave
        // alone.
        QV_IMAGEDATA_INFO info{7, 8, 0};
        ASSERT_EQ(dev.DoAdjustmentAfterPageScan(i == 0, &info), 0u);
        EXPECT_EQ(info.ulPageLength, 3300u + i);
        EXPECT_EQ(info.ulInfo1, 7u); // only the length comes from the paper-length reply
    }
    // The fourth load finds nothing left: that is a normal end, with code 0 and the flag set, and
    // the counter below stays at 3.
    Sheet end = ReadSheet(&first, &paperEnd);
    EXPECT_EQ(end.code, 0u);
    EXPECT_TRUE(paperEnd);
    EXPECT_EQ(Model().Counters()[0], 3u);
}

TEST_F(QVDevCtl7342Job, EmptyFeederOnTheFirstSheetIsNoPaper)
{
    OpenTransportOnly();
    SetProps(1, 300, 1);
    bool first = true, paperEnd = false;
    EXPECT_EQ(ReadSheet(&first, &paperEnd).code, 0xD0040006u);
    EXPECT_FALSE(paperEnd);

    // On a later sheet the same condition is the end of the paper.
    first = false;
    Model().ScriptCheckCondition(0x31, SimSense{0x03, 0x00, 0x03});
    // A sheet lies in the feeder, so the end of the paper reported here can only come from the
    // scripted sense.
    Model().LoadSheets({SimSheet{Bytes(10, 1), {}, 10}});
    EXPECT_EQ(dev.DoLoadPaper(&first, &paperEnd), 0u);
    EXPECT_TRUE(paperEnd);
}

// The sense is filled in just for the kSense rows; the faults with a kind of their own leave it at
// its default.
struct ReadFaultCase {
    const char* name;
    SimReadFault fault;
    SimSense sense;
    QVResult code;
};

class QVDevCtl7342ReadFault : public QVDevCtl7342Job, public ::testing::WithParamInterface<ReadFaultCase> {};

TEST_P(QVDevCtl7342ReadFault, EndsTheSheetWithItsCodeAndNoData)
{
    OpenTransportOnly();
    SetProps(1, 300, 1);
    Model().LoadSheets({SimSheet{Bytes(150000, 3), {}, 3300}});
    // The fault comes after 70000 of 150000 bytes, when part of the page has already arrived. That
    // part must be dropped, not handed out as a short page.
    Model().ScriptReadFault(0, GetParam().fault, 70000, GetParam().sense);
    ASSERT_EQ(dev.ScanPrepare(), 0u);
    bool first = true, paperEnd = false;
    Sheet s = ReadSheet(&first, &paperEnd);
    EXPECT_EQ(s.code, GetParam().code);
    EXPECT_TRUE(s.data.empty());
}

// These are the codes of the read itself. The cover gives 0xD0040005 here, while the job's reading
// loop turns it into 0xD0040027 after the first sheet. The last row ends the data without the
// incorrect-length mark, which counts as a failure and not as the end of the page.
INSTANTIATE_TEST_SUITE_P(
    Faults, QVDevCtl7342ReadFault,
    ::testing::Values(ReadFaultCase{"PaperJam", SimReadFault::kPaperJam, {}, 0xD0040004},
                      ReadFaultCase{"CoverOpen", SimReadFault::kCoverOpen, {}, 0xD0040005},
                      ReadFaultCase{"MultiFeed", SimReadFault::kMultiFeed, {}, 0xD0040007},
                      ReadFaultCase{"StopAtOnce", SimReadFault::kSense, {0x03, 0x00, 0x20}, 0xD0040060},
                      ReadFaultCase{"NoPaperWhileReading", SimReadFault::kSense, {0x03, 0x00, 0x03}, 0xD0040006},
                      ReadFaultCase{"Battery", SimReadFault::kSense, {0x04, 0x00, 0x21}, 0xD00400E0},
                      ReadFaultCase{"EndWithoutIli", SimReadFault::kSense, {0x00, 0x00, 0x00, true, false},
                                    0xD0020005}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QVDevCtl7342Job, SensesWithoutMeaningRepeatTheReadButNotForEver)
{
    OpenTransportOnly();
    SetProps(1, 300, 1);
    const std::vector<uint8_t> page = Bytes(100000, 9);
    Model().LoadSheets({SimSheet{page, {}, 3300}, SimSheet{page, {}, 3300}});
    // The first read brings 65536 bytes and the second the 4464 up to offset 70000, where the
    // sense drops them. The other two senses strike at the same offset with nothing new to lose,
    // so 100000 - 4464 = 95536 bytes remain.
    for (int i = 0; i < 3; ++i)
        Model().ScriptReadFault(0, SimReadFault::kSense, 70000, SimSense{0x04, 0x00, 0x55});
    ASSERT_EQ(dev.ScanPrepare(), 0u);
    bool first = true, paperEnd = false;
    Sheet s = ReadSheet(&first, &paperEnd);
    ASSERT_EQ(s.code, 0u);
    // The bytes that came with the dropped reads are gone; the rest of the page arrives.
    EXPECT_EQ(s.data.size(), page.size() - 4464u);

    // At offset 0 no repeat makes progress. The reader must give up before the 1000 senses are
    // used up, or the page would arrive after all.
    for (int i = 0; i < 1000; ++i)
        Model().ScriptReadFault(1, SimReadFault::kSense, 0, SimSense{0x05, 0x2C, 0x01});
    s = ReadSheet(&first, &paperEnd);
    EXPECT_EQ(s.code, 0xD004001Au);
}

// A scanner that stays BUSY while a page is read (its readiness check or its reads)
// ends the page with 0xD0020005 once the device has been busy for 120 seconds.
class QVDevCtl7342BusyRead : public QVDevCtl7342Job, public ::testing::WithParamInterface<const char*> {};

TEST_P(QVDevCtl7342BusyRead, EndsAfterTheBound)
{
    const std::string op = GetParam();
    OpenTransportOnly();
    SetProps(1, 300, 1);
    Model().LoadSheets({SimSheet{Bytes(1000, 1), {}, 3300}});
    ASSERT_EQ(dev.ScanPrepare(), 0u);
    bool first = true, paperEnd = false;
    ASSERT_EQ(dev.DoLoadPaper(&first, &paperEnd), 0u);
    ASSERT_EQ(dev.DoStartScan(), 0u);
    // Scripted only after loading and starting, so that BUSY meets nothing but the page read. The
    // script takes the operation code alone, without the second byte that the trace shows.
    Model().ScriptBusy(op == "F1:10" ? 0xF1 : 0x28, 1 << 30);
    const auto start = clock->Now();
    // The starting values 1 here and in front and size are ones a failed read must replace, so the
    // checks prove that it sets its code and clears both outputs.
    std::atomic<QVResult> result{1};
    char* front = reinterpret_cast<char*>(1);
    uint32_t size = 1;
    // The reader's own pauses between BUSY answers move the virtual clock too, so the
    // moment it gives up is read off the clock when it returns.
    platform::Clock::TimePoint endedAt{};
    // The read blocks until its bound, so it needs its own thread while this one moves the clock.
    // endedAt is a plain variable and may be read only after the join.
    std::thread reading([&] {
        result = dev.DoGetImageData(&front, &size, nullptr, nullptr);
        endedAt = clock->Now();
    });
    // Let the device answer BUSY a few times, then let almost two minutes pass.
    auto busyAnswers = [&] {
        const auto trace = Model().CommandTrace();
        return std::count(trace.begin(), trace.end(), op);
    };
    // Waits at most about 20 seconds of real time, so a reader that never asks cannot hang the
    // test here.
    for (int i = 0; i < 20000 && busyAnswers() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // 119 seconds lie inside the bound, and the short real pause gives the reader a chance to end
    // too early, which endedAt would show. Two more seconds pass the 120 and must end it.
    clock->Advance(std::chrono::seconds(119));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock->Advance(std::chrono::seconds(2));
    reading.join();
    EXPECT_EQ(result.load(), 0xD0020005u);
    EXPECT_EQ(front, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_GT(platform::ElapsedMs(start, endedAt), 120000) << "ended before the bound";
}

// The operation strings contain a colon, which GoogleTest does not allow in a test name, so the
// first letter picks a readable one.
INSTANTIATE_TEST_SUITE_P(Waits, QVDevCtl7342BusyRead, ::testing::Values("F1:10", "28:00"),
                         [](const auto& info) { return std::string(info.param[0] == 'F' ? "Readiness" : "Read"); });

TEST_F(QVDevCtl7342Job, UnplugWhileReadingFailsTheSheet)
{
    OpenTransportOnly();
    SetProps(1, 300, 1);
    Model().LoadSheets({SimSheet{Bytes(200000, 3), {}, 3300}});
    ASSERT_EQ(dev.ScanPrepare(), 0u);
    bool first = true, paperEnd = false;
    ASSERT_EQ(dev.DoLoadPaper(&first, &paperEnd), 0u);
    ASSERT_EQ(dev.DoStartScan(), 0u);
    // Set after the load and the start, so those succeed and the unplug hits the read. Its code
    // 0xD0020004 differs from the 0xD0020005 of a scanner that stays busy.
    scanner->ScriptFault({sim::SimDevice::FaultKind::kUnplug, sim::SimDevice::Direction::kIn, 1});
    char* front = reinterpret_cast<char*>(1);
    uint32_t size = 1;
    EXPECT_EQ(dev.DoGetImageData(&front, &size, nullptr, nullptr), 0xD0020004u);
    EXPECT_EQ(front, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(QVDevCtl7342Job, MeasuredPagesTakeTheNearestFixedSize)
{
    struct Case {
        uint32_t code;
        uint32_t lines; // at 300 dpi
        uint32_t newCode, length;
    };
    // The lengths fit 1200 units per inch, so a line at 300 dpi is 4 units. 660 lines make 2640
    // and become 2598; 1050 make 4200 and become 4251. 3600 lines make 14400 and take 16800, not
    // the 14032 of code 1.
    const Case cases[] = {{0x8001, 3600, 4, 16800}, {53, 660, 0x8036, 2598}, {53, 1050, 53, 4251}};
    for (const Case& c : cases) {
        OpenTransportOnly();
        SetProps(1, 300, c.code);
        Model().LoadSheets({SimSheet{Bytes(1000, 1), {}, c.lines}});
        bool first = true, paperEnd = false;
        ASSERT_EQ(dev.ScanPrepare(), 0u);
        ASSERT_EQ(ReadSheet(&first, &paperEnd).code, 0u);
        QV_IMAGEDATA_INFO info{};
        ASSERT_EQ(dev.DoAdjustmentAfterPageScan(true, &info), 0u);
        EXPECT_TRUE(dev.m_bChangeJPEGHeight);
        EXPECT_EQ(info.ulPageLength, c.lines);
        // The adjustment rewrites the size code in the properties, which is why every pass sets
        // them anew.
        EXPECT_EQ(dev.m_stProp.PAGES_SIZE_CODE, c.newCode);
        EXPECT_EQ(dev.m_stWindowInfo.ulLength, c.length);
        EXPECT_EQ(dev.m_stWindowInfo.ulPaperLength, c.length);
        // The next pass opens the transport again, so the device is closed and its created flag
        // cleared first.
        driver->CloseDevice();
        dev.m_bDeviceCreated = false;
    }
}

TEST_F(QVDevCtl7342Job, DelaysBetweenSheets)
{
    struct Case {
        uint16_t dpi;
        uint32_t code;
        bool first;
        int64_t waitMs;
    };
    // The pause depends on resolution, size code and whether it is the first sheet. Only the 150
    // dpi row with code 1 also waits on later sheets; 600 dpi and code 52 do not wait at all.
    const Case cases[] = {{150, 1, true, 5000},  {150, 1, false, 3500}, {200, 1, true, 7000}, {200, 1, false, 0},
                          {300, 3, true, 10000}, {300, 3, false, 0},    {600, 1, true, 0},    {150, 52, true, 0}};
    for (const Case& c : cases) {
        SetProps(1, c.dpi, c.code);
        // The pause is a wait that a stop cuts short: the virtual time it let pass.
        const auto before = clock->Now();
        uint64_t start = getCurrentTimes();
        ASSERT_EQ(dev.DoScanDelay(c.first, &start), 0u);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock->Now() - before).count();
        EXPECT_EQ(waited, c.waitMs) << c.dpi << " " << c.first;
    }
    // A stop (or the job's end) takes the pause away: the scanner is told at once.
    SetProps(1, 150, 1);
    // The same settings wait 5000 ms in the table above. With the stop flag set the call still
    // returns 0 but lets no time pass.
    dev.m_bStopScan = true;
    const auto before = clock->Now();
    uint64_t start = getCurrentTimes();
    ASSERT_EQ(dev.DoScanDelay(true, &start), 0u);
    EXPECT_EQ(clock->Now(), before);
    dev.m_bStopScan = false;
}

TEST_F(QVDevCtl7342Job, ClearingCancelsOnlyAfterAnError)
{
    OpenTransportOnly();
    ASSERT_EQ(dev.DoClearDeviceDataBuf(false), 0u);
    // A stop alone sends no cancel; the argument decides. The trace covers all three calls, so the
    // single F1:04 at the end belongs to the last one.
    dev.m_bStopScan = true;
    ASSERT_EQ(dev.DoClearDeviceDataBuf(false), 0u);
    EXPECT_TRUE(Model().CommandTrace().empty());
    ASSERT_EQ(dev.DoClearDeviceDataBuf(true), 0u);
    EXPECT_EQ(Model().CommandTrace(), std::vector<std::string>{"F1:04"});
}

} // namespace
} // namespace qv::test
