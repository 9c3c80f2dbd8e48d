// Whole jobs on the simulated J2180 and J2180i through Start and the job's threads: the
// sheet fed from the slot, the top of the paper found behind the bright backing and the
// paper's shadow, the page at its size, the card snap by length, continuous feeding, the
// J2180i's pipelined loop, the two passes of an A3 carrier sheet, every fault of the page
// ending the job with its code and no thread left, and a job that waits for the connect's
// calibration.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "../cmdblock/A4JobController.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "platform/imaging/QvJpeg.h"
#include "sim/render/PageRenderer.h"
#include "tests/drivers/PageCollector.h"
#include "tests/drivers/escape/EscapeJpegSupport.h"
#include "tests/drivers/j2180/J2180Fixture.h"

namespace qv::test {
namespace {

// A sheet of paper widthMm x heightMm at dpi, nothing around it.
cv::Mat RenderSheet(double widthMm, double heightMm, uint32_t dpi, uint32_t seed, bool blank = false)
{
    sim::PageLayout l;
    l.dpi = dpi;
    l.areaWidthMm = widthMm;
    l.areaHeightMm = heightMm;
    l.documents[0].widthMm = widthMm;
    l.documents[0].heightMm = heightMm;
    l.documents[0].leftMm = 0;
    l.documents[0].topMm = 0;
    l.documents[0].textLines = blank ? 0 : int(heightMm / 12);
    l.documents[0].photos = blank ? 0 : 1;
    l.seed = seed;
    const cv::Mat m = sim::PageRenderer::Render(l).pixels;
    const int w = int(std::lround(widthMm * dpi / 25.4)), h = int(std::lround(heightMm * dpi / 25.4));
    return m(cv::Rect(0, 0, std::min(w, m.cols), std::min(h, m.rows))).clone();
}

// Mean absolute difference between a page and the sheet, within a pixel of its left edge
// and a few lines of its top.
double MeanDifference(const cv::Mat& page, const cv::Mat& sheet)
{
    if (page.empty() || page.cols > sheet.cols + 2)
        return 1e9;
    double best = 1e9;
    for (int left = 0; left <= 1; ++left)
        for (int dy = -2; dy <= 2; ++dy) {
            double total = 0;
            size_t count = 0;
            for (int y = 8; y + 8 < page.rows && y + dy < sheet.rows; y += 3)
                for (int x = 8; x + 8 < page.cols && x + left < sheet.cols; x += 3)
                    for (int c = 0; c < 3; ++c) {
                        total += std::abs(int(page.ptr<uint8_t>(y)[3 * x + c]) -
                                          int(sheet.ptr<uint8_t>(y + dy)[3 * (x + left) + c]));
                        ++count;
                    }
            if (count)
                best = std::min(best, total / double(count));
        }
    return best;
}

template <uint16_t ProductId>
class J2180ScanJobT : public J2180TestT<ProductId> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingPlugIn()) << ::dlerror(); }

    void SetUp() override
    {
        J2180TestT<ProductId>::SetUp();
        ctl = std::make_unique<PageCollector>(HardwareType(ProductId));
        WriteFirmwareFile(this->firmware / (ProductId == 0x1200 ? "2180_0B01.nal" : "2180i_0B01.nal"), "0B01");
        this->Model().SetRevision("0B01");
        this->Model().SetMainFirmware(true);
        this->Model().SetUsbBits(true, true);
        this->SetFactory(sim::SimJ2180Part::Factory::kValid, sim::SimJ2180Part::Factory::kValid);
        auto& dev = this->dev;
        dev->m_pQueueMutex = std::make_unique<std::mutex>();
        dev->m_pImageMutex = std::make_unique<std::mutex>();
        QV_PROP_BLOCK& p = dev->m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 300;
        p.PAGES_SIZE_CODE = 5;
        p.COLOR_MODE = 1;
        p.COMPRESS_TYPE = 1;
        p.COMPRESS_LEVEL = 3;
    }
    void TearDown() override
    {
        if (this->dev->m_bDeviceCreated)
            this->dev->ReleaseDevice();
        ctl.reset();
        J2180TestT<ProductId>::TearDown();
    }

    // Created as the application offers it: once the calibration its connect left to the
    // worker has ended, so that no job races it for the device lock.
    void Create()
    {
        ASSERT_EQ(this->dev->CreateDevice(), 0u);
        this->dev->WaitCalibration();
    }
    void Resolution(uint16_t dpi) { this->dev->m_stProp.SCAN_RES_X = this->dev->m_stProp.SCAN_RES_Y = dpi; }

    // Sheets in the slot, each fed by the next feed.
    void Load(std::vector<cv::Mat> pages)
    {
        std::vector<std::pair<cv::Mat, cv::Mat>> pairs;
        for (cv::Mat& m : pages)
            pairs.emplace_back(m, cv::Mat());
        sheets = std::move(pages);
        this->Model().LoadPages(pairs);
    }

    void RunJob()
    {
        ASSERT_EQ(this->dev->Start(), 0u);
        this->dev->m_ScanJobThread.Join();
        EXPECT_FALSE(this->dev->m_bScanning);
        EXPECT_FALSE(this->dev->m_threadScanning.joinable());
        EXPECT_FALSE(this->dev->m_threadImagingFront.joinable());
        QVDeviceLock lock;
        EXPECT_EQ(QVDeviceLock::TryLock(this->driver.get(), &lock), 0u) << "the device lock was not given back";
    }
    std::string LastReport()
    {
        const auto r = ctl->Reports();
        return r.empty() ? "" : r.back();
    }

    std::unique_ptr<PageCollector> ctl;
    std::vector<cv::Mat> sheets;
};

