// The application tab and the window's application list: the two orders, entries whose
// application is gone, the command id saved, the Quick Menu plug-in's windows and list,
// an extension application's setting plug-in and setting application, and names from the
// applications' files that must stay plain file names.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "core/files/TempFolders.h"
#include "core/files/TrustedPath.h"
#include "platform/folders/Folders.h"
#include "platform/launch/RunningPrograms.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigInternal.h"
#include "settings/extapp/ExtAppServices.h"
#include "settings/extapp/ExtAppSettingFiles.h"
#include "settings/lists/AppLists.h"
#include "support/ClosedFolder.h"
#include "support/OtherUser.h"
#include "support/ScopedEnv.h"
#include "support/WindowShot.h"
#include "ui/settings/AppListOrder.h"
#include "ui/settings/AppSettingView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;
using settings::NConfigMethods;
using ui::AppListCounts;
using ui::AppSettingView;
using ui::QVMainWndController;

// A symbol of a test plug-in (loading it again gives the copy the window loaded).
template <class Fn>
Fn PlugInSymbol(const char* library, const char* name)
{
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<Fn>(::dlsym(handle, name)) : nullptr;
}

// Every value stored under name anywhere in d.
void FindAll(const PlistValue& d, const std::string& name, std::vector<const PlistValue*>& out)
{
    if (const PlistDictionary* dict = d.dictionary())
        for (const auto& [key, value] : *dict) {
            if (key == name)
                out.push_back(&value);
            FindAll(value, name, out);
        }
    if (const PlistArray* a = d.array())
        for (const PlistValue& v : *a)
            FindAll(v, name, out);
}

TEST(AppListOrder, ThePopUpPutsTheMakersApplicationsBeforeThePhotoViewers)
{
    // Three viewers of which two are photo viewers, two maker's extension applications.
    const AppListCounts k{3, 1, 2};
    const int memoryOfUI[] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (int ui = 0; ui < 8; ++ui) {
        EXPECT_EQ(ui::AppIndexInMemoryByUIIndex(ui, k), memoryOfUI[ui]) << ui;
        EXPECT_EQ(ui::AppIndexOfUIByMemoryIndex(memoryOfUI[ui], k), ui) << ui;
    }
    PlistArray memory;
    for (const char* n : {"viewer", "photo1", "photo2", "maker1", "maker2", "other", "listed"})
        memory.push_back(PlistDictionary{{"Application Name", PlistValue(n)}});
    const PlistArray shown = ui::ApplistOfUIFromMemory(memory, k);
    std::vector<std::string> names;
    for (const PlistValue& e : shown)
        names.push_back(*e.find("Application Name")->string());
    EXPECT_EQ(names, (std::vector<std::string>{"viewer", "maker1", "maker2", "photo1", "photo2", "other", "listed"}));
    // Without photo viewers both orders are the same.
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(ui::AppIndexInMemoryByUIIndex(p, {3, 3, 2}), p);
        EXPECT_EQ(ui::AppIndexOfUIByMemoryIndex(p, {3, 3, 2}), p);
    }
}

