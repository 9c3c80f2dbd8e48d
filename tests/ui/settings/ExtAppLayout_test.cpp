// The scan-settings window laid out by the application mode: extension applications whose
// information files fix settings (control off, fixed value shown, the profile's value saved
// unchanged) or hide tabs, an unreadable one leaving the registry with a notice, the
// normal layout coming back, listed applications that take one file format only, and a
// picture of a window with fixed values.
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "settings/ConfigKinds.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "support/WindowShot.h"
#include "ui/settings/AppSettingView.h"
#include "ui/settings/CompressionView.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/SaveFolderSettingView.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;
using settings::NConfigMethods;
using ui::QVMainWndController;

// A test writes the store first and opens the window on it afterwards, since the layout under test
// is decided from what is stored at opening.
class ExtAppLayout : public SettingsWindowTest {
protected:
    PlistValue App(const std::string& id, int command, const std::optional<PlistDictionary>& info)
    {
        return ExtApp(id, command, info);
    }
    static void StoreWith(int type, const std::map<uint32_t, long>& values, PlistArray registry, PlistArray listed = {})
    {
        StoreWithApps(type, values, std::move(registry), std::move(listed));
    }
    // The host has to report the device before openWindow() runs, so the type goes into all three
    // places first. Tests write the profile for the same type; otherwise the window would open on
    // another device's settings.
    QVMainWndController& OpenOn(int type)
    {
        QVMainWndController& w = Make();
        host->mainConfig[102] = type;
        host->activeType = type;
        // Types 40 to 149 get -1 here and the others their own number: 32 stays 32, 40 becomes -1.
        host->slot1Type = type < 40 || type >= 150 ? type : -1;
        // A function that returns a value cannot use ASSERT_EQ, so a failed opening is only
        // recorded and the test runs on.
        EXPECT_EQ(w.openWindow(), 0);
        Expand(w);
        return w;
    }
    // The application at registry record n chosen as the user would.
    static uint32_t Choose(QVMainWndController& w, int n)
    {
        // The pop-up's numbers are one above m_iCurrentAppID: choosing 1 gives current application
        // 0. Registry records come after the GetAppListCount(true) entries, so record 1 is that
        // count plus 2, the number the reserved window test expects.
        w.appSettingView()->m_applicationID = settings::GetAppListCount(true) + n + 1;
        // The callback's status is handed back: 0 when the application was taken, 0xF0000001 when
        // its information could not be read.
        return w.appSettingCallBack();
    }
    static long Key(uint32_t key)
    {
        // A read that writes nothing shows up as -999 instead of passing for a stored 0. The
        // callers here read between OpenOn and closeWindow, while the window's configuration is
        // open.
        long v = -999;
        NConfigMethods::GetConfig(key, &v);
        return v;
    }
};

// One row of the table below. The scanning entries go into the application's "Scanning"
// dictionary, the profile entries into the store by key number, so the compression row sets a
// fixed 5 against a stored 2. A key in profile but not in kept, such as 18 in the searchable PDF
// row, is only there to set the scene.
struct FixCase {
    const char* what;
    int type;
    PlistDictionary scanning;
    std::map<uint32_t, long> profile;
    // The fixed value shown with its control off.
    std::function<void(QVMainWndController&)> expectFixed;
    // Keys that keep the profile's value after Apply.
    std::vector<uint32_t> kept;
};

