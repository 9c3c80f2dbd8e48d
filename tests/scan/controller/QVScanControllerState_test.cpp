// The record's rules: the occupancy predicates and accessors over the slot-1 object's
// flags, the switch of the active device with its settings family, and a construct that
// fails before anything is published.
#include "scan/ScanControllerFixture.h"

#include "devicectl/FakeDevCtl.h"
#include "settings/NConfigMethods.h"

namespace qv::test {
namespace {

// A slot-1 object with the flags of one row.
struct Slot1 {
    // The rows are positional, so the order of these fields matters. Slot1{16, 1, true, true,
    // false, false, false, false, false} is an open type 16 on USB whose occupied flag is set
    // without any flag saying by whom.
    uint8_t type;
    int connect;  // 1 USB, 2 Wi-Fi
    bool open;
    bool occupied, byWifi, byTool, byCloudTool, byCloud, cloudEnabled;
};

struct PredicateCase {
    const char* name;
    // With no value the controller's slot stays null for that row.
    std::optional<Slot1> slot1;
    // These are inputs and the next line holds the expected answers. Both are plain bools in one
    // positional row, so a value too few shifts the rest without a type error.
    bool wifiMobile, wifiTool, wifiCloudTool; // the controller's Wi-Fi occupancy flags
    // mobile, wifi, tool, cloud tool, cloud enabled (ignoring occupancy), cloud occupied, connect kind
    bool mobile, wifi, tool, cloudTool, cloudEnabled, cloudOccupied;
    // 0 for an empty slot or a closed object, otherwise the connect value of the open one.
    int connectKind;
};

class PredicateTest : public ScanControllerTest {
protected:
    // Replacing dev destroys the previous object while the controller may still point to it, so a
    // caller that places a second one clears m_DeviceCtl first. Only the slot is set; the active
    // device stays as it was.
    void Place(const Slot1& s)
    {
        dev = std::make_unique<FakeDevCtl>();
        dev->m_ucHardWareType = s.type;
        dev->m_iConnectType = s.connect;
        dev->m_bDeviceCreated = s.open;
        dev->m_bOccupied = s.occupied;
        dev->m_bOccupiedByWifi = s.byWifi;
        dev->m_bOccupiedByTool = s.byTool;
        dev->m_bOccupiedByCloudTool = s.byCloudTool;
        dev->m_bOccupiedByCloud = s.byCloud;
        dev->m_bCloudEnabled = s.cloudEnabled;
        controller->m_DeviceCtl = dev.get();
    }
    void TearDown() override
    {
        // The fixture owns both fake devices and the controller has only raw pointers to them.
        // These are cleared before the base takes the controller down, so that it does not touch
        // or release objects it does not own. The check covers a test that never got a controller.
        if (controller) {
            controller->m_DeviceCtl = nullptr;
            controller->m_DeviceCtl2 = nullptr;
            g_pobjActiveDeviceCtl = nullptr;
        }
        ScanControllerTest::TearDown();
    }
    std::unique_ptr<FakeDevCtl> dev;
    std::unique_ptr<FakeDevCtl> dev2;
};

TEST_F(PredicateTest, OccupancyPredicatesFollowTheSlotOneObject)
{
    // An open object answers from its own flags and hides the controller's: the J2740 row has all
    // three Wi-Fi flags set and still expects false. An empty or closed slot falls back to the
    // controller's flags, but isWIFIOccupy stays false even then. The owner flags count only
    // together with the occupied flag, whereas cloud occupancy does not need it, as the
    // cloud-enabled row shows.
    const PredicateCase cases[] = {
        {"empty slot, no Wi-Fi flags", std::nullopt, false, false, false, false, false, false, false, false, false, 0},
        {"empty slot answers the Wi-Fi flags", std::nullopt, true, true, true, true, false, true, true, false, false, 0},
        {"closed kT900 answers the Wi-Fi flags", Slot1{16, 1, false, true, true, true, true, true, true}, true, false,
         false, true, false, false, false, false, false, 0},
        {"kT900 on USB occupied by a mobile", Slot1{16, 1, true, true, false, false, false, false, false}, false,
         false, false, true, false, false, false, false, false, 1},
        {"kT300 occupied over Wi-Fi and by tools", Slot1{32, 1, true, true, true, true, true, false, false}, false,
         false, false, true, true, true, true, false, false, 1},
        {"occupied flag alone is needed", Slot1{32, 1, true, false, true, true, true, false, false}, false, false,
         false, false, false, false, false, false, false, 1},
        {"J2740 is never mobile-occupied", Slot1{14, 1, true, true, true, true, false, false, false}, true, true,
         true, false, false, false, false, false, false, 1},
        {"kT900 on Wi-Fi is not USB-occupied", Slot1{16, 2, true, true, true, true, true, false, false}, false, false,
         false, false, false, false, false, false, false, 2},
        {"cloud-enabled and cloud-occupied kT900", Slot1{16, 1, true, false, false, false, false, true, true}, false,
         false, false, false, false, false, false, true, true, 1},
        {"cloud flags of a type that is not cloud-capable", Slot1{2, 1, true, true, true, true, true, true, true},
         false, false, false, false, false, false, false, false, false, 1},
    };
    Start();
    for (const PredicateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every row: a row without an object must not see the one before it, and Place
        // is about to destroy that one.
        controller->m_DeviceCtl = nullptr;
        if (c.slot1)
            Place(*c.slot1);
        // Written in every row, so no flag carries over from the row before.
        controller->m_bIsMobileOccupyOfWifi = c.wifiMobile;
        controller->m_bIsToolOccupyOfWifi = c.wifiTool;
        controller->m_bIsQvCloudToolOccupyOfWiFi = c.wifiCloudTool;
        EXPECT_EQ(controller->isMobileOccupy(), c.mobile);
        EXPECT_EQ(controller->isWIFIOccupy(), c.wifi);
        EXPECT_EQ(controller->isToolOccupy(), c.tool);
        EXPECT_EQ(controller->isQvCloudToolOccupy(), c.cloudTool);
        EXPECT_EQ(controller->isDeviceQvCloudEnabledIgnorOccupied(), c.cloudEnabled);
        EXPECT_EQ(controller->isDeviceQvCloudOccupied(), c.cloudOccupied);
        EXPECT_EQ(controller->getScannnerConnectStatusUSBorWIFI(), c.connectKind);
    }
}

TEST_F(PredicateTest, AccessorsOfTheJob)
{
    Start();
    // In the row {14, 0, 2, 2} no type was requested, so the settings' mode 2 is the answer. In
    // {31, 1, 1, 2} both inputs are 1 and the answer is still 2, because the hardware type decides
    // alone.
    struct {
        uint8_t type;
        uint32_t last;
        int32_t settingsMode;
        uint32_t expected;
    } scanTypes[] = {
        {1, 1, 2, 1},    // sheet-fed: the last requested type
        {14, 0, 2, 2},   // not requested: the settings' mode
        {14, 0, 1, 1},
        {31, 1, 1, 2},   // J2180 family: always front only
        {40, 1, 1, 2},   // overhead scanner: likewise
        {156, 1, 1, 1},  // a pair code
    };
    for (const auto& c : scanTypes) {
        controller->m_ucHardWareType = c.type;
        controller->m_lastScanType = c.last;
        controller->m_ScanningSettingForQVCrop.iScanMode = c.settingsMode;
        EXPECT_EQ(controller->getLastScanType(), c.expected) << int(c.type);
    }

    // A reference into the controller, so the values set here are the ones setCropModeForQVCrop
    // works on.
    QV_SCANNING_SETTING& s = controller->m_ScanningSettingForQVCrop;
    s = {};
    s.iContentsCorrection = 3;
    s.iBookDivideType = 1;
    // The settings were zeroed just before, so any write by the refused mode would show up as a
    // non-zero field.
    controller->setCropModeForQVCrop(2); // not a mode: nothing changes
    EXPECT_EQ(s.iDoContentsCorrection, 0);
    EXPECT_EQ(s.iCropModeForPlist, 0);
    controller->setCropModeForQVCrop(1);
    // Mode 1 with a book divide type turns on the book correction and leaves the multi correction
    // off.
    EXPECT_EQ(std::tie(s.iDoContentsCorrection, s.iBookPreCorrection, s.iMultiPreCorrection, s.iCropModeForPlist),
              std::make_tuple(1, 1, 0, 3));
    s.iMultiCrop = 1;
    // Runs on what mode 1 left behind. The book correction therefore has to be switched back from
    // 1 to 0, not merely left unset, while iMultiCrop now turns on the multi correction.
    controller->setCropModeForQVCrop(0);
    EXPECT_EQ(std::tie(s.iBookPreCorrection, s.iMultiPreCorrection, s.iCropModeForPlist), std::make_tuple(0, 1, 1));

    // Whether a poll may report USB errors: the UI's monitor status as last published.
    const struct {
        int status;
        // Being busy matters only in some states: it blocks status 0 but not status 3, while 6 and
        // 7 refuse even when nothing is running.
        bool busy;
        bool expected;
    } usbError[] = {{0, false, true}, {0, true, false}, {3, true, true}, {5, false, true}, {6, false, false},
                    {7, false, false}};
    for (const auto& c : usbError) {
        controller->monitorStatusChanged(c.status, 0);
        controller->m_bScanOrProcessing = c.busy;
        EXPECT_EQ(controller->checkManagerStatusCanExecUSBError(), c.expected) << c.status;
    }
}

TEST_F(PredicateTest, ChangeActiveDeviceAnswersAndSwitchesTheSettingsFamily)
{
    // Only the addresses of these two values are compared, to tell which family is current. They
    // are locals, so the globals that point to them are cleared at the end of the test.
    platform::PlistValue sheetFed, overhead;
    settings::gPropertyListJ2XXX = &sheetFed;
    settings::gPropertyListW730 = &overhead;
    // Starts on the sheet-fed family, so that the first switch to the overhead one is visible.
    settings::gPropertyList = &sheetFed;
    Start();
    dev2 = std::make_unique<FakeDevCtl>();
    dev2->m_ucHardWareType = 40;

    // No overhead scanner: 3 at once, the settings stay.
    ui.deviceListType = 40;
    // The device exists by now but is not in the second slot, so the controller cannot find it.
    EXPECT_EQ(controller->changeActiveDevice(40), 3);
    EXPECT_EQ(settings::gPropertyList, &sheetFed);

    // Attached but not open: 3 after the switch, no "Main Device Series".
    controller->m_DeviceCtl2 = dev2.get();
    // The same answer 3 as before, yet this time the settings have moved: a non-zero answer does
    // not mean that nothing was changed.
    EXPECT_EQ(controller->changeActiveDevice(40), 3);
    EXPECT_EQ(settings::gPropertyList, &overhead);
    EXPECT_TRUE(ui.saved.empty());

    // Open: switched, with "Main Device Series" 1.
    dev2->m_bDeviceCreated = true;
    EXPECT_EQ(controller->changeActiveDevice(40), 0);
    EXPECT_EQ(g_pobjActiveDeviceCtl.load(), dev2.get());
    EXPECT_EQ(controller->m_ucHardWareType, 40);
    // Exactly one entry, which also shows that the two failed attempts above saved nothing.
    EXPECT_EQ(ui.saved, (std::vector<std::pair<int, int>>{{101, 1}}));

    // A kT900 on USB occupied by a mobile: 162, the active device stays.
    Place({16, 1, true, true, false, false, false, false, false});
    // The list now shows a pair code while the request below names the single type 16, the type
    // held in slot 1.
    ui.deviceListType = 156;
    // The refusal comes after the settings switch: the family is sheet-fed again although the
    // overhead scanner is still the active device.
    EXPECT_EQ(controller->changeActiveDevice(16), 162);
    EXPECT_EQ(g_pobjActiveDeviceCtl.load(), dev2.get());
    EXPECT_EQ(settings::gPropertyList, &sheetFed);

    // Only the occupied flag changes, so the success of the same request shows that this flag
    // alone caused the 162.
    dev->m_bOccupied = false;
    EXPECT_EQ(controller->changeActiveDevice(16), 0);
    EXPECT_EQ(g_pobjActiveDeviceCtl.load(), dev.get());
    EXPECT_EQ(controller->m_ucHardWareType, 16);
    EXPECT_EQ(ui.saved.back(), (std::pair<int, int>{101, 0}));

    // Another type than slot 1 holds, or no slot at all: 3, nothing else.
    const size_t saves = ui.saved.size();
    // Slot 1 holds type 16, so 32 finds no match there, and 99 belongs to neither slot.
    EXPECT_EQ(controller->changeActiveDevice(32), 3);
    EXPECT_EQ(controller->changeActiveDevice(99), 3);
    EXPECT_EQ(ui.saved.size(), saves);
    EXPECT_EQ(g_pobjActiveDeviceCtl.load(), dev.get());

    settings::gPropertyList = nullptr;
    settings::gPropertyListJ2XXX = nullptr;
    settings::gPropertyListW730 = nullptr;
}

TEST(ScanControllerConstruct, AFailingConstructPublishesNothing)
{
    // Declared before the controllers, so the home folder and the bus outlive both of them.
    TempHome home;
    platform::usb::VirtualUsbBus bus;
    QVScanControllerEnvironment env;
    env.bus = &bus;
    env.watchSessionAndNetwork = false;
    // Fails without writing the type, which makes construct stop with this same code.
    env.readDeviceType = [](uint8_t*) { return QVResult(0xC0000001); };
    {
        QVScanController controller(env);
        EXPECT_EQ(controller.construct(), 0xC0000001u);
        // The checks run while the failed controller still exists, so they show that construct
        // left the globals empty and not that the destructor cleared them.
        EXPECT_EQ(g_pScanController.load(), nullptr);
        EXPECT_EQ(g_pScanControllerServices, nullptr);
        EXPECT_EQ(g_Lock, nullptr);
        EXPECT_FALSE(controller.m_bButtonDetectorThreadActive);
        EXPECT_FALSE(controller.m_bIsUSBInit);
    }
    // A stored type outside the accepted set starts with the default type.
    env.readDeviceType = nullptr;
    env.startButtonDetector = false;
    {
        QVScanController controller(env);
        // Taken before construct, so the comparison does not depend on which default the
        // controller uses. If 77 were accepted, the type would differ from it.
        const uint8_t initial = controller.m_ucHardWareType;
        settings::NConfigMethods::SetDeviceType(77);
        EXPECT_EQ(controller.construct(), 0u);
        EXPECT_EQ(controller.m_ucHardWareType, initial);
        EXPECT_EQ(g_pScanController.load(), &controller);
    }
    // The controller has left its scope here, so its destructor must have withdrawn the pointer
    // and the lock that the successful construct published.
    EXPECT_EQ(g_pScanController.load(), nullptr);
    EXPECT_EQ(g_Lock, nullptr);
}

} // namespace
} // namespace qv::test
