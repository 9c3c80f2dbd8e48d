// The crop branch of the scan finish end to end through the application's own wiring on the
// offscreen platform: a simulated zk-7342 whose page the face step cannot find ends in the
// crop message, and the job is handed on when it closes, or at once without the window.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/support/FakeWindows.h"
#include "app/windows/WindowFactory.h"
#include "core/files/TempFolders.h"
#include "core/log/TraceRing.h"
#include "platform/folders/Folders.h"
#include "platform/pdf/PdfDocument.h"
#include "scan/crop/CropInfoPlist.h"
#include "scan/crop/QVCropProcess.h"
#include "support/ScopedEnv.h"
#include "ui/scan/QVScanCropModeSelectItemView.h"
#include "ui/scan/QVScanCropModeSelectionWndController.h"
#include "sim/demo/SimulatedRun.h"
#include "sim/render/PageRenderer.h"
#include "settings/NConfigMethods.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/WindowRegistration.h"
#include "ui/scan/QVCropMessageWndController.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;
using settings::NConfigMethods;

constexpr const char* kScanCommand = "1B";

size_t ScanCommands(const std::vector<std::string>& trace)
{
    return size_t(std::count_if(trace.begin(), trace.end(), [](const std::string& t) { return t.rfind(kScanCommand, 0) == 0; }));
}

// One zk-7342 sheet whose front is a grid of printed notes, each too small to be taken for
// the page, with the backing between them: the face step finds no page on it, keeps the
// face whole and marks its crop failed; the notes' print keeps it from being blank.
std::vector<sim::SimSheet> SheetWithoutAPage()
{
    constexpr uint32_t dpi = 150;
    sim::PageLayout faces[2];
    for (uint32_t f = 0; f < 2; ++f) {
        faces[f].dpi = dpi;
        faces[f].areaWidthMm = 10624 / 1200.0 * 25.4;
        faces[f].areaHeightMm = 297;
        faces[f].documents[0].leftMm = (faces[f].areaWidthMm - 210) / 2;
        faces[f].documents[0].topMm = 0;
        faces[f].seed = f + 7;
    }
    faces[0].documents.clear();
    for (int column = 0; column < 10; ++column)
        for (int row = 0; row < 13; ++row)
            faces[0].documents.push_back({18, 18, 3.0 + 22 * column, 3.0 + 22 * row, 0, 4, 0, 0, 0, 2});
    const uint32_t lines = (uint32_t(std::lround(297 * dpi / 25.4)) + 15) / 16 * 16;
    return {{sim::PageRenderer::RenderDuplexJpeg(faces[0], faces[1]), {}, lines}};
}

class CropRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitLog();
        WindowFactory::Clear();
        qv::ui::RegisterWindows();
    }
    void TearDown() override
    {
        road.reset();
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        if (run)
            for (const std::string& e : run->Scanner().ProtocolErrors())
                ADD_FAILURE() << "scanner refused: " << e;
        run.reset();
        WindowFactory::Clear();
        TerminateLog();
    }
    // Starts the application on a zk-7342 with the crop report on and an empty hopper.
    void Start()
    {
        saveFolder = home.path() / "Pictures";
        fs::create_directories(saveFolder);
        std::string why;
        run = sim::SimulatedRun::Create("zk-7342", &why, {.count = 0});
        ASSERT_NE(run, nullptr) << why;
        run->Install();
        road = std::make_unique<CoordinatorWiring>(wiring.queue());
        ASSERT_EQ(road->construct(), 0u);
        run->Plug();
        ASSERT_TRUE(test::TurnUntil([&] { return road->scan().isAnyDeviceConnecting(); }, 20000));
        ASSERT_EQ(NConfigMethods::OpenConfig(road->scan().hardWareType(), false), 0u);
        ASSERT_EQ(NConfigMethods::SetCropReport(1), 0u);
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
    }
    bool Running() { return road->scan().m_bScanOrProcessing || road->ui().m_bIsScanning; }
    // Presses the button with the sheet loaded and waits until the press ran its scan.
    bool ScanTheSheet()
    {
        run->Scanner().LoadSheets(SheetWithoutAPage());
        run->PressButton();
        return test::TurnUntil([&] { return Running(); }, 20000);
    }
    qv::ui::QVCropMessageWndController* Message()
    {
        auto* w = dynamic_cast<qv::ui::QVCropMessageWndController*>(road->ui().getWindowController(3));
        return w && w->isWindowOpenning() ? w : nullptr;
    }
    bool Idle() { return !Running() && road->ui().monitorStatus() == 0 && road->scan().m_ArrayFilesURL.empty(); }

    test::TempHome home;
    ApplicationWiring wiring;
    std::unique_ptr<sim::SimulatedRun> run;
    std::unique_ptr<CoordinatorWiring> road;
    fs::path saveFolder;
};