// Each row gets its own store and window. The control is looked at before Apply, the profile's
// keys before and after it, because the fixed value may be shown but must not reach the profile.
TEST_F(ExtAppLayout, EachFixedKeyDisablesItsControlShowsItsValueAndKeepsTheProfiles)
{
    const FixCase cases[] = {
        {"image quality", 32, {{"ScanMode", 3}}, {{7, 1}},
         [](QVMainWndController& w) {
             EXPECT_FALSE(w.scanModeView()->imageQualityButton()->isEnabled());
             // The information's 3 is used directly as the menu index. The stored 1 would show
             // index 1, as it does once a normal application is chosen.
             EXPECT_EQ(w.scanModeView()->imageQualityButton()->currentIndex(), 3);
         },
         {7}},
        {"scanning side", 16, {{"ScanningSide", 1}}, {{9, 1}},
         [](QVMainWndController& w) {
             EXPECT_FALSE(w.scanModeView()->scanSideButton()->isEnabled());
             EXPECT_EQ(w.scanModeView()->scanSideButton()->currentIndex(), 1);
         },
         {9}},
        {"continuous scanning", 32, {{"ContinueScan", 1}}, {{37, 0}, {38, 0}},
         [](QVMainWndController& w) {
             // One entry of the information stands against two profile keys here. Both 37 and 38
             // are stored as 0 and must still be 0 after Apply, although the box shows a tick.
             QCheckBox* box = w.scanModeView()->continueScan4J2180Box();
             EXPECT_FALSE(box->isEnabled());
             EXPECT_TRUE(box->isChecked());
         },
         {37, 38}},
        {"mixed sizes", 16, {{"MultiFeedControl", 0}}, {{34, 0}, {35, 0}},
         [](QVMainWndController& w) {
             EXPECT_FALSE(w.paperSizeView()->mixListButton()->isEnabled());
             EXPECT_EQ(w.paperSizeView()->mixListButton()->currentIndex(), 0);
         },
         {34, 35}},
        {"compression", 32, {{"Compression", 5}}, {{36, 2}},
         [](QVMainWndController& w) {
             EXPECT_FALSE(w.compressionView()->slider()->isEnabled());
             // The slider stands at the application's 5 while key 36 stays at 2.
             EXPECT_EQ(w.compressionView()->slider()->value(), 5);
         },
         {36}},
        {"sheet-fed page size", 16, {{"PaperSize", 3}}, {{26, 1}},
         [](QVMainWndController& w) {
             long e = 0;
             // A failing ASSERT leaves only this lambda, not the test: the row still goes on to
             // Apply and its key checks.
             ASSERT_EQ(settings::NExtAppConfigMethods::GetConfig(9, &e), 0u);
             EXPECT_FALSE(w.paperSizeView()->pageSizeButton()->isEnabled());
             // The pop-up counts from 0 and the size values from 1, hence e - 1. The check after
             // it requires e to differ from the stored 1, or the index could not tell the fixed
             // size from the profile's.
             EXPECT_EQ(w.paperSizeView()->pageSizeButton()->currentIndex(), e - 1);
             EXPECT_NE(e, 1);
         },
         {26}},
        {"searchable PDF", 32, {{"Searchable", 0}}, {{18, 1}, {23, 1}},
         [](QVMainWndController& w) {
             // Key 18 is 1 (PDF) in this row because under JPEG the box is off anyway, and its
             // state would say nothing about the application.
             EXPECT_FALSE(w.fileOptionView()->searchablePDFBox()->isEnabled());
             EXPECT_FALSE(w.fileOptionView()->searchablePDFBox()->isChecked());
         },
         {23}},
        {"target pages", 32, {{"OcrPage", 0}}, {{18, 1}, {23, 1}, {24, 0}},
         [](QVMainWndController& w) {
             EXPECT_FALSE(w.fileOptionView()->targetPageRow(0)->isEnabled());
             EXPECT_TRUE(w.fileOptionView()->targetPageRow(0)->isChecked()); // value 1: first page
         },
         {24}},
        {"paper type", 40, {{"PaperType", 1}}, {{30, 1}},
         [](QVMainWndController& w) {
             EXPECT_FALSE(w.paperSizeView()->paperTypeButton()->isEnabled());
             // The information's 1 appears as index 2, so its numbering is not the menu's and must
             // be converted.
             EXPECT_EQ(w.paperSizeView()->paperTypeButton()->currentIndex(), 2); // book
         },
         {30}},
        {"overhead size forces cut sheet", 40, {{"PaperSize", 3}}, {{30, 2}},
         [](QVMainWndController& w) {
             // The same "PaperSize" entry is read through key 10 for the overhead type 40 and
             // through key 9 for the sheet-fed type 16.
             long e = 0;
             ASSERT_EQ(settings::NExtAppConfigMethods::GetConfig(10, &e), 0u);
             ASSERT_GE(e, 3); // a fixed size, only under cut sheet
             EXPECT_EQ(w.paperSizeView()->pageSizeButtonW730()->currentIndex(), e - 1);
             EXPECT_FALSE(w.paperSizeView()->pageSizeButtonW730()->isEnabled());
             // The information names a size only, yet the paper type is locked too and moves to
             // index 1. The stored 2 must survive in key 30, since the move is for show.
             EXPECT_FALSE(w.paperSizeView()->paperTypeButton()->isEnabled());
             EXPECT_EQ(w.paperSizeView()->paperTypeButton()->currentIndex(), 1);
         },
         {30, 27}},
        {"multi-crop", 40, {{"MultiCrop", 1}}, {{30, 0}, {33, 0}},
         [](QVMainWndController& w) {
             EXPECT_FALSE(w.paperSizeView()->multiCropBox()->isEnabled());
             EXPECT_TRUE(w.paperSizeView()->multiCropBox()->isChecked());
         },
         {33}},
        {"business card", 32, {{"CardMode", 1}, {"Format", 1}}, {},
         [](QVMainWndController& w) {
             // Neither entry names a folder or a file option, yet both buttons go off together
             // with card mode. The row stores and keeps no keys of its own, so the two key loops
             // below have nothing to do.
             EXPECT_TRUE(w.scanModeView()->m_bCardMode);
             EXPECT_FALSE(w.saveFolderView()->browseButton()->isEnabled());
             EXPECT_FALSE(w.fileOptionView()->optionButton()->isEnabled());
         },
         {}},
        {"book pre-correction", 40, {{"BookPreCorrection", 1}}, {{30, 2}, {32, 0}},
         [](QVMainWndController& w) {
             EXPECT_FALSE(w.paperSizeView()->preCorrectionBox()->isEnabled());
             EXPECT_TRUE(w.paperSizeView()->preCorrectionBox()->isChecked());
         },
         {32}},
    };
    // Rows share nothing but the fixture: the store is rewritten before each opening, and the
    // window is destroyed at the end of each pass.
    for (const FixCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<uint32_t, long> profile = c.profile;
        // Keys 0 and 1 tie the profile to the application whose command is 200, the one stored
        // next. They are added to a copy, so the last loop checks only the row's own keys.
        profile[0] = 0;
        profile[1] = 200;
        StoreWith(c.type, profile, {App("com.example.fix", 200, PlistDictionary{{"Scanning", PlistValue(c.scanning)}})});
        QVMainWndController& w = OpenOn(c.type);
        // Without this guard a row whose application was not recognised would go on to test the
        // normal layout. The function counts from 1, the current ID from 0.
        ASSERT_TRUE(settings::IsExtensionApp(w.m_iCurrentAppID + 1));
        c.expectFixed(w);
        // Taken after opening and before Apply, so a difference found later is the work of Apply
        // alone.
        std::map<uint32_t, long> before;
        for (uint32_t k : c.kept)
            before[k] = Key(k);
        w.applyAction();
        for (uint32_t k : c.kept)
            EXPECT_EQ(Key(k), before[k]) << "key " << k;
        // The comparison above would miss a value already changed while the window opened, so this
        // one goes back to the number the row stored. Key 27 of the overhead row has no stored
        // number and gets the first comparison only.
        for (const auto& [k, v] : c.profile) {
            if (std::find(c.kept.begin(), c.kept.end(), k) != c.kept.end()) {
                EXPECT_EQ(Key(k), v) << "key " << k;
            }
        }
        w.closeWindow();
        // The closed window is destroyed here, so the next row cannot inherit its views or flags.
        window.reset();
    }
}

