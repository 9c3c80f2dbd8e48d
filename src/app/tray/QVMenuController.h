// The tray icon's menu: the items of the template that fit the connected scanners (rebuilt on
// every device change), their enabling, titles and check marks from the application's state
// (refreshed after every command and just before the menu shows), their actions, the help
// submenu and the application submenu that stands for the menu bar. The rules are plain
// functions (DockMenuRules); this class only turns them into actions. Main thread.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/tray/DockMenuRules.h"
#include "app/tray/MenuControllerPort.h"

class QAction;
class QMenu;

namespace qv::app {

class DeviceStatePort;
class QVUIController;

class QVMenuController final : public QObject, public MenuControllerPort {
    Q_OBJECT
public:
    explicit QVMenuController(DeviceStatePort* devices = nullptr);
    ~QVMenuController() override;

    // The coordinator this menu acts on (set once it exists).
    void setUIController(QVUIController* ui) { m_ui = ui; }
    // Null: the coordinator's.
    void setDeviceStatePort(DeviceStatePort* devices) { m_devices = devices; }
    // Asked before eScan mode is switched on; true for OK. Default: a question box.
    void setEScanModeQuestion(std::function<bool()> ask) { m_askEScan = std::move(ask); }

    // MenuControllerPort.
    void getDockMenu(int hardwareType, QMenu& menu) override;
    void updateDockMenu(QMenu& menu) override;
    void updateDockMenuItemsForDevices() override;

    // The items kept for the current configuration, in order (tests).
    const std::vector<DockItem>& items() const { return m_items; }
    // The action of a role in the built menu; null when the configuration removed it.
    QAction* action(DockRole role) const;
    QAction* helpAction(HelpRole role) const;
    QAction* barAction(BarRole role) const;

    // menuNeedsUpdate: the refresh just before the menu shows.
    void menuNeedsUpdate();

    // A command the desktop entry offers as one of its actions: the item of the tray menu, its
    // help submenu or its application submenu it stands for. The eScan mode command stands for
    // the eScan mode item of the ready scanner's family.
    struct MenuCommand {
        std::variant<DockRole, HelpRole, BarRole> item;
        const char* titleKey;      // the item's title, named in what the user is told
        bool needsScanner = false; // not offered without a connected scanner
    };
    // The command of the name a second start hands over ("scan-both-sides", "about" ...);
    // nullopt for another name.
    static std::optional<MenuCommand> Command(const std::string& name);
    // Every name Command knows, in the order the desktop entry lists them.
    static std::vector<std::string> CommandNames();
    // What became of a command, and what the user is to be told about it (empty: nothing).
    struct CommandOutcome {
        bool done = false;
        std::string notice;
    };
    // Such a command as a click on its item: the menu is refreshed as before it shows, and the
    // item acts when the menu holds it and it is enabled. When it does not act, the notice says
    // why; a desktop has no check mark to show, so switching eScan mode off is told as well.
    CommandOutcome performCommand(const MenuCommand& command);

private:
    void Build(QMenu& menu);
    DockMenuState State();
    DockMenuDevices Devices();
    void Act(DockRole role);
    void ActHelp(HelpRole role);
    void ActBar(BarRole role);
    void SwitchEScanMode(long key, bool checked);
    void SwitchCloudMode(bool checked);
    void RefreshIcon();
    QAction* CommandAction(const MenuCommand& command);
    std::string NotOfferedNotice(const MenuCommand& command);
    DeviceStatePort* Devs();

    DeviceStatePort* m_devices;
    QVUIController* m_ui = nullptr;
    std::function<bool()> m_askEScan;
    std::vector<DockItem> m_items;
    bool m_itemsChanged = true;
    QMenu* m_builtMenu = nullptr;
    std::unique_ptr<QMenu> m_helpMenu;
    std::unique_ptr<QMenu> m_barMenu;
    std::vector<std::pair<DockRole, QAction*>> m_actions;
    std::vector<std::pair<HelpRole, QAction*>> m_helpActions;
    std::vector<std::pair<BarRole, QAction*>> m_barActions;
};

} // namespace qv::app
