// The About and version windows opened from the tray through the coordinator, the texts of
// the version window's device fields, and the eScan notice setting of the About window.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/QVUIController.h"
#include "app/support/FakeDeviceState.h"
#include "app/support/RecordingScanJobPort.h"
#include "app/tray/QVMenuController.h"
#include "app/windows/WindowFactory.h"
#include "core/Localization.h"
#include "core/log/EventLog.h"
#include "core/services/ShellGlobals.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "platform/launch/DataFolders.h"
#include "platform/ocr/OcrLanguages.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/prefs/TrayWindowsFixture.h"
#include "app/coordinator/DeviceNames.h"
#include "ui/prefs/FileVersionTexts.h"
#include "ui/prefs/PrefsPictures.h"
#include "ui/prefs/PrefsWindowsRegistration.h"
#include "ui/prefs/QVAboutWndController.h"
#include "ui/prefs/QVEScanMessageSettingWndController.h"
#include "ui/prefs/QVFileVerWndController.h"

namespace {

using namespace qv;
using namespace qv::app;
using platform::PlistValue;
using test::TrayWindowsTest;

// Checks the pure text and picture rules first, on device dictionaries built by hand, and then the
// windows that use them. The window tests connect fake devices, trigger a menu action, fetch the
// controller from the coordinator by its window number and read its widgets. Through these tests
// runs the coordinator's shared monitor status: it is 0 when idle, 4 while the version or About
// window is up, and has to return to 0 before the next round can open a window.
UserInfo Device(int type, std::optional<int> level = std::nullopt, int status = 0)
{
    UserInfo d;
    d.emplace("Hardware Type", PlistValue(type));
    if (level) {
        d.emplace("kt300_battery_power", PlistValue(*level));
        d.emplace("kt300_battery_status", PlistValue(status));
    }
    return d;
}

TEST(FileVersionTexts, ConnectionFromTheUsbWord)
{
    // The high byte is the major number and the low byte is written in decimal, so 0x0110 gives 1
    // and 16, "USB 1.16". 0x1000 and 0x1FFF are the two ends of the network range; 0x2000 lies
    // just past it and has no text, like 0.
    const struct {
        int word;
        std::string text;
    } cases[] = {{0x0101, "USB 1.1"}, {0x0110, "USB 1.16"}, {0x0200, "USB 2.0"}, {0x1000, "Network"},
                 {0x1FFF, "Network"}, {0x2000, ""},         {0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::UsbTypeText(c.word), c.text) << std::hex << c.word;
}

TEST(FileVersionTexts, BatteryPictureStepsAndTexts)
{
    // The levels sit on the edges of the picture steps: 9 is still step 1 and 10 is step 2, 69 is
    // step 3 and 70 is step 4. The status picks the suffix: 1, 2 and 3 give "_N", while 0 and 4
    // give "_C" and add "(charging)" to the text.
    const struct {
        UserInfo device;
        std::optional<std::string> picture;
        std::string text;
    } cases[] = {
        {Device(32, 9, 1), "Battery_Remain_1_N", "9%"},
        {Device(32, 10, 1), "Battery_Remain_2_N", "10%"},
        {Device(32, 69, 3), "Battery_Remain_3_N", "69%"},
        {Device(32, 70, 2), "Battery_Remain_4_N", "70%"},
        {Device(32, 100, 2), "Battery_Remain_5_N", "100%"},
        {Device(172, 100, 0), "Battery_Remain_5_C", "100% (charging)"},
        {Device(32, 100, 4), "Battery_Remain_5_C", "100% (charging)"},
        {Device(32), std::nullopt, "-"},      // no level reported
        {Device(0, 50, 1), std::nullopt, "-"}, // no battery in this model
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::BatteryImageName(c.device), c.picture) << c.text;
        EXPECT_EQ(ui::BatteryText(c.device), c.text);
        // A name alone could point to nothing, so each expected name must also load as a real
        // picture.
        if (c.picture) {
            EXPECT_FALSE(ui::BatteryPicture(*c.picture).isNull());
        }
    }
}

TEST(FileVersionTexts, PageCountSerialAndModel)
{
    EXPECT_EQ(ui::ThousandSeparated(1234567, ","), "1,234,567");
    EXPECT_EQ(ui::ThousandSeparated(123, ","), "123");
    EXPECT_EQ(ui::ThousandSeparated(1234567, ""), "1234567");
    // The largest 32-bit unsigned value, which a signed conversion on the way would turn negative.
    EXPECT_EQ(ui::ThousandSeparated(4294967295u, "."), "4.294.967.295");

    UserInfo d = Device(16);
    // Device() sets no serial number, and a missing key reads as a dash instead of an empty field.
    EXPECT_EQ(ui::SerialNumberText(d), "-");
    d.emplace("Serial Number", PlistValue("A1B2"));
    EXPECT_EQ(ui::SerialNumberText(d), "A1B2");

    EXPECT_EQ(ui::ScannerTypeText(13), "Quorvane J850M");
    EXPECT_EQ(ui::ScannerTypeText(40), "Quorvane HW400");
    EXPECT_EQ(ui::ScannerTypeText(17), "");
    // One name a model: the notices and menus name it as the version window does, which
    // writes every family's model after the family's name.
    for (const auto& [type, name] : std::vector<std::pair<int, std::string>>{
             {0, "zk-7342RTW2M"}, {1, "zk-7342RTW3M"}, {2, "zk-7342RTWM"}, {10, "J840M"}, {12, "J840M"},
             {11, "J850M"}, {15, "J2740Mi"}, {40, "HW400"}}) {
        // A type without a name becomes an empty string here, so it fails the comparison instead
        // of throwing.
        EXPECT_EQ(app::CreateDeviceName(type).value_or(""), name) << type;
        EXPECT_EQ(ui::ScannerTypeText(type), "Quorvane " + name) << type;
    }
    EXPECT_EQ(ui::PowerTypeText(2), "Battery");
    EXPECT_EQ(ui::PowerTypeText(-1), std::nullopt);
}

TEST(FileVersionTexts, ApplicationRowJoinsTheBuildVersion)
{
    test::TempHome home;
    const auto dir = std::filesystem::path(home.path()) / "res";
    std::filesystem::create_directories(dir);
    // The files appear one at a time, so that each check sees one more source of the version:
    // first the executable alone, then Info.plist, then version.plist.
    const auto exe = dir / "exe";
    std::ofstream(exe) << "x";
    EXPECT_EQ(ui::ApplicationVersionRow(dir, exe), std::nullopt); // no version at all

    PlistValue info;
    info.set("CFBundleVersion", PlistValue("1.2.3"));
    // The stream is a temporary and closes at the end of the statement, so the file is complete on
    // disk before the next line reads it.
    std::ofstream(dir / "Info.plist") << info.toXml();
    auto row = ui::ApplicationVersionRow(dir, exe);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->version, "1.2.3");
    EXPECT_EQ(row->time.size(), 19u) << row->time; // "YYYY-MM-DD hh:mm:ss"

