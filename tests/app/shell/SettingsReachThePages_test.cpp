// What the profile's rotation and paper size say is what the PDF's pages get, on a model
// of each family below, through the run command's road: the scanner is plugged in, the profile
// keys are stored as the settings window's Apply stores them (its own road test shows
// the window writes these keys), the button is pressed, and the PDF is read back.
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/shell/ApplicationWiring.h"
#include "app/shell/QVMainController.h"
#include "app/shell/SimulatedScannerRun.h"
#include "app/windows/WindowFactory.h"
#include "core/log/TraceRing.h"
#include "drivers/escape/EscapeJpegSupport.h"
#include "platform/events/PrivateBus.h"
#include "scan/controller/QVScanController.h"
#include "settings/ConfigEnvironment.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/PageSizeCodes.h"
#include "settings/lists/CustomPages.h"
#include "sim/demo/SimulatedRun.h"
#include "support/PdfTools.h"
#include "support/RoadTurns.h"
#include "support/TempHome.h"
#include "ui/WindowRegistration.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;

constexpr double kPtPerMm = 72 / 25.4;

struct Model {
    const char* name;
    uint8_t hardwareType;
    // How much shorter than its size a page may come out besides the millimetre every
    // page is allowed: the escape-code scanners round their window down to a multiple of
    // 8 pixels each way, up to 7 pixels (1.2 mm at the 150 dpi scanned here).
    double shortMm = 0;
};

// The overhead book scanner: its pages are checked against one scanned unturned.
constexpr Model kBookScanner{"hw400", 40};

// One model of each family whose pages are checked: the first generation and the J860
// family of the command-block scanners, the escape-code scanners, the slot-fed J2180 and
// the kT900 over Wi-Fi.
constexpr Model kModels[] = {
    {"zk-7342", 0},
    {"J2740", 14},
    {"j2460", 22, 7 * 25.4 / 150},
    {"j2180", 30},
    {"kT900-wifi", 16},
};

// A setting of the profile and what the pages of a scan with it must show.
struct Case {
    const char* name;
    std::function<void()> store; // on the open profile
    std::function<void(const fs::path& pdf)> check;
};

class SettingsReachThePages : public testing::TestWithParam<Model> {
protected:
    void SetUp() override
    {
        InitLog();
        ASSERT_TRUE(test::LoadImagingPlugIn());
        WindowFactory::Clear();
        ui::RegisterWindows();
        fs::create_directories(home.path() / "Pictures");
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

    // Stores a case's setting into the model's profile as the settings window's Apply does:
    // the profile's own settings, not a quick-menu preset (the quick menu goes off, as its
    // check box does).
    void Store(const Case& c)
    {
        using settings::NConfigMethods;
        ASSERT_EQ(NConfigMethods::OpenConfig(GetParam().hardwareType, false), 0u);
        long preset = 0;
        NConfigMethods::GetConfig(settings::kQuickmenuModeIndex, &preset);
        controller->road().ui().setQuickMenu(false, int(preset));
        NConfigMethods::SetConfig(settings::kQuickmenuMode, 0L);
        c.store();
        EXPECT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
    }
    // The PDF of the save folder that was not there before, once the scan has ended.
    fs::path NewPdf(std::vector<fs::path>& seen)
    {
        for (const fs::path& pdf : test::PdfsIn(home.path() / "Pictures"))
            if (std::find(seen.begin(), seen.end(), pdf) == seen.end()) {
                seen.push_back(pdf);
                return pdf;
            }
        return {};
    }
    // Scans one sheet by the button for each case, in one run of the application, and
    // checks its PDF. The book scanner's book ends `bookLines` down its table (300 dpi).
    void ScanEach(const std::vector<Case>& cases, uint32_t bookLines = 1000)
    {
        const Model& model = GetParam();
        std::string error;
        run = SimulatedScannerRun::Create(model.name, &error, 1);
        ASSERT_NE(run, nullptr) << error;
        if (model.hardwareType == kBookScanner.hardwareType)
            run->Run().SetBookLines(bookLines); // a short book draws its pages quicker
        ASSERT_TRUE(run->Install(&error)) << error;
        controller = std::make_unique<QVMainController>(wiring.queue());
        controller->setLaunchOptions({"-skip", {}});
        ASSERT_EQ(controller->construct(), 0u);
        run->PointWifiSearch(controller->road().scan());
        controller->applicationDidFinishLaunching();
        QVScanController& scan = controller->road().scan();
        std::vector<fs::path> seen;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(model.name) + ", " + c.name);
            testing::internal::CaptureStdout();
            if (i == 0) {
                // The first press is the run's: the profile is the attached model's once the
                // scanner is in, while the button poll has yet to read the press.
                run->Start(controller->road());
                const bool in = test::ServeUntil([&] { return scan.isAnyDeviceConnecting(); }, 60000);
                if (!in)
                    FAIL() << testing::internal::GetCapturedStdout();
                ASSERT_EQ(scan.hardWareType(), model.hardwareType);
                ASSERT_NO_FATAL_FAILURE(Store(c));
            } else {
                // Each further press goes the first one's road: a scan that waits in the
                // continue-scan window for another sheet (the slot-fed model's) is finished
                // there, as its user does.
                ASSERT_NO_FATAL_FAILURE(Store(c));
                run->Run().LoadSheets({.count = 1});
                run->PressAgain();
            }
            const bool ended = test::ServeUntil([&] { return run->Finished(); }, 300000);
            const std::string printed = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(ended) << printed;
            // The book scanner's run ends with its scan; its page is corrected and saved after.
            fs::path pdf;
            test::ServeUntil([&] { return !(pdf = NewPdf(seen)).empty(); }, 120000);
            ASSERT_FALSE(pdf.empty()) << "no PDF written\n" << printed;
            c.check(pdf);
        }
    }

    test::TempHome home;
    test::PrivateBus bus;
    ApplicationWiring wiring;
    std::unique_ptr<SimulatedScannerRun> run;
    std::unique_ptr<QVMainController> controller;
};

