/*
 * Builds the application tab and keeps the chosen application as two numbers, its place in memory
 * order and its place in the pop-up. A choice from the pop-up, from the settings being read or
 * from a reservation ends in Choose, which stores both numbers, moves the pop-up and tells the
 * main controller. The list has to be loaded through setApplicationToMenu first, because the
 * conversion between the orders uses a count cached there. The Quick Menu buttons go through
 * RunQuickMenuPlugIn, which loads the plug-in afresh and reports a failed load in a sheet.
 */
#include "ui/settings/AppSettingView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "core/apps/Applications.h"
#include "core/apps/BundlePaths.h"
#include "core/log/ConsoleLog.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "ui/settings/ApplicationImages.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/QuickMenuPlugIn.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;

// Returned for failures found in this class; launchQVForSmartQM passes the plug-in's own non-zero
// results through the same return value.
constexpr uint32_t kPlugInFailed = 0xF0000001;
constexpr int kIconSize = 16;

void Log(uint16_t line, const char* text) { ConsoleLogPrint(line, __FILE__, "AppSettingView", 0, text); }

// Null covers both a missing key and a value that isn't a string, so callers need one test. The
// result points at the string held by the dictionary, not at a copy.
const std::string* StringIn(const PlistValue& d, const char* key)
{
    const PlistValue* v = d.find(key);
    return v ? v->string() : nullptr;
}

// The icon of a list entry: an extension application's "Icon" of its "Launch" section,
// else the application's own.
QIcon EntryIcon(const PlistValue& entry, const std::string& location)
{
    std::optional<std::string> iconName;
    if (const std::string* info = StringIn(entry, "Application Plist Path")) {
        std::string file = *info;
        if (file.rfind("file://", 0) == 0)
            file.erase(0, 7);
        PlistValue plist;
        // An unreadable plist, or one without a Launch icon, is no error: iconName stays empty and
        // the application's own icon is used.
        if (platform::ReadPlistFile(file, plist) == platform::PlistFileError::None)
            if (const PlistValue* launch = plist.find("Launch"))
                if (const PlistValue* icon = launch->find("Icon"); icon && icon->string())
                    iconName = *icon->string();
    }
    std::filesystem::path iconFile;
    GetApplicationIconRef(&location, &iconFile);
    const QImage image = CreateNSImageForApplication(iconName ? &*iconName : nullptr, &location, iconFile, kIconSize);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// Created without a parent; the layout it is added to in the constructor gives it to the tab's
// view, which then owns it.
QPushButton* Button(const char* key, const char* name)
{
    auto* b = new QPushButton(LocalizedText(key));
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(b->text());
    return b;
}

QComboBox* PopUp(const char* accessKey, const char* name)
{
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->setAccessibleName(LocalizedText(accessKey));
    // Sizes the box for 28 characters and an icon rather than for its longest entry, so a long
    // application name can't widen the tab.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(28);
    return c;
}

} // namespace