using J2180ScanJob = J2180ScanJobT<0x1200>;
using J2180iScanJob = J2180ScanJobT<0x1447>;

TEST_F(J2180ScanJob, PagesComeOutAtTheirSize)
{
    struct Case {
        uint32_t code;
        double widthMm, heightMm;
        uint16_t dpi;
        int width, height;
    };
    const Case cases[] = {
        {5, 148, 210, 300, 1748, 2480},
        {1, 210, 297, 300, 2480, 3508},
        {5, 148, 210, 600, 3496, 4960},
        {1, 210, 297, 600, 4960, 7016},
    };
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.dpi));
        Resolution(c.dpi);
        dev->m_stProp.PAGES_SIZE_CODE = c.code;
        const size_t before = ctl->Pages().size();
        Load({RenderSheet(c.widthMm, c.heightMm, c.dpi, 7)});
        RunJob();
        EXPECT_EQ(LastReport(), "last");
        const auto pages = ctl->Pages();
        ASSERT_EQ(pages.size(), before + 1);
        EXPECT_EQ(pages.back().cols, c.width);
        EXPECT_EQ(pages.back().rows, c.height);
        EXPECT_LT(MeanDifference(pages.back(), sheets[0]), 12.0);
    }
}

// The job asks for the device lock while the connect's calibration holds it on its worker:
// it waits, and its start finds the calibration made (or failed).
class J2180ScanJobAfterConnect : public J2180ScanJob {
protected:
    // The commands of the connect and of a job of one A5 sheet started once the worker's
    // search has begun.
    std::vector<std::string> RunAJobDuringTheCalibration()
    {
        Model().ClearTranscript();
        EXPECT_EQ(dev->CreateDevice(), 0u);
        const auto calibrating = [&] {
            const auto t = Trace();
            return std::count(t.begin(), t.end(), ">1BC6") > 0;
        };
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!calibrating() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(calibrating()) << "the calibration never started";
        Load({RenderSheet(148, 210, 300, 9)});
        RunJob();
        return Commands();
    }
};

TEST_F(J2180ScanJobAfterConnect, TheShadingIsSentBeforeThePage)
{
    const auto commands = RunAJobDuringTheCalibration();
    EXPECT_EQ(LastReport(), "last");
    const auto page = std::find(commands.begin(), commands.end(), "D3");
    ASSERT_NE(page, commands.end());
    EXPECT_NE(std::find(commands.begin(), page, "C3"), page) << "no shading before the page";
    EXPECT_EQ(std::find(page, commands.end(), "C6"), commands.end()) << "a calibration after the page";
    ASSERT_EQ(ctl->Pages().size(), 1u);
    EXPECT_LT(MeanDifference(ctl->Pages().back(), sheets[0]), 12.0);
}

TEST_F(J2180ScanJobAfterConnect, AFailedCalibrationEndsTheJobWithItsError)
{
    // A lamp too weak for gain 63.
    Model().WithJ2180([](sim::SimJ2180Part&, sim::SimEscapeSensor& s) { s.SetFaceLevel(0, 0.2); });
    const auto commands = RunAJobDuringTheCalibration();
    EXPECT_EQ(LastReport(), "error d004000f");
    EXPECT_EQ(std::find(commands.begin(), commands.end(), "D3"), commands.end());
    EXPECT_TRUE(ctl->Pages().empty());
}

