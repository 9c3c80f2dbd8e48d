// A save folder that stops taking files while a job runs, on the application's own wiring
// (offscreen): the simulated scanner jams on its second sheet, the folder goes away, turns
// read-only or fills up while the error window is open, and the user stops and keeps the
// pages. The pages scanned so far must come out as a PDF in a folder the user can reach,
// and the message must say where and why.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/windows/QVSheetWndController.h"
#include "app/windows/WindowFactory.h"
#include "core/files/TempFolders.h"
#include "core/log/TraceRing.h"
#include "platform/folders/Folders.h"
#include "sim/demo/SimulatedRun.h"
#include "support/PdfTools.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/QVErrorMessageWindowForm.h"
#include "ui/scan/QVErrorMessageWndController.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;
using qv::ui::QVErrorMessageWndController;

// Every message box that comes up is recorded (title and text) and answered.
class BoxWatch {
public:
    BoxWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back((box->text() + "\n" + box->informativeText()).toStdString());
                box->buttons().front()->click();
            }
        });
        m_timer.start();
    }
    std::vector<std::string> texts;

private:
    QTimer m_timer;
};

struct Unmount {
    fs::path at;
    bool mounted = false;
    ~Unmount()
    {
        if (mounted)
            umount2(at.c_str(), MNT_DETACH);
    }
};

class SaveFolderLossRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLog();
        WindowFactory::Clear();
        qv::ui::RegisterWindows();
        saveFolder = home.path() / "Pictures";
        fs::create_directories(saveFolder);
    }
    void TearDown() override
    {
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        run.reset();
        WindowFactory::Clear();
        TerminateLog();
    }
    static bool TurnUntil(const std::function<bool()>& done, int ms) { return test::TurnUntil(done, ms); }
    bool Running() { return road->scan().m_bScanOrProcessing || road->ui().m_bIsScanning; }
    QVErrorMessageWndController* ErrorWindow()
    {
        auto* w = dynamic_cast<QVErrorMessageWndController*>(road->ui().getWindowController(1));
        return w && w->isWindowOpenning() ? w : nullptr;
    }

    // The press scans the first of three duplex sheets (two pages) and jams on the second:
    // the error window holds the job with its pages in the open PDF.
    QVErrorMessageWndController* JamAfterTheFirstSheet()
    {
        std::string why;
        run = sim::SimulatedRun::Create("zk-7342", &why, {.count = 3});
        if (!run) {
            ADD_FAILURE() << why;
            return nullptr;
        }
        run->Install();
        road = std::make_unique<CoordinatorWiring>(wiring.queue());
        if (road->construct() != 0) {
            ADD_FAILURE() << "no coordinator";
            return nullptr;
        }
        run->Plug();
        if (!TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, 20000)) {
            ADD_FAILURE() << "no scanner";
            return nullptr;
        }
        run->Scanner().ScriptReadFault(1, sim::SimReadFault::kPaperJam, 4096);
        run->PressButton();
        if (!TurnUntil([&] { return ErrorWindow() != nullptr; }, 120000)) {
            ADD_FAILURE() << "no error window";
            return nullptr;
        }
        EXPECT_EQ(road->scan().m_u32PageCnt, 2u);
        return ErrorWindow();
    }
    // Stop, then No: keep the pages scanned so far. Waits for the job to end.
    void StopAndKeep(QVErrorMessageWndController& error)
    {
        error.form()->m_btnFinishOrQuit->click();
        ASSERT_TRUE(error.sheet() && error.sheet()->isWindowOpenning());
        ASSERT_EQ(error.sheet()->textAbove()->text(), "Delete the pages scanned so far?");
        error.sheet()->button(2)->click(); // No
        ASSERT_TRUE(TurnUntil([&] { return !Running() && road->ui().monitorStatus() == 0 && !ErrorWindow(); },
                              120000))
            << "monitor status " << road->ui().monitorStatus();
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The one message of the job names the folder, the reason and the file that holds the
    // pages now; that file is a whole PDF of the two pages.
    void ExpectKeptIn(const fs::path& folder, const std::string& reason, const BoxWatch& boxes)
    {
        const auto pdfs = test::PdfsIn(folder);
        ASSERT_EQ(pdfs.size(), 1u) << folder;
        std::string report;
        EXPECT_TRUE(test::QpdfCheckClean(pdfs[0], &report)) << report;
        EXPECT_EQ(test::PdfInfo(pdfs[0])["Pages"], "2");
        ASSERT_EQ(boxes.texts.size(), 1u) << (boxes.texts.empty() ? "no message" : boxes.texts.back());
        const std::string& text = boxes.texts.front();
        EXPECT_NE(text.find(saveFolder.string()), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_NE(text.find(pdfs[0].string()), std::string::npos) << text;
        EXPECT_EQ(text.find("could not be saved. Check"), std::string::npos) << text;
    }
    fs::path KeptScans() const { return platform::TempFolder() / kKeptScansFolder; }

    test::TempHome home;
    ApplicationWiring wiring;
    std::unique_ptr<sim::SimulatedRun> run;
    std::unique_ptr<CoordinatorWiring> road;
    fs::path saveFolder;
};

// The folder is removed while the window is open. Stop and keep: the two pages come out
// in the default save folder, made again.
TEST_F(SaveFolderLossRoadTest, ARemovedSaveFolderKeepsThePagesInTheDefaultSaveFolder)
{
    QVErrorMessageWndController* error = JamAfterTheFirstSheet();
    ASSERT_NE(error, nullptr);
    fs::remove_all(saveFolder);
    BoxWatch boxes;
    StopAndKeep(*error);
    ExpectKeptIn(saveFolder, "the folder no longer exists", boxes);
}

// A read-only save folder (a read-only mount: the tests run as root) sends the pages to
// the kept scans in the temporary folder.
TEST_F(SaveFolderLossRoadTest, AReadOnlySaveFolderKeepsThePagesInTheTemporaryFolder)
{
    QVErrorMessageWndController* error = JamAfterTheFirstSheet();
    ASSERT_NE(error, nullptr);
    Unmount ro{saveFolder};
    if (mount(saveFolder.c_str(), saveFolder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot mount here";
    ro.mounted = true;
    if (mount(nullptr, saveFolder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot make a mount read-only here";
    BoxWatch boxes;
    StopAndKeep(*error);
    EXPECT_TRUE(test::PdfsIn(saveFolder).empty());
    ExpectKeptIn(KeptScans(), "the folder cannot be written to", boxes);
}

// A save folder on a disk that fills up while the window is open: the pages go to the
// kept scans in the temporary folder (on another disk).
TEST_F(SaveFolderLossRoadTest, AFullSaveFolderKeepsThePagesInTheTemporaryFolder)
{
    Unmount small{saveFolder};
    if (mount("tmpfs", saveFolder.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    small.mounted = true;
    QVErrorMessageWndController* error = JamAfterTheFirstSheet();
    ASSERT_NE(error, nullptr);
    {
        // Fills the disk up to its last byte.
        const int fd = open((saveFolder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(64 * 1024, 'x');
        for (size_t size = block.size(); size > 0; size /= 2)
            while (write(fd, block.data(), size) == ssize_t(size)) {
            }
        close(fd);
    }
    BoxWatch boxes;
    StopAndKeep(*error);
    EXPECT_TRUE(test::PdfsIn(saveFolder).empty());
    ExpectKeptIn(KeptScans(), "there is not enough free space on its disk", boxes);
}

} // namespace