TEST_F(CropRoadTest, AFailedCropEndsInTheMessageAndTickedOkHandsOnAndSilencesIt)
{
    Start();
    ASSERT_TRUE(ScanTheSheet());
    ASSERT_TRUE(test::TurnUntil([&] { return Message() != nullptr; }, 180000)) << "no crop message";
    // Held for the message: a press does not scan from this status.
    EXPECT_GT(road->ui().monitorStatus(), 1u);
    EXPECT_TRUE(test::PdfsIn(saveFolder).empty() || !road->scan().m_ArrayFilesURL.empty());
    auto* message = Message();
    EXPECT_FALSE(message->message()->text().isEmpty());
    for (QWidget* control : std::initializer_list<QWidget*>{message->checkBox(), message->okButton(), message->helpButton()})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    test::SaveWindowShot(message->window(), "CropMessage");

    message->checkBox()->setChecked(true);
    message->okButton()->click();
    ASSERT_TRUE(test::TurnUntil([&] { return Idle(); }, 60000));
    EXPECT_EQ(test::PdfsIn(saveFolder).size(), 1u);
    EXPECT_EQ(road->scan().extAppManagerSettings().iPDFPages, 2);
    EXPECT_EQ(road->scan().m_arrSheetImage.Count(), 0u);

    // The next job fails its crop too, and is handed on without the message.
    const size_t scans = ScanCommands(run->Scanner().CommandTrace());
    ASSERT_TRUE(ScanTheSheet());
    ASSERT_TRUE(test::TurnUntil([&] { return Idle(); }, 180000));
    EXPECT_EQ(ScanCommands(run->Scanner().CommandTrace()), scans + 1);
    EXPECT_EQ(Message(), nullptr);
    EXPECT_EQ(test::PdfsIn(saveFolder).size(), 2u);
    long report = 1;
    ASSERT_EQ(NConfigMethods::OpenConfig(road->scan().hardWareType(), false), 0u);
    NConfigMethods::GetCropReport(&report);
    NConfigMethods::CloseConfig();
    EXPECT_EQ(report, 0);
}

TEST_F(CropRoadTest, WithoutTheMessageWindowTheJobIsHandedOnAtOnce)
{
    test::Log log;
    WindowFactory::Register(WindowKind::CropMessage, [&log](const WindowMakeContext&) {
        auto w = std::make_unique<test::FakeWindow>(log, "crop");
        w->openResult = -4960;
        return w;
    });
    Start();
    ASSERT_TRUE(ScanTheSheet());
    ASSERT_TRUE(test::TurnUntil([&] { return Idle(); }, 180000));
    EXPECT_NE(std::find(log.begin(), log.end(), "crop open"), log.end());
    EXPECT_EQ(test::PdfsIn(saveFolder).size(), 1u);
    // Not held: the next press scans.
    const size_t scans = ScanCommands(run->Scanner().CommandTrace());
    ASSERT_TRUE(ScanTheSheet());
    ASSERT_TRUE(test::TurnUntil([&] { return Idle(); }, 180000));
    EXPECT_EQ(ScanCommands(run->Scanner().CommandTrace()), scans + 1);
    EXPECT_EQ(test::PdfsIn(saveFolder).size(), 2u);
}

