// Device creation of the J2180 and J2180i on the simulated scanner: the firmware check,
// the identity, the connection event, and the button poll's hand-over to the controller.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/support/FakeCoreServices.h"
#include "support/RecordingMonitorBridge.h"
#include "tests/drivers/j2180/J2180Fixture.h"

namespace qv::test {
namespace {

template <uint16_t ProductId>
class J2180CreateT : public J2180TestT<ProductId> {
protected:
    void SetUp() override
    {
        J2180TestT<ProductId>::SetUp();
        this->Open();
    }
    // Stops at the first non-zero code, so creation is reached only when the condition check
    // returned 0.
    QVResult Create()
    {
        const QVResult r = this->dev->DoCheckDeviceCondition();
        return r ? r : this->dev->DoCreateDevice();
    }
};

using J2180Create = J2180CreateT<0x1200>;
using J2180iCreate = J2180CreateT<0x1447>;

TEST_F(J2180Create, FirmwareOutcomes)
{
    struct Case {
        const char* name;
        bool main;
        const char* deviceRevision;
        const char* file; // null: no file
        bool stuck;
        QVResult result;
        int downloads;
        const char* note; // the last word of the check in the trace (null: not checked)
    };
    const Case cases[] = {
        {"main firmware of the file's revision: not sent", true, "0A12", "2180_0A12.nal", false, 0, 0,
         "Exit Function(not send)"},
        {"a newer file: sent", true, "0A12", "2180_0A13.nal", false, 0, 1, "Exit Function(send)"},
        {"from the boot program", false, "0A12", "2180_0A12.nal", false, 0, 1, "Exit Function(send)"},
        {"a J2180i file is not this model's", true, "0A12", "2180i_0B00.nal", false, 0, 0, nullptr},
        {"stuck in the boot program", false, "0A12", "2180_0A12.nal", true, 0x10009, 10, "retry 10 (STATUS ROM)"},
        {"no file, main firmware: kept", true, "0A12", nullptr, false, 0, 0, nullptr},
        {"no file, boot program: fails", false, "0A12", nullptr, false, 0xD004000D, 0, nullptr},
    };
    // Scans the whole trace and keeps the latest matching entry, leaving out the start and end
    // lines. The 32 is the length of the prefix "QVDevCtlJ2180::DownloadFirmware " including its
    // space, so both must change together.
    const auto lastNote = [&] {
        std::string last;
        for (const auto& r : Ring(0xFFF0))
            if (r.text.rfind("QVDevCtlJ2180::DownloadFirmware ", 0) == 0 && r.text.find(" start") == std::string::npos &&
                r.text.find(" end") == std::string::npos)
                last = r.text.substr(32);
        return last;
    };
    int n = 0;
    for (const Case& c : cases) {
        // A numbered folder per row keeps a file written for an earlier row from being picked up,
        // which the two "no file" rows depend on.
        const auto folder = firmware / std::to_string(n++);
        std::filesystem::create_directories(folder);
        escape::SetFirmwareFolder(folder);
        if (c.file) {
            const std::string name = c.file;
            // The four characters before ".nal" are the revision: "2180_0A13.nal" has 13
            // characters, so the cut starts at 5 and gives "0A13".
            WriteFirmwareFile(folder / name, name.substr(name.size() - 8, 4));
        }
        Model().PowerCycle();
        Model().SetMainFirmware(c.main);
        Model().SetRevision(c.deviceRevision);
        Model().SetStuckInBoot(c.stuck);
        const int before = Model().Downloads();
        EXPECT_EQ(dev->DownloadFirmware(), c.result) << c.name;
        EXPECT_EQ(Model().Downloads() - before, c.downloads) << c.name;
        if (c.note) {
            EXPECT_EQ(lastNote(), c.note) << c.name;
        }
    }
    Model().SetStuckInBoot(false);
    // This looks at the newest 20000 event, so it depends on the table ending with a row that
    // fails.
    EXPECT_EQ(LevelOfLast(20000), "ERR");

}

TEST_F(J2180Create, IdentityAndConnectionEvent)
{
    Model().SetMainFirmware(true);
    std::array<uint8_t, 256> e{};
    e[0x26] = 0x11, e[0x3D] = 1, e[0x30] = 4;
    e[0x60] = 26, e[0x61] = 1, e[0x62] = 2;
    e[0x7F] = 0x10;
    e[0xBE] = 7;
    // Each byte from 0xBF up holds its own index. The counter is an int because a uint8_t would
    // wrap from 255 to 0 and the loop would never end.
    for (int i = 0xBF; i < 256; ++i)
        e[size_t(i)] = uint8_t(i);
    Model().SetEeprom(e);
    ASSERT_EQ(Create(), 0u);
    EXPECT_EQ(EventIds(), (std::vector<uint32_t>{20000, 1001}));
    // The explicit length of 4 reads the field without relying on a terminating zero.
    EXPECT_EQ(std::string(dev->m_stProp.FIRMWARE_REVISION, 4), "0B01");
    EXPECT_EQ(dev->m_stProp.DEVICEINFOMATION, 1);
    // The waiting record is cleared and committed, so the next creation writes the short form.
    EXPECT_EQ(Model().CommittedEeprom()[0xBE], 0);
    EXPECT_EQ(J2180([](sim::SimJ2180Part& j) { return j.jobEnds; }), 1);
    ASSERT_EQ(Create(), 0u);
    // The same call reported 1001 the first time; with byte 0xBE now 0 it ends with 100 instead.
    EXPECT_EQ(EventIds().back(), 100u);
}

TEST_F(J2180Create, IdentityMatrix)
{
    // Rows one and three use the same J2180i text and differ only in the firmware flag: the boot
    // program accepts it, the main firmware refuses it. The texts are padded with spaces to 16
    // characters.
    struct Case {
        const char* name;
        bool main;
        const char* product;
        QVResult result;
    } cases[] = {
        {"boot program, any id", false, "Quorvane J2180i ", 0},
        {"J2180 text", true, "Quorvane J2180  ", 0},
        {"J2180i text on a J2180", true, "Quorvane J2180i ", 0xD0040002},
        {"another model", true, "Quorvane J620   ", 0xD0040002},
    };
    for (const Case& c : cases) {
        Model().SetMainFirmware(c.main);
        Model().SetProductText(c.product);
        EXPECT_EQ(dev->DoCheckDeviceCondition(), c.result) << c.name;
    }
}

TEST_F(J2180iCreate, IdentityOfTheJ2180i)
{
    Model().SetMainFirmware(true);
    EXPECT_EQ(dev->DoCheckDeviceCondition(), 0u);
    Model().SetProductText("Quorvane J2180  ");
    EXPECT_EQ(dev->DoCheckDeviceCondition(), 0xD0040002u);
}

// The controller's side of a button press.
class ButtonController : public FakeScanServices {
public:
    // The comma operator counts the call and then returns 0, so the device code sees success.
    uint32_t scanClick(QVDevCtl*) override { return ++clicks, 0; }
    uint32_t scanClickForAutoFeed(QVDevCtl*) override { return ++autoFeeds, 0; }
    int continueScanWndOpenning() override { return continueOpen; }
    // A borrowed pointer, null until a test sets it; the fixture's device stays the owner.
    QVDevCtl* activeDeviceCtl() override { return active; }
    int clicks = 0, autoFeeds = 0, continueOpen = 0;
    QVDevCtl* active = nullptr;
};

class WindowUI : public FakeUIController {
public:
    // Only kind 11 yields the window number; any other kind gets -1.
    int getScanIntValueWithType(int kind) override { return kind == 11 ? window : -1; }
    int window = 0;
};

template <uint16_t ProductId>
class J2180ButtonT : public J2180CreateT<ProductId> {
protected:
    void SetUp() override
    {
        J2180CreateT<ProductId>::SetUp();
        this->RunMainFirmwareOnUsbPower();
        this->clock->Advance(std::chrono::seconds(100));
    }
    ButtonController controller;
    WindowUI ui;
    RecordingMonitorBridge monitor;
};

using J2180Button = J2180ButtonT<0x1200>;
using J2180iButton = J2180ButtonT<0x1447>;

TEST_F(J2180Button, LongPressAsksTheLongPage)
{
    Model().SetAdf(false, false, true);
    Model().WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { j.longPress = true; });
    bool pressed = false;
    ASSERT_EQ(dev->DoButtonDectect(&pressed), 0u);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(controller.clicks, 1);
    EXPECT_TRUE(dev->m_bButtonPressed);
    EXPECT_EQ(dev->m_ulButtonPressTime, 0u); // the poll empties the latch
}

// Same input as the J2180 test above, but here the press is reported without m_bButtonPressed
// being set.
TEST_F(J2180iButton, LongPressScansTheUsualPage)
{
    Model().SetAdf(false, false, true);
    Model().WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { j.longPress = true; });
    bool pressed = false;
    ASSERT_EQ(dev->DoButtonDectect(&pressed), 0u);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(dev->m_bButtonPressed);
}