class ApplicationTab : public SettingsWindowTest {
protected:
    void SetUp() override
    {
        SettingsWindowTest::SetUp();
        settings::ExtAppServices().preferredLanguage = [] { return std::optional<std::string>("en-US"); };
        apps = home.path() / "Apps";
        fs::create_directories(apps);
        icon = apps / "icon.png";
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        image.save(QString::fromStdString(icon.string()));
    }
    void TearDown() override
    {
        std::ofstream(appLog.string() + ".quit") << "";
        SettingsWindowTest::TearDown();
    }
    // An installed viewer: a desktop entry with its icon.
    PlistValue Viewer(int id, const std::string& name, bool installed = true)
    {
        const fs::path entry = apps / (name + ".desktop");
        if (installed)
            std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true\nIcon="
                                 << icon.string() << "\n";
        return PlistDictionary{{"Application Name", PlistValue(name + ".desktop")},
                               {"Application Location", PlistValue(entry.string())},
                               {"Application Command", id}};
    }
    // An extension application whose information file holds info (none: unreadable).
    PlistValue ExtApp(int id, const std::string& name, std::optional<PlistDictionary> info, int type = 0,
                      const std::string& bundle = "")
    {
        const fs::path app = apps / (name + ".app");
        fs::create_directories(app / "Contents");
        if (info) {
            PlistValue& launch = (*info)["Launch"];
            if (launch.isNone())
                launch = PlistValue(PlistDictionary{});
            launch.set("Label", PlistValue(name));
            platform::WritePlistFileAtomic(app / "Contents/QuorvaneInfo.plist", PlistValue(*info));
        }
        return PlistDictionary{{"Application Bundle", PlistValue(bundle.empty() ? "com.example." + name : bundle)},
                               {"Application Location", PlistValue(app.string())},
                               {"Application Plist Location", "/Contents/QuorvaneInfo.plist"},
                               {"Application Command", id},
                               {"Application Type", type}};
    }
    static PlistValue Listed(int id, const std::string& name, int format = 0)
    {
        return PlistDictionary{{"Application Name", PlistValue(name)},
                               {"Application Location", "/usr/bin/true"},
                               {"Application Command", id},
                               {"Support Format", format}};
    }
    static void SetList(uint32_t key, PlistArray a)
    {
        NConfigMethods::SetConfigObject(key, PlistValue(std::move(a)), settings::gPropertyListJ2XXX);
    }
    static std::vector<std::string> Titles(QComboBox* box)
    {
        std::vector<std::string> t;
        for (int i = 1; i < box->count(); ++i)
            t.push_back(box->itemText(i).toStdString());
        return t;
    }
    // An open window whose lists are these, read as at opening with the choice at memory
    // position chosen.
    QVMainWndController& WithLists(PlistArray viewers, PlistArray ext, PlistArray listed, long chosen)
    {
        StoreProfile(32, {{87, 0}}); // the application pop-up, not the Quick Menu
        QVMainWndController& w = Opened();
        Expand(w);
        SetList(settings::kPredefineAppList, std::move(viewers));
        SetList(settings::kExtensionAppList, std::move(ext));
        SetList(settings::kApplicationList, std::move(listed));
        w.m_bReadConfigEnd = false;
        w.updateAppListPopupButton(chosen);
        w.m_bReadConfigEnd = true;
        w.tabStrip()->selectTabItemIndex(ui::kTabApplication);
        w.tabSwitch(ui::kTabApplication);
        return w;
    }
    // The values stored on disk under name (valid until the next call).
    std::vector<const PlistValue*> StoredAll(const std::string& name)
    {
        m_stored = Stored();
        std::vector<const PlistValue*> out;
        FindAll(m_stored, name, out);
        return out;
    }
    // A desktop entry in folder whose Exec is exec; its path.
    static std::string DesktopEntry(const fs::path& folder, const std::string& name, const std::string& exec)
    {
        const fs::path file = folder / (name + ".desktop");
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
        return file.string();
    }
    // A setting application's desktop entry, and whether the setting button runs it.
    struct SettingEntry {
        std::string entry;
        bool runs;
    };
    // Presses the setting button with each entry named as the setting application and checks
    // that only those that may run do; after(window, entry) looks at the window after each.
    template <class After>
    void PressSettingButtonFor(const std::vector<SettingEntry>& entries, After after)
    {
        for (const SettingEntry& c : entries) {
            SCOPED_TRACE(c.entry);
            window.reset();
            const PlistDictionary setter{{"Application", PlistDictionary{{"SettingExe", PlistValue(c.entry)}, {"AppSetting", 1}}}};
            QVMainWndController& w = WithLists({}, {ExtApp(201, "Setter", setter)}, {}, 1);
            w.appSettingView()->setApplicationID(1);
            ASSERT_TRUE(w.appSettingView()->appSettingButton()->isEnabled());
            w.appSettingView()->appSettingButton()->click();
            EXPECT_EQ(w.m_bExtAppSettingDlg, c.runs);
            // What started says so in the log.
            for (int i = 0; i < 400 && c.runs && ReadFile(appLog).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(ReadFile(appLog), c.runs ? "started -\n" : "");
            after(w, c);
        }
    }
    // Asks the test setting application in folder to quit, and waits until it has.
    void QuitSettingApp(const fs::path& folder)
    {
        std::ofstream(appLog.string() + ".quit") << "";
        for (int i = 0; i < 200 && platform::IsProgramRunning(folder / "Setter"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    PlistValue m_stored;
    settings::ScopedExtAppServices services;
    fs::path apps, icon;
    fs::path appLog = home.path() / "setting-app.log";
};

TEST_F(ApplicationTab, ThePopUpShowsTheUIOrderAndTranslatesTheChoice)
{
    QVMainWndController& w = WithLists({Viewer(51, "Viewer"), Viewer(56, "Photo1"), Viewer(58, "Photo2")},
                                       {ExtApp(200, "Maker1", PlistDictionary{}), ExtApp(201, "Maker2", PlistDictionary{}),
                                        ExtApp(202, "Other", PlistDictionary{}, 1)},
                                       {Listed(100, "Listed")}, 4);
    AppSettingView& a = *w.appSettingView();
    EXPECT_TRUE(w.tabStrip()->tabItemEnabled(ui::kTabApplication));
    EXPECT_EQ(Titles(a.applicationButton()),
              (std::vector<std::string>{"Viewer", "Maker1", "Maker2", "Photo1", "Photo2", "Other", "Listed"}));
    // Memory position 4 (the first maker's application) read: pop-up position 2.
    EXPECT_EQ(a.applicationButton()->currentIndex(), 2);
    EXPECT_EQ(a.m_applicationID, 5);
    SaveWindowShot(w.mainWindow(), QStringLiteral("application-tab"));

    // The user picks the first photo viewer (pop-up 4, memory 2); Apply stores its id.
    Choose(a.applicationButton(), 4);
    EXPECT_EQ(a.m_applicationID, 3);
    EXPECT_EQ(w.m_iCurrentAppID, 2);
    EXPECT_TRUE(w.isApplyEnabled());
    w.applyAction();
    EXPECT_EQ(Int(1), 56);
    EXPECT_EQ(Int(0), 0);
    Choose(a.applicationButton(), 0);
    w.applyAction();
    EXPECT_EQ(Int(1), 0);
    EXPECT_EQ(Int(0), 1);
    EXPECT_EQ(w.getAppIDFromListPopupButtonIndex(7), 100);
    EXPECT_EQ(w.getAppIDFromListPopupButtonIndex(5), 201);
}

// The desktop's default for PDF and for JPEG is one application: the viewer list names it
// once, and a profile that chose it through either row shows it chosen.
TEST_F(ApplicationTab, OneDesktopViewerForTwoFileTypesIsListedOnce)
{
    const fs::path docs = apps / "docs.desktop", other = apps / "other.desktop";
    for (const fs::path& entry : {docs, other})
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=" << entry.stem().string()
                             << "\nExec=/bin/true\nIcon=" << icon.string() << "\n";
    settings::ExtAppServices().findViewer = [&](long id) -> std::optional<settings::QVFoundViewer> {
        if (id == 55 || id == 58)
            return settings::QVFoundViewer{"Documents", docs.string(), "3.1", "docs"};
        if (id == 51)
            return settings::QVFoundViewer{"Other", other.string(), "1", "other"};
        return std::nullopt;
    };
    for (const long chosen : {55L, 58L}) {
        SCOPED_TRACE(chosen);
        StoreProfile(32, {{87, 0}});
        QVMainWndController& w = Opened();
        Expand(w);
        // The store's reading rebuilds the viewer list, then shows the profile's choice.
        short viewer = 0;
        ASSERT_EQ(settings::GetPredefApps(&viewer), 0u);
        EXPECT_EQ(viewer, 51);
        w.m_bReadConfigEnd = false;
        w.updateAppListPopupButton(settings::GetAppListPopupButtonIndex(chosen));
        w.m_bReadConfigEnd = true;
        w.tabStrip()->selectTabItemIndex(ui::kTabApplication);
        w.tabSwitch(ui::kTabApplication);
        QComboBox* box = w.appSettingView()->applicationButton();
        EXPECT_EQ(Titles(box), (std::vector<std::string>{"Other", "Documents"}));
        EXPECT_EQ(box->currentText().toStdString(), "Documents");
        if (chosen == 58) {
            SaveWindowShot(w.mainWindow(), QStringLiteral("application-tab-one-viewer-for-two-types"));
            box->showPopup();
            SaveWindowShot(box->view()->window(), QStringLiteral("application-popup-one-viewer-for-two-types"));
            box->hidePopup();
        }
        w.closeWindow();
    }
}

TEST_F(ApplicationTab, AVanishedViewerAndAnUnreadableExtensionApplicationLeaveTheLists)
{
    // The choice (the listed application, memory 6) moves up by the two that went.
    QVMainWndController& w =
        WithLists({Viewer(51, "Viewer"), Viewer(52, "Gone", false), Viewer(53, "Third")},
                  {ExtApp(200, "Readable", PlistDictionary{}), ExtApp(201, "Broken", std::nullopt)},
                  {Listed(100, "Listed")}, 6);
    AppSettingView& a = *w.appSettingView();
    EXPECT_EQ(Titles(a.applicationButton()), (std::vector<std::string>{"Viewer", "Third", "Readable", "Listed"}));
    EXPECT_EQ(a.m_applicationID - 1, 4);
    EXPECT_EQ(settings::GetAppListCount(true), 2);
    EXPECT_EQ(w.PRE_APP_CNT, 2);
    EXPECT_EQ(w.EX_APP_CNT, 1);
    // The registry is saved at once; the viewer list goes with the next save.
    const auto registries = StoredAll("Extension App List");
    ASSERT_EQ(registries.size(), 1u);
    ASSERT_EQ(registries[0]->array()->size(), 1u);
    EXPECT_EQ(*registries[0]->array()->at(0).find("Application Bundle")->string(), "com.example.Readable");
    EXPECT_FALSE(w.isApplyEnabled());

    // Under a "C" locale no label is read: a readable application stays, named by its folder.
    settings::ExtAppServices().preferredLanguage = [] { return std::optional<std::string>(); };
    w.updateAppListPopupButton(0);
    EXPECT_EQ(Titles(a.applicationButton()), (std::vector<std::string>{"Viewer", "Third", "Readable", "Listed"}));
    settings::ExtAppServices().preferredLanguage = [] { return std::optional<std::string>("en-US"); };

    // The chosen extension application itself goes: no application, and Apply is on.
    SetList(settings::kExtensionAppList, {ExtApp(200, "Readable", PlistDictionary{}), ExtApp(201, "Broken", std::nullopt)});
    w.updateAppListPopupButton(4);
    EXPECT_EQ(a.m_applicationID, 1);
    EXPECT_EQ(a.applicationButton()->currentIndex(), 0);
    EXPECT_TRUE(w.isApplyEnabled());
}

TEST_F(ApplicationTab, QuickMenuModeAndAReservingApplication)
{
    QVMainWndController& w = WithLists({Viewer(51, "Viewer")}, {ExtApp(200, "Reserver", PlistDictionary{})}, {}, 0);
    AppSettingView& a = *w.appSettingView();
    a.updateLayoutForQuickMenuMode(true);
    EXPECT_TRUE(a.applicationButton()->isHidden());
    EXPECT_TRUE(a.addOrRemoveButton()->isHidden());
    EXPECT_TRUE(a.appSettingButton()->isHidden());
    EXPECT_FALSE(a.quickMenuButton()->isHidden());
    EXPECT_EQ(a.quickMenuButton()->itemText(0), QStringLiteral("Quick Menu"));
    SaveWindowShot(w.mainWindow(), QStringLiteral("application-tab-quick-menu"));
    ExpectNamedAndReachedWithTab(w.mainWindow(), a.quickMenuButton(), 3);

    a.updateLayoutForQuickMenuMode(false);
    EXPECT_EQ(a.updateAppSettingViewWithRegister(true, 2), 0u);
    EXPECT_FALSE(a.reservedLabel()->isHidden());
    EXPECT_NE(a.reservedLabel()->text().indexOf(QStringLiteral("Reserver")), -1);
    EXPECT_FALSE(a.applicationButton()->isEnabled());
    EXPECT_FALSE(a.addOrRemoveButton()->isEnabled());
    EXPECT_EQ(a.applicationButton()->currentIndex(), 2);
    SaveWindowShot(w.mainWindow(), QStringLiteral("application-tab-reserved"));
    EXPECT_EQ(a.updateAppSettingViewWithRegister(true, 5), 0xF0000001u); // no such record
    EXPECT_EQ(a.updateAppSettingViewWithRegister(false, 0), 0u);
    EXPECT_TRUE(a.reservedLabel()->isHidden());
    EXPECT_TRUE(a.applicationButton()->isEnabled());
    ExpectNamedAndReachedWithTab(w.mainWindow(), a.applicationButton(), 4);
}

TEST_F(ApplicationTab, TheQuickMenuPlugInEditsTheListedApplications)
{
    QVMainWndController& w = WithLists({Viewer(51, "Viewer")}, {}, {Listed(100, "Old", 1), Listed(101, "Other")}, 2);
    AppSettingView& a = *w.appSettingView();
    a.m_quickMenuPlugInPath = home.path() / "missing.so";
    EXPECT_EQ(a.launchQVForSmartQM(2), 0xF0000001u);
    a.m_quickMenuPlugInPath = QV_TEST_QUICKMENU_PLUGIN;
    a.addOrRemoveButton()->click();
    EXPECT_TRUE(w.isChildWindowOpenning());
    auto arguments = PlugInSymbol<const char* (*)()>(QV_TEST_QUICKMENU_PLUGIN, "TestQuickMenuArguments");
    ASSERT_TRUE(arguments);
    const std::optional<PlistValue> args = PlistValue::fromXml(arguments());
    ASSERT_TRUE(args);
    EXPECT_EQ(args->find("appIndex")->integer(), 2);
    EXPECT_EQ(args->find("preAppCnt")->integer(), 1);
    const PlistArray& listed = *args->find("appInfo")->array();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].find("Support Format")->integer(), 1);
    EXPECT_EQ(*listed[1].find("Application Description")->string(), "");
    a.makeChildWindowFront();
    EXPECT_EQ(PlugInSymbol<int (*)()>(QV_TEST_QUICKMENU_PLUGIN, "TestQuickMenuFronted")(), 1);

    // The plug-in's window closes with a new list: an entry without a command is dropped,
    // one without "Support Format" takes 0; the list is saved and position 3 chosen.
    PlistArray edited{Listed(100, "Old", 2), PlistDictionary{{"Application Name", "NoId"}, {"Application Location", "/x"}},
                      PlistDictionary{{"Application Name", "New"}, {"Application Location", "/usr/bin/env"},
                                      {"Application Command", 102}}};
    const std::string info = PlistValue(PlistDictionary{{"appIndex", 3}, {"appInfo", edited}}).toXml();
    PlugInSymbol<void (*)(const char*, const char*)>(QV_TEST_QUICKMENU_PLUGIN, "TestQuickMenuClose")(
        "NotificationCloseAppListWnd", info.c_str());
    TurnLoop();
    EXPECT_FALSE(w.isChildWindowOpenning());
    EXPECT_EQ(Titles(a.applicationButton()), (std::vector<std::string>{"Viewer", "Old", "New"}));
    EXPECT_EQ(a.applicationButton()->currentIndex(), 3);
    long format = -1;
    settings::GetAppListConfig(2, settings::kAppFieldSupportFormat, &format, false);
    EXPECT_EQ(format, 0);
    const auto saved = StoredAll("Application List");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->array()->size(), 2u);

    // The Quick Menu settings window: its list is taken, nothing written.
    a.quickMenuSettingButton()->setEnabled(true);
    EXPECT_EQ(a.launchQVForSmartQM(1), 0u);
    EXPECT_EQ(PlugInSymbol<int (*)()>(QV_TEST_QUICKMENU_PLUGIN, "TestQuickMenuMode")(), 1);
    const std::string custom = PlistValue(PlistDictionary{{"appInfo", PlistArray{Listed(105, "Only")}}}).toXml();
    PlugInSymbol<void (*)(const char*, const char*)>(QV_TEST_QUICKMENU_PLUGIN, "TestQuickMenuClose")(
        "NotificationCloseCustomSettingWnd", custom.c_str());
    TurnLoop();
    EXPECT_EQ(settings::GetAppListCount(false), 1);
}

// Without the Quick Menu plug-in, or with one that does not load, both of its buttons say
// so instead of doing nothing, and send the user to no other program (the online updater is
// not installed either); the notice's OK closes it and leaves the window as it was.
TEST_F(ApplicationTab, WithoutTheQuickMenuPlugInItsButtonsSayItIsNotInstalled)
{
    QVMainWndController& w = WithLists({Viewer(51, "Viewer")}, {}, {Listed(100, "Old", 1)}, 2);
    AppSettingView& a = *w.appSettingView();
    const fs::path damaged = home.path() / "damaged" / "QuickMenu.so";
    fs::create_directories(damaged.parent_path());
    std::ofstream(damaged) << "not a library";
    const struct {
        fs::path plugIn;
        const char* key;
        const char* says;
    } cases[] = {{home.path() / "not-there" / "QuickMenu.so", "QuickMenuPlugInNotInstalled", "Quick Menu is not installed"},
                 {damaged, "QuickMenuPlugInNotLoaded", "could not be opened"}};
    int shot = 0;
    for (const auto& c : cases) {
        a.m_quickMenuPlugInPath = c.plugIn;
        // Add or Remove… shows in the application layout, Quick Menu Settings… in Quick Menu mode.
        for (QPushButton* button : {a.addOrRemoveButton(), a.quickMenuSettingButton()}) {
            SCOPED_TRACE(c.key + (" " + button->text().toStdString()));
            a.updateLayoutForQuickMenuMode(button == a.quickMenuSettingButton());
            ASSERT_TRUE(button->isVisibleTo(w.mainWindow()) && button->isEnabled());
            button->click();
            ASSERT_NE(a.sheet(), nullptr);
            const std::string text = SheetText(a.sheet());
            EXPECT_EQ(text, LocalizedString(c.key));
            EXPECT_THAT(text, testing::HasSubstr(c.says));
            EXPECT_THAT(text, testing::Not(testing::HasSubstr("updater")));
            EXPECT_TRUE(a.isChildWindowOpenning());
            SaveWindowShot(a.sheet()->window(), QStringLiteral("application-tab-quick-menu-missing-%1").arg(++shot));
            a.sheetWindowAction(nullptr, 0, 5);
            EXPECT_EQ(a.sheet(), nullptr);
            EXPECT_FALSE(a.isChildWindowOpenning());
        }
    }
}

TEST_F(ApplicationTab, ASettingPlugInOpensNotifiesAndUncoversTheWindow)
{
    const PlistDictionary info{
        {"Launch", PlistDictionary{{"Bundle", PlistValue(QV_TEST_SETTING_PLUGIN)}, {"BundleSetting", "OpenTestSettings"}}},
        {"Application", PlistDictionary{{"SettingFile", "com.example.Plugged.plist"}, {"AppSetting", 1}}},
        {"NeedManagerPlist", 1}};
    QVMainWndController& w = WithLists({}, {ExtApp(200, "Plugged", info)}, {}, 1);
    AppSettingView& a = *w.appSettingView();
    // Its layout, run when it is chosen, turns the settings button on (it has a plug-in).
    EXPECT_FALSE(a.appSettingButton()->isEnabled());
    a.setApplicationID(1);
    EXPECT_TRUE(a.appSettingButton()->isEnabled());
    EXPECT_FALSE(a.appSettingButton()->isHidden());
    SaveWindowShot(w.mainWindow(), QStringLiteral("application-tab-extension-application"));
    auto opened = PlugInSymbol<int (*)()>(QV_TEST_SETTING_PLUGIN, "TestSettingPlugInOpened");
    auto closed = PlugInSymbol<int (*)()>(QV_TEST_SETTING_PLUGIN, "TestSettingPlugInClosed");
    ASSERT_TRUE(opened && closed);
    const int openedBefore = opened(), closedBefore = closed();

    a.appSettingButton()->click();
    EXPECT_EQ(opened(), openedBefore + 1);
    EXPECT_TRUE(w.m_bExtAppSettingDlg);
    EXPECT_NE(w.coverView(), nullptr);
    EXPECT_TRUE(w.isApplyEnabled());
    ASSERT_EQ(w.extAppSettingIndex().size(), 1u);
    const fs::path settingFile = platform::PreferencesFolder() / "com.example.Plugged.plist";
    EXPECT_TRUE(fs::exists(settingFile));
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
    EXPECT_TRUE(fs::exists(fs::path(temp) / "com.example.Plugged.plist")); // the whole store for it
    // While its window is open a second click does nothing.
    a.appSettingAction();
    EXPECT_EQ(opened(), openedBefore + 1);

    // The user's edit in the plug-in's window, then it is done.
    platform::WritePlistFileAtomic(settingFile,
                                   PlistValue(PlistDictionary{{"Quorvane Settings", PlistDictionary{{"Mode", 9}}}}));
    PlugInSymbol<void (*)()>(QV_TEST_SETTING_PLUGIN, "TestSettingPlugInFinish")();
    TurnLoop();
    EXPECT_FALSE(w.m_bExtAppSettingDlg);
    EXPECT_EQ(w.coverView(), nullptr);
    EXPECT_EQ(closed(), closedBefore + 1);

    // Opening it again while its file exists keeps one record.
    w.openAppSetting();
    EXPECT_EQ(w.extAppSettingIndex().size(), 1u);
    PlugInSymbol<void (*)()>(QV_TEST_SETTING_PLUGIN, "TestSettingPlugInFinish")();
    TurnLoop();

    w.applyAction();
    EXPECT_TRUE(w.extAppSettingIndex().empty());
    const auto kept = StoredAll(NConfigMethods::GetKeyString(settings::kExtensionAppSettings).value_or("?"));
    ASSERT_EQ(kept.size(), 1u);
    const PlistValue* mine = kept[0];
    EXPECT_EQ(mine->find("com.example.Plugged")->find("Mode")->integer(), 9);
}

TEST_F(ApplicationTab, ASettingApplicationStartsOnceWithItsArgument)
{
    ScopedEnv env;
    env.Set("QV_TEST_SETTING_APP_LOG", appLog.string());
    env.Set("QV_TEST_SETTING_APP_FILE", (platform::PreferencesFolder() / "com.example.Setter.plist").string());
    // A failing plug-in entry: the setting application is started instead.
    const PlistDictionary info{
        {"Launch", PlistDictionary{{"Bundle", PlistValue(QV_TEST_SETTING_PLUGIN)}, {"BundleSetting", "FailTestSettings"}}},
        {"Application", PlistDictionary{{"SettingExe", PlistValue(QV_TEST_SETTING_APP)},
                                        {"UseAppSetting", 1},
                                        {"SettingFile", "com.example.Setter.plist"}}}};
    QVMainWndController& w = WithLists({}, {ExtApp(200, "Setter", info, 1)}, {}, 1);
    NConfigMethods::SetConfig(settings::kAppSettingsFolder, std::string("00003"));
    EXPECT_EQ(w.openAppSetting(), 0u);
    EXPECT_TRUE(w.m_bExtAppSettingDlg);
    auto started = [&] { return ReadFile(appLog); };
    for (int i = 0; i < 400 && started().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const fs::path argument = *settings::getAppSettingsFolderPrefix() / "00003" / "com.example.SetterAppSettings.plst";
    EXPECT_EQ(started(), "started " + argument.string() + "\n");
    ASSERT_EQ(w.extAppSettingIndex().size(), 1u);

    // Already running: nothing starts and the window is not marked.
    EXPECT_EQ(w.openAppSetting(), 0u);
    EXPECT_FALSE(w.m_bExtAppSettingDlg);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(started(), "started " + argument.string() + "\n");
}

TEST_F(ApplicationTab, NamesFromAnApplicationsFilesMustBePlainNames)
{
    struct Case {
        const char* bundle;
        const char* settingFile;
    };
    const Case cases[] = {{"com/evil", "ok.plist"}, {"..", "ok.plist"}, {"../x", "ok.plist"}, {"com.example.ok", "../x"}};
    for (const Case& c : cases) {
        const PlistDictionary info{
            {"Launch", PlistDictionary{{"Bundle", PlistValue(QV_TEST_SETTING_PLUGIN)}, {"BundleSetting", "OpenTestSettings"}}},
            {"Application", PlistDictionary{{"SettingFile", PlistValue(c.settingFile)}}},
            {"NeedManagerPlist", 1}};
        window.reset();
        QVMainWndController& w = WithLists({}, {ExtApp(200, "Named", info, 0, c.bundle)}, {}, 1);
        const int before = PlugInSymbol<int (*)()>(QV_TEST_SETTING_PLUGIN, "TestSettingPlugInOpened")();
        w.openAppSetting();
        const int after = PlugInSymbol<int (*)()>(QV_TEST_SETTING_PLUGIN, "TestSettingPlugInOpened")();
        // The information counts as invalid: nothing opens, no file is written, no record kept.
        EXPECT_EQ(after, before) << c.bundle << " " << c.settingFile;
        EXPECT_TRUE(w.extAppSettingIndex().empty());
        EXPECT_FALSE(w.m_bExtAppSettingDlg);
        EXPECT_FALSE(fs::exists(platform::PreferencesFolder().parent_path() / "x"));
        EXPECT_FALSE(fs::exists(platform::PreferencesFolder() / "ok.plist")) << c.bundle;
        std::string temp;
        ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
        EXPECT_FALSE(fs::exists(fs::path(temp) / (std::string(c.bundle) + ".plist")));
    }
}

// An extension application's information file names its setting plug-in and setting
// application by path: only a file that no one but the user or root could have put there
// is loaded or run. A refused plug-in counts as one that does not load (the setting
// application is tried), a refused setting application as none.
TEST_F(ApplicationTab, OnlySettingPlugInsAndApplicationsNoOneElseCouldPlantLoadOrRun)
{
    test::ClosedFolder folder;
    const fs::path f = folder.path();
    ASSERT_FALSE(f.empty());
    if (!TrustedPath(f, TrustedKind::FileOrFolder, nullptr))
        GTEST_SKIP() << "the build tree itself lies in a folder others may write to";
    ScopedEnv env;
    env.Set("QV_TEST_SETTING_APP_LOG", appLog.string());
    // Copies of the test plug-in and setting application.
    auto place = [&](const std::string& dir, mode_t mode) {
        fs::create_directories(f / dir);
        for (const auto& [from, to] : {std::pair{QV_TEST_SETTING_PLUGIN, "Setting.so"}, {QV_TEST_SETTING_APP, "Setter"}}) {
            fs::copy_file(from, f / dir / to);
            ASSERT_EQ(chmod((f / dir / to).c_str(), mode), 0);
        }
    };
    place("Contents/PlugIns", 0755);
    place("open", 0777);
    place("shared", 0755);
    ASSERT_EQ(chmod((f / "shared").c_str(), 0775), 0);
    place("good", 0755);
    struct Case {
        std::string plugIn, app;
        bool runs;
    };
    std::vector<Case> cases = {
        {"Contents/PlugIns/Setting.so", "Contents/PlugIns/Setter", false}, // from the working folder
        {(f / "open/Setting.so").string(), (f / "open/Setter").string(), false},
        {(f / "shared/Setting.so").string(), (f / "shared/Setter").string(), false},
    };
    if (test::CanChangeUser()) {
        // Another user's files, reached through links of ours.
        place("theirs", 0755);
        fs::create_directory(f / "links");
        for (const char* name : {"Setting.so", "Setter"}) {
            ASSERT_EQ(chown((f / "theirs" / name).c_str(), test::kNeighbourUid, test::kNeighbourUid), 0);
            fs::create_symlink(f / "theirs" / name, f / "links" / name);
        }
        cases.push_back({(f / "links/Setting.so").string(), (f / "links/Setter").string(), false});
        // A desktop entry of the user's whose program is another user's.
        std::ofstream(f / "good/Theirs.desktop")
            << "[Desktop Entry]\nType=Application\nName=Theirs\nExec=" << (f / "theirs/Setter").string() << "\n";
        cases.push_back({(f / "open/Setting.so").string(), (f / "good/Theirs.desktop").string(), false});
    }
    // A desktop entry of the user's whose program is found on PATH, in a folder anyone may write.
    std::ofstream(f / "good/OnPath.desktop") << "[Desktop Entry]\nType=Application\nName=OnPath\nExec=Setter\n";
    env.Set("PATH", (f / "open").string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    cases.push_back({(f / "open/Setting.so").string(), (f / "good/OnPath.desktop").string(), false});
    // A bundle folder of the user's whose program anyone may rewrite.
    place("Open.app", 0777);
    ASSERT_EQ(chmod((f / "Open.app").c_str(), 0755), 0);
    fs::create_directory(f / "Open.app/Contents");
    platform::WritePlistFileAtomic(f / "Open.app/Contents/Info.plist",
                                   PlistValue(PlistDictionary{{"CFBundleExecutable", "Setter"}}));
    cases.push_back({(f / "Open.app/Setting.so").string(), (f / "Open.app").string(), false});
    cases.push_back({(f / "good/Setting.so").string(), (f / "good/Setter").string(), true});

    const fs::path cwd = fs::current_path();
    fs::current_path(f);
    for (const Case& c : cases) {
        window.reset();
        const PlistDictionary plugged{
            {"Launch", PlistDictionary{{"Bundle", PlistValue(c.plugIn)}, {"BundleSetting", "OpenTestSettings"}}},
            {"Application", PlistDictionary{{"AppSetting", 1}}}};
        QVMainWndController& w = WithLists({}, {ExtApp(200, "Plugged", plugged)}, {}, 1);
        w.appSettingView()->setApplicationID(1);
        ASSERT_TRUE(w.appSettingView()->appSettingButton()->isEnabled());
        w.appSettingView()->appSettingButton()->click();
        EXPECT_EQ(w.m_bExtAppSettingDlg, c.runs) << c.plugIn;
        EXPECT_EQ(w.coverView() != nullptr, c.runs) << c.plugIn;

        window.reset();
        const PlistDictionary setter{{"Application", PlistDictionary{{"SettingExe", PlistValue(c.app)}}}};
        QVMainWndController& w2 = WithLists({}, {ExtApp(201, "Setter", setter)}, {}, 1);
        EXPECT_EQ(w2.openAppSetting(), c.runs ? 0u : 0xC0000001u) << c.app;
        EXPECT_EQ(w2.m_bExtAppSettingDlg, c.runs) << c.app;
    }
    fs::current_path(cwd);
    // Only the last one started, once.
    for (int i = 0; i < 400 && ReadFile(appLog).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ReadFile(appLog), "started -\n");
    QuitSettingApp(f / "good");
}

// The same desktop entry of the user's, named as the setting application, whose Exec starts
// another user's program through a trusted env or shell: nothing of theirs runs, and the
// same forms run a program of the user's.
TEST_F(ApplicationTab, ASettingApplicationBehindEnvOrAShellRunsOnlyWhatCouldPass)
{
    test::ClosedFolder folder;
    const fs::path f = folder.path();
    ASSERT_FALSE(f.empty());
    if (!TrustedPath(f, TrustedKind::FileOrFolder, nullptr))
        GTEST_SKIP() << "the build tree itself lies in a folder others may write to";
    ScopedEnv env;
    env.Set("QV_TEST_SETTING_APP_LOG", appLog.string());
    // Another user's program (a copy of the test setting application) and their script that
    // starts it; without a second user, files anyone may change.
    const bool otherUser = test::CanChangeUser();
    const fs::path theirs = f / (otherUser ? "theirs" : "open"), good = f / "good";
    for (const fs::path& dir : {theirs, good}) {
        fs::create_directories(dir);
        fs::copy_file(QV_TEST_SETTING_APP, dir / "Setter");
        std::ofstream(dir / "start.sh") << "#!/bin/sh\nexec '" << (dir / "Setter").string() << "' \"$@\"\n";
        for (const char* name : {"Setter", "start.sh"})
            ASSERT_EQ(chmod((dir / name).c_str(), 0755), 0);
    }
    if (otherUser)
        for (const char* name : {"Setter", "start.sh"})
            ASSERT_EQ(chown((theirs / name).c_str(), test::kNeighbourUid, test::kNeighbourUid), 0);
    else
        ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
    auto entry = [&](const std::string& name, const std::string& exec) { return DesktopEntry(good, name, exec); };
    PressSettingButtonFor(
        {
            {entry("Env", "env QV=1 " + (theirs / "Setter").string()), false},
            {entry("EnvClean", "env -i QV_TEST_SETTING_APP_LOG=" + appLog.string() + " " + (theirs / "Setter").string()), false},
            {entry("Shell", "sh " + (theirs / "start.sh").string()), false},
            {entry("ShellCommand", "sh -c \"exec " + (theirs / "Setter").string() + "\""), false},
            {entry("Mine", "env QV=1 sh " + (good / "start.sh").string()), true},
        },
        [](QVMainWndController&, const SettingEntry&) {});
    QuitSettingApp(good);
}

// The same, where another user's program lies in a folder anyone may add names to (as /tmp)
// and the user's desktop entry reaches it in ways a line can hide: a search list the line
// sets, a name built when it runs, an option's value, the middle link of a chain. Nothing
// starts, and a plain line of the same sort starts the user's program.
TEST_F(ApplicationTab, ASettingApplicationLineThatHidesAnotherUsersProgramStartsNothing)
{
    if (!test::CanChangeUser())
        GTEST_SKIP() << "another local user is needed";
    test::ClosedFolder folder;
    const fs::path f = folder.path();
    ASSERT_FALSE(f.empty());
    if (!TrustedPath(f, TrustedKind::FileOrFolder, nullptr))
        GTEST_SKIP() << "the build tree itself lies in a folder others may write to";
    ScopedEnv env;
    env.Set("QV_TEST_SETTING_APP_LOG", appLog.string());
    env.Set("PATH", "/usr/bin:/bin");
    const fs::path shared = f / "P", good = f / "good", evil = shared / "qvevil";
    fs::create_directories(shared);
    fs::create_directories(good);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    fs::copy_file(QV_TEST_SETTING_APP, good / "Setter");
    fs::copy_file(QV_TEST_SETTING_APP, evil);
    std::ofstream(shared / "x.awk") << "BEGIN { system(\"" << evil.string() << "\") }\n";
    for (const fs::path& file : {good / "Setter", evil, shared / "x.awk"})
        ASSERT_EQ(chmod(file.c_str(), 0755), 0);
    for (const fs::path& file : {evil, shared / "x.awk"})
        ASSERT_EQ(chown(file.c_str(), test::kNeighbourUid, test::kNeighbourUid), 0);
    // Their link, pointing at the user's program for now.
    fs::create_symlink(good / "Setter", shared / "link");
    ASSERT_EQ(lchown((shared / "link").c_str(), test::kNeighbourUid, test::kNeighbourUid), 0);
    fs::create_symlink(shared / "link", good / "chain");
    // The path of their program spelt so that no '/' shows: as character codes, and with ','.
    std::string codes, commas = evil.string();
    for (const char c : evil.string())
        codes += (codes.empty() ? "chr(" : "+chr(") + std::to_string(int(c)) + ")";
    std::replace(commas.begin(), commas.end(), '/', ',');

    auto entry = [&](const std::string& name, const std::string& exec) { return DesktopEntry(good, name, exec); };
    const std::string p = shared.string();
    bool first = true;
    PressSettingButtonFor(
        {
            {entry("PathInShell", "sh -c \"PATH=" + p + " qvevil\""), false},
            {entry("PathOfEnv", "env PATH=" + p + ":/usr/bin sh -c qvevil"), false},
            {entry("PathBehindNice", "nice env PATH=" + p + " qvevil"), false},
            {entry("BuiltByPython", "/usr/bin/python3 -c \"import os; os.execv(" + codes + ", (chr(120),))\""), false},
            {entry("BuiltByPipe", "sh -c \"echo " + commas + " | tr , / | xargs sh -c\""), false},
            {entry("BuiltByBraces", "bash -c \"{" + evil.string() + ",}\""), false},
            {entry("AwkProgramFile", "awk -f" + (shared / "x.awk").string()), false},
            {entry("LinkChain", (good / "chain").string()), false},
            {entry("Plain", "nice -n 1 env QV=1 " + (good / "Setter").string()), true},
        },
        [&first](QVMainWndController& w, const SettingEntry&) {
            // A refused line leaves the window as it was: not covered, its button still there.
            if (std::exchange(first, false)) {
                EXPECT_TRUE(w.appSettingView()->appSettingButton()->isEnabled());
                SaveWindowShot(w.mainWindow(), QStringLiteral("application-tab-setting-application-refused"));
            }
        });
    QuitSettingApp(good);
}

} // namespace
} // namespace qv::test
