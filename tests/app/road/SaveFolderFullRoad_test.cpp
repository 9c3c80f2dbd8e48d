// A save folder whose disk fills up while a job scans, on the application's own wiring
// (offscreen): the save folder is a small disk of its own, filled once the first sheet's
// pages are in. The error window must say the folder is full and where the pages go, and
// Stop, keeping the pages, must leave every page scanned in a whole PDF there.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BoxWatch.h"
#include "SaveFolderRoad.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/tray/QVMenuController.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/WindowFactory.h"
#include "core/files/TempFolders.h"
#include "core/log/TraceRing.h"
#include "platform/folders/Folders.h"
#include "scan/controller/QVScanController.h"
#include "sim/demo/SimulatedRun.h"
#include "support/PdfTools.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/QVErrorMessageWindowForm.h"
#include "ui/scan/QVErrorMessageWndController.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;
using qv::test::BoxWatch;
using qv::ui::QVErrorMessageWndController;

class SaveFolderFullRoadTest : public test::SaveFolderRoadTest {
protected:
    void TearDown() override
    {
        test::SaveFolderRoadTest::TearDown();
        if (mounted)
            umount2(saveFolder.c_str(), MNT_DETACH);
    }
    // Fills the save folder's disk up to its last byte.
    static void FillUp(const fs::path& folder)
    {
        const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(64 * 1024, 'x');
        for (size_t size = block.size(); size > 0; size /= 2)
            while (write(fd, block.data(), size) == ssize_t(size)) {
            }
        close(fd);
    }

    bool mounted = false;
};

// Three duplex sheets into one PDF; the disk fills once the first sheet is in, before the
// second is fed. The window tells the full folder and the kept scans, and counts every sheet
// scanned; Stop keeps the pages: every page scanned (the one that met the full disk too)
// comes out whole there, none is claimed in the full folder, and the next
// start of the application leaves them.
TEST_F(SaveFolderFullRoadTest, ADiskThatFillsMidScanKeepsEveryPageWhereTheWindowSays)
{
    if (mount("tmpfs", saveFolder.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    mounted = true;
    std::string why;
    run = sim::SimulatedRun::Create("zk-7342", &why, {.count = 3});
    ASSERT_TRUE(run) << why;
    run->Install();
    StartTheApplication();
    ASSERT_EQ(road->construct(), 0u);
    run->Plug();
    ASSERT_TRUE(test::TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, 20000)) << "no scanner";
    auto filled = std::make_shared<std::atomic<bool>>(false);
    run->Scanner().SetFeedHook([filled](int sheet) {
        for (int i = 0; sheet == 2 && !*filled && i < 4000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    run->PressButton();
    ASSERT_TRUE(test::TurnUntil([&] { return road->scan().m_arrSheetImage.ScannedPaperCount() >= 1; }, 60000))
        << "the first sheet's pages did not come in";
    ASSERT_NO_FATAL_FAILURE(FillUp(saveFolder));
    *filled = true;
    ASSERT_TRUE(test::TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000))
        << "no error window; monitor status " << road->ui().monitorStatus();
    QApplication::processEvents();
    QVErrorMessageWndController* error = ErrorWindow();
    qv::ui::QVErrorMessageWindowForm* f = error->form();
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(f, "SaveFolderFullRoad_window")));
    // Every sheet the scanner took is counted with both its pages, the one whose page met the
    // full disk too.
    const int sheets = 3 - run->SheetsLeft();
    const uint32_t pages = 2 * uint32_t(sheets);
    EXPECT_GE(sheets, 2);
    EXPECT_EQ(road->scan().m_u32PageCnt, pages);
    EXPECT_EQ((f->m_txtSheetCount->text() + " " + f->m_txtSheetCountUnit->text() + " " +
               f->m_txtLeftParenthesis->text() + f->m_txtSheetNumMsg->text())
                  .toStdString(),
              std::to_string(sheets) + " sheets (" + std::to_string(pages) + " pages)");
    const std::string message = f->m_txtMainMessage->text().toStdString();
    EXPECT_EQ(error->getErrorCode(), 38) << message;
    EXPECT_NE(message.find("\"" + saveFolder.string() + "\": there is not enough free space on its disk"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("will be saved in \"" + KeptScans().string() + "\""), std::string::npos) << message;

    // Stop, and No when asked whether to delete the pages.
    BoxWatch boxes;
    f->m_btnFinishOrQuit->click();
    if (error->sheet() && error->sheet()->isWindowOpenning())
        error->sheet()->button(2)->click();
    ASSERT_TRUE(test::TurnUntil(
        [&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); }, 120000))
        << "monitor status " << road->ui().monitorStatus();
    QApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_TRUE(test::PdfsIn(saveFolder).empty());
    const auto pdfs = test::PdfsIn(KeptScans());
    ASSERT_EQ(pdfs.size(), 1u) << KeptScans();
    // One notice: the full folder and the file that holds the pages now.
    ASSERT_EQ(boxes.texts.size(), 1u) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
    EXPECT_NE(boxes.texts.front().find("could not be saved in \"" + saveFolder.string() +
                                       "\": there is not enough free space on its disk. Your pages were saved as \"" +
                                       pdfs[0].string() + "\" instead"),
              std::string::npos)
        << boxes.texts.front();
    std::string report;
    EXPECT_TRUE(test::QpdfCheckClean(pdfs[0], &report)) << report;
    EXPECT_EQ(test::PdfInfo(pdfs[0])["Pages"], std::to_string(pages));

    road.reset();
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
    StartTheApplication();
    ASSERT_EQ(road->construct(), 0u);
    EXPECT_EQ(test::PdfsIn(KeptScans()), pdfs);
}

} // namespace
