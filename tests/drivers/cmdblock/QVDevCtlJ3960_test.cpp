// The J3960 class on a simulated kT900 and kT300: identification with the USB information,
// batch-mode values by firmware, the power-off and battery-save values on the wire, the
// first-read date with its time zone, the serial number and device information, the EEPROM
// fix-up, the paper-end wait, the kT300's mode pages and window, and the button and
// occupancy poll.
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "CmdBlockFamilies.h"
#include "core/services/MonitorBridge.h"
#include "support/RecordingMonitorBridge.h"
#include "core/services/UIControllerServices.h"
#include "platform/clock/Clock.h"

namespace qv::test {
namespace {

using InfoMonitor = RecordingMonitorBridge;

// Stands in for the UI controller: it installs itself in the global pointer when built and clears
// it when destroyed, so only one may live at a time. Only the window and the cloud mode can be
// set; the other answers are fixed.
class WindowUI : public QVUIControllerServices {
public:
    WindowUI() { g_pUIController = this; }
    ~WindowUI() override { g_pUIController = nullptr; }
    int getScanIntValueWithType(int kind) override { return kind == 11 ? window : -1; }
    void setWindowTypeWhenWindowOpen(int) override {}
    int readIntValueFromMainConfigWithKey(int) override { return -1; }
    void saveIntValueForMainConfigValue(int, int) override {}
    bool isRegisterByExtApp() override { return false; }
    long checkAppWhetherSupportEScan(long) override { return 0; }
    int getQvCloudMode() override { return cloudMode; }
    bool quickMenuOn() override { return false; }
    int quickMenuPreset() override { return 0; }
    void setAppExitError(bool) override {}
    int32_t latestCustomPageID(bool) override { return 0; }
    void setLatestCustomPageID(bool, int32_t) override {}
    // Handed out for kind 11 only; other kinds get -1. The tests use 16 for the continue-scan
    // window.
    int window = 0;
    int cloudMode = 0;
};

// Reads a notification value as a number, with booleans as 0 or 1. A missing key gives -999 and a
// value of another type -998, so that a failed expectation tells the two apart.
int64_t IntOf(const UserInfo& info, const char* key)
{
    auto it = info.find(key);
    if (it == info.end())
        return -999;
    if (auto b = it->second.boolean())
        return *b ? 1 : 0;
    return it->second.integer().value_or(-998);
}

class J3960Test : public ::testing::Test {
protected:
    void Bind(const char* family)
    {
        // The old binding must be gone before the next one is built. Assignment alone would
        // construct the new one first and have both alive for a moment.
        binding.reset();
        binding = std::make_unique<FamilyBinding>(FamilyNamed(family));
    }
    // The reference cast throws if the bound family is not driven by this class, instead of
    // letting a test go on with the wrong object.
    QVDevCtlJ3960& Dev() { return dynamic_cast<QVDevCtlJ3960&>(*binding->dev); }
    sim::SimJ3960Model& Sim() { return binding->J3960Model(); }
    // A transport opened without the creation steps, on a firmware revision.
    void Open(const char* family, const char* revision = "0G01")
    {
        Bind(family);
        binding->OpenTransportOnly();
        // The creation steps are skipped, so the revision has to be put in by hand for the code
        // that chooses by firmware. Exactly four characters are copied, without a terminator; a
        // shorter string must not be passed.
        std::memcpy(Dev().m_stProp.FIRMWARE_REVISION, revision, 4);
    }
    // Counts the commands sent with this opcode. With second left at -1 the second byte is
    // ignored; otherwise it must match too, as for F1 09, the paper-end check.
    size_t Sent(uint8_t opcode, int second = -1)
    {
        size_t n = 0;
        for (const SentCommand& c : SentCommands(*binding->scanner, opcode))
            n += second < 0 || c.cdb[1] == second;
        return n;
    }
    ButtonRecordingServices& Services() { return binding->services; }
    sim::SimCmdBlockModel& Model() { return binding->Model(); }
    // One poll of the button-detector thread.
    bool Poll()
    {
        bool pressed = false;
        EXPECT_EQ(Dev().DoButtonDectect(&pressed), 0u);
        return pressed;
    }

