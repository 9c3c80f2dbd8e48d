// The firmware-update tool check on fixture tool folders and the virtual clock, and the
// device-setting bridges with their device lock held elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "devicectl/QVDeviceLock.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "platform/folders/Folders.h"
#include "scan/devices/FirmwareUpdateCheck.h"
#include "scan/ScanControllerFixture.h"
#include "sim/cmdblock/SimJ3960Model.h"

namespace qv::test {
namespace {

using platform::PlistValue;

// The range dictionary is added only when at least one bound is given, and then holds just the
// given ones, so a row without bounds tests an entry with no range at all.
PlistValue ToolInfo(const std::string& entry16, const char* max = nullptr, const char* min = nullptr)
{
    PlistValue info = PlistValue::MakeDictionary();
    info.set("DeviceType16", PlistValue(entry16));
    if (max || min) {
        PlistValue range = PlistValue::MakeDictionary();
        if (max)
            range.set("MaxVer", PlistValue(max));
        if (min)
            range.set("MinVer", PlistValue(min));
        info.set("Target_DeviceType16", range);
    }
    return info;
}

// Writes local time as ten digits down to the hour, so 14:59 and 14:00 give the same text. A stamp
// read back can therefore stand for a moment up to an hour before t, and the offsets used in the
// tests leave room for that.
std::string DateText(std::chrono::system_clock::time_point t)
{
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H", &tm);
    return text;
}

TEST(FirmwareUpdateCheck, VersionTableRangeAndOneDayRule)
{
    struct Row {
        const char* what;
        PlistValue info;
        const char* revision;
        bool update;
    };
    // The offered revision is the second word of a 14-character entry, here 0B10. In the last two
    // rows the device is older than 0B10, so only the range can refuse it: the maximum 0B00 is
    // itself outside. With the bounds reversed, 0900 is offered the update although it lies below
    // the given minimum, which shows that the range is ignored.
    const std::vector<Row> table{
        {"older than offered", ToolInfo("KT900 0B10 abc"), "0a00", true},
        {"same as offered", ToolInfo("KT900 0B10 abc"), "0B10", false},
        {"entry not 14 characters", ToolInfo("KT900 0B10"), "0A00", false},
        {"maximum below minimum: no range", ToolInfo("KT900 0B10 abc", "0A00", "0B00"), "0900", true},
        {"inside the range", ToolInfo("KT900 0B10 abc", "0B00", "0A00"), "0A50", true},
        {"at the maximum", ToolInfo("KT900 0B10 abc", "0B00", "0A00"), "0B00", false},
        {"below the minimum", ToolInfo("KT900 0B10 abc", "0B00", "0A00"), "0900", false},
    };
    for (const Row& r : table)
        EXPECT_EQ(scan::ToolOffersUpdate(r.info, 16, r.revision), r.update) << r.what;
    EXPECT_EQ(scan::FirmwareToolArgument(0x13F4), "DeviceType32");
    EXPECT_EQ(scan::FirmwareToolArgument(0x1234), "");

    // One reading of the clock serves all the stamps and checks, so time passing during the test
    // cannot shift a case.
    const auto now = std::chrono::system_clock::now();
    PlistValue state = PlistValue::MakeDictionary();
    state.set("CheckedDate_FirmUp", PlistValue(DateText(now - std::chrono::hours(3))));
    EXPECT_TRUE(scan::CheckedWithinADay(state, now));
    // Cutting to the hour only makes the stamp older, between 25 and 26 hours, so it stays past
    // the day.
    state.set("CheckedDate_FirmUp", PlistValue(DateText(now - std::chrono::hours(25))));
    EXPECT_FALSE(scan::CheckedWithinADay(state, now));
    state.set("CheckedDate_FirmUp", PlistValue(DateText(now + std::chrono::hours(2)))); // the future is not recent
    EXPECT_FALSE(scan::CheckedWithinADay(state, now));
    // Text that is no date, and years outside what the clock counts in nanoseconds.
    for (const char* text : {"2026x", "1677123123", "0000010100", "2262041200", "9999123123"}) {
        // A signed 64-bit count of nanoseconds from 1970 ends on 11 April 2262, so 2262041200 lies
        // just past it. Such text must be refused, not wrapped round to some other moment.
        state.set("CheckedDate_FirmUp", PlistValue(std::string(text)));
        EXPECT_FALSE(scan::CheckedWithinADay(state, now)) << text;
    }
}

class DeviceSettingsTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        QVScanControllerEnvironment env;
        // The device class asked for is ignored: whatever product is plugged in is served by a
        // QVDevCtlJ3960 that carries its product id. That lets one fixture play both the type 32
        // and the type 16 scanner.
        env.makeDevice = [](QVDeviceClass, uint16_t productId) {
            auto dev = std::make_unique<QVDevCtlJ3960>();
            dev->setProductID(productId);
            return std::unique_ptr<QVDevCtl>(std::move(dev));
        };
        Start(false, env);
    }
    // The revision is set before plugging in, so the arrival handled by Drain already sees it. The
    // returned reference points into the model owned by scanner and must not be used once scanner
    // is replaced.
    sim::SimJ3960Model& Plug(uint16_t productId, const char* revision = "0A00")
    {
        auto model = std::make_unique<sim::SimJ3960Model>(productId);
        model->SetRevision(revision);
        scanner = std::make_shared<sim::SimCmdBlockScanner>(productId, std::move(model));
        scanner->PlugInto(bus, 1, {4});
        Drain();
        return dynamic_cast<sim::SimJ3960Model&>(scanner->Model());
    }
    // A tool folder with its information file and, when wanted, its program.
    std::filesystem::path Tool(const PlistValue& info, bool program)
    {
        const std::filesystem::path bundle = home.path() / "tool/KyrQvFirmwareUpdate.app";
        std::filesystem::create_directories(bundle / "Contents/MacOS");
        platform::WritePlistFileAtomic(bundle / "Contents/Info.plist", info);
        if (program) {
            const auto exe = bundle / "Contents/MacOS/KyrQvFirmwareUpdate";
            // The temporary stream closes at the end of this statement, so the script is complete
            // before it can be run. Its single > keeps only the latest run's arguments.
            std::ofstream(exe) << "#!/bin/sh\necho \"$@\" > \"" << (home.path() / "tool/ran").string() << "\"\n";
            // A file made by ofstream has no execute permission; without this the program could
            // not be started.
            std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
        }
        return bundle;
    }
    // Either value set to 1 is enough to refuse the launch. The file is rewritten whole on each
    // call, so both settings must be given each time.
    void Wizard(long skip, long skipAll)
    {
        PlistValue w = PlistValue::MakeDictionary();
        w.set("SkipFirmwareUpdate", PlistValue(int64_t(skip)));
        w.set("SkipFirmwareUpdateAll", PlistValue(int64_t(skipAll)));
        platform::WritePlistFileAtomic(home.path() / "wizard.plist", w);
        controller->m_wizardPlistPath = [this] { return std::optional(home.path() / "wizard.plist"); };
    }
    // Replaces the whole state file: a key not asked for is absent afterwards, never left over
    // from an earlier call.
    void State(std::optional<std::chrono::system_clock::time_point> checked, bool batteryError)
    {
        PlistValue s = PlistValue::MakeDictionary();
        if (checked)
            s.set("CheckedDate_FirmUp", PlistValue(DateText(*checked)));
        if (batteryError)
            s.set("Err_Battery_FirmUp", PlistValue(int64_t(1)));
        // The controller itself names the file, so the test writes exactly where the code under
        // test reads. The folder may not exist yet.
        auto path = *controller->getKyrQvFirmwareUpdatePlistPath();
        std::filesystem::create_directories(path.parent_path());
        platform::WritePlistFileAtomic(path, s);
    }
    std::shared_ptr<sim::SimCmdBlockScanner> scanner;
    // Goes with scanner in the once-per-day test, which needs it to unplug; Plug does not set it.
    uint32_t location = 0;
};

