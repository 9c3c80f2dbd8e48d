/*
 * Turns the item list from the dock menu rules into Qt actions, keeps their look in step with the
 * coordinator's state and carries out what they trigger. A device change only replaces the item
 * list; getDockMenu rebuilds the actions from it, and updateDockMenu then sets titles, enabling
 * and check marks from one snapshot of the state. A triggered action ends in Act, ActHelp or
 * ActBar, and a named command takes the same way through performCommand. The three action lists
 * hold plain pointers into the built menus, so they are only good until the next Build.
 */
#include "app/tray/QVMenuController.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

#include <filesystem>
#include <string_view>

#include "app/coordinator/DeviceNames.h"
#include "app/coordinator/DeviceStatePort.h"
#include "app/windows/HelpPages.h"
#include "app/bridge/MainThreadCheck.h"
#include "app/windows/MessageBoxes.h"
#include "app/coordinator/QVUIController.h"
#include "core/Localization.h"
#include "core/services/MonitorBridge.h"
#include "core/services/ShellGlobals.h"
#include "platform/plist/PlistValue.h"
#include "settings/lists/QuickMenuSettings.h"

namespace qv::app {
namespace {

// Keys of integer values in the main configuration. The eScan pair is both read and written here,
// the cloud mode key is only written and the others are only read.
enum Key : long {
    kLatestUsedDevice = 102,
    kConnectedJ2XXX = 103,
    kConnectedHW400 = 104,
    kEScanMode = 129,
    kEScanModeHW400 = 130,
    kQvCloudModeKey = 134,
};

// The question and the window it hangs from come to the front; the question takes the keys.
void BringToFront(QWidget* question)
{
    // The parent may be a widget inside a window, so its top-level window is the one raised. It
    // goes first, or it would cover the question.
    if (QWidget* owner = question->parentWidget())
        owner->window()->raise();
    question->raise();
    question->activateWindow();
}

// The key of a role's standard title. Build takes null to mean a separator, so a new role without
// a case here would turn into a separator line instead of an item.
const char* TemplateTitle(DockRole r)
{
    switch (r) {
    case DockRole::CloudMode: return "DockMenuCloudMode";
    case DockRole::DuplexScan: return "DockMenuDuplexScan";
    case DockRole::SimplexScan: return "DockMenuSimplexScan";
    case DockRole::OverheadScan: return "DockMenuOverheadScan";
    case DockRole::ScanSettings: return "DockMenuScanSettings";
    case DockRole::SelectProfile: return "DockMenuSelectProfile";
    case DockRole::ProfileManager: return "DockMenuProfileManager";
    case DockRole::WifiList: return "DockMenuWifiList";
    case DockRole::EScanSettings: return "DockMenuEScanSettings";
    case DockRole::EScanModeSheetFed: case DockRole::EScanModeOverhead: return "DockMenuEscanModeTitle";
    case DockRole::Consumables: return "DockMenuConsumables";
    case DockRole::Preferences: return "DockMenuPreferences";
    case DockRole::Help: return "DockMenuHelp";
    case DockRole::Establish: return "DockMenuEstablish";
    case DockRole::Battery: return "DockMenuBatteryWrongTitle";
    default: return nullptr; // separators
    }
}

// Null for the separator. Build has to test for it before calling Title, because a std::string
// must not be made from a null pointer.
const char* HelpTitle(HelpRole r)
{
    switch (r) {
    case HelpRole::Topics: return "DockMenuHelpTopics";
    case HelpRole::Trouble: return "DockMenuTrouble";
    case HelpRole::FAQ: return "FAQTitle";
    case HelpRole::Establish: return "DockMenuEstablish";
    case HelpRole::VersionInfo: return "DockMenuVersionInfo";
    case HelpRole::OnlineUpdate: return "DockMenuOnlineUpdate";
    default: return nullptr;
    }
}

// The switch has no default, so a compiler can warn when a new role lacks a title.
const char* BarTitle(BarRole r)
{
    switch (r) {
    case BarRole::About: return "BarMenuAbout";
    case BarRole::ScanSettings: return "DockMenuScanSettings";
    case BarRole::Preferences: return "DockMenuPreferences";
    case BarRole::CloudMode: return "DockMenuCloudMode";
    case BarRole::ProfileManager: return "DockMenuProfileManager";
    case BarRole::EScanSettings: return "DockMenuEScanSettings";
    case BarRole::EScanModeSheetFed: case BarRole::EScanModeOverhead: return "DockMenuEscanModeTitle";
    case BarRole::Quit: return "BarMenuQuit";
    case BarRole::Viewer: return "Quorvane Viewer";
    case BarRole::SupportTool: return "SupportTool";
    }
    return "";
}

// Without arguments the text skips FillFormat, so anything in it that looks like a placeholder
// stays as written.
QString Title(const std::string& key, const std::vector<std::string>& args = {})
{
    const std::string text = LocalizedString(key);
    return QString::fromStdString(args.empty() ? text : FillFormat(text, args));
}

// The sibling tools of the Tools menu, used when installed.
std::filesystem::path ToolPath(BarRole r)
{
    return r == BarRole::Viewer ? "/Applications/Quorvane/Quorvane Viewer.app" : "/Applications/Quorvane/SupportTool.app";
}

// Pass 0 for the sheet-fed family and 1 for the overhead one. A setting that cannot be read counts
// as off, since both a zero result and mode 1 are required.
bool QuickMenuOn(long overhead)
{
    long mode = 0;
    return settings::GetQuickMenuModeWithSelectDevice(&mode, overhead) == 0 && mode == 1;
}

} // namespace

QVMenuController::QVMenuController(DeviceStatePort* devices) : m_devices(devices)
{
    AssertMainThread("QVMenuController");
}

// Defined here, where QMenu is a complete type: the header only declares it, and the unique_ptr
// members need the full type to delete the submenus.
QVMenuController::~QVMenuController() = default;

// A port set on this object wins over the coordinator's. The result is null when there is neither,
// so callers test it before use.
DeviceStatePort* QVMenuController::Devs()
{
    if (m_devices)
        return m_devices;
    return m_ui ? m_ui->DeviceState() : nullptr;
}

// Gathers what decides which items exist, as opposed to State, which gathers what decides how they
// look. Without a coordinator the defaults stand, and a device without a name gets an empty one.
DockMenuDevices QVMenuController::Devices()
{
    DockMenuDevices d;
    if (!m_ui)
        return d;
    d.deviceType = m_ui->getScanIntValueWithType(0);
    d.deviceCount = m_ui->getScanIntValueWithType(4);
    d.eScanSupport = Devs() ? Devs()->devicesSupportEscan() : 0;
    d.cloudModeForMenu = m_ui->getQvCloudModeForMenu();
    d.toolOccupies = Devs() && Devs()->occupancy().tool;
    d.firstName = CreateDeviceName(m_ui->getScanIntValueWithType(2)).value_or("");
    d.secondName = CreateDeviceName(m_ui->getScanIntValueWithType(3)).value_or("");
    return d;
}

// Replaces the list only. The actions still belong to the old list until getDockMenu sees the flag
// and rebuilds, so m_items and m_actions may differ in between.
void QVMenuController::updateDockMenuItemsForDevices()
{
    AssertMainThread("updateDockMenuItemsForDevices");
    m_items = DockMenuItemsForDevices(Devices());
    m_itemsChanged = true;
}

// Takes a fresh snapshot on each call for the rule functions, which then need no access to the
// coordinator. Without a coordinator it holds the defaults.
DockMenuState QVMenuController::State()
{
    DockMenuState s;
    if (!m_ui)
        return s;
    QVUIController& ui = *m_ui;
    s.monitorStatus = int(ui.m_MonitorStatus);
    s.questionUp = QApplication::activeModalWidget() != nullptr;
    // A question box on screen counts as modal too, so the rules that look at modal need not test
    // for it separately.
    s.modal = ui.m_bQMLaunched || ui.windowType() == 24 || s.questionUp;
    s.connectedByUsb = Devs() && Devs()->slot1ConnectKind() == 1;
    s.scannerConnected = ui.getBoolValueWithType(0);
    // The wish to ignore the button counts only while an extension application is registered; a
    // flag left set after that has no effect here.
    s.ignoreScannerButton = ui.m_bRegisterByExtApp && ui.m_bIgnoreScannerBtnByExtApp;
    if (Devs()) {
        const DeviceOccupancy occ = Devs()->occupancy();
        s.mobileOrCloudToolHolds = occ.mobile || occ.cloudTool;
    }
    s.extAppRegistered = ui.m_bRegisterByExtApp;
    s.deviceCount = ui.getScanIntValueWithType(4);
    s.deviceType = ui.getScanIntValueWithType(0);
    s.quickMenuSheetFed = QuickMenuOn(0);
    s.quickMenuOverhead = QuickMenuOn(1);
    s.latestUsedDevice = ui.readIntValueFromMainConfigWithKey(kLatestUsedDevice);
    s.connectedJ2XXX = ui.readIntValueFromMainConfigWithKey(kConnectedJ2XXX);
    s.connectedHW400 = ui.readIntValueFromMainConfigWithKey(kConnectedHW400);
    s.eScanMode = ui.readIntValueFromMainConfigWithKey(kEScanMode) == 1;
    s.eScanModeHW400 = ui.readIntValueFromMainConfigWithKey(kEScanModeHW400) == 1;
    s.cloudModeForMenu = ui.getQvCloudModeForMenu();
    // A missing entry, or one that is not an integer, leaves the field at its default instead of
    // setting it to zero. The battery status below is treated the same way.
    if (auto p = ui.m_dicBatteryInfo.find("kt300_battery_power"); p != ui.m_dicBatteryInfo.end())
        if (auto v = p->second.integer())
            s.batteryPower = long(*v);
    if (auto p = ui.m_dicBatteryInfo.find("kt300_battery_status"); p != ui.m_dicBatteryInfo.end())
        if (auto v = p->second.integer())
            s.batteryState = long(*v);
    // A registered extension application's own settings decide its eScan mode and side.
    if (ui.m_bRegisterByExtApp && ui.m_strExtAppPlistPath) {
        platform::PlistValue file;
        if (platform::ReadPlistFile(*ui.m_strExtAppPlistPath, file) == platform::PlistFileError::None) {
            const platform::PlistValue* mode = file.find("eScanMode");
            // Once the file has been read, a missing or non-integer mode is set to 0, while a
            // missing side keeps its default. If the file cannot be read, both keep their
            // defaults.
            s.extAppEScanMode = mode && mode->integer() ? long(*mode->integer()) : 0;
            if (const platform::PlistValue* side = file.find("ScanningSide"); side && side->integer())
                s.extAppScanningSide = long(*side->integer());
        }
    }
    s.firstName = CreateDeviceName(ui.getScanIntValueWithType(2)).value_or("");
    s.secondName = CreateDeviceName(ui.getScanIntValueWithType(3)).value_or("");
    return s;
}

// Builds the whole menu anew from m_items. Clearing the menu deletes the actions it owns, so the
// pointer lists are emptied with it; nothing may keep an action from before this call.
void QVMenuController::Build(QMenu& menu)
{
    menu.clear();
    m_actions.clear();
    m_helpActions.clear();
    m_barActions.clear();
    // addMenu does not take ownership of a submenu passed to it, so these members keep both alive.
    // Assigning new ones deletes the old submenus together with their actions.
    m_helpMenu = std::make_unique<QMenu>();
    m_barMenu = std::make_unique<QMenu>();
    for (const DockItem& item : m_items) {
        const char* title = TemplateTitle(item.role);
        QAction* a = nullptr;
        // Help is tested before the missing title, as it has a title but needs a submenu in place
        // of a plain action.
        if (item.role == DockRole::Help) {
            a = menu.addMenu(m_helpMenu.get());
            a->setText(Title(title));
        } else if (!title) {
            a = menu.addSeparator();
        } else {
            // A title chosen for the connected devices goes before the standard one of the role,
            // and its arguments are filled in.
            a = menu.addAction(Title(item.titleKey.empty() ? title : item.titleKey, item.titleArgs));
            const DockRole role = item.role;
            // Qt flips a checkable action before it emits triggered. The handlers therefore read
            // the opposite of the check mark to learn the state before the click.
            if (role == DockRole::CloudMode || role == DockRole::EScanModeSheetFed || role == DockRole::EScanModeOverhead)
                a->setCheckable(true);
            // The role is captured by value because the action can outlive the item it came from:
            // m_items may be replaced before the next Build.
            connect(a, &QAction::triggered, this, [this, role] { Act(role); });
        }
        // Separators are kept in the list as well, which is why updateDockMenu has to skip them.
        m_actions.emplace_back(item.role, a);
    }
    for (HelpRole role : {HelpRole::Topics, HelpRole::Trouble, HelpRole::FAQ, HelpRole::Separator, HelpRole::Establish,
                          HelpRole::VersionInfo, HelpRole::OnlineUpdate}) {
        QAction* a = role == HelpRole::Separator ? m_helpMenu->addSeparator() : m_helpMenu->addAction(Title(HelpTitle(role)));
        if (role != HelpRole::Separator)
            connect(a, &QAction::triggered, this, [this, role] { ActHelp(role); });
        m_helpActions.emplace_back(role, a);
    }
    // The menu bar's items, as one submenu of the tray menu.
    menu.addSeparator();
    // The submenu's own entry is in none of the lists, so updateDockMenu never changes its title
    // or enabling.
    QAction* bar = menu.addMenu(m_barMenu.get());
    bar->setText(Title("KyrQvMon"));
    for (BarRole role : {BarRole::About, BarRole::ScanSettings, BarRole::Preferences, BarRole::CloudMode,
                         BarRole::ProfileManager, BarRole::EScanSettings, BarRole::EScanModeSheetFed,
                         BarRole::EScanModeOverhead, BarRole::Viewer, BarRole::SupportTool, BarRole::Quit}) {
        // Installation is looked up only while building, so a tool installed later appears after
        // the next rebuild.
        if ((role == BarRole::Viewer || role == BarRole::SupportTool) && !std::filesystem::exists(ToolPath(role)))
            continue; // the Tools items of tools that are not installed
        QAction* a = m_barMenu->addAction(Title(BarTitle(role)));
        if (role == BarRole::CloudMode || role == BarRole::EScanModeSheetFed || role == BarRole::EScanModeOverhead)
            a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, role] { ActBar(role); });
        m_barActions.emplace_back(role, a);
    }
    // Rebuilding the same menu must not connect again, or every rebuild would add one more refresh
    // each time the menu opens.
    if (m_builtMenu != &menu)
        connect(&menu, &QMenu::aboutToShow, this, &QVMenuController::menuNeedsUpdate);
    m_builtMenu = &menu;
    m_itemsChanged = false;
}