    TempHome home;
    platform::ScopedVirtualClock clock;
    InfoMonitor monitor;
    // Declared last and therefore destroyed first, while the monitor, the clock and the temporary
    // home still exist.
    std::unique_ptr<FamilyBinding> binding;
};

TEST_F(J3960Test, IdentifiesItsProductsAndTakesTheUsbInformation)
{
    struct Case {
        const char* family;
        const char* product; // nullptr: the scanner's own
        QVResult expected;
    };
    const Case cases[] = {
        {"kT300", nullptr, 0},
        {"kT900", nullptr, 0},
        {"kT300", "Quorvane kT900  ", kQVErrBadProduct},
    };
    for (const Case& c : cases) {
        Bind(c.family);
        // Makes the simulated kT300 answer with the name of the kT900. Both products are accepted
        // by this class, but each only on its own binding.
        if (c.product)
            Sim().SetProduct(c.product);
        // Version 3 arrives in the driver as 0x0300, the version in the high byte, and the power
        // flag as USBPower 1. It is set before the condition check, which is the step that picks
        // it up.
        Sim().SetUsbInfo(3, true, false);
        binding->OpenTransportOnly();
        EXPECT_EQ(Dev().DoCheckDeviceCondition(), c.expected) << c.family;
        if (c.expected == 0) {
            EXPECT_EQ(Dev().m_stProp.USBPower, 1);
            EXPECT_EQ(binding->driver->m_usUSBVersion, 0x0300);
        }
    }
    Bind("kT300");
    std::string profile;
    Dev().DoInitailize(&profile);
    EXPECT_EQ(profile, "Quorvane kT300.icm");
}

// On the kT900 the pair of values depends on the revision: 0 and 1 at 0F99, 4 and 5 at 0G01. The
// kT300 uses 4 and 5 even at 0A00. Three calls leave two values, because the class remembers the
// mode and drops a repeated request.
TEST_F(J3960Test, BatchValuesFollowTheFirmware)
{
    struct Case {
        const char* family;
        const char* revision;
        uint8_t on, off;
    };
    const Case cases[] = {
        {"kT900", "0F99", 0, 1},
        {"kT900", "0G01", 4, 5},
        {"kT300", "0A00", 4, 5},
    };
    for (const Case& c : cases) {
        Open(c.family, c.revision);
        Sim().SetRevision(c.revision);
        EXPECT_EQ(Dev().DoBatch(true), 0u);
        EXPECT_EQ(Dev().DoBatch(true), 0u); // already on: nothing sent
        EXPECT_EQ(Dev().DoBatch(false), 0u);
        EXPECT_EQ(Sim().BatchValues(), (std::vector<uint8_t>{c.on, c.off})) << c.family << " " << c.revision;
    }
    // The switch kind goes out every time and leaves the remembered mode alone.
    Open("kT300");
    Dev().m_bBatchSwitching = true;
    EXPECT_EQ(Dev().DoBatch(true), 0u);
    EXPECT_EQ(Dev().DoBatch(true), 0u);
    EXPECT_FALSE(Dev().m_bBatchMode);
    EXPECT_EQ(Sim().BatchValues(), (std::vector<uint8_t>{6, 6}));
}

TEST_F(J3960Test, PowerOffAndBatterySaveValuesOnTheWire)
{
    struct Case {
        const char* family;
        bool batterySave;
        bool disable;
        uint32_t minutes;
        uint8_t deviceValue; // what the device held before
        uint8_t value, unit;
    };
    // In the power-off rows bit 0x80 means disabled. The kT900 keeps the time beside it (0x80 | 2
    // = 0x82), while the kT300 sends 0x80 alone. Twenty minutes is not taken over: the held 0x85
    // goes back as 0x05, enabled with its old time. For battery save the kT300 sends the minutes
    // with the bit set, 0x80 | 10 = 0x8A, and a bare 0x80 to disable. The kT900 rows with 0 and
    // 127 minutes leave the held value as it was.
    const Case cases[] = {
        {"kT900", false, false, 30, 0x05, 2, 30},
        {"kT900", false, false, 3, 0x05, 127, 6},
        {"kT900", false, false, 20, 0x85, 0x05, 30}, // the device keeps its time
        {"kT900", false, true, 30, 0x05, 0x82, 30},
        {"kT300", false, true, 30, 0x05, 0x80, 30},
        {"kT300", true, false, 10, 0x05, 0x8A, 1},
        {"kT300", true, true, 10, 0x05, 0x80, 1},
        {"kT900", true, false, 0, 0x85, 0x85, 1},
        {"kT900", true, false, 127, 0x07, 0x07, 1},
    };
    for (const Case& c : cases) {
        Open(c.family);
        if (c.batterySave) {
            Sim().SetBatterySave(c.deviceValue, 1);
            EXPECT_EQ(Dev().DoSetBatterySave(c.disable, c.minutes), 0u);
        } else {
            Sim().SetPowerOff(c.deviceValue, 30);
            EXPECT_EQ(Dev().DoSetPowerOff(c.disable, c.minutes), 0u);
        }
        const auto sent = c.batterySave ? Sim().BatterySave() : Sim().PowerOff();
        EXPECT_EQ(sent[0], c.value) << c.family << " " << c.minutes;
        EXPECT_EQ(sent[1], c.unit) << c.family << " " << c.minutes;
    }
    Open("kT900");
    EXPECT_EQ(Dev().DoGetDevicePowerOffTime(nullptr, nullptr), kQVErrArgument);
}

// Sets TZ for the test's duration.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // localtime_r need not look at TZ again by itself, so the change is made known here and
        // once more after the restore.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    // Empty when TZ was not set; the destructor then removes the variable instead of setting it.
    std::string m_old;
};

TEST_F(J3960Test, FirstReadDateCarriesTheTimeZoneWhenTheDeviceTakesIt)
{
    ScopedTimeZone tokyo("Asia/Tokyo");
    struct Case {
        const char* revision;
        bool gmtDate;
        size_t params;
    };
    // The long form with 11 bytes needs both a revision of at least 0H01, in either letter case,
    // and the device's own flag. If one is absent, the date goes out with 7 bytes and no zone.
    const Case cases[] = {{"0H01", true, 11}, {"0h01", true, 11}, {"0H00", true, 7}, {"0H01", false, 7}};
    for (const Case& c : cases) {
        Bind("kT900");
        Sim().SetRevision(c.revision);
        Sim().SetUsbInfo(2, false, c.gmtDate);
        ASSERT_EQ(Dev().CreateDevice(), 0u) << c.revision;
        const std::vector<uint8_t> p = Sim().DateParams();
        ASSERT_EQ(p.size(), c.params) << c.revision << " " << c.gmtDate;
        const std::time_t now = std::chrono::system_clock::to_time_t(platform::GetClock().WallNow());
        std::tm local{};
        localtime_r(&now, &local);
        EXPECT_EQ(p[4], local.tm_hour); // the local hour, in Tokyo
        if (c.params == 11) {
            // The zone is a little-endian 32-bit count of seconds west of UTC: 70 81 FF FF is
            // 0xFFFF8170 = -32400, and Tokyo lies 9 * 3600 = 32400 seconds east.
            EXPECT_EQ(std::vector<uint8_t>(p.begin() + 7, p.end()), (std::vector<uint8_t>{0x70, 0x81, 0xFF, 0xFF}));
        }
    }
}

TEST_F(J3960Test, CreationReadsSerialNumberDeviceInformationAndOccupancy)
{
    Bind("kT300");
    // The number is big-endian in bytes 0 to 3 and the letters stand at 6 to 9. Together they give
    // "ABCD" followed by "C34567". The EEPROM's own serial bytes stay 0 below, so the number can
    // only come from this reply.
    Sim().SetDeviceIdReply({0x00, 0x12, 0xD6, 0x87, 0, 0, 'A', 'B', 'C', 'D', 0, 0}); // 1234567
    std::vector<uint8_t> eeprom(512, 0);
    eeprom[119] = 4; // not an area code
    eeprom[127] = 0x10;
    Sim().SetEeprom(eeprom);
    // Bit 0x40 says that the device is occupied and 0x10 that a tool holds it; the poll tests use
    // 0x20 for Wi-Fi.
    Sim().SetOccupancy(0x40 | 0x10);
    ASSERT_EQ(Dev().CreateDevice(), 0u);
    EXPECT_STREQ(Dev().m_szDeviceID, "ABCDC34567");
    EXPECT_EQ(std::string(Dev().m_stProp.DEVICE_SERIAL_NO), "ABCDC34567");
    EXPECT_EQ(Dev().m_stProp.DEVICEAREACODE, 0);
    EXPECT_EQ(Dev().m_stProp.DEVICEINFOMATION, 1);
    EXPECT_TRUE(Dev().m_bOccupied);
    EXPECT_TRUE(Dev().m_bOccupiedByTool);
    EXPECT_EQ(Sim().BatchValues(), (std::vector<uint8_t>{6})); // creation's switch into batch mode
}

TEST_F(J3960Test, EepromFixUpWritesOnlyForADeviceInTheTable)
{
    std::vector<uint8_t> eeprom(512, 0);
    eeprom[92] = 'K';
    eeprom[93] = 'T';
    eeprom[94] = '3';
    eeprom[120] = 'A';
    // The lookup key is put together from several places: "KT3" from 92 to 94, "A" from 120 and
    // the number 0x003039 = 12345 as six digits, giving KT3A012345.
    eeprom[100] = 0x00, eeprom[101] = 0x30, eeprom[102] = 0x39; // 12345
    for (const bool known : {false, true}) {
        Open("kT300");
        Sim().SetEeprom(eeprom);
        // The line with only three values names this device in both rounds and must not be
        // applied. The full line has spaces around it that must not matter, and its values are
        // hexadecimal, so 81 is written as 0x81. In the first round the full line belongs to
        // another serial number.
        Services().fixupTable = std::string("; model, values\n") + "KT3A012345,1,2,3\n" +
                                (known ? "  KT3A012345,81,2,3,4,5,6,7,8,9  \n" : "KT3A099999,81,2,3,4,5,6,7,8,9\n");
        Dev().DoEEPRomUpdate();
        const std::vector<uint8_t> after = Sim().Eeprom();
        // The nine table values go to these addresses in this order. They are not contiguous: 6 is
        // left out between 5 and 7.
        const std::vector<uint8_t> written{after[2], after[3], after[4], after[5], after[7],
                                           after[83], after[84], after[85], after[221]};
        EXPECT_EQ(written, known ? (std::vector<uint8_t>{0x81, 2, 3, 4, 5, 6, 7, 8, 9}) : std::vector<uint8_t>(9, 0));
    }
}

TEST_F(J3960Test, PaperEndWait)
{
    // A sheet that never leaves: the wait gives up after 120 s of virtual time.
    Open("kT900");
    Sim().ScriptPaperStaysIn(-1);
    Model().LoadSheets({{{1, 2}, {3, 4}, 100}});
    bool first = false, paperEnd = false;
    const auto start = platform::Now();
    EXPECT_EQ(Dev().DoLoadPaper(&first, &paperEnd), kQVErrCmdStatusNotGood);
    const int64_t waited = platform::ElapsedMs(start, platform::Now());
    // The lower bound shows that the full 120 s were waited, the upper one that the loop ended
    // within a second after. The sheet still in the feeder shows that no feed followed the failed
    // wait.
    EXPECT_GT(waited, 120000);
    EXPECT_LE(waited, 121000);
    EXPECT_EQ(Model().SheetsLeft(), 1u);

    // One that leaves after three checks: the next sheet is fed.
    Open("kT900");
    Sim().ScriptPaperStaysIn(3);
    Model().LoadSheets({{{1, 2}, {3, 4}, 100}});
    EXPECT_EQ(Dev().DoLoadPaper(&first, &paperEnd), 0u);
    // Three checks find the paper still inside and the fourth finds it gone.
    EXPECT_EQ(Sent(0xF1, 0x09), 4u);
    EXPECT_EQ(Model().SheetsLeft(), 0u);

    // The kT300 never asks; a set flag asks nothing either.
    Open("kT300");
    Model().LoadSheets({{{1, 2}, {}, 100}});
    int kind = 0;
    bool carrier = false;
    EXPECT_EQ(Dev().DoLoadPaperEx(&first, &paperEnd, nullptr, 0, &carrier, &kind), 0u);
    // The flag says that the paper end is already known, so the check returns success without a
    // command. The count below covers this call and the feed before it.
    paperEnd = true;
    EXPECT_EQ(Dev().DoEndPaperCheck(&paperEnd), 0u);
    EXPECT_EQ(Sent(0xF1, 0x09), 0u);
}

TEST_F(J3960Test, KT300WindowPreReadAndModePages)
{
    Open("kT300");
    QV_PROP_BLOCK& p = Dev().m_stProp;
    p.SCAN_FACE = 1;
    p.SCAN_RES_X = p.SCAN_RES_Y = 300;
    p.PAGES_SIZE_CODE = 6; // not a kT300 size
    EXPECT_EQ(Dev().DoScanModeSetting(), kQVErrPageSize);
    // The size is refused before any mode page goes out, so the device is not left half
    // configured.
    EXPECT_EQ(Sent(0x15), 0u);

    p.PAGES_SIZE_CODE = 0x8001;
    ASSERT_EQ(Dev().DoScanModeSetting(), 0u);
    ASSERT_EQ(Dev().DoSetWindowInfo(), 0u);
    const auto preReads = Sim().PreReads();
    ASSERT_EQ(preReads.size(), 1u);
    // Bytes 24 to 27 hold the length big-endian: 00 00 A5 43 is 42307. The window set afterwards
    // must carry the same length.
    EXPECT_EQ(uint32_t(preReads[0][24] << 24 | preReads[0][25] << 16 | preReads[0][26] << 8 | preReads[0][27]), 42307u); // 300 dpi announces the long length
    const auto pages = Model().ModePages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], (std::vector<uint8_t>{0x3C, 0x06, 0x00, 0x80, 0x08, 0xC0, 0x00, 0x00}));
    EXPECT_EQ(pages[2], (std::vector<uint8_t>{0x3A, 0x06, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00}));
    const auto windows = Model().Windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].length, 42307u);
    EXPECT_FALSE(Dev().m_bNotCarrierSheetSize);
    EXPECT_TRUE(Dev().isMultiScan());
    p.PAGES_SIZE_CODE = 0x8003;
    // isMultiScan follows the page size at the time of the call; no new mode setting is needed for
    // the change to show.
    EXPECT_FALSE(Dev().isMultiScan());
}