// The three settings differ at Apply: the folder is shown but stays out of the profile, while
// colour and format are written. The profile starts with 1 in keys 8 and 18, so both writes can be
// seen.
TEST_F(ExtAppLayout, SaveFolderColourAndFormatAreFixedAsTheSavingRulesSay)
{
    const fs::path extFolder = home.path() / "ExtFolder";
    fs::create_directories(extFolder);
    StoreWith(32, {{0, 0}, {1, 200}, {8, 1}, {18, 1}},
              {App("com.example.fix", 200,
                   PlistDictionary{{"Scanning", PlistValue(PlistDictionary{{"SaveFolder", PlistValue(extFolder.string())},
                                                                           {"ColorMode", 5},
                                                                           {"Format", 2}})}})});
    std::optional<std::string> profileFolder;
    {
        // The profile's folder is read before the window exists, as the value to compare with
        // after Apply. The configuration is closed again so that the window can open it itself.
        ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        NConfigMethods::GetConfig(settings::kSaveFolder, &profileFolder);
        NConfigMethods::CloseConfig();
    }
    QVMainWndController& w = OpenOn(32);
    EXPECT_EQ(w.saveFolderView()->folderField()->text().toStdString(), extFolder.string());
    EXPECT_FALSE(w.saveFolderView()->browseButton()->isEnabled());
    EXPECT_FALSE(w.scanModeView()->colorModeButton()->isEnabled());
    // The information's ColorMode 5 is value 4 of key 8. The menu position is worked out from that
    // value by the view, because the menu has an order of its own.
    EXPECT_EQ(w.scanModeView()->colorModeButton()->currentIndex(),
              w.scanModeView()->changeColorModeConfigValueToMenuIndex(4));
    EXPECT_FALSE(w.fileOptionView()->fileFormatButton()->isEnabled());
    // Format 2 is the second menu item, index 1.
    EXPECT_EQ(w.fileOptionView()->fileFormatButton()->currentIndex(), 1);

    w.applyAction();
    std::optional<std::string> folder;
    NConfigMethods::GetConfig(settings::kSaveFolder, &folder);
    // Both sides are optionals, so the check also holds for a profile with no folder: it must
    // still have none after Apply.
    EXPECT_EQ(folder, profileFolder);
    // Colour mode and format go into the profile as the application fixes them.
    EXPECT_EQ(Key(8), 4);
    EXPECT_EQ(Key(18), 2);
}