// Rebuilds only when there is a reason: a changed item list or another menu. A second call with
// the same menu and no device change in between leaves the actions alone. The hardware type is not
// used.
void QVMenuController::getDockMenu(int, QMenu& menu)
{
    AssertMainThread("getDockMenu");
    if (m_items.empty())
        updateDockMenuItemsForDevices();
    if (m_itemsChanged || m_builtMenu != &menu)
        Build(menu);
}

// Does nothing for a menu other than the one last built, since the action lists point into that
// one. All items are judged by one snapshot, so they cannot contradict each other.
void QVMenuController::updateDockMenu(QMenu& menu)
{
    AssertMainThread("updateDockMenu");
    if (m_builtMenu != &menu)
        return;
    const DockMenuState s = State();
    for (auto& [role, a] : m_actions) {
        auto v = DockItemViewFor(role, s);
        if (!v || a->isSeparator())
            continue;
        a->setEnabled(v->enabled);
        // setChecked emits toggled but not triggered, so setting the mark from the state does not
        // run the item's command.
        if (a->isCheckable())
            a->setChecked(v->checked);
        // With no title given, the item keeps the one it has, be it from Build or from an earlier
        // refresh.
        if (!v->titleKey.empty())
            a->setText(Title(v->titleKey, v->titleArgs));
    }
    for (auto& [role, a] : m_helpActions) {
        auto v = HelpItemViewFor(role, s);
        if (!v || a->isSeparator())
            continue;
        a->setEnabled(v->enabled);
        // Follows the same language flag by which ActHelp picks the FAQ page, so title and page
        // match.
        if (role == HelpRole::FAQ)
            a->setText(Title(g_bIsEnglishLanguageVersion ? "FAQTitle" : "FAQTitleJP"));
    }
    const int support = Devs() ? Devs()->devicesSupportEscan() : 0;
    for (auto& [role, a] : m_barActions) {
        // Items that do not fit the devices are hidden here and stay in the list. CommandAction
        // relies on this visibility to tell whether one is offered.
        a->setVisible(BarItemVisible(role, support, s.cloudModeForMenu));
        a->setEnabled(BarItemEnabled(role, s));
        if (role == BarRole::CloudMode)
            a->setChecked(s.cloudModeForMenu == 2);
        if (role == BarRole::EScanModeSheetFed)
            a->setChecked(s.eScanMode);
        if (role == BarRole::EScanModeOverhead)
            a->setChecked(s.eScanModeHW400);
    }
}