// The poll as a sequence of device states, one poll each.
class J3960PollTest : public J3960Test {
protected:
    void SetUp() override
    {
        // This count is global and outlives a test. The battery report depends on it, so a value
        // left by an earlier test would shift the polls that report.
        g_nCount = 0;
        Open("kT300");
        Dev().m_bPowerOffTimerReset = true;
        // Must follow Open, which replaces the binding together with the services that hold this
        // list.
        Services().devices[0] = &Dev();
    }
    WindowUI ui;
};

// With the count starting at 0, one poll in ten reports the battery. Poll 26 is silent, 27 sees
// the occupation and 28 the release, and 29 reports although the old rhythm would have waited
// until 31.
TEST_F(J3960PollTest, BatteryOnPollsOneElevenTwentyOneAndAtOnceAfterARelease)
{
    Sim().SetBattery(true, true, 57);
    std::vector<int> reported;
    for (int poll = 1; poll <= 25; ++poll) {
        monitor.Clear();
        Poll();
        if (!monitor.Of("ktbt").empty())
            reported.push_back(poll);
    }
    EXPECT_EQ(reported, (std::vector<int>{1, 11, 21}));
    monitor.Clear();
    Poll();
    EXPECT_TRUE(monitor.Of("ktbt").empty());
    // An occupation and its release: the count restarts, the next poll reports.
    Sim().SetOccupancy(0x40 | 0x20);
    Poll();
    Sim().SetOccupancy(0);
    Poll();
    monitor.Clear();
    Poll();
    const auto battery = monitor.Of("ktbt");
    ASSERT_EQ(battery.size(), 1u);
    EXPECT_EQ(IntOf(battery[0], "kt300_battery_status"), 4);
    EXPECT_EQ(IntOf(battery[0], "kt300_battery_power"), 57);
}