AppSettingView::AppSettingView(QVMainWndController* owner)
    : SettingsTabView(owner), m_quickMenuPlugInPath(BundleFile(kQuickMenuPlugIn))
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("m_viewAppSetting"));
    auto* outer = new QVBoxLayout(view);
    m_txtTitleBar = AddTabTitle(outer, "Application");

    auto* label = new QLabel(LocalizedText("AppChoiceLabel"));
    m_btnApplication = PopUp("AppChoiceLabel", "m_btnApplication");
    // This entry at index 0 means no application. It stays when the list is rebuilt, which makes a
    // pop-up index equal to a list position counted from 1.
    m_btnApplication->addItem(LocalizedText("AppChoiceNone"));
    label->setBuddy(m_btnApplication);
    m_btnQuickMenuButton = PopUp("AppChoiceLabel", "m_btnQuickMenuButton");
    m_btnQuickMenuButton->addItem(LocalizedText("QuickMenuName"));
    m_btnAddOrRemoveButton = Button("AppAddOrRemoveButton", "m_btnAddOrRemoveButton");
    m_btnQuickMenuSetting = Button("QuickMenuSettingButton", "m_btnQuickMenuSetting");
    m_btnAppSetting = Button("AppSettingButton", "m_btnAppSetting");
    m_txtExtAppReserved = new QLabel;
    m_txtExtAppReserved->setObjectName(QStringLiteral("m_txtExtAppReserved"));
    m_txtExtAppReserved->setWordWrap(true);
    m_txtExtAppReserved->hide();
    QPushButton* help = Button("HelpButtonAccessName", "m_btnHelp");
    help->setText(QStringLiteral("?"));

    auto* grid = new QGridLayout;
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_btnApplication, 0, 1);
    // Shares its cell with the application pop-up, as the two buttons in row 1 share theirs;
    // updateLayoutForQuickMenuMode shows one of each pair and hides the other.
    grid->addWidget(m_btnQuickMenuButton, 0, 1);
    grid->addWidget(m_btnAppSetting, 0, 2);
    grid->addWidget(m_btnAddOrRemoveButton, 1, 1, Qt::AlignLeft);
    grid->addWidget(m_btnQuickMenuSetting, 1, 1, Qt::AlignLeft);
    grid->addWidget(m_txtExtAppReserved, 2, 0, 1, 3);
    outer->addLayout(grid);
    outer->addStretch(1);
    outer->addWidget(help, 0, Qt::AlignLeft);
    m_contentView = view;

    // The activated signal comes from a user's choice, not from setCurrentIndex, so moving the
    // selection in code doesn't come back here. Passing view as context ends the connection when
    // the view is destroyed.
    QObject::connect(m_btnApplication, qOverload<int>(&QComboBox::activated), view,
                     [this](int p) { setApplicationID(p); });
    QObject::connect(m_btnAddOrRemoveButton, &QPushButton::clicked, view, [this] { addOrRemoveAction(); });
    QObject::connect(m_btnQuickMenuSetting, &QPushButton::clicked, view, [this] { quickMenuSettingAction(); });
    QObject::connect(m_btnAppSetting, &QPushButton::clicked, view, [this] { appSettingAction(); });
    QObject::connect(help, &QPushButton::clicked, view, [] {
        const std::string page = LocalizedString("TabAppChoiceURL");
        app::LocateHelpPage(&page, nullptr);
    });
    updateLayoutForQuickMenuMode(false);
    // Needed as well, because the layout call above shows the settings button but leaves its
    // enabled state alone when the mode is off.
    setIsEnableAppSetBtn(false);
}

AppSettingView::~AppSettingView() = default;

bool AppSettingView::isChildWindowOpenning() const
{
    return m_SheetWindow != nullptr || (m_bundleInstance && m_bundleInstance->isChildWndOpen());
}

void AppSettingView::makeChildWindowFront()
{
    if (m_bundleInstance)
        m_bundleInstance->setChildWndFront();
}

// The button and the sheet's ID are ignored: the sheet is a plain notice, so every answer just
// releases it.
void AppSettingView::sheetWindowAction(QObject*, int, uint32_t) { ReleaseSheet(m_SheetWindow); }

// The viewer count is the one cached by the last setApplicationToMenu, while the other two are
// read on each call. Before the first load it is 0, and positions then convert to themselves.
AppListCounts AppSettingView::counts() const
{
    return AppListCounts{m_iPreAppCount, settings::GetPreAppCountWithoutPhoto(), settings::GetExtAppCountWithout3rd()};
}

void AppSettingView::setApplicationToMenu(const platform::PlistArray& applications)
{
    // Refreshed before counts() is used below, or the list would be reordered with the previous
    // viewer count.
    m_iPreAppCount = settings::GetAppListCount(true);
    m_iExtAppCount = settings::GetExtensionAppListCount();
    const QSignalBlocker block(m_btnApplication);
    while (m_btnApplication->count() > 1)
        m_btnApplication->removeItem(1);
    const platform::PlistArray shown = ApplistOfUIFromMemory(applications, counts());
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string* name = StringIn(shown[i], "Application Name");
        const std::string* location = StringIn(shown[i], "Application Location");
        if (!name || !location) {
            if (name)
                Log(__LINE__, ("Failed to create menuItem " + std::to_string(i) + "!").c_str());
            continue;
        }
        m_btnApplication->addItem(EntryIcon(shown[i], *location), QString::fromStdString(*name));
        // The title ends in an ellipsis when it is too long; the full name stays in the tip.
        m_btnApplication->setItemData(m_btnApplication->count() - 1, QString::fromStdString(*name), Qt::ToolTipRole);
    }
    // The stored number is one above the index, so 1 selects the "none" entry. The index is capped
    // at the last entry in case the new list is shorter.
    m_btnApplication->setCurrentIndex(std::min(m_iApplicationIDOfUI - 1, m_btnApplication->count() - 1));
}

// The same argument has two meanings: after the settings are read it is a pop-up position and is
// converted to memory order, before that it is a memory position and is converted the other way.
// With 3 viewers, 1 of them a photo viewer, and 2 maker applications, 3 means memory position 4
// after reading, but pop-up position 5 during it.
void AppSettingView::setApplicationID(int p)
{
    const AppListCounts k = counts();
    if (m_mainController->m_bReadConfigEnd)
        Choose(AppIndexInMemoryByUIIndex(p, k), p);
    else
        Choose(p, AppIndexOfUIByMemoryIndex(p, k));
}