// Runs when the menu is about to show and before each named command. The monitor status is brought
// up to date first, because the steps after it depend on the application's current state. The
// click menu and the pop-up are closed last.
void QVMenuController::menuNeedsUpdate()
{
    if (!m_ui)
        return;
    m_ui->updateMonitorStatus();
    m_ui->updateDockMenu();
    m_ui->updateDockIcon();
    m_ui->closeClickMenu();
    m_ui->closeQMPopWindow();
}

namespace {

// The desktop entry's commands by name; one table for the names a second start may hand over
// and for the commands they stand for.
const std::vector<std::pair<std::string, QVMenuController::MenuCommand>>& MenuCommands()
{
    using MenuCommand = QVMenuController::MenuCommand;
    // Made on the first call and kept. The order is the one CommandNames returns, and entries
    // without the last value need no scanner. The eScan entry names the sheet-fed role only as a
    // stand-by for both families; CommandAction picks the actual one.
    static const std::vector<std::pair<std::string, MenuCommand>> kCommands = {
        {"scan-both-sides", {DockRole::DuplexScan, "DockMenuDuplexScan", true}},
        {"scan-front-side", {DockRole::SimplexScan, "DockMenuSimplexScan", true}},
        {"scan-overhead", {DockRole::OverheadScan, "DockMenuOverheadScan", true}},
        {"scan-settings", {DockRole::ScanSettings, "DockMenuScanSettings"}},
        {"choose-profile", {DockRole::SelectProfile, "DockMenuSelectProfile"}},
        {"profile-management", {DockRole::ProfileManager, "DockMenuProfileManager"}},
        {"wifi-scanners", {DockRole::WifiList, "DockMenuWifiList"}},
        {"escan-settings", {DockRole::EScanSettings, "DockMenuEScanSettings", true}},
        {"escan-mode", {DockRole::EScanModeSheetFed, "DockMenuEscanModeTitle", true}},
        {"consumables", {DockRole::Consumables, "DockMenuConsumables", true}},
        {"preferences", {DockRole::Preferences, "DockMenuPreferences"}},
        {"help", {HelpRole::Topics, "DockMenuHelpTopics"}},
        {"version-information", {HelpRole::VersionInfo, "DockMenuVersionInfo", true}},
        {"about", {BarRole::About, "BarMenuAbout"}},
        {"quit", {BarRole::Quit, "BarMenuQuit"}},
    };
    return kCommands;
}

} // namespace