TEST_F(J2180Button, ContinueScanWindow)
{
    // With the button down, windows 14 and 16 each send one "bacs" message and window 3 sends
    // none. Without it, a sheet in window 14 starts one automatic feed, the only row that reports
    // a press.
    struct Case {
        int window;
        bool button;
        int sheets;
        size_t bacs;
        int autoFeeds;
        bool pressed;
    } cases[] = {{14, true, 0, 1, 0, false}, {16, true, 0, 1, 0, false}, {3, true, 0, 0, 0, false},
                 {14, false, 1, 0, 1, true}, {14, false, 0, 0, 0, false}};
    controller.continueOpen = 1;
    controller.active = dev.get();
    for (const Case& c : cases) {
        ui.window = c.window;
        Model().SetAdf(false, false, c.button);
        Model().LoadSheets(c.sheets);
        const size_t bacsBefore = monitor.Of("bacs").size();
        const int feedsBefore = controller.autoFeeds;
        // Starts as true so that a row expecting false passes only if the poll writes the flag
        // itself.
        bool pressed = true;
        ASSERT_EQ(dev->DoButtonDectect(&pressed), 0u);
        EXPECT_EQ(monitor.Of("bacs").size() - bacsBefore, c.bacs) << c.window << c.button;
        EXPECT_EQ(controller.autoFeeds - feedsBefore, c.autoFeeds) << c.window << c.button;
        EXPECT_EQ(pressed, c.pressed) << c.window << c.button;
        clock->Advance(std::chrono::seconds(5)); // past the latch
    }
    // While the continue window is open, no button row may turn into an ordinary scan click.
    EXPECT_EQ(controller.clicks, 0);
}

