// A scan-settings window on a temporary home: the settings store of a device-type-32
// profile on disk, a fake coordinator that records what the window tells it, a tessdata
// folder of its own (English, Japanese and the base package, unless a test installs others), and
// helpers to reach the stored values. The window is built by each test.
#pragma once

#include <QApplication>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <set>
#include <vector>

#include "app/QtLoop.h"
#include "app/windows/QVSheetWndController.h"
#include "core/Localization.h"
#include "platform/ocr/OcrLanguages.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/StoreFixture.h"
#include "support/ScopedEnv.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SettingsWindowHost.h"

namespace qv::test {

// Picks position in a pop-up as the user would.
inline void Choose(QComboBox* box, int position)
{
    box->setCurrentIndex(position);
    Q_EMIT box->activated(position);
}

class FakeSettingsHost final : public ui::SettingsWindowHost {
public:
    int getScanIntValueWithType(int q) override
    {
        switch (q) {
        case 1: return activeType;
        case 2: return slot1Type;
        case 3: return slot2Type;
        case 4: return deviceCount;
        default: return -1;
        }
    }
    int readIntValueFromMainConfigWithKey(int key) override
    {
        auto it = mainConfig.find(key);
        return it == mainConfig.end() ? -1 : it->second;
    }
    void setWindowTypeWhenWindowOpen(int type) override { windowType = type; }
    void setWindowTypeWhenWindowClose() override { windowType = 0; }
    void statusEndNotify() override
    {
        monitorStatus = 0;
        ++statusEnds;
    }
    void updateDockIcon() override {}
    // As the coordinator: close, then let the window go once the handler has returned.
    void closeMainWindow() override
    {
        ++closes;
        if (owner && *owner && (*owner)->isWindowOpenning())
            (*owner)->closeWindow();
        if (owner && *owner)
            QTimer::singleShot(0, [w = std::shared_ptr<ui::QVMainWndController>(std::move(*owner))] { (void)w; });
    }
    void ResetResolutions() override
    {
        if (afterStoreOpened)
            afterStoreOpened();
    }
    bool quickMenuOn() override { return qmOn; }
    int quickMenuPreset() override { return qmPreset; }
    void setQuickMenu(bool on, int preset) override
    {
        qmOn = on;
        qmPreset = preset;
    }
    bool isRegisterByExtApp() override { return registered; }
    bool hasA3PlugIn() override { return a3PlugIn; }
    int32_t latestCustomPageID(bool overhead) override { return overhead ? lastIdW730 : lastId; }
    void setLatestCustomPageID(bool overhead, int32_t id) override { (overhead ? lastIdW730 : lastId) = id; }
    std::vector<std::string>& extAppSettingFiles() override { return superseded; }
    std::vector<std::string>& newExtAppSettingFiles() override { return created; }
    bool onlineUpdaterInstalled() override { return updaterInstalled; }
    void launchOnlineUpdate() override { ++updaterLaunches; }
    void closeEscanMainWindow() override
    {
        ++eScanCloses;
        closeMainWindow();
    }
    bool isPreCorrectionEnableForEScan() override { return eScanPreCorrection; }
    bool imageConfirmInstalled() override { return imageConfirm; }
    int isDevicesSupportEscan() override { return eScanSupport; }
    void setAppExitError(bool on) override { appExitError = on; }
    void terminateApp() override { ++terminations; }