// The name must match exactly, including case: "about" gives the About item, "About" gives
// nullopt.
std::optional<QVMenuController::MenuCommand> QVMenuController::Command(const std::string& name)
{
    for (const auto& [n, command] : MenuCommands())
        if (name == n)
            return command;
    return std::nullopt;
}

std::vector<std::string> QVMenuController::CommandNames()
{
    std::vector<std::string> names;
    for (const auto& entry : MenuCommands())
        names.push_back(entry.first);
    return names;
}

// Finds the action a command stands for in the menu as built now, or null when the menu does not
// offer it. The caller still has to check that it is enabled.
QAction* QVMenuController::CommandAction(const MenuCommand& command)
{
    if (const HelpRole* help = std::get_if<HelpRole>(&command.item))
        return helpAction(*help);
    if (const BarRole* bar = std::get_if<BarRole>(&command.item)) {
        QAction* a = barAction(*bar);
        // An application item hidden by updateDockMenu counts as not offered, although its action
        // still exists.
        return a && a->isVisible() ? a : nullptr;
    }
    const DockRole role = std::get<DockRole>(command.item);
    if (role != DockRole::EScanModeSheetFed && role != DockRole::EScanModeOverhead)
        return action(role);
    // The eScan mode of the family the menu offers it for; of a pair that offers both, the
    // family of the scanner used last.
    QAction* sheetFed = action(DockRole::EScanModeSheetFed);
    QAction* overhead = action(DockRole::EScanModeOverhead);
    // Only the low byte of the stored value counts, and 40 is the first overhead value: 296 has
    // the low byte 40 and gives the overhead item, 39 gives the sheet-fed one.
    if (sheetFed && overhead && m_ui)
        return (m_ui->readIntValueFromMainConfigWithKey(kLatestUsedDevice) & 0xFF) >= 40 ? overhead : sheetFed;
    return sheetFed ? sheetFed : overhead;
}