TEST_F(J2180ScanJob, ABusinessCardSettlesOnItsSizeByItsLength)
{
    struct Case {
        double widthMm, heightMm;
        uint32_t code;
        int width, height;
    };
    // Crosswise a card is 55 mm long: 0x8036, cut to 90 mm x 55 mm; upright it stays 53.
    const Case cases[] = {{91, 55, 0x8036, 1062, 648}, {55, 91, 53, 649, 1056}};
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        dev->m_stProp.PAGES_SIZE_CODE = 53;
        const size_t before = ctl->Pages().size();
        Load({RenderSheet(c.widthMm, c.heightMm, 300, 3)});
        RunJob();
        EXPECT_EQ(LastReport(), "last");
        EXPECT_EQ(dev->m_stProp.PAGES_SIZE_CODE, c.code);
        const auto pages = ctl->Pages();
        ASSERT_EQ(pages.size(), before + 1);
        EXPECT_EQ(pages.back().cols, c.width);
        EXPECT_EQ(pages.back().rows, c.height);
        EXPECT_LT(MeanDifference(pages.back(), sheets[0]), 12.0);
    }
}

TEST_F(J2180ScanJob, ContinuousFeedingReadsTheSheetsInsertedOneAfterAnother)
{
    Create();
    ctl->continueFeed = 1;
    // The first page stays with the image thread until the second sheet is in, so the job
    // is still open when it arrives.
    std::promise<void> fed;
    std::shared_future<void> second = fed.get_future().share();
    Model().SetFeedHook([&fed](int sheet) {
        if (sheet == 1)
            fed.set_value();
    });
    ctl->beforePage = [second] { second.wait_for(std::chrono::seconds(60)); };
    Load({RenderSheet(148, 210, 300, 1), RenderSheet(148, 210, 300, 2)});
    RunJob();
    EXPECT_EQ(LastReport(), "last");
    const auto pages = ctl->Pages();
    ASSERT_EQ(pages.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_LT(MeanDifference(pages[i], sheets[i]), 12.0) << i;
    EXPECT_EQ(Model().SheetsLeft(), 0);
}

TEST_F(J2180ScanJob, AnA3CarrierSheetsTwoPassesBecomeOneJoinedPage)
{
    Create();
    dev->m_stProp.PAGES_SIZE_CODE = 0x8001;
    ctl->a3.procType = 1; // the halves give one page
    const std::array<cv::Mat, 2> passes = sim::PageRenderer::A3CarrierPasses(300, 4);

    // The first pass: its half waits in the controller, and the job gives no page.
    Load({passes[0]});
    RunJob();
    EXPECT_EQ(LastReport(), "last");
    EXPECT_TRUE(ctl->Pages().empty());
    EXPECT_EQ(ctl->scanFlag, 2);
    EXPECT_TRUE(dev->m_bA3FirstHalfPending);

    // The carrier turned over and fed again: the second half joins the first.
    Load({passes[1]});
    RunJob();
    EXPECT_EQ(LastReport(), "last");
    EXPECT_EQ(ctl->scanFlag, 3);
    EXPECT_FALSE(dev->m_bA3FirstHalfPending);
    EXPECT_EQ(ctl->previousFaceImage(), nullptr);
    const auto pages = ctl->Pages();
    ASSERT_EQ(pages.size(), 1u);
    const cv::Mat& page = pages[0];
    // The two halves side by side, each cut to the carrier found on the backing with the
    // shadow of its edges (216 mm and 2 x 0.7 mm across), from its top edge's shadow down to
    // the end of the 4024 lines read (the 40 lines of backing above the shadow dropped).
    const int half = page.cols / 2;
    EXPECT_NEAR(page.cols, 2 * (216 + 1.4) / 25.4 * 300, 20);
    EXPECT_NEAR(page.rows, 4024 - 40, 4);
    // Each half is its own pass, not the other: blocks of the page below the mark band are
    // found in their pass, a little up and to the left (the shadow's width). The mark is gone.
    const auto match = [](const cv::Mat& block, const cv::Mat& pass, cv::Point at) {
        const cv::Rect area(at.x - 60, at.y - 120, block.cols + 120, block.rows + 240);
        cv::Mat scores;
        cv::matchTemplate(pass(area), block, scores, cv::TM_SQDIFF_NORMED);
        double best = 0;
        cv::Point where;
        cv::minMaxLoc(scores, &best, nullptr, &where, nullptr);
        return std::make_pair(best, where + area.tl() - at);
    };
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        for (const cv::Point at : {cv::Point(800, 1500), cv::Point(1400, 3400)}) {
            const cv::Mat block = page(cv::Rect(side * half + at.x, at.y, 300, 300));
            const auto [score, shift] = match(block, passes[side], at);
            EXPECT_LT(score, 0.01);
            EXPECT_LE(shift.x, 0);
            EXPECT_GE(shift.x, -20);
            EXPECT_LE(shift.y, 0);
            EXPECT_GE(shift.y, -20);
            EXPECT_GT(match(block, passes[1 - side], at).first, 10 * score + 0.01);
        }
        // Nothing dark where the mark was: the top 30 mm from 10 mm to 100 mm across.
        cv::Mat grey;
        cv::cvtColor(page(cv::Rect(side * half + 118, 0, 1063, 354)), grey, cv::COLOR_RGB2GRAY);
        double darkest = 0;
        cv::minMaxLoc(grey, &darkest);
        EXPECT_GT(darkest, 150);
    }
}