TEST_F(ExtAppLayout, LimitsThatDoNotApplyToTheDeviceLeaveTheControlFree)
{
    // One side on a one-sided scanner, the multi-feed variant outside its class, a language
    // whose package is missing.
    StoreWith(32, {{0, 0}, {1, 200}, {18, 1}, {23, 1}},
              {App("com.example.free", 200,
                   PlistDictionary{{"Scanning", PlistValue(PlistDictionary{{"ScanningSide", 0},
                                                                           {"MultiFeedControl", 2},
                                                                           {"SearchableLang", 30}})}})});
    QVMainWndController& w = OpenOn(32);
    // The flags are checked and not the controls, whose enabled state can also depend on the
    // device.
    EXPECT_TRUE(w.scanModeView()->m_bEnableChangeScanSide);
    EXPECT_TRUE(w.paperSizeView()->m_bEnableMultiControl);
    // This flag runs the other way from the two above: true means fixed, so false is the free
    // state.
    EXPECT_FALSE(w.m_bIsExtAppTargetLang);
}

TEST_F(ExtAppLayout, DeviceChangeThroughTheCoordinatorsFaceRedecidesDeviceLimits)
{
    // One side fixed: a limit on a two-sided scanner, none on a one-sided one.
    StoreWith(16, {{0, 0}, {1, 200}},
              {App("com.example.side", 200,
                   PlistDictionary{{"Scanning", PlistValue(PlistDictionary{{"ScanningSide", 0}})}})});
    QVMainWndController& w = OpenOn(16);
    EXPECT_FALSE(w.scanModeView()->scanSideButton()->isEnabled());
    // The window is driven through the interface alone, as the coordinator would do it. A window
    // without that interface gives a null pointer, which the next line catches before it is used.
    auto* aware = dynamic_cast<app::DeviceChangeAwareWindow*>(&w);
    ASSERT_NE(aware, nullptr);
    EXPECT_EQ(aware->selectedDeviceType(), 16);
    // The type is set first and the update works from it; swapping the two calls would update for
    // the old device.
    aware->setSelectDeviceType(32);
    aware->updateForDeviceChange();
    EXPECT_TRUE(w.scanModeView()->m_bEnableChangeScanSide);
    EXPECT_FALSE(w.bDeviceChange());
    // Going back to 16 must bring the limit back, so the update for type 32 may release the
    // control but not forget what the application asked for.
    aware->setSelectDeviceType(16);
    aware->updateForDeviceChange();
    EXPECT_FALSE(w.scanModeView()->scanSideButton()->isEnabled());
}