// The first reason that applies wins: missing scanner, then busy, then quick menu mode. A
// "scan-overhead" without a scanner is thus told to need one, even when a window is also in the
// way. If none applies, the general text stays.
std::string QVMenuController::NotOfferedNotice(const MenuCommand& command)
{
    const DockMenuState s = State();
    const char* key = "MenuCommandNotOffered";
    if (command.needsScanner && !s.scannerConnected)
        key = "MenuCommandNeedsScanner";
    else if (s.monitorStatus != 0 || s.modal)
        key = "MenuCommandBusy";
    else if (const DockRole* role = std::get_if<DockRole>(&command.item); role && !s.extAppRegistered &&
             ((*role == DockRole::SelectProfile && SelectProfileQuickMenu(s)) ||
              (*role == DockRole::ProfileManager && ProfileManagerQuickMenu(s))))
        key = "MenuCommandQuickMenuMode";
    // The item's title inside a sentence, without the dots that say a window follows.
    std::string title = LocalizedString(command.titleKey);
    // Handles both the single character and three full stops, turning "Scan Settings..." into
    // "Scan Settings". Sizes are in bytes, so the whole multi-byte character goes. A title made of
    // the dots alone is kept.
    for (std::string_view dots : {std::string_view("…"), std::string_view("...")})
        if (title.size() > dots.size() && title.ends_with(dots))
            title.resize(title.size() - dots.size());
    return FillFormat(LocalizedString(key), {title});
}

