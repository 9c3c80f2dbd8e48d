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

    // The commands the desktop entry offers as its actions, by the name a second start hands
    // over ("scan-both-sides", "preferences" ...); nullopt for another name.
    static std::optional<DockRole> CommandRole(const std::string& name);
    // Such a command as a click on its item: the menu is refreshed as before it shows, and the
    // item acts when the menu holds it and it is enabled. False when it did not act.
    bool performCommand(DockRole role);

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