TEST_F(J3960PollTest, OccupancyIsReportedOnAndOffOnceTheControllerTakesTheDevice)
{
    Sim().SetOccupancy(0x40 | 0x20); // in use over Wi-Fi
    Poll();
    auto changes = monitor.Of("dcoc");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(IntOf(changes[0], "DeviceChange_IsDeviceConnect"), 0);
    EXPECT_EQ(IntOf(changes[0], "DeviceChange_HardWareType"), 32);
    EXPECT_TRUE(Dev().m_bOccupied && Dev().m_bOccupiedByWifi);
    monitor.Clear();
    Poll();
    EXPECT_TRUE(monitor.Of("dcoc").empty()); // reported once

    // Released while the controller cannot take it: tried again at every poll.
    Sim().SetOccupancy(0);
    // While the controller refuses the device, the occupied flag stays set. That flag is what
    // makes the next poll try the release again, so clearing it early would lose the connect
    // notice.
    Services().canAdd = false;
    Poll();
    Poll();
    EXPECT_TRUE(monitor.Of("dcoc").empty());
    EXPECT_TRUE(Dev().m_bOccupied);
    Services().canAdd = true;
    Poll();
    changes = monitor.Of("dcoc");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(IntOf(changes[0], "DeviceChange_IsDeviceConnect"), 1);
    EXPECT_FALSE(Dev().m_bOccupied);
    ASSERT_FALSE(Services().connectedFlags.empty());
    EXPECT_TRUE(Services().connectedFlags.back()); // slot 1, created and free

    // Without the power-off timer reset nothing is reported, but presses are.
    monitor.Clear();
    Dev().m_bPowerOffTimerReset = false;
    Sim().SetOccupancy(0x40 | 0x10);
    Sim().SetAutoSleep(true);
    Model().PressButton();
    EXPECT_TRUE(Poll());
    EXPECT_TRUE(monitor.Of("dcoc").empty());
    EXPECT_TRUE(monitor.Of("deas").empty());
    EXPECT_EQ(Services().clicks.size(), 1u);
}