// Needs a built menu, as an empty action list makes every command count as not offered. The
// refresh comes first so that enabling is judged by the present state. A true result means the
// item was triggered, not that what it started succeeded.
QVMenuController::CommandOutcome QVMenuController::performCommand(const MenuCommand& command)
{
    menuNeedsUpdate();
    QAction* a = CommandAction(command);
    if (!a || !a->isEnabled())
        return {false, NotOfferedNotice(command)};
    // The action is not null at this point, so a role the menu lacks, whose lookup gives null,
    // cannot match by accident.
    const bool eScanMode = a == action(DockRole::EScanModeSheetFed) || a == action(DockRole::EScanModeOverhead);
    const long eScanKey = a == action(DockRole::EScanModeSheetFed) ? kEScanMode : kEScanModeHW400;
    // Has to be read before the trigger, which may change the stored value.
    const bool wasOn = eScanMode && m_ui && m_ui->readIntValueFromMainConfigWithKey(eScanKey) == 1;
    // The handler runs before this returns and may show a question with its own event loop, in
    // which the menu can be rebuilt. The action must not be used after this line.
    a->trigger();
    CommandOutcome outcome{true, {}};
    // Only a change from on to off is told. Switching on, or cancelling the question, leaves the
    // notice empty. The coordinator is known to exist here because wasOn required it.
    if (wasOn && m_ui->readIntValueFromMainConfigWithKey(eScanKey) != 1)
        outcome.notice = LocalizedString("EScanModeOffNotice");
    return outcome;
}

// Look the action up when it is needed instead of storing the pointer, which the next Build makes
// invalid. Before the first Build the result is null for every role.
QAction* QVMenuController::action(DockRole role) const
{
    for (auto& [r, a] : m_actions)
        if (r == role)
            return a;
    return nullptr;
}

QAction* QVMenuController::helpAction(HelpRole role) const
{
    for (auto& [r, a] : m_helpActions)
        if (r == role)
            return a;
    return nullptr;
}

// May return a hidden item; a tool that was not installed at the last Build gives null.
QAction* QVMenuController::barAction(BarRole role) const
{
    for (auto& [r, a] : m_barActions)
        if (r == role)
            return a;
    return nullptr;
}

void QVMenuController::RefreshIcon()
{
    if (m_ui)
        m_ui->updateDockIcon();
}