// Rotation ("Muki Hosei": 1 automatic, 5 90 degrees clockwise, 3 180 degrees, 7 90 degrees
// counter-clockwise) on an A4 sheet whose photo block is drawn bottom right: whether the
// first page lies and where the photo is.
Case RotationCase(const char* name, long setting, bool landscape, bool photoRight, bool photoBelow)
{
    return {name,
            [setting] {
                settings::NConfigMethods::SetConfig(14, setting);                // "Muki Hosei"
                settings::NConfigMethods::SetConfig(settings::kColorMode, 2L); // colour: the photo shows
            },
            [=](const fs::path& pdf) {
                const auto boxes = test::MediaBoxes(pdf);
                ASSERT_FALSE(boxes.empty());
                const double w = boxes[0][2] - boxes[0][0], h = boxes[0][3] - boxes[0][1];
                std::printf("%-14s page 1: %.0f x %.0f pt\n", name, w, h);
                EXPECT_EQ(landscape, w > h) << w << " x " << h;
                const auto [x, y] = test::ColouredCentre(pdf, 1);
                ASSERT_GE(x, 0) << "no photo block on page 1";
                EXPECT_EQ(photoRight, x > 0.5) << x;
                EXPECT_EQ(photoBelow, y > 0.5) << y;
            }};
}

// Where a family keeps its paper size: the key of its size code (stored as the popup
// position of the language in use), the key of its custom size's id and the code that
// selects it, its list of custom sizes, and what else the size needs to apply.
struct SizeKeys {
    uint32_t code;
    long (*position)(long code, int langId);
    uint32_t customId;
    long customCode;
    int (*customCount)();
    void (*setCustom)(long n, const std::string* name, double width, double height, int8_t unit);
    int (*customIdAt)(long n);
    void (*alsoStore)();
};

const SizeKeys kSheetFedSize{settings::kPageSizeCode,
                             settings::convertPaperSizeFromPlistValueToPopupButtonIndex,
                             settings::kCustomPagesizeCode,
                             11,
                             settings::GetCustomPagesCount,
                             settings::SetCustomPageConfig,
                             settings::GetCustomPageSizeIDByIndex,
                             nullptr};

// The overhead scanner takes a fixed or custom size only for a cut sheet (key 30 = 1);
// without pre-correction (key 32) no confirmation window waits.
const SizeKeys kOverheadSize{settings::kPageSizeCodeW730,
                             settings::convertPaperSizeFromPlistValueToPopupButtonIndexForW730,
                             settings::kCustomPagesizeCodeW730,
                             15,
                             settings::GetCustomPagesCountW730,
                             settings::SetCustomPageConfigW730,
                             settings::GetCustomPageSizeIDByIndexW730,
                             [] {
                                 settings::NConfigMethods::SetConfig(30, 1L);
                                 settings::NConfigMethods::SetConfig(32, 0L);
                             }};