TEST_F(ExtAppLayout, QuickMenuModeFreesWhatTheProfilesApplicationWouldFix)
{
    // Keys 87 and 88 are what this store adds for Quick Menu mode. The application still has
    // command 200 and would fix compression at 5 and hide the save tab, so each free control below
    // is the mode's doing.
    StoreWith(32, {{0, 0}, {1, 200}, {87, 1}, {88, 1}, {36, 2}},
              {App("com.example.fix", 200,
                   PlistDictionary{{"Scanning", PlistValue(PlistDictionary{{"Compression", 5}, {"SaveTab", 1}})},
                                   {"Application", PlistValue(PlistDictionary{{"AppSetting", 1}})}})});
    QVMainWndController& w = OpenOn(32);
    EXPECT_TRUE(host->qmOn);
    EXPECT_TRUE(w.tabStrip()->tabItemEnabled(ui::kTabSaveFolder));
    EXPECT_TRUE(w.compressionView()->slider()->isEnabled());
    // The profile's 2 shows, not the application's 5.
    EXPECT_EQ(w.compressionView()->slider()->value(), 2);
    ui::AppSettingView& a = *w.appSettingView();
    EXPECT_TRUE(a.isHideAppSetBtn());
    EXPECT_FALSE(a.isEnableAppSetBtn());
    // The tab shows the Quick Menu, not the application pop-up.
    EXPECT_TRUE(a.applicationButton()->isHidden());
    EXPECT_TRUE(a.appSettingButton()->isHidden());
    EXPECT_FALSE(a.quickMenuButton()->isHidden());
}

TEST_F(ExtAppLayout, ReservedWindowTakesTheReservingApplication)
{
    settings::ScopedExtAppServices services;
    settings::ExtAppServices().preferredLanguage = [] { return std::optional<std::string>("en-US"); };
    StoreWith(32, {}, {App("com.example.reserve", 200, PlistDictionary{{"Scanning", PlistValue(PlistDictionary{})}})});
    // OpenOn is not used here because the reservation has to be registered between making the
    // window and opening it.
    QVMainWndController& w = Make();
    host->registered = true;
    // 200 is the command of the stored application, by which the window finds it. The store names
    // no application in its profile, so the choice can only come from the reservation.
    w.registerWindowSettingsWithApplication(200);
    ASSERT_EQ(w.openWindow(), 0);
    EXPECT_FALSE(w.appSettingView()->reservedLabel()->isHidden());
    EXPECT_FALSE(w.appSettingView()->applicationButton()->isEnabled());
    // The first registry record, numbered as in Choose(w, 1).
    EXPECT_EQ(w.appSettingView()->m_applicationID, settings::GetAppListCount(true) + 2);
    EXPECT_FALSE(w.profileView()->profileButton()->isEnabled());
}