TEST_F(J3960PollTest, PressesLongPressesAndSleepNotices)
{
    struct Case {
        const char* family;
        uint8_t occupancy;
        bool longPress;
        bool clicked;
    };
    const Case presses[] = {
        {"kT300", 0, false, true},
        {"kT300", 0, true, true},
        {"kT900", 0x40 | 0x10, false, false}, // occupied: not reported
    };
    for (const Case& c : presses) {
        Open(c.family);
        Dev().m_bPowerOffTimerReset = true;
        // Set to match the simulated state beforehand, so that the poll meets a device already
        // known as occupied and not a change of occupancy.
        Dev().m_bOccupied = c.occupancy != 0;
        Sim().SetOccupancy(c.occupancy);
        Sim().SetLongPress(c.longPress);
        Model().PressButton();
        const size_t before = Services().clicks.size();
        EXPECT_EQ(Poll(), c.clicked) << c.family;
        EXPECT_EQ(Services().clicks.size() - before, c.clicked ? 1u : 0u);
        if (c.clicked) {
            // The click is reported for short and long presses alike; this flag carries the
            // difference.
            EXPECT_EQ(Dev().m_bButtonPressed, c.longPress);
        }
    }
    for (const char* family : {"kT300", "kT900"}) {
        Open(family);
        Dev().m_bPowerOffTimerReset = true;
        Sim().SetAutoSleep(true);
        // The fourth argument raises the battery's own notice, which only the kT300 passes on as
        // "dbas". The sleep notice "deas" comes from both families, and neither counts as a press.
        Sim().SetBattery(true, false, 20, true);
        monitor.Clear();
        EXPECT_FALSE(Poll());
        EXPECT_EQ(monitor.Of("deas").size(), 1u) << family;
        EXPECT_EQ(monitor.Of("dbas").size(), std::string(family) == "kT300" ? 1u : 0u) << family;
    }
}