// A paper size of a family (its code in the settings; 0: the custom size "Form", 150 mm
// wide and 200 mm long) and the size every page must have, within a millimetre.
Case SizeCase(const SizeKeys& keys, const char* name, long code, double widthMm, double lengthMm, double shortMm)
{
    return {name,
            [&keys, code] {
                using settings::NConfigMethods;
                long c = code;
                if (c == 0) {
                    const std::string title = "Form";
                    if (keys.customCount() == 0)
                        keys.setCustom(1, &title, 150, 200, 1);
                    NConfigMethods::SetConfig(keys.customId, long(keys.customIdAt(1)));
                    c = keys.customCode;
                }
                NConfigMethods::SetConfig(14, 0L); // no rotation
                if (keys.alsoStore)
                    keys.alsoStore();
                NConfigMethods::SetConfig(keys.code, keys.position(c, settings::CurrentLangId()));
            },
            [=](const fs::path& pdf) {
                const auto boxes = test::MediaBoxes(pdf);
                ASSERT_FALSE(boxes.empty());
                for (size_t i = 0; i < boxes.size(); ++i) {
                    const double w = (boxes[i][2] - boxes[i][0]) / kPtPerMm, h = (boxes[i][3] - boxes[i][1]) / kPtPerMm;
                    std::printf("%-14s page %zu: %.1f x %.1f mm (%.0f x %.0f pt)\n", name, i + 1, w, h, w * kPtPerMm,
                                h * kPtPerMm);
                    EXPECT_LE(w, widthMm + 1.0) << "page " << i + 1;
                    EXPECT_GE(w, widthMm - 1.0 - shortMm) << "page " << i + 1;
                    EXPECT_LE(h, lengthMm + 1.0) << "page " << i + 1;
                    EXPECT_GE(h, lengthMm - 1.0 - shortMm) << "page " << i + 1;
                }
            }};
}

// The sheet-fed family's sizes. The sheets are A4: a size longer than the sheet keeps the
// sheet's length.
Case SizeCase(const char* name, long code, double widthMm, double lengthMm, double shortMm)
{
    return SizeCase(kSheetFedSize, name, code, widthMm, lengthMm, shortMm);
}

TEST_P(SettingsReachThePages, RotationTurnsThePages)
{
    ScanEach({
        RotationCase("automatic", 1, false, true, true),
        RotationCase("90 clockwise", 5, true, false, true),
        RotationCase("180", 3, false, false, false),
        RotationCase("90 counter", 7, true, true, false),
    });
}

// Every size code of the sheet-fed popup, in two launches so that each keeps within its
// time on the slow models: the sizes as long as the sheet or longer, then the shorter ones.
TEST_P(SettingsReachThePages, TheSheetLongSizesSizeThePages)
{
    const double s = GetParam().shortMm;
    ScanEach({
        SizeCase("automatic", 1, 210, 297, s),
        SizeCase("A4", 2, 210, 297, s),
        SizeCase("Letter", 9, 215.9, 279.4, s),
        SizeCase("Legal", 10, 215.9, 297, s),
        SizeCase("B5", 5, 182, 257, s),
        SizeCase("custom 150x200", 0, 150, 200, s),
    });
}

TEST_P(SettingsReachThePages, TheShortSizesSizeThePages)
{
    const double s = GetParam().shortMm;
    ScanEach({
        SizeCase("A5", 3, 148, 210, s),
        SizeCase("A6", 4, 105, 148, s),
        SizeCase("B6", 6, 128, 182, s),
        SizeCase("postcard", 7, 100, 148, s),
        SizeCase("business card", 8, 55, 90, s),
    });
}

// Page 1 as a reader draws it, in grey at 20 dpi; empty when it cannot be drawn.
cv::Mat FirstPageDrawn(const fs::path& pdf)
{
    std::string pgm;
    if (test::RunTool("pdftoppm -gray -r 20 -f 1 -l 1 " + test::ShellQuote(pdf) + " 2>/dev/null", &pgm) != 0)
        return {};
    std::istringstream in(pgm);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    const auto start = size_t(in.tellg());
    if (magic != "P5" || width <= 0 || height <= 0 || maxValue != 255 || pgm.size() < start + size_t(width) * height)
        return {};
    return cv::Mat(height, width, CV_8UC1, pgm.data() + start).clone();
}

// Rotation on the book scanner, whose page has no photo: each turned page, turned back by
// each quarter, is most like the unturned page at the quarter its setting names.
class BookScannerTurnsThePages : public SettingsReachThePages {};