TEST_F(ExtAppLayout, NormalApplicationUndoesWhatTheExtensionApplicationFixed)
{
    StoreWith(32, {{0, 0}, {1, 200}, {7, 1}, {36, 2}},
              {App("com.example.fix", 200,
                   PlistDictionary{{"Scanning", PlistValue(PlistDictionary{{"ScanMode", 3}, {"Compression", 5},
                                                                           {"CompressionTab", 1}})}})});
    QVMainWndController& w = OpenOn(32);
    EXPECT_FALSE(w.tabStrip()->tabItemEnabled(ui::kTabCompression));
    // Number 1 gives current application 0, the normal one.
    w.appSettingView()->m_applicationID = 1;
    EXPECT_EQ(w.appSettingCallBack(), 0u);
    EXPECT_EQ(w.m_iCurrentAppID, 0);
    // A successful change drops the loaded information. A failed one keeps it, as the
    // unreadable-application test shows.
    EXPECT_EQ(settings::NExtAppConfigMethods::Loaded(), nullptr);
    EXPECT_TRUE(w.tabStrip()->tabItemEnabled(ui::kTabCompression));
    EXPECT_TRUE(w.scanModeView()->imageQualityButton()->isEnabled());
    // The profile's own 1 and 2 come back in place of the fixed 3 and 5, which is possible only
    // because the fixed values never replaced them.
    EXPECT_EQ(w.scanModeView()->imageQualityButton()->currentIndex(), 1);
    EXPECT_TRUE(w.compressionView()->slider()->isEnabled());
    EXPECT_EQ(w.compressionView()->slider()->value(), 2);
    // Choosing another application counts as an edit by the user.
    EXPECT_TRUE(w.isApplyEnabled());

    // Back to the extension application: fixed again.
    EXPECT_EQ(Choose(w, 1), 0u);
    EXPECT_FALSE(w.compressionView()->slider()->isEnabled());
    EXPECT_EQ(w.compressionView()->slider()->value(), 5);
}

TEST_F(ExtAppLayout, SaveTabHiddenWhileShownMovesToTheFirstEnabledTab)
{
    // Key 63 picks the tab shown at opening: 2 gives the save-folder tab here, 3 the scan-mode tab
    // in the picture test. Keys 0 and 1 are left out so that the tab is still enabled until the
    // application is chosen.
    StoreWith(32, {{63, 2}},
              {App("com.example.tabs", 200, PlistDictionary{{"Scanning", PlistValue(PlistDictionary{{"SaveTab", 1}})}})});
    QVMainWndController& w = OpenOn(32);
    ASSERT_EQ(w.tabStrip()->selectedIndex(), ui::kTabSaveFolder);
    ASSERT_EQ(w.shownTabContent(), w.saveFolderView()->contentView());
    EXPECT_EQ(Choose(w, 1), 0u);
    EXPECT_FALSE(w.tabStrip()->tabItemEnabled(ui::kTabSaveFolder));
    // The strip's selection and the content below it have to move together; the last check looks
    // at the content, which is now the application tab.
    EXPECT_EQ(w.tabStrip()->selectedIndex(), w.tabStrip()->getSelectTabItemIndex());
    EXPECT_TRUE(w.tabStrip()->tabItemEnabled(w.tabStrip()->selectedIndex()));
    EXPECT_EQ(w.shownTabContent(), w.appSettingView()->contentView());
}