    PlistValue build;
    build.set("BuildVersion", PlistValue("45"));
    std::ofstream(dir / "version.plist") << build.toXml();
    EXPECT_EQ(ui::ApplicationVersionRow(dir, exe)->version, "1.2.3.45");
    // Both property lists are still there, so it is the missing executable alone that leaves no
    // row.
    EXPECT_EQ(ui::ApplicationVersionRow(dir, dir / "missing"), std::nullopt);
}

TEST(AboutWindowRules, EmailByVersionAndLanguage)
{
    // The first argument says whether this is the English-language version and the second is the
    // language id. In that version ids 0 and 2 hide the address and 11 shows it; outside it, id 0
    // shows it too.
    EXPECT_FALSE(ui::AboutShowsEmail(true, 0));
    EXPECT_FALSE(ui::AboutShowsEmail(true, 2));
    EXPECT_TRUE(ui::AboutShowsEmail(true, 11));
    EXPECT_TRUE(ui::AboutShowsEmail(false, 0));
}

TEST_F(TrayWindowsTest, VersionWindowFromTheHelpMenuOneAndTwoDevices)
{
    // The two rounds share one coordinator, so the second also proves that closing the window left
    // it ready to open again.
    for (const std::vector<int>& types : {std::vector<int>{0}, std::vector<int>{14, 40}}) {
        Connect(types);
        menu->helpAction(HelpRole::VersionInfo)->trigger();
        auto* w = dynamic_cast<ui::QVFileVerWndController*>(coordinator->getWindowController(26));
        ASSERT_TRUE(w && w->isWindowOpenning());
        EXPECT_EQ(coordinator->monitorStatus(), 4u);
        EXPECT_EQ(coordinator->windowType(), 26);
        ASSERT_FALSE(w->rows().empty());
        EXPECT_EQ(w->rows()[0].file, "Quorvane Manager");
        EXPECT_FALSE(w->rows()[0].version.empty());

        const bool two = types.size() == 2;
        // isVisibleTo asks whether the tab bar would show with its window, so the answer does not
        // depend on the window itself being on screen.
        EXPECT_EQ(w->deviceTabs()->tabBar()->isVisibleTo(w->window()), two);
        EXPECT_EQ(w->fieldText(0, "Model"), ui::ScannerTypeText(types[0]));
        EXPECT_EQ(w->fieldText(0, "Serial number"), "-");
        EXPECT_EQ(w->fieldText(0, "Power supply"), "AC adapter");
        if (two) {
            EXPECT_EQ(w->fieldText(1, "Model"), "Quorvane HW400");
            EXPECT_FALSE(w->deviceTabs()->tabText(0).isEmpty());
            EXPECT_FALSE(w->deviceTabs()->tabText(1).isEmpty());
            // Brings the second device's page forward, so that the picture saved below shows that
            // page.
            w->deviceTabs()->setCurrentIndex(1);
        }
        EXPECT_TRUE(test::ImageHasContent(
            test::SaveWindowShot(w->window(), two ? "FileVerWindow-two-devices" : "FileVerWindow-one-device")));

        // A second command while it is up opens nothing more.
        menu->helpAction(HelpRole::VersionInfo)->trigger();
        EXPECT_EQ(coordinator->monitorStatus(), 4u);

        w->window()->close(); // the close box
        EXPECT_FALSE(w->isWindowOpenning());
        EXPECT_EQ(coordinator->monitorStatus(), 0u);
        EXPECT_EQ(coordinator->windowType(), 0);
    }
}