TEST_F(J2180Button, LampAndPaper)
{
    // The lamp refuses for a while, then lights: asked every 100 ms, not back to back.
    Model().ScriptFault({sim::SimEscapeFault::Kind::kNak, 0xD0, 1, sim::SimEscapeFault::At::kFinalStatus, 0x20});
    Model().ScriptFault({sim::SimEscapeFault::Kind::kNak, 0xD0, 2, sim::SimEscapeFault::At::kFinalStatus, 0x20});
    const auto start = clock->Now();
    EXPECT_EQ(dev->DoTryLampOn(), 0u);
    // Two refusals cost two waits of 100 ms and the third try succeeds at once. The exact
    // comparison works because the clock is simulated.
    EXPECT_EQ(clock->Now() - start, std::chrono::milliseconds(200));
    // No paper on the first sheet fails; on a later one it ends the job.
    Model().LoadSheets(0);
    bool first = true, end = false;
    EXPECT_EQ(dev->DoLoadPaper(&first, &end), kQVErrNoPaper);
    first = false;
    // The end of the paper comes back as success, so a caller has to look at the end flag and not
    // only at the code.
    EXPECT_EQ(dev->DoLoadPaper(&first, &end), 0u);
    EXPECT_TRUE(end);
}

} // namespace
} // namespace qv::test