// Both positions must name the same entry, since nothing is checked here. Each is stored one
// higher, so position 0, no application, becomes 1.
void AppSettingView::Choose(int memoryPosition, int uiPosition)
{
    QVMainWndController& w = *m_mainController;
    m_applicationID = memoryPosition + 1;
    m_iApplicationIDOfUI = uiPosition + 1;
    {
        const QSignalBlocker block(m_btnApplication);
        m_btnApplication->setCurrentIndex(m_iApplicationIDOfUI - 1);
    }
    // Skipped while the settings are still being read, so loading a stored choice isn't handled
    // like a change made in the window; the refresh below happens in both cases.
    if (w.m_bReadConfigEnd)
        w.appSettingCallBack();
    w.refreshSubviewsValue();
}

void AppSettingView::setIsHideAppSetBtn(bool hide)
{
    m_isHideAppSetBtn = hide;
    m_btnAppSetting->setVisible(!hide);
}

void AppSettingView::setIsEnableAppSetBtn(bool enable)
{
    m_isEnableAppSetBtn = enable;
    m_btnAppSetting->setEnabled(enable);
}

void AppSettingView::updateLayoutForQuickMenuMode(bool q)
{
    if (m_btnQuickMenuButton->count() == 0)
        return;
    m_btnQuickMenuButton->setItemText(0, LocalizedText("QuickMenuName"));
    const std::string quickMenu = BundleFile("Contents/Resources/QuickMenu.app").string();
    std::filesystem::path iconFile;
    GetApplicationIconRef(&quickMenu, &iconFile);
    // A missing icon leaves the entry with the one it already had.
    if (const QImage icon = CreateNSImageForApplication(nullptr, &quickMenu, iconFile, kIconSize); !icon.isNull())
        m_btnQuickMenuButton->setItemIcon(0, QIcon(QPixmap::fromImage(icon)));
    for (QWidget* c : {static_cast<QWidget*>(m_btnQuickMenuButton), static_cast<QWidget*>(m_btnQuickMenuSetting)}) {
        c->setVisible(q);
        c->setEnabled(q);
    }
    for (QWidget* c : {static_cast<QWidget*>(m_btnApplication), static_cast<QWidget*>(m_btnAddOrRemoveButton)}) {
        c->setVisible(!q);
        c->setEnabled(!q);
    }
    setIsHideAppSetBtn(q);
    // Leaving Quick Menu mode shows the button again but doesn't enable it; that is left to the
    // caller, through setIsEnableAppSetBtn.
    if (q)
        setIsEnableAppSetBtn(false);
}

// Every lookup that can fail comes before the choice and the controls are touched, so a failure
// leaves both as they were, with the notice hidden. Releasing the reservation enables the controls
// but keeps the current choice.
uint32_t AppSettingView::updateAppSettingViewWithRegister(bool r, int x)
{
    m_txtExtAppReserved->hide();
    if (!r) {
        m_btnAddOrRemoveButton->setEnabled(true);
        m_btnApplication->setEnabled(true);
        return 0;
    }
    // Extension applications follow the viewers in memory order: with PRE_APP_CNT at 3, x = 5 asks
    // for extension entry 2.
    const long n = x - m_mainController->PRE_APP_CNT;
    const auto location = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldLocation);
    if (!location)
        return kPlugInFailed;
    std::string label;
    // The plist location is preferred, and the install location is tried only when there is none.
    // The last argument of GetLabel tells it which of the two it was given.
    if (auto plist = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistLocation)) {
        if (settings::NExtAppConfigMethods::GetLabel(*location, *plist, &label, false) != 0)
            return kPlugInFailed;
    } else if (auto install = settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistInstallLocation)) {
        if (settings::NExtAppConfigMethods::GetLabel(*location, *install, &label, true) != 0)
            return kPlugInFailed;
    } else {
        return kPlugInFailed;
    }
    const std::optional<std::string> format = FindLocalizedString("UsingReserveExtApp");
    if (!format)
        return kPlugInFailed;
    // The localised format marks the label's place with "%@", which QString's own arg() doesn't
    // recognise, hence the replacement.
    m_txtExtAppReserved->setText(QString::fromStdString(*format).replace(QStringLiteral("%@"), QString::fromStdString(label)));
    // x counts in memory order whether or not the window has read its settings.
    Choose(x, AppIndexOfUIByMemoryIndex(x, counts()));
    m_txtExtAppReserved->show();
    m_btnAddOrRemoveButton->setEnabled(false);
    m_btnApplication->setEnabled(false);
    return 0;
}