TEST_F(J2180ScanJob, EachFaultEndsTheJobWithItsCode)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        double heightMm;
        const char* report;
    };
    const auto part = [this](std::function<void(sim::SimJ2180Part&)> f) {
        Model().WithJ2180([&](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { f(j); });
    };
    // The jam strikes the first sheet the scanner feeds.
    const Case cases[] = {
        {"jam mid-page", [this] { Model().ScriptPageError(0, 800, 0x41); }, 210, "error d0040004"},
        {"no paper", [this] { Model().LoadSheets(0); }, 0, "error d0040006"},
        {"paper under 20 mm", nullptr, 15, "error d0040080"},
        {"a dusty backing", [&] { part([](sim::SimJ2180Part& j) { j.backingLevel = 100; }); }, 210, "error d0040080"},
        {"top not found", [&] { part([](sim::SimJ2180Part& j) { j.shadowLevel = 230; }); }, -297, "error d0040080"},
        {"cover open mid-page", [this] { Model().SetCoverOpenAtLine(800); }, 210, "error d0040027"},
    };
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = ctl->Pages().size();
        // A negative height: a blank sheet, no mark on it to take for an edge.
        if (c.heightMm != 0)
            Load({RenderSheet(148, std::abs(c.heightMm), 300, 5, c.heightMm < 0)});
        if (c.arrange)
            c.arrange();
        RunJob();
        EXPECT_EQ(LastReport(), c.report);
        EXPECT_EQ(ctl->Pages().size(), before);
        Model().SetCoverOpenAtLine(-1);
        Model().SetDeviceError(0);
        part([](sim::SimJ2180Part& j) {
            j.backingLevel = 230;
            j.shadowLevel = 50;
        });
    }
}

TEST_F(J2180ScanJob, AStopBetweenTransfersCancelsThePageAtTheScanner)
{
    Create();
    Load({RenderSheet(148, 210, 300, 5)});
    QVDevCtlJ2180* device = dev.get();
    int blocks = 0;
    Model().SetCommandHook([device, &blocks](uint8_t op) {
        if (op == 0xD3 && ++blocks == 10)
            device->m_bCancelRead = true;
    });
    const int cancels = Model().Cancels();
    RunJob();
    EXPECT_GT(Model().Cancels(), cancels);
    EXPECT_EQ(LastReport().rfind("error ", 0), 0u) << LastReport();
    EXPECT_TRUE(ctl->Pages().empty());
}

TEST_F(J2180ScanJob, UnpluggedMidPageTheJobEndsWithAnError)
{
    Create();
    Load({RenderSheet(148, 210, 300, 5)});
    Model().ScriptFault({sim::SimEscapeFault::Kind::kUnplug, 0xD3, 10, sim::SimEscapeFault::At::kFirstStatus});
    ASSERT_EQ(dev->Start(), 0u);
    dev->m_ScanJobThread.Join();
    EXPECT_FALSE(dev->m_threadScanning.joinable());
    EXPECT_EQ(LastReport().rfind("error ", 0), 0u) << LastReport();
    EXPECT_TRUE(ctl->Pages().empty());
    Model().ClearProtocolErrors(); // the host's last exchange was cut off
}

TEST_F(J2180iScanJob, TheAutomaticSizeRunsThePipelinedLoop)
{
    Create();
    ctl->continueFeed = 1;
    dev->m_stProp.PAGES_SIZE_CODE = 0x8001;
    ASSERT_TRUE(dev->isMultiScan());
    Load({RenderSheet(148, 210, 300, 1), RenderSheet(148, 180, 300, 2)});
    const int starts = Model().PageStarts();
    RunJob();
    // Both sheets read in one job; the empty slot after them is the end of the paper.
    EXPECT_EQ(LastReport(), "last");
    EXPECT_EQ(Model().PageStarts() - starts, 2);
    EXPECT_EQ(Model().SheetsLeft(), 0);
    EXPECT_GE(ctl->Pages().size(), 2u);
}

} // namespace
} // namespace qv::test