TEST_F(TrayWindowsTest, VersionWindowWaitsForAnIdleStatus)
{
    Connect({0});
    // Any status other than 0 would do for a busy coordinator as far as this test shows; 3 is the
    // one the consumables window sets. The command must neither open the window nor overwrite that
    // status.
    coordinator->setMonitorStatus(3);
    menu->helpAction(HelpRole::VersionInfo)->trigger();
    EXPECT_FALSE(coordinator->getWindowController(26)->isWindowOpenning());
    EXPECT_EQ(coordinator->monitorStatus(), 3u);
}

TEST_F(TrayWindowsTest, AboutWindowAndItsEScanNoticeSetting)
{
    for (int support : {0, 1}) {
        // Set before Connect, so that the device is already known with this support value when the
        // About window opens.
        state.eScanSupport = support;
        Connect({0});
        menu->barAction(BarRole::About)->trigger();
        auto* about = dynamic_cast<ui::QVAboutWndController*>(coordinator->getWindowController(6));
        ASSERT_TRUE(about && about->isWindowOpenning());
        EXPECT_EQ(coordinator->monitorStatus(), 4u);
        EXPECT_EQ(coordinator->windowType(), 6);
        auto* button = about->window()->findChild<QPushButton*>("EScanSetting");
        EXPECT_EQ(button->isVisibleTo(about->window()), support != 0);
        // The expected value comes from the same rule and the live language globals, so the check
        // holds whatever language the tests run in.
        EXPECT_EQ(about->window()->findChild<QLabel*>("Email")->isVisibleTo(about->window()),
                  ui::AboutShowsEmail(g_bIsEnglishLanguageVersion, LANG_ID.load()));
        if (support == 0) {
            test::SaveWindowShot(about->window(), "AboutWindow");
            about->window()->close();
            EXPECT_EQ(coordinator->monitorStatus(), 0u);
            continue;
        }

        // Stored before the setting window opens, because the check box takes its first state from
        // key 131.
        coordinator->saveIntValueForMainConfigValue(1, 131);
        button->click();
        ui::QVEScanMessageSettingWndController* setting = about->eScanSetting();
        ASSERT_TRUE(setting->isWindowOpenning());
        EXPECT_TRUE(setting->checkBox()->isChecked());
        EXPECT_TRUE(about->coverView() != nullptr); // the About window is covered
        test::SaveWindowShot(setting->window(), "EScanMessageSetting");

        // No close while the setting is up.
        EXPECT_FALSE(about->window()->close());
        EXPECT_TRUE(about->isWindowOpenning());
        EXPECT_EQ(coordinator->monitorStatus(), 4u);

        // Each click writes the setting; the close box keeps it.
        setting->checkBox()->click();
        EXPECT_EQ(coordinator->readIntValueFromMainConfigWithKey(131), 0);
        // The value has gone from 1 to 0 above; these two clicks take it to 1 and back to 0, so a
        // write that merely stored 0 once would not explain an unticked box at the end.
        setting->checkBox()->click();
        setting->checkBox()->click();
        EXPECT_EQ(coordinator->readIntValueFromMainConfigWithKey(131), 0);
        setting->window()->close();
        EXPECT_FALSE(setting->isWindowOpenning());
        EXPECT_EQ(about->coverView(), nullptr);
        EXPECT_EQ(coordinator->readIntValueFromMainConfigWithKey(131), 0);

        // The next opening shows the stored value.
        button->click();
        EXPECT_FALSE(setting->checkBox()->isChecked());
        // The setting has to go first, since the About window refuses to close while it is up.
        setting->window()->close();

        about->window()->findChild<QPushButton*>("OKButton")->click();
        EXPECT_FALSE(about->isWindowOpenning());
        EXPECT_EQ(coordinator->monitorStatus(), 0u);
        EXPECT_EQ(coordinator->windowType(), 0);
    }
}