TEST_F(DeviceSettingsTest, FirmwareToolDecisionAndLaunch)
{
    auto& model = Plug(0x13F4); // a kT300
    ASSERT_TRUE(controller->m_DeviceCtl && controller->m_DeviceCtl.load()->m_bDeviceCreated);
    PlistValue info = PlistValue::MakeDictionary();
    // Set by hand because ToolInfo writes only the type 16 key. 0B00 is newer than the plugged
    // 0A00 and there is no range, so the refusals below come from the settings, the date or the
    // battery.
    info.set("DeviceType32", PlistValue("KT300 0B00 xyz"));
    controller->m_firmwareToolBundle = Tool(info, true);
    const auto now = clock->WallNow();

    Wizard(0, 0);
    model.SetBattery(true, false, 80);
    State(std::nullopt, false);
    EXPECT_TRUE(controller->isLaunchFirmupdateTool(0x13F4));
    Wizard(1, 0);
    EXPECT_FALSE(controller->isLaunchFirmupdateTool(0x13F4));
    Wizard(0, 1);
    EXPECT_FALSE(controller->isLaunchFirmupdateTool(0x13F4));
    // Both skips are cleared again so that the next refusal can only come from the date.
    Wizard(0, 0);
    State(now - std::chrono::hours(2), false); // checked within a day
    EXPECT_FALSE(controller->isLaunchFirmupdateTool(0x13F4));
    State(now - std::chrono::hours(2), true); // unless the tool stopped for a low battery
    model.SetBattery(true, false, 40);        // then a kT300 at 40 % waits for the day to pass
    EXPECT_FALSE(controller->isLaunchFirmupdateTool(0x13F4));
    // The stamp and the battery error are unchanged since the last call, so the level alone turns
    // the answer from no to yes.
    model.SetBattery(true, false, 51);
    EXPECT_TRUE(controller->isLaunchFirmupdateTool(0x13F4));

    // The launch clears the two keys and passes the device type as the one argument.
    EXPECT_TRUE(controller->launchFirmupdateToolResult(0x13F4));
    PlistValue state;
    ASSERT_EQ(platform::ReadPlistFile(*controller->getKyrQvFirmwareUpdatePlistPath(), state), platform::PlistFileError::None);
    EXPECT_EQ(state.find("CheckedDate_FirmUp"), nullptr);
    EXPECT_EQ(state.find("Err_Battery_FirmUp"), nullptr);
    const auto ran = home.path() / "tool/ran";
    // The shell creates the file before echo writes to it, so waiting for its existence alone
    // could read it empty.
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(ran) && std::filesystem::file_size(ran) > 0; }));
    EXPECT_EQ(ReadFile(ran), "DeviceType32\n");
    // No tool program: nothing starts.
    controller->m_firmwareToolBundle = Tool(info, false);
    // Tool with program false writes no program but does not delete the one made earlier in the
    // same folder.
    std::filesystem::remove(controller->m_firmwareToolBundle / "Contents/MacOS/KyrQvFirmwareUpdate");
    EXPECT_FALSE(controller->launchFirmupdateToolResult(0x13F4));
}

