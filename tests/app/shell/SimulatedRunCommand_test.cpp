// The run command's "--simulated <model>" for every model it offers, through the run's own
// code and the main controller's start-up as main() runs them: the scanner is plugged in
// (a Wi-Fi one switched on, named in the set-up wizard's file and connected by start-up),
// its button pressed once it is ready, and the run names the PDF the scan wrote into the
// save folder.
#include <QCoreApplication>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/ApplicationWiring.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/shell/QVMainController.h"
#include "app/shell/SimulatedScannerRun.h"
#include "app/shell/WizardFile.h"
#include "core/keychain/ScannerPasswords.h"
#include "app/windows/WindowFactory.h"
#include "core/log/TraceRing.h"
#include "platform/events/PrivateBus.h"
#include "platform/pdf/PdfDocument.h"
#include "sim/demo/SimulatedRun.h"
#include "drivers/escape/EscapeJpegSupport.h"
#include "support/TempHome.h"
#include "ui/WindowRegistration.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;

class SimulatedRunCommandTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        InitLog();
        // The image plug-in, as start-up loads it (the escape-code scanners need it).
        ASSERT_TRUE(test::LoadImagingPlugIn());
        // The windows the run command has, as its main registers them.
        WindowFactory::Clear();
        ui::RegisterWindows();
    }
    void TearDown() override
    {
        if (controller) {
            controller->applicationWillTerminate();
            controller->teardown();
        }
        controller.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        run.reset();
        WindowFactory::Clear();
        TerminateLog();
    }

    test::TempHome home;
    ApplicationWiring wiring;
    std::unique_ptr<SimulatedScannerRun> run;
    std::unique_ptr<QVMainController> controller;
};

TEST_P(SimulatedRunCommandTest, TheButtonPressWritesAPdfAndTheRunNamesIt)
{
    fs::create_directories(home.path() / "Pictures"); // the default profile's save folder
    std::string error;
    run = SimulatedScannerRun::Create(GetParam(), &error, 1);
    ASSERT_NE(run, nullptr) << error;
    ASSERT_TRUE(run->Install(&error)) << error;
    // main()'s start-up, with none of the helper programs.
    controller = std::make_unique<QVMainController>(wiring.queue());
    controller->setLaunchOptions({"-skip", {}});
    ASSERT_EQ(controller->construct(), 0u);
    controller->applicationDidFinishLaunching();
    ASSERT_EQ(controller->errCode(), 0u);
    testing::internal::CaptureStdout();
    run->Start(controller->road());
    std::string printed;
    // The run prints its last line once the job has ended and its files are named.
    const bool ended = test::ServeUntil([&] { return run->Finished(); }, 300000);
    printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << printed;
    const std::string mark = "Scanned into ";
    const size_t at = printed.find(mark);
    ASSERT_NE(at, std::string::npos) << printed;
    const fs::path pdf = printed.substr(at + mark.size(), printed.find('\n', at) - at - mark.size());
    EXPECT_EQ(pdf.extension(), ".pdf") << printed;
    EXPECT_EQ(pdf.parent_path(), home.path() / "Pictures");
    EXPECT_GE(platform::PdfPageCount(pdf), 1) << pdf;
    // The portable kT300's job is a document-unite one (its default): its cut pages were kept
    // one to a file and combined into this PDF.
    if (GetParam() == "kT300") {
        EXPECT_EQ(controller->road().scan().m_ScanningSettingForQVCrop.iDocuniteMode, 1);
        EXPECT_FALSE(controller->road().scan().m_bAllWhitePageErr);
    }

    // A Wi-Fi scanner goes with its run: neither the wizard file nor the keychain names it then.
    const auto wizard = ReadWizardFile(*getWizardPlistPath());
    const std::string* mac = wizard ? WizardText(*wizard, "Wifi_MACaddr", 64) : nullptr;
    if (!mac)
        return;
    const std::string scannerMac = *mac;
    controller->applicationWillTerminate();
    controller->teardown();
    controller.reset();
    run.reset();
    const auto after = ReadWizardFile(*getWizardPlistPath());
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->count("Wifi_IPaddr") || after->count("Wifi_MACaddr") || after->count("Wifi_Password"));
    std::string password;
    ResetScannerPasswordCache();
    EXPECT_NE(copyPassword(&password, &scannerMac, &scannerMac), 0);
}

// The sheet-fed models. The overhead scanner's page (5832 x 4429 through its host pipeline)
// takes longer than this test's bound in the sanitizer build; its run has tests of its own.
std::vector<std::string> SheetFedModels()
{
    std::vector<std::string> models = sim::SimulatedRun::Models();
    std::erase(models, "hw400");
    return models;
}

INSTANTIATE_TEST_SUITE_P(EveryModel, SimulatedRunCommandTest, testing::ValuesIn(SheetFedModels()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
