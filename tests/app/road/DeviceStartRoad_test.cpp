// A scanner that cannot be started, on the application's own road: the message the user
// gets says what would help.
#include <QCoreApplication>
#include <QMessageBox>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/windows/WindowFactory.h"
#include "core/log/TraceRing.h"
#include "drivers/escape/FirmwareFiles.h"
#include "sim/demo/SimulatedRun.h"
#include "sim/escape/SimEscapeModel.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/WindowRegistration.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

TEST(DeviceStartRoad, AScannerInItsBootFirmwareWithoutAFileNamesTheFileAndTheFirmwareFolder)
{
    InitLog();
    app::WindowFactory::Clear();
    ui::RegisterWindows();
    TempHome home;
    const fs::path firmware = home.path() / "Firmware";
    fs::create_directories(firmware);
    // The folder exists but is left empty, so a lookup there finds no firmware file to send.
    escape::SetFirmwareFolder(firmware);
    {
        // This inner scope destroys the run and the wiring before the firmware folder is reset and
        // the log is terminated below.
        app::ApplicationWiring wiring;
        std::string why;
        auto run = sim::SimulatedRun::Create("j620", &why, {.count = 1});
        ASSERT_NE(run, nullptr) << why;
        // Never started before: the scanner waits in its boot firmware for a file.
        run->EscapeScanner()->SetMainFirmware(false);
        run->Install();
        auto road = std::make_unique<app::CoordinatorWiring>(wiring.queue());
        ASSERT_EQ(road->construct(), 0u);
        QString shown;
        // Set up before the scanner is plugged in, so that the answer is waiting when the box
        // comes up. The text is copied out because the box is gone once its button is clicked.
        AnswerNextBox([&](QMessageBox* box) {
            shown = box->text() + "\n" + box->informativeText();
            SaveWindowShot(box, QStringLiteral("DeviceStartRoad_no-firmware-file"));
            // A box without an OK button is closed with its first button instead, so that it
            // cannot stay open.
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->buttons().front()->click();
        });
        run->Plug();
        // A missing message fails the test without leaving it, so the teardown below still runs.
        EXPECT_TRUE(TurnUntil([&] { return !shown.isEmpty(); }, 60000)) << "no message";
        // The question marks are matched literally, since contains() takes plain text and not a
        // pattern.
        EXPECT_TRUE(shown.contains("620MJ_????.nal")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("\"Firmware\"")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromStdString(firmware.string()))) << shown.toStdString();
        EXPECT_FALSE(shown.contains("Reconnect")) << shown.toStdString();
        // The road goes first, while the queue it was built on still exists; events still posted
        // are then dropped undelivered.
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
    }
    escape::SetFirmwareFolder({});
    app::WindowFactory::Clear();
    TerminateLog();
}

} // namespace
} // namespace qv::test
