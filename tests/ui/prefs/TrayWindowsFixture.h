// The application's tray, coordinator and window registration as the prefs windows' tests
// open them: a recording scan job port and a device-state fake stand for the scanners.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/coordinator/QVUIController.h"
#include "app/support/FakeDeviceState.h"
#include "app/support/RecordingScanJobPort.h"
#include "app/tray/QVMenuController.h"
#include "app/windows/WindowFactory.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"
#include "ui/prefs/PrefsWindowsRegistration.h"

namespace qv::test {

class TrayWindowsTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The folder is made before anything below is built, so code that opens files under it
        // finds it there.
        std::filesystem::create_directories(platform::PreferencesFolder());
        // The factory's registrations are static and outlive a test, so they are emptied before
        // registering and again in TearDown.
        app::WindowFactory::Clear();
        ui::RegisterPrefsWindows();
        // Menu and coordinator point at each other: the coordinator needs the menu in its
        // constructor, so the menu is built first and gets its pointer back through the setter.
        menu = std::make_unique<app::QVMenuController>(&state);
        coordinator = std::make_unique<app::QVUIController>(scan, menu.get());
        menu->setUIController(coordinator.get());
        coordinator->setDeviceStatePort(&state);
        ASSERT_EQ(coordinator->construct(), 0u);
    }
    void TearDown() override
    {
        // The coordinator was given a raw pointer to the menu, so it goes first.
        coordinator.reset();
        menu.reset();
        app::WindowFactory::Clear();
    }
    void Connect(std::vector<int> types)
    {
        state.Connect(std::move(types));
        // types has been moved from by now, so the flag is worked out from the fake's own list.
        scan.connected = !state.types.empty();
        menu->updateDockMenuItemsForDevices();
        coordinator->updateDockMenu();
        // Emitting the signal by hand runs its handlers without popping up the menu.
        Q_EMIT coordinator->dockMenu()->aboutToShow();
    }

    // The window closed, the coordinator back to idle with no window type.
    template <class W>
    void ExpectClosed(W* w)
    {
        // w is still dereferenced after closing, so this suits only windows that outlive their
        // close.
        EXPECT_FALSE(w->isWindowOpenning());
        EXPECT_FALSE(w->window()->isVisible());
        EXPECT_EQ(coordinator->monitorStatus(), 0u);
        EXPECT_EQ(coordinator->windowType(), 0);
    }

    platform::ScopedVirtualClock clock;
    std::vector<std::string> log;
    // Built from log, which must stay declared above it.
    RecordingScanJobPort scan{log};
    FakeDeviceState state;
    std::unique_ptr<app::QVMenuController> menu;
    std::unique_ptr<app::QVUIController> coordinator;
};

// Every control that takes focus by Tab has an accessible name, and Tab reaches each one.
inline void ExpectKeyboardReachable(QWidget* wnd)
{
    wnd->activateWindow();
    QApplication::setActiveWindow(wnd);
    std::vector<QWidget*> controls;
    // The mask keeps Qt::StrongFocus (3 & 1 = 1) and drops Qt::ClickFocus (2 & 1 = 0).
    for (QWidget* c : wnd->findChildren<QWidget*>())
        if ((c->focusPolicy() & Qt::TabFocus) && c->isVisible() && c->isEnabled())
            controls.push_back(c);
    // Stops here when nothing qualifies, since front() on an empty vector is undefined.
    ASSERT_FALSE(controls.empty());
    for (QWidget* c : controls)
        EXPECT_FALSE(c->accessibleName().isEmpty()) << c->metaObject()->className() << " " << c->objectName().toStdString();
    std::set<QWidget*> reached;
    controls.front()->setFocus(Qt::TabFocusReason);
    // Three controls give 8 presses, which leaves room for extra tab stops and wrapping round.
    for (size_t i = 0; i < controls.size() * 2 + 2; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* c : controls)
        EXPECT_TRUE(reached.count(c)) << c->objectName().toStdString();
}

} // namespace qv::test
