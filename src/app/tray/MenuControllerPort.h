// What the UI coordinator asks of the menu controller: the tray menu's items for the active
// scanner family and its device items. The menu controller fills the menu the coordinator
// owns. Main thread.
#pragma once

class QMenu;

namespace qv::app {

class MenuControllerPort {
public:
    virtual ~MenuControllerPort() = default;
    // getDockMenu: builds the items for the active hardware type.
    virtual void getDockMenu(int hardwareType, QMenu& menu) = 0;
    // updateDockMenu: brings the items' states up to date.
    virtual void updateDockMenu(QMenu& menu) = 0;
    // updateDockMenuItemsForDevices: the device items from the current device list.
    virtual void updateDockMenuItemsForDevices() = 0;
};

} // namespace qv::app