// The crop-mode choice after an overhead job: two fixture sheets, each cut into two
// documents and divided into two book pages, whose crop-info files the crop process wrote.
class CropModeRoadTest : public CropRoadTest {
protected:
    void SetUp() override
    {
        CropRoadTest::SetUp();
        // The resources with a stand-in of the image-confirmation helper beside them: it
        // notes its arguments and quits.
        const fs::path real = platform::ResourcesFolder();
        const fs::path res = home.path() / "res";
        fs::create_directories(res);
        for (const auto& entry : fs::directory_iterator(real))
            fs::create_symlink(entry.path(), res / entry.path().filename());
        args = home.path() / "helper-args.txt";
        const fs::path helper = res / "QVImgConfirm.app/Contents/MacOS/QVImgConfirm";
        test::WriteFile(helper, "#!/bin/sh\necho \"$*\" > '" + args.string() + "'\n");
        fs::permissions(helper, fs::perms::owner_all);
        env.Set("QV_RESOURCES_DIR", res.string());
    }
    // The job as the overhead scanner's image processing leaves it.
    void OverheadJob()
    {
        Start();
        QVScanController& scan = road->scan();
        scan.m_ucHardWareType = 40;
        QV_SCANNING_SETTING& s = scan.m_ScanningSettingForQVCrop;
        s.iPaperType = 0;    // the user chooses
        s.iMultiCrop = 1;
        s.iBookDivideType = 2;
        s.iFileFormat = 1;
        s.iCropModeForPlist = 1;
        scan.m_cropProcess->resetForScan();
        std::string temp;
        ASSERT_EQ(GetTempFolder(&temp, "ScanFiles"), 0);
        for (int i = 0; i < 2; ++i) {
            auto sheet = std::make_shared<QV_SHEET_IMG>();
            sheet->ulHardWareType = 40;
            sheet->urlFaceScanFile = fs::path(temp) / ("page" + std::to_string(i) + ".jpg");
            for (const char* kind : {"cut-a", "cut-b", "book-left", "book-right"}) {
                auto* crop = new QV_CROP_IMAGE;
                const std::string tag = "s" + std::to_string(i) + "-" + kind;
                crop->urlExtra = fs::path(temp) / (tag + ".pdf");
                crop->urlIMFRImage = fs::path(temp) / (tag + ".png");
                QImage preview(60, 80, QImage::Format_RGB32);
                preview.fill(QColor(30 + 60 * i, 90, 160));
                preview.save(QString::fromStdString(crop->urlIMFRImage.string()));
                std::unique_ptr<platform::PdfDocument> pdf;
                ASSERT_EQ(platform::PdfDocument::CreateEmptyFile(crop->urlExtra, &pdf), 0);
                const uint8_t rows[2] = {0xF0, 0x0F};
                ASSERT_EQ(pdf->AddBitonalPage(rows, 8, 2, 1, 72, 72), 0);
                ASSERT_EQ(pdf->Save(), 0);
                (std::string(kind).rfind("cut", 0) == 0 ? sheet->arrFacePageImg : sheet->arrBackPageImg).push_back(crop);
            }
            scan.m_arrSheetImage.Append(sheet);
            QVSVC_IMAGE_PARAMS params{};
            ASSERT_TRUE(scan.m_cropProcess->writeSheetImgAndImgParamToCropPlist(sheet.get(), &params, i, true));
        }
        // The job's settings stay open from its start until it ends.
        ASSERT_EQ(NConfigMethods::OpenConfig(40, false), 0u);
        NConfigMethods::SetConfig(2, saveFolder.string());
        scan.m_bScanOrProcessing = true;
        road->ui().doCropBySetting(false, false, true);
    }
    qv::ui::QVScanCropModeSelectionWndController* Choice()
    {
        auto* w = dynamic_cast<qv::ui::QVScanCropModeSelectionWndController*>(road->ui().getWindowController(23));
        return w && w->isWindowOpenning() ? w : nullptr;
    }
    static std::vector<std::string> Shown(const qv::ui::QVScanCropModeSelectionWndController& w)
    {
        std::vector<std::string> names;
        for (const fs::path& p : w.shownPreviews())
            names.push_back(p.stem().string());
        return names;
    }

    test::ScopedEnv env;
    fs::path args;
};

TEST_F(CropModeRoadTest, OkLaunchesTheConfirmationOnTheRewrittenFiles)
{
    OverheadJob();
    auto* w = Choice();
    ASSERT_NE(w, nullptr) << "no crop-mode choice";
    EXPECT_EQ(road->ui().windowType(), 23);
    EXPECT_EQ(w->cropMode(), 0);
    EXPECT_EQ(Shown(*w), (std::vector<std::string>{"s0-cut-a", "s0-cut-b", "s1-cut-a", "s1-cut-b"}));
    w->item(1)->setFocus();
    QTest::mouseClick(w->item(1), Qt::LeftButton);
    EXPECT_EQ(Shown(*w), (std::vector<std::string>{"s0-book-right", "s0-book-left", "s1-book-right", "s1-book-left"}));
    QTest::keyClick(w->item(1), Qt::Key_Return);
    ASSERT_TRUE(test::TurnUntil([&] { return fs::exists(args) && !test::ReadFile(args).empty(); }, 20000));
    const std::string launched = test::ReadFile(args);
    for (const fs::path& file : road->scan().m_cropProcess->m_arrCropPlist) {
        EXPECT_NE(launched.find(file.string()), std::string::npos) << launched;
        const auto info = CropInfoPlist::ReadFile(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->u32CropMode, 4u); // rewritten for a book divided right page first
    }
}

TEST_F(CropModeRoadTest, FinishCombinesTheCutDocumentsIntoTheSaveFolder)
{
    OverheadJob();
    auto* w = Choice();
    ASSERT_NE(w, nullptr) << "no crop-mode choice";
    w->finishButton()->click();
    ASSERT_TRUE(test::TurnUntil([&] { return !test::PdfsIn(saveFolder).empty() && Idle(); }, 60000));
    const auto pdfs = test::PdfsIn(saveFolder);
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(platform::PdfPageCount(pdfs[0]), 4);
    EXPECT_TRUE(road->scan().m_cropProcess->m_bCropCombined);
}

} // namespace