TEST_F(DeviceSettingsTest, AttachLaunchesTheToolOncePerDay)
{
    // The tool offers 0B10 to revisions from 0A00 up to below 0B00; its stand-in notes each run.
    const std::filesystem::path bundle = Tool(ToolInfo("KT900 0B10 abc", "0B00", "0A00"), false);
    const auto ran = home.path() / "tool/runs";
    const auto exe = bundle / "Contents/MacOS/KyrQvFirmwareUpdate";
    // Appends, unlike the script Tool writes, so the file holds one line per run and the runs can
    // be counted.
    std::ofstream(exe) << "#!/bin/sh\necho \"$@\" >> \"" << ran.string() << "\"\n";
    std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
    controller->m_firmwareToolBundle = bundle;
    Wizard(0, 0);
    auto attach = [&](const char* revision) {
        if (scanner)
            bus.Unplug(location);
        // The removal must be handled before the next arrival, or the controller would see two
        // scanners at once.
        Drain();
        auto model = std::make_unique<sim::SimJ3960Model>(0x132B);
        model->SetRevision(revision);
        scanner = std::make_shared<sim::SimCmdBlockScanner>(0x132B, std::move(model));
        location = scanner->PlugInto(bus, 1, {4});
        Drain();
        EXPECT_TRUE(controller->m_DeviceCtl && controller->m_DeviceCtl.load()->m_bDeviceCreated);
    };
    // What the tool's runs wrote, once stopAt runs are seen or the wait is over.
    auto runs = [&](std::chrono::milliseconds wait, size_t stopAt) {
        // Real time, not the virtual clock: the script runs as a process of its own.
        const auto end = std::chrono::steady_clock::now() + wait;
        std::string text;
        while (std::chrono::steady_clock::now() < end) {
            text = std::filesystem::exists(ran) ? ReadFile(ran) : std::string();
            if (size_t(std::count(text.begin(), text.end(), '\n')) >= stopAt)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    };

    attach("0A50");
    EXPECT_EQ(runs(std::chrono::seconds(5), 1), "DeviceType16\n");
    attach("0900"); // below the range: no run
    // Asking for two runs when one is expected makes this wait the full 300 ms, so a wrong extra
    // run has time to show.
    EXPECT_EQ(runs(std::chrono::milliseconds(300), 2), "DeviceType16\n");
    // The tool noted its check an hour ago: no run until a day has passed.
    State(clock->WallNow() - std::chrono::hours(1), false);
    attach("0A50");
    EXPECT_EQ(runs(std::chrono::milliseconds(300), 2), "DeviceType16\n");
    // The stamp was at least one hour old, so it is now at least 24 hours old, and that counts as
    // a day passed.
    clock->Advance(std::chrono::hours(23));
    attach("0A50");
    EXPECT_EQ(runs(std::chrono::seconds(5), 2), "DeviceType16\nDeviceType16\n");
}

TEST_F(DeviceSettingsTest, BridgesUnderAHeldDeviceLock)
{
    auto& model = Plug(0x13F4);
    QVDevCtl* dev = controller->m_DeviceCtl;
    ASSERT_TRUE(dev && dev->m_bDeviceCreated);
    model.SetBattery(true, false, 8);
    uint32_t state = 99, level = 99;
    EXPECT_EQ(controller->getBatteryInfo(&state, &level), 0u);
    EXPECT_EQ(level, 8u);

    // Another holder of the device lock: the bridge waits for it and then goes on.
    const auto powerOffBefore = model.PowerOff();
    {
        QVDeviceLock held;
        ASSERT_EQ(QVDeviceLock::TryLock(dev->m_pobjQVUSBDriver, &held), 0u);
        // The bridge call below blocks this thread, so another one has to give the lock back.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            held.Unlock();
        });
        EXPECT_EQ(controller->setDeviceShouldSleep(true, 45, 0), 0u);
        // The thread uses held by reference and must end before held goes out of scope.
        release.join();
    }
    EXPECT_NE(model.PowerOff(), powerOffBefore); // the setting reached the device
    // Asked not to wait: busy at once, nothing sent.
    {
        QVDeviceLock held;
        ASSERT_EQ(QVDeviceLock::TryLock(dev->m_pobjQVUSBDriver, &held), 0u);
        const auto powerOff = model.PowerOff();
        // An unchanged total of virtual sleep shows that none of the three calls paused before
        // answering busy.
        const auto slept = clock->Slept();
        EXPECT_EQ(controller->setDeviceShouldSleep(false, 30, 0, false), kQVErrLockBusy);
        EXPECT_EQ(controller->setBatteryShouldSave(true, 5, 32, false), kQVErrLockBusy);
        EXPECT_EQ(controller->ResetPowerOffTimer(32, false), kQVErrLockBusy);
        EXPECT_EQ(clock->Slept(), slept);
        EXPECT_EQ(model.PowerOff(), powerOff);
    }
    EXPECT_EQ(controller->setBatteryShouldSave(true, 5, 32), 0u);
    EXPECT_EQ(controller->setBatteryShouldSave(true, 5, 16), 0u); // no kT900 open: nothing sent

    // The device closes while the bridge waits for its lock: 0xD0010003 and no command.
    {
        QVDeviceLock held;
        ASSERT_EQ(QVDeviceLock::TryLock(dev->m_pobjQVUSBDriver, &held), 0u);
        std::thread close([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            dev->m_bDeviceCreated = false;
        });
        // The lock stays held throughout this call, so the bridge must notice the closed device
        // without ever getting the lock.
        EXPECT_EQ(controller->ResetPowerOffTimer(32), kQVErrDeviceNotCreated);
        close.join();
        // Only the flag was changed, so setting it back is enough for the checks that follow; the
        // join comes first so the thread cannot clear it again.
        dev->m_bDeviceCreated = true;
    }
    // Restarting the power-off timer lets the device's poll report occupancy and sleep.
    auto* timerOwner = dynamic_cast<QVDevCtl7342*>(dev);
    ASSERT_TRUE(timerOwner);
    // Cleared first, so that finding it true afterwards proves this call set it.
    timerOwner->m_bPowerOffTimerReset = false;
    EXPECT_EQ(controller->ResetPowerOffTimer(32), 0u);
    EXPECT_TRUE(timerOwner->m_bPowerOffTimerReset);
    // Counters: the device turned off while the consumables window was open answers 25.
    controller->m_bManipulateWndDeviceTurnOff = true;
    EXPECT_EQ(controller->resetManipulateCount(2), 25u);
    controller->m_bManipulateWndDeviceTurnOff = false;
    int32_t count = -1;
    EXPECT_EQ(controller->getManipulateCount(4, &count), uint32_t(kParamErr));
}

} // namespace
} // namespace qv::test