// Gathers the listed applications with the current choice. An entry whose ID is outside the listed
// range, or that lacks a name or location, is left out; a missing description becomes an empty
// string.
std::optional<PlistDictionary> AppSettingView::copyDictAppInfo() const
{
    platform::PlistArray apps;
    for (long k = 1; k <= settings::GetAppListCount(false); ++k) {
        long id = 0, format = 0;
        settings::GetAppListConfig(k, settings::kAppFieldCommand, &id, false);
        if (id < settings::kListedIdFirst || id > settings::kListedIdLast)
            continue;
        const auto name = settings::GetAppListConfigString(k, settings::kAppFieldName, false);
        const auto location = settings::GetAppListConfigString(k, settings::kAppFieldLocation, false);
        if (!name || !location)
            continue;
        settings::GetAppListConfig(k, settings::kAppFieldSupportFormat, &format, false);
        const auto description = settings::GetAppListConfigString(k, settings::kAppFieldDescription, false);
        // A support format other than 1 or 2 is passed on as 0.
        apps.push_back(PlistDictionary{{"Application Command", PlistValue(int64_t(id))},
                                       {"Application Name", PlistValue(*name)},
                                       {"Application Location", PlistValue(*location)},
                                       {"Application Description", PlistValue(description.value_or(""))},
                                       {"Support Format", PlistValue(int64_t(format == 1 || format == 2 ? format : 0))}});
    }
    // appIndex is the memory position, with 0 for no application, and preAppCnt is how many
    // entries stand before the listed ones. With 3 viewers and 2 extension applications it is 5,
    // so an appIndex of 6 is the first listed application.
    return PlistDictionary{{"ArgRunMode", PlistValue(int64_t(m_mainController->m_iWindowOpenMode == 1 ? 1 : 0))},
                           {"appIndex", PlistValue(int64_t(m_applicationID - 1))},
                           {"preAppCnt", PlistValue(int64_t(m_iPreAppCount + m_iExtAppCount))},
                           {"appInfo", PlistValue(std::move(apps))}};
}

// Mode 1 opens the settings window and any other value the application list. The instance is kept
// in the member after the call, as isChildWindowOpenning and makeChildWindowFront ask it about its
// window.
uint32_t AppSettingView::launchQVForSmartQM(int mode)
{
    // Destroys the previous instance before loading; the assignment alone would load the new one
    // while the old one still existed.
    m_bundleInstance.reset();
    m_bundleInstance = QuickMenuPlugIn::Load(m_quickMenuPlugInPath);
    if (!m_bundleInstance)
        return kPlugInFailed;
    if (mode == 1) {
        const PlistDictionary args{{"ArgRunMode", PlistValue(int64_t(m_mainController->m_iWindowOpenMode == 1 ? 1 : 0))}};
        return uint32_t(m_bundleInstance->runCustSettingWndForManager(args));
    }
    const std::optional<PlistDictionary> args = copyDictAppInfo();
    if (!args) {
        Log(__LINE__, "get DictAppInfo failed");
        return kPlugInFailed;
    }
    return uint32_t(m_bundleInstance->runAppListWndForManager(*args));
}

void AppSettingView::RunQuickMenuPlugIn(int mode)
{
    if (launchQVForSmartQM(mode) == 0)
        return;
    // Any non-zero result is logged, but the notice below appears only if no instance was loaded;
    // an error from a loaded plug-in stays in the log.
    Log(__LINE__, "Launch QVForSmartQM Bundle failed.");
    // A click that does nothing leaves the user guessing: say the plug-in is missing or broken.
    if (!m_bundleInstance) {
        std::error_code ec;
        // The error_code overload doesn't throw; if the path can't be examined it returns false,
        // and the user gets the "not installed" text.
        const bool installed = std::filesystem::exists(m_quickMenuPlugInPath, ec);
        ShowOkNotice(m_SheetWindow, this, installed ? "QuickMenuPlugInNotLoaded" : "QuickMenuPlugInNotInstalled",
                     m_mainController->mainWindow());
    }
}

void AppSettingView::addOrRemoveAction() { RunQuickMenuPlugIn(2); }

void AppSettingView::quickMenuSettingAction() { RunQuickMenuPlugIn(1); }

void AppSettingView::appSettingAction()
{
    QVMainWndController& w = *m_mainController;
    // A click while this flag is set does nothing, so the settings aren't opened a second time.
    if (w.m_bExtAppSettingDlg)
        return;
    w.enableApplyButton(true);
    w.openAppSetting();
}

} // namespace qv::ui