TEST_F(J3960PollTest, ContinueScanWindowTakesTheButtonAndASheetAtTheSlot)
{
    Services().continueScanWnd = 1;
    Services().active = &Dev();
    // A press while the continue-scan window is current: no new scan.
    ui.window = 16;
    Model().PressButton();
    EXPECT_FALSE(Poll());
    EXPECT_EQ(monitor.Of("bacs").size(), 1u);
    EXPECT_TRUE(Services().clicks.empty());
    // A sheet set at the slot starts an auto-feed scan without a press, unless it is held.
    Model().LoadSheets({{{1}, {}, 10}});
    // With the slot held the waiting sheet is ignored. Once it is let go, the same sheet makes the
    // poll return true and is recorded as an auto-feed click, apart from the button clicks.
    Sim().SetSlotHeld(true);
    EXPECT_FALSE(Poll());
    Sim().SetSlotHeld(false);
    EXPECT_TRUE(Poll());
    EXPECT_EQ(Services().autoFeedClicks.size(), 1u);
    // With another window current the press starts a scan.
    ui.window = 3;
    Model().PressButton();
    // The sheet is still in the feeder. Holding the slot keeps it from starting a scan, so the
    // click can only come from the button.
    Sim().SetSlotHeld(true);
    EXPECT_TRUE(Poll());
    EXPECT_EQ(Services().clicks.size(), 1u);
}

TEST_F(J3960PollTest, CloudEnabledDeviceIsHandedToTheCloudService)
{
    ui.cloudMode = 1;
    // The test sets the cloud mode, the class's flag and the device's own bit before it expects a
    // hand-off. The 32 in the recorded pair is the kT300's hardware type.
    Dev().m_bCloudEnabled = true;
    Sim().SetCloudEnabled(true);
    Poll();
    ASSERT_EQ(Services().cloudHandOffs.size(), 1u);
    EXPECT_EQ(Services().cloudHandOffs[0], (std::pair<bool, uint8_t>{false, 32}));
    // The process-wide cloud switch hides the device's cloud bits.
    g_iDisableQvCloud = 1;
    Sim().SetOccupancy(0x04);
    QV3960_HARDWARE_STATUS status;
    EXPECT_EQ(Dev().GetHardwareStatus(&status), 0u);
    // Restored before the checks, since the switch is global and would otherwise reach later
    // tests.
    g_iDisableQvCloud = 0;
    EXPECT_FALSE(status.bOccupiedByCloud);
    EXPECT_FALSE(status.bCloudEnabled);
}

} // namespace
} // namespace qv::test