    std::map<int, int> mainConfig{{102, 32}, {103, 32}, {104, 0}, {101, 0}};
    int activeType = 32, slot1Type = 32, slot2Type = -1, deviceCount = 1;
    int windowType = 0, monitorStatus = 1, statusEnds = 0, closes = 0;
    bool qmOn = false, registered = false, a3PlugIn = false;
    int qmPreset = 0;
    int32_t lastId = 0, lastIdW730 = 0;
    bool updaterInstalled = false;
    int updaterLaunches = 0;
    int eScanCloses = 0, eScanSupport = 0;
    bool eScanPreCorrection = false;
    bool imageConfirm = true;
    bool appExitError = false;
    int terminations = 0;
    std::vector<std::string> superseded, created;
    std::function<void()> afterStoreOpened;
    std::unique_ptr<ui::QVMainWndController>* owner = nullptr;
};

// Every visible, enabled control of wnd that takes Tab has an accessible name and is reached
// with Tab from start; at least minimum of them.
inline void ExpectNamedAndReachedWithTab(QWidget* wnd, QWidget* start, size_t minimum)
{
    wnd->activateWindow();
    QApplication::setActiveWindow(wnd);
    std::vector<QWidget*> controls;
    for (QWidget* c : wnd->findChildren<QWidget*>())
        if (c->focusPolicy() & Qt::TabFocus && c->isVisible() && c->isEnabled())
            controls.push_back(c);
    ASSERT_GE(controls.size(), minimum);
    for (QWidget* c : controls)
        EXPECT_FALSE(c->accessibleName().isEmpty()) << c->metaObject()->className() << " " << c->objectName().toStdString();
    std::set<QWidget*> reached;
    start->setFocus(Qt::TabFocusReason);
    for (size_t i = 0; i < controls.size() * 2 + 2; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* c : controls)
        EXPECT_TRUE(reached.count(c)) << c->objectName().toStdString();
}

// A file that passes for an installed traineddata package: its table of contents.
inline void WriteTraineddata(const std::filesystem::path& file)
{
    std::string bytes(4 + 8 * 24 + 100, '\0');
    const uint32_t count = 24;
    std::memcpy(bytes.data(), &count, 4);
    for (int i = 0; i < 24; ++i) {
        const int64_t v = i == 0 ? 4 + 8 * 24 : -1;
        std::memcpy(bytes.data() + 4 + 8 * i, &v, 8);
    }
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Stores values into the profile of device type on disk before a window opens.
inline void StoreProfile(int type, const std::map<uint32_t, long>& values)
{
    ASSERT_EQ(settings::NConfigMethods::OpenConfig(uint8_t(type), false), 0u);
    for (const auto& [key, value] : values)
        settings::NConfigMethods::SetConfig(key, value);
    ASSERT_EQ(settings::NConfigMethods::SaveConfig(), 0u);
    settings::NConfigMethods::CloseConfig();
}

class SettingsWindowTest : public StoreTest {
protected:
    // The text of a sheet while it is open; empty otherwise.
    static std::string SheetText(const app::QVSheetWndController* sheet)
    {
        return sheet && sheet->isWindowOpenning() ? sheet->textAbove()->text().toStdString() : std::string();
    }
    // The tessdata folder holds exactly these packages ("osd" is the base package).
    void InstallOcr(std::initializer_list<const char*> names)
    {
        std::filesystem::remove_all(tessdata);
        std::filesystem::create_directories(tessdata);
        for (const char* n : names)
            WriteTraineddata(tessdata / (std::string(n) + ".traineddata"));
        platform::releaseOCRHandle();
    }
    void SetUp() override
    {
        StoreTest::SetUp();
        tessdata = home.path() / "tessdata";
        ocrEnv.Set("TESSDATA_PREFIX", tessdata.string());
        InstallOcr({"eng", "jpn", "osd"});
        settings::PreferencesDomain::Application().DiscardPending();
        // A stored domain the store fills with its defaults on first open.
        ASSERT_EQ(settings::NConfigMethods::OpenConfig(32, false), 0u);
        ASSERT_EQ(settings::NConfigMethods::SaveConfig(), 0u);
        settings::NConfigMethods::CloseConfig();
    }
    void TearDown() override
    {
        window.reset();
        TurnLoop();
        platform::releaseOCRHandle();
        StoreTest::TearDown();
    }
    // A new window on the fake host; host points at it.
    ui::QVMainWndController& Make()
    {
        host = std::make_shared<FakeSettingsHost>();
        window = std::make_unique<ui::QVMainWndController>(host);
        host->owner = &window;
        return *window;
    }
    ui::QVMainWndController& Opened()
    {
        ui::QVMainWndController& w = Make();
        EXPECT_EQ(w.openWindow(), 0);
        return w;
    }
    // A window of device type (its profile holding stored) open on the paper-size tab.
    ui::QVMainWndController& OpenOnPaperSizeTab(int type, const std::map<uint32_t, long>& stored)
    {
        StoreProfile(type, stored);
        ui::QVMainWndController& w = Make();
        host->mainConfig[102] = type;
        host->activeType = type;
        host->slot1Type = type < 40 || type >= 150 ? type : -1;
        EXPECT_EQ(w.openWindow(), 0);
        Expand(w);
        w.tabStrip()->selectTabItemIndex(ui::kTabPaperSize);
        w.tabSwitch(ui::kTabPaperSize);
        return w;
    }
    // The stored state starts collapsed; the tests that look at the tabs expand it.
    static void Expand(ui::QVMainWndController& w)
    {
        if (w.m_bMidViewIsHided)
            w.detailAction();
    }
    // An extension application with an information file of this content (nullopt: a file
    // that is no property list); its registry record.
    platform::PlistValue ExtApp(const std::string& id, int command, const std::optional<platform::PlistDictionary>& info)
    {
        const std::filesystem::path app = home.path() / "Apps" / (id + ".app");
        std::filesystem::create_directories(app / "Contents");
        const std::filesystem::path file = app / "Contents/QuorvaneInfo.plist";
        if (info) {
            platform::PlistDictionary root = *info;
            root["Launch"] = platform::PlistValue(platform::PlistDictionary{{"Label", platform::PlistValue(id)}});
            EXPECT_EQ(platform::WritePlistFileAtomic(file, platform::PlistValue(root)), platform::PlistFileError::None);
        } else {
            std::ofstream(file) << "not a property list";
        }
        using platform::PlistValue;
        return PlistValue(platform::PlistDictionary{{"Application Bundle", PlistValue(id)},
                                                    {"Application Location", PlistValue(app.string())},
                                                    {"Application Plist Location", PlistValue("/Contents/QuorvaneInfo.plist")},
                                                    {"Application Command", PlistValue(command)},
                                                    {"Application Type", PlistValue(0)}});
    }
    // The registry and the listed applications on disk, and the profile of type holding
    // values, with Quick Menu off so that the profile's application is in force.
    static void StoreWithApps(int type, const std::map<uint32_t, long>& values, platform::PlistArray registry,
                              platform::PlistArray listed = {})
    {
        using settings::NConfigMethods;
        ASSERT_EQ(NConfigMethods::OpenConfig(uint8_t(type), false), 0u);
        NConfigMethods::SetConfigObject(settings::kExtensionAppList, platform::PlistValue(std::move(registry)),
                                        settings::gPropertyListJ2XXX);
        NConfigMethods::SetConfigObject(settings::kApplicationList, platform::PlistValue(std::move(listed)),
                                        settings::gPropertyListJ2XXX);
        NConfigMethods::SetConfig(87, 0L);
        for (const auto& [key, value] : values)
            NConfigMethods::SetConfig(key, value);
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        // The registry is saved on its own.
        ASSERT_EQ(NConfigMethods::SaveConfig(settings::kExtensionAppList), 0u);
        NConfigMethods::CloseConfig();
        settings::PreferencesDomain::Application().DiscardPending();
    }
    static long StoredInt(const char* name)
    {
        platform::PlistValue d = Stored();
        return IntIn(&d, name);
    }

    std::unique_ptr<ui::QVMainWndController> window;
    std::shared_ptr<FakeSettingsHost> host;
    std::filesystem::path tessdata;
    ScopedEnv ocrEnv;
};

} // namespace qv::test
