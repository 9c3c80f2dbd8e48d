// What the save-folder road tests share: the application's own wiring (offscreen) started in
// a home of the test's own, a simulated scanner, the save folder "~/Pictures" and the error
// window as the coordinator shows it.
#pragma once

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/tray/QVMenuController.h"
#include "app/windows/WindowFactory.h"
#include "core/files/TempFolders.h"
#include "core/log/TraceRing.h"
#include "platform/events/PrivateBus.h"
#include "platform/folders/Folders.h"
#include "scan/controller/QVScanController.h"
#include "sim/demo/SimulatedRun.h"
#include "support/TempHome.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/QVErrorMessageWndController.h"

namespace qv::test {

class SaveFolderRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLog();
        app::WindowFactory::Clear();
        ui::RegisterWindows();
        saveFolder = home.path() / "Pictures";
        std::filesystem::create_directories(saveFolder);
    }
    void TearDown() override
    {
        road.reset();
        menu.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        run.reset();
        app::WindowFactory::Clear();
        TerminateLog();
    }
    bool Running() { return road->scan().m_bScanOrProcessing || road->ui().m_bIsScanning; }
    ui::QVErrorMessageWndController* ErrorWindow()
    {
        auto* w = dynamic_cast<ui::QVErrorMessageWndController*>(road->ui().getWindowController(1));
        return w && w->isWindowOpenning() ? w : nullptr;
    }
    // The application's scan road as main() builds it, with the tray's menu.
    void StartTheApplication()
    {
        road.reset();
        menu = std::make_unique<app::QVMenuController>();
        road = std::make_unique<app::CoordinatorWiring>(wiring.queue(), QVScanControllerEnvironment{}, menu.get());
        menu->setUIController(&road->ui());
    }
    std::filesystem::path KeptScans() const { return platform::TempFolder() / kKeptScansFolder; }

    TempHome home;
    // A searchable scan's OCR link takes a name of its own on the session bus: a bus of the
    // test's own, so that tests running side by side do not take it from each other.
    std::optional<PrivateBus> ownBus;
    app::ApplicationWiring wiring;
    std::unique_ptr<sim::SimulatedRun> run;
    std::unique_ptr<app::QVMenuController> menu;
    std::unique_ptr<app::CoordinatorWiring> road;
    std::filesystem::path saveFolder;
};

} // namespace qv::test