// What the About window lists beside its picture and link: the name and version, and the
// OCR engine's credit and the companion application's line only when each is there.
TEST_F(TrayWindowsTest, AboutWindowNamesTheApplicationAndItsOcrParts)
{
    namespace fs = std::filesystem;
    const fs::path tessdata = home.path() / "tessdata";
    fs::create_directories(tessdata);
    // Points the OCR engine at the temporary folder, overwriting any value from the environment,
    // so that language files installed on the machine cannot change the result.
    setenv("TESSDATA_PREFIX", tessdata.c_str(), 1);
    const fs::path companion = platform::DataHomeFolder() / "applications" / "com.quorvane.OCRCompanion.desktop";
    // The round without the files has to come first: the second writes them and nothing here
    // removes them again.
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        // Drops the handle of the round before, so that the load below looks at the folder afresh.
        platform::releaseOCRHandle();
        if (installed) {
            // An engine language file: a table of contents with one entry inside the file.
            std::string bytes(300, '\0');
            const uint32_t count = 24;
            std::memcpy(bytes.data(), &count, 4);
            for (int i = 0; i < 24; ++i) {
                // The table takes 4 bytes for the count and 24 offsets of 8 bytes, so it ends at 4
                // + 192 = 196. The first entry starts right there, inside the 300 bytes; the
                // others are -1, meaning absent.
                const int64_t offset = i == 0 ? 4 + 8 * 24 : -1;
                std::memcpy(bytes.data() + 4 + 8 * i, &offset, 8);
            }
            test::WriteFile(tessdata / "eng.traineddata", bytes);
            test::WriteFile(companion, "[Desktop Entry]\nType=Application\nName=OCR Companion\nExec=/bin/true\n");
        }
        platform::loadOCRHandleModule();
        Connect({0});
        menu->barAction(BarRole::About)->trigger();
        auto* about = dynamic_cast<ui::QVAboutWndController*>(coordinator->getWindowController(6));
        ASSERT_TRUE(about && about->isWindowOpenning());
        QWidget* w = about->window();
        // True only for a label that exists, would show with the window and has text, so a missing
        // label and a hidden one both count as not shown.
        auto shown = [w](const char* name) {
            auto* label = w->findChild<QLabel*>(name);
            return label && label->isVisibleTo(w) && !label->text().isEmpty();
        };
        EXPECT_TRUE(shown("AppName"));
        EXPECT_EQ(w->findChild<QLabel*>("AppName")->text().toStdString(), LocalizedString("KyrQvMon"));
        ASSERT_TRUE(shown("AppVersion"));
        const QString version = w->findChild<QLabel*>("AppVersion")->text();
        EXPECT_TRUE(version.contains(QRegularExpression("[0-9]+\\.[0-9]+"))) << version.toStdString();
        // A "%@" left over would mean that the version was never put into the localized pattern.
        EXPECT_FALSE(version.contains("%@"));
        EXPECT_EQ(shown("EngineCredit"), installed);
        EXPECT_EQ(shown("ProductText"), installed);
        test::ExpectKeyboardReachable(w);
        test::SaveWindowShot(w, installed ? "AboutWindow-ocr-installed" : "AboutWindow-plain");
        w->findChild<QPushButton*>("OKButton")->click();
        EXPECT_FALSE(about->isWindowOpenning());
    }
    // The handle and the variable belong to the whole process, so both are undone for the tests
    // that run after this one.
    platform::releaseOCRHandle();
    unsetenv("TESSDATA_PREFIX");
}

} // namespace