TEST_F(ExtAppLayout, UnreadableApplicationLeavesTheRegistryWithANotice)
{
    struct Case {
        const char* what;
        // Decides whether another application's information is already loaded when the bad one is
        // chosen.
        bool fromExtensionApp;
    } cases[] = {{"from an extension application", true}, {"from no application", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<uint32_t, long> profile{{36, 2}, {0, 1}, {1, 0}};
        if (c.fromExtensionApp)
            profile = {{36, 2}, {0, 0}, {1, 200}};
        StoreWith(32, profile,
                  {App("com.example.good", 200,
                       PlistDictionary{{"Scanning", PlistValue(PlistDictionary{{"Compression", 5}})}}),
                   App("com.example.bad", 201, PlistDictionary{})});
        QVMainWndController& w = OpenOn(32);
        // Both must be listed first, since an empty information dictionary is still a readable
        // one.
        ASSERT_EQ(settings::GetExtensionAppListCount(), 2);
        // It breaks after the list was built (an unreadable one would not be listed).
        App("com.example.bad", 201, std::nullopt);
        EXPECT_EQ(Choose(w, 2), 0xF0000001u);
        ASSERT_TRUE(w.sheet() && w.sheet()->isWindowOpenning());
        EXPECT_EQ(w.sheet()->textAbove()->text().toStdString(), LocalizedString("InvalidExAppAlert"));
        // The choice falls back to the normal application even in the first case, which began with
        // a working extension application.
        EXPECT_EQ(w.m_iCurrentAppID, 0);
        EXPECT_EQ(w.appSettingView()->m_applicationID, 1);
        EXPECT_EQ(settings::GetExtensionAppListCount(), 1);
        // The registry is saved at once.
        const PlistValue stored = Stored();
        const PlistValue* list = stored.find("Extension App List");
        ASSERT_TRUE(list && list->isArray());
        EXPECT_EQ(list->array()->size(), 1u);
        // The first application's settings stay loaded; the layout is a normal one's.
        const platform::PlistDictionary* loaded = settings::NExtAppConfigMethods::Loaded();
        EXPECT_EQ(loaded != nullptr, c.fromExtensionApp);
        // In the first case the loaded information still says Compression 5, yet the slider is
        // free at the profile's 2. Loaded information alone must not fix a control.
        EXPECT_TRUE(w.compressionView()->slider()->isEnabled());
        EXPECT_EQ(w.compressionView()->slider()->value(), 2);
        w.sheet()->button(0)->click();
        w.closeWindow();
        window.reset();
    }
}

// The stored format is the one the application does not take, so the pop-up has to leave it. In
// the JPEG row the stored colour 3, black and white, does not go with JPEG and is shown as code 1;
// in the PDF row colour 2 stays.
TEST_F(ExtAppLayout, ListedApplicationsOfOneFormatFixTheFormat)
{
    struct Case {
        const char* what;
        long support;
        long format;
        int shownFormat;
        long colour;
        int shownColourCode;
    } cases[] = {{"PDF only", 1, 2, 0, 2, 2}, {"JPEG only", 2, 1, 1, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlistArray listed{PlistValue(PlistDictionary{{"Application Name", PlistValue("Viewer")},
                                                     {"Application Location", PlistValue(home.path().string())},
                                                     {"Application Command", PlistValue(100)},
                                                     {"Support Format", PlistValue(int(c.support))},
                                                     {"Application Description", PlistValue("")}})};
        // Key 1 is 100, the command of the listed application, and the extension registry is
        // empty.
        StoreWith(32, {{0, 0}, {1, 100}, {18, c.format}, {8, c.colour}}, {}, listed);
        QVMainWndController& w = OpenOn(32);
        ui::FileOptionView& option = *w.fileOptionView();
        EXPECT_EQ(option.m_nCustAppSupportFileFormat, c.support);
        EXPECT_FALSE(option.fileFormatButton()->isEnabled());
        EXPECT_EQ(option.fileFormatButton()->currentIndex(), c.shownFormat);
        EXPECT_EQ(w.scanModeView()->colorModeButton()->currentIndex(),
                  w.scanModeView()->changeColorModeConfigValueToMenuIndex(c.shownColourCode));
        w.applyAction();
        // Unlike a setting fixed by an extension application in the first table, the only possible
        // format is written: the PDF row changes key 18 from 2 to 1.
        EXPECT_EQ(Key(18), c.support);
        w.closeWindow();
        window.reset();
    }
}

TEST_F(ExtAppLayout, WindowWithFixedValuesKeepsNamesAndKeyboardAndIsPictured)
{
    StoreWith(16, {{0, 0}, {1, 200}, {63, 3}},
              {App("com.example.fix", 200,
                   PlistDictionary{{"Scanning", PlistValue(PlistDictionary{{"ScanMode", 3},
                                                                           {"ColorMode", 2},
                                                                           {"ScanningSide", 1},
                                                                           {"SaveTab", 1},
                                                                           {"CompressionTab", 1}})}})});
    QVMainWndController& w = OpenOn(16);
    QWidget* wnd = w.mainWindow();
    // The picture and the checks below are meant for the scan-mode tab, so another tab in front
    // ends the test here.
    ASSERT_EQ(w.shownTabContent(), w.scanModeView()->contentView());
    EXPECT_FALSE(w.scanModeView()->imageQualityButton()->isEnabled());
    EXPECT_FALSE(w.scanModeView()->colorModeButton()->isEnabled());
    EXPECT_FALSE(w.scanModeView()->scanSideButton()->isEnabled());
    EXPECT_TRUE(ImageHasContent(SaveWindowShot(wnd, QStringLiteral("settings-extapp-fixed-scanning"))));
    ExpectNamedAndReachedWithTab(wnd, w.tabStrip(), 4);
}

} // namespace
} // namespace qv::test