// Carries out an item of the tray menu, and also the application submenu's items that open the
// same windows. Conditions are tested again here, because the state may have changed since the
// item was last enabled.
void QVMenuController::Act(DockRole role)
{
    if (!m_ui)
        return;
    QVUIController& ui = *m_ui;
    switch (role) {
    case DockRole::DuplexScan:
    case DockRole::SimplexScan:
    case DockRole::OverheadScan:
        if (ui.getBoolValueWithType(0)) {
            // The last branch takes whatever is neither duplex nor simplex, so a scan role added
            // to the cases above needs its own branch here.
            SendCommondToMonitor(role == DockRole::DuplexScan    ? FourCC("Dusc")
                                 : role == DockRole::SimplexScan ? FourCC("Sisc")
                                                                 : FourCC("W7sc"),
                                 0);
            ui.updateDockMenu();
        }
        RefreshIcon();
        break;
    case DockRole::Consumables:
        if (ui.getBoolValueWithType(0))
            ui.openManipulateWindow();
        RefreshIcon();
        break;
    case DockRole::SelectProfile:
        // The profile menu opens only while the monitor status is 0; the menu and icon are
        // refreshed either way.
        if (ui.m_MonitorStatus == 0)
            ui.openClickMenu();
        ui.updateDockMenu();
        RefreshIcon();
        break;
    case DockRole::WifiList:
        // The window stays closed while slot 1 is connected by USB, which is kind 1. With no
        // device port at all it does open.
        if (!(Devs() && Devs()->slot1ConnectKind() == 1))
            ui.openPCWifiWindow();
        break;
    case DockRole::ScanSettings: ui.openMainWindow(); RefreshIcon(); break;
    case DockRole::ProfileManager: ui.openManagerSettingWinndow(); RefreshIcon(); break;
    case DockRole::EScanSettings: ui.openEscanMainWindow(); RefreshIcon(); break;
    case DockRole::Preferences: ui.openPreferencesWindowWithSelectTab(0); RefreshIcon(); break;
    case DockRole::EScanModeSheetFed:
    case DockRole::EScanModeOverhead: {
        // The action has already toggled the check mark; the item was checked before it.
        QAction* a = action(role);
        // Example: with eScan mode on, the click clears the mark, isChecked is false and the value
        // passed is true, meaning switch off. Without an action the value is false, which leads to
        // the question for switching on.
        SwitchEScanMode(role == DockRole::EScanModeSheetFed ? kEScanMode : kEScanModeHW400, a && !a->isChecked());
        break;
    }
    case DockRole::CloudMode: {
        QAction* a = action(role);
        SwitchCloudMode(a && !a->isChecked());
        break;
    }
    case DockRole::Establish: ActHelp(HelpRole::Establish); break;
    default: break;
    }
}

// Takes the state before the click: true switches off at once, false asks first. The callers have
// made sure that the coordinator exists.
void QVMenuController::SwitchEScanMode(long key, bool checked)
{
    QVUIController& ui = *m_ui;
    if (checked) {
        ui.saveIntValueForMainConfigValue(0, int(key));
    } else {
        // The window type is 28 only while the question is up; the earlier one is put back after
        // OK and after Cancel alike.
        const int previous = ui.windowType();
        ui.setWindowTypeWhenWindowOpen(28);
        ui.setFrontProcess();
        bool ok;
        if (m_askEScan) {
            ok = m_askEScan();
        } else {
            // A critical alert is a caution, not an error: the warning icon on this desktop.
            QMessageBox box(QMessageBox::Warning, Title("KyrQvMon"), Title("EscanModeSelectMsgContent"),
                            QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Help);
            box.setTextInteractionFlags(Qt::NoTextInteraction);
            box.button(QMessageBox::Ok)->setText(Title("SheetWindowOkText"));
            box.button(QMessageBox::Cancel)->setText(Title("SheetWindowCancelText"));
            int answer;
            // Help ends exec like any other button, so the box is shown again after the help page
            // until the answer is another one. Escape or closing the box counts as Cancel.
            while ((answer = box.exec()) == QMessageBox::Help) {
                const std::string page = LocalizedString("DockMenuEscanModeAlertHelp");
                LocateHelpPage(&page, nullptr);
            }
            ok = answer == QMessageBox::Ok;
        }
        // Only the two eScan keys may be set to 1 here; any other key leaves the configuration
        // unchanged.
        if (ok && (key == kEScanMode || key == kEScanModeHW400))
            ui.saveIntValueForMainConfigValue(1, int(key));
        ui.setWindowTypeWhenWindowOpen(previous);
    }
    // After Cancel the clicked item still shows the mark Qt has toggled, so the refresh is needed
    // even though nothing was saved.
    ui.updateDockMenu();
}