TEST_P(BookScannerTurnsThePages, EachFixedRotationTurnsThePage)
{
    cv::Mat unturned;
    const auto turnedBy = [&](const char* name, long setting, int quarters) {
        return Case{name,
                    [setting] {
                        using settings::NConfigMethods;
                        NConfigMethods::SetConfig(30, 1L);      // paper type: a cut sheet (a book page turns none)
                        NConfigMethods::SetConfig(32, 0L);      // no pre-correction: no confirmation window
                        NConfigMethods::SetConfig(14, setting); // "Muki Hosei"
                    },
                    [&unturned, name, quarters](const fs::path& pdf) {
                        const cv::Mat page = FirstPageDrawn(pdf);
                        ASSERT_FALSE(page.empty()) << "page 1 cannot be drawn";
                        std::printf("%-14s page 1: %d x %d px at 20 dpi\n", name, page.cols, page.rows);
                        if (quarters == 0) {
                            unturned = page;
                            return;
                        }
                        ASSERT_FALSE(unturned.empty());
                        // Turned back by q quarters counter-clockwise.
                        std::array<double, 4> difference{};
                        for (int q = 0; q < 4; ++q) {
                            cv::Mat back = page.clone();
                            for (int i = 0; i < q; ++i)
                                cv::rotate(back, back, cv::ROTATE_90_COUNTERCLOCKWISE);
                            if (std::abs(back.cols - unturned.cols) > 2 || std::abs(back.rows - unturned.rows) > 2) {
                                difference[size_t(q)] = 255;
                                continue;
                            }
                            cv::resize(back, back, unturned.size(), 0, 0, cv::INTER_AREA);
                            difference[size_t(q)] = cv::norm(back, unturned, cv::NORM_L1) / double(back.total());
                        }
                        const auto best = std::min_element(difference.begin(), difference.end()) - difference.begin();
                        EXPECT_EQ(best, quarters) << difference[0] << " " << difference[1] << " " << difference[2]
                                                  << " " << difference[3];
                        EXPECT_LT(difference[size_t(quarters)], 8.0);
                    }};
    };
    ScanEach({
        turnedBy("no rotation", 0, 0),
        turnedBy("90 clockwise", 5, 1),
        turnedBy("180", 3, 2),
        turnedBy("90 counter", 7, 3),
    });
}

// Every size code of the overhead popup on the book scanner, a cut sheet each time (a book
// or a type chosen later takes only the automatic sizes). The scanner reads its whole
// width and ends its page a little below the document; the host cuts the size about the
// document it finds. A page lies with its long side across the table, so a fixed size's
// page is as wide as the size is long. A size longer than the document keeps the page's
// length, as on a sheet-fed scanner: each launch lays an open book at least as long as its
// sizes, six launches by that length so that each keeps well within its time. The automatic
// sizes (automatic detection and maximum area) give the book, its two pages as one sheet:
// 434.6 mm wide (5133 pixels at 300 dpi) and as long as the book.
class BookScannerSizesThePages : public SettingsReachThePages {};

Case BookSizeCase(const char* name, long code, double widthMm, double lengthMm)
{
    return SizeCase(kOverheadSize, name, code, widthMm, lengthMm, 0);
}

// The book's pages begin 120 lines down the table and end 60 lines above the page's end.
constexpr double BookLengthMm(uint32_t bookLines) { return (bookLines - 180) * 25.4 / 300; }

TEST_P(BookScannerSizesThePages, TheAutomaticSizes)
{
    constexpr uint32_t kLines = 1000;
    ScanEach(
        {
            BookSizeCase("automatic", 1, 434.6, BookLengthMm(kLines)),
            BookSizeCase("maximum area", 2, 434.6, BookLengthMm(kLines)),
        },
        kLines);
}

TEST_P(BookScannerSizesThePages, TheSmallSizes)
{
    ScanEach(
        {
            BookSizeCase("A6", 6, 148, 105),
            BookSizeCase("postcard", 10, 148, 100),
            BookSizeCase("business card", 11, 90, 55),
        },
        1450);
}

TEST_P(BookScannerSizesThePages, TheMiddleSizes)
{
    ScanEach(
        {
            BookSizeCase("B6", 9, 182, 128),
            BookSizeCase("A5", 5, 210, 148),
        },
        2000);
}

TEST_P(BookScannerSizesThePages, TheCustomSizeAndB5)
{
    ScanEach(
        {
            BookSizeCase("custom 150x200", 0, 200, 150),
            BookSizeCase("B5", 8, 257, 182),
        },
        2350);
}

TEST_P(BookScannerSizesThePages, TheSizesOfTheShortReading)
{
    ScanEach(
        {
            BookSizeCase("A4", 4, 297, 210),
            BookSizeCase("Letter", 12, 279.4, 215.9),
            BookSizeCase("Legal", 14, 355.6, 215.9),
        },
        2800);
}

TEST_P(BookScannerSizesThePages, TheSizesOfTheLongReading)
{
    ScanEach(
        {
            BookSizeCase("B4", 7, 364, 257),
            BookSizeCase("double letter", 13, 431.8, 279.4),
        },
        3500);
}

TEST_P(BookScannerSizesThePages, TheLargestSize)
{
    ScanEach({BookSizeCase("A3", 3, 420, 297)}, 3750);
}

std::string ModelName(const testing::TestParamInfo<Model>& info)
{
    std::string name;
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, SettingsReachThePages, testing::ValuesIn(kModels), ModelName);
INSTANTIATE_TEST_SUITE_P(EveryFamily, BookScannerTurnsThePages, testing::Values(kBookScanner), ModelName);
INSTANTIATE_TEST_SUITE_P(EveryFamily, BookScannerSizesThePages, testing::Values(kBookScanner), ModelName);

} // namespace