// Takes the state before the click, stores the opposite and then lets the devices follow. The
// callers have made sure that the coordinator exists.
void QVMenuController::SwitchCloudMode(bool checked)
{
    QVUIController& ui = *m_ui;
    ui.saveIntValueForMainConfigValue(checked ? 0 : 1, int(kQvCloudModeKey));
    // Without a device port an empty occupancy is used, which leads past the first branch below.
    const DeviceOccupancy occ = Devs() ? Devs()->occupancy() : DeviceOccupancy{};
    if (occ.mobile && occ.cloudTool) {
        // While both a mobile device and the cloud tool hold the scanner, the port is not told of
        // the switch. Instead a device change is reported for slot 1, provided cloud mode would be
        // enabled apart from the occupancy and the slot has a hardware type of 0 or more.
        if (Devs() && occ.cloudEnabledIgnoringOccupancy && Devs()->slotHardwareType(1) >= 0)
            ui.deviceChange(Devs()->slotHardwareType(1), false, 0);
    } else if (checked) {
        // An occupy status of 2 is reset before the port hears that cloud mode is off; other
        // values stay.
        if (ui.m_iOccupyStatus == 2)
            ui.m_iOccupyStatus = 0;
        if (Devs())
            Devs()->qvCloudModeDidChanged(false);
    } else if (Devs()) {
        Devs()->qvCloudModeDidChanged(true);
    }
    ui.updateDockMenu();
}

// The roles with a page only choose a key and share the end of the method; the others return from
// their case. Pages open even without a coordinator.
void QVMenuController::ActHelp(HelpRole role)
{
    std::string key;
    switch (role) {
    case HelpRole::Topics: key = "TopicSearchURL"; break;
    case HelpRole::Trouble: key = "DlgTrbleHlpURL"; break;
    case HelpRole::FAQ: key = g_bIsEnglishLanguageVersion ? "FAQURLLink" : "FAQURLLinkJP"; break;
    case HelpRole::Establish:
        // The mobile page needs both a device port and a mobile holder; without a port the
        // ordinary connection page is shown.
        key = Devs() && Devs()->occupancy().mobile ? "EstablishMobileOccupyURL" : "EstablishConnectionURL";
        break;
    case HelpRole::VersionInfo:
        if (m_ui)
            m_ui->openFileVerWindow();
        return;
    case HelpRole::OnlineUpdate: {
        // The online updater is a sibling application; without it the user is told so.
        if (m_ui) {
            m_ui->launchOnlineUpdate();
        } else {
            // The title has a fixed fallback, so the message box is not left without one when the
            // text is missing.
            const auto title = FindLocalizedString("KyrQvMon");
            MsgNotify(title ? *title : std::string("Quorvane Manager"), LocalizedString("ZudiDudaviZevorudNotExist"));
        }
        RefreshIcon();
        return;
    }
    case HelpRole::Separator:
        return;
    }
    const std::string page = LocalizedString(key);
    LocateHelpPage(&page, nullptr);
    if (m_ui) {
        m_ui->updateDockMenu();
        RefreshIcon();
    }
}

// Items that open the same windows as the tray menu go through Act.
void QVMenuController::ActBar(BarRole role)
{
    if (!m_ui)
        return;
    switch (role) {
    case BarRole::About: m_ui->openAboutWinndow(); break;
    case BarRole::ScanSettings: Act(DockRole::ScanSettings); break;
    case BarRole::Preferences: Act(DockRole::Preferences); break;
    case BarRole::ProfileManager: Act(DockRole::ProfileManager); break;
    case BarRole::EScanSettings: Act(DockRole::EScanSettings); break;
    // Does not go through Act, which would read the check mark of the tray menu's own item. Qt has
    // toggled only the item clicked here, so its mark is the one to invert; the eScan items below
    // do the same.
    case BarRole::CloudMode: SwitchCloudMode(!barAction(role)->isChecked()); break;
    case BarRole::EScanModeSheetFed: SwitchEScanMode(kEScanMode, !barAction(role)->isChecked()); break;
    case BarRole::EScanModeOverhead: SwitchEScanMode(kEScanModeHW400, !barAction(role)->isChecked()); break;
    case BarRole::Quit:
        // A question answered since the menu showed may leave its window open: asked again.
        if (QWidget* question = QApplication::activeModalWidget())
            BringToFront(question);
        else if (BarItemEnabled(BarRole::Quit, State()))
            QApplication::quit();
        break;
    case BarRole::Viewer:
    case BarRole::SupportTool: break;
    }
}

} // namespace qv::app
