// Whole scan jobs of the first-generation class on the simulated scanner: the reading
// loop drives the sheet cycle and the page processing corrects the pages; a recording
// page processing shows what the device class delivers and how a job ends.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "A4JobController.h"
#include "CmdBlockFixture.h"
#include "core/services/LogMode.h"
#include "devicectl/QVDevCtlCommandLog.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/scanjob/ScanJobFakes.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "devicectl/scanjob/ScanJobImaging.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {
namespace {

using sim::SimReadFault;
using sim::SimSheet;

// The first-generation class with a page processing that records each page's size.
class Recording7342 : public QVDevCtl7342 {
public:
    ~Recording7342() override { EndScanJob(); } // the job uses the members below
    QVResult DoImageProcess(QV_IMAGE_PARAMS* p, bool) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_sizes.push_back(p->ulFaceSize);
        }
        std::free(p->pFaceData);
        std::free(p->pBackData);
        p->pFaceData = p->pBackData = nullptr;
        if (QVImageScanServices* ctl = GetImageScanServices()) {
            QV_PAGE_IMG page;
            ctl->scanComplete(&page, false);
        }
        ++m_ulSheetImgIndex;
        return 0;
    }
    std::vector<uint32_t> Sizes()
    {
        std::lock_guard lock(m_mutex);
        return m_sizes;
    }

private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_sizes; // guarded by m_mutex
};

// The scan job controller of a first-generation scanner; keeps the size of each page.
class JobController : public A4JobController {
public:
    uint8_t hardWareType() override { return 1; }
    uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
    {
        if (page && page->theQVIMG && *page->theQVIMG) {
            std::lock_guard lock(m_mutex);
            m_pages.push_back({(*page->theQVIMG)->uiWidth, (*page->theQVIMG)->uiHeight});
        }
        return FakeScanJobController::scanComplete(page, last);
    }
    std::vector<std::pair<uint32_t, uint32_t>> Pages()
    {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<uint32_t, uint32_t>> m_pages; // guarded by m_mutex
};

std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed * 7 + i * 13);
    return v;
}

// The scan job controller's button-detector thread beside the job: it polls a device that
// is not scanning, under the device lock, as the application does.
class ButtonPoll {
public:
    ButtonPoll(QVDevCtl7342& dev, QVUSBDriver& driver)
        : m_thread([this, &dev, &driver] {
              while (!m_stop) {
                  if (!dev.m_bScanning) {
                      QVDeviceLock lock;
                      bool pressed = false;
                      if (QVDeviceLock::TryLock(&driver, &lock) == 0)
                          dev.DoButtonDectect(&pressed);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~ButtonPoll()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

size_t ThreadsOfThisProcess()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Waits (real time, bounded) until the scanner has been asked for image data `reads` times.
bool ImageReadsSeen(sim::SimCmdBlockModel& model, size_t reads)
{
    for (int i = 0; i < 20000; ++i) {
        size_t seen = 0;
        for (const auto& op : model.CommandTrace())
            seen += op == "28:00";
        if (seen >= reads)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

template <typename Device>
class ScanJobFixture : public CmdBlockTestT<Device> {
protected:
    using CmdBlockTestT<Device>::dev;
    using CmdBlockTestT<Device>::driver;
    using CmdBlockTestT<Device>::Model;

    void SetUp() override
    {
        CmdBlockTestT<Device>::SetUp();
        ArrangeScanner();
        dev.m_pQueueMutex = std::make_unique<std::mutex>();
        dev.m_pImageMutex = std::make_unique<std::mutex>();
        dev.m_stProp.SCAN_FACE = 3;
        dev.m_stProp.SCAN_RES_X = dev.m_stProp.SCAN_RES_Y = 300;
        dev.m_stProp.PAGES_SIZE_CODE = 1;
        ASSERT_EQ(dev.CreateDevice(), 0u);
    }

    // The scanner's set-up before the device is created.
    virtual void ArrangeScanner() {}

    void LoadThreeSheets()
    {
        for (uint8_t i = 0; i < 3; ++i)
            sheets.push_back({Bytes(90000, i), Bytes(80000, uint8_t(i + 50)), 3500});
        Model().LoadSheets(sheets);
    }

    // Three A4 sheets at 100 dpi rendered as the scanner sends a duplex sheet: front above
    // back in one JPEG, the paper centred in the scan width (880 pixels).
    void LoadThreeRenderedSheets()
    {
        for (uint32_t i = 0; i < 3; ++i) {
            sim::PageLayout front = sim::PageRenderer::OneTextLine(100);
            sim::PageLayout back = sim::PageRenderer::OneTextLine(100);
            for (sim::PageLayout* layout : {&front, &back}) {
                layout->areaWidthMm = 223.52;
                layout->documents[0].leftMm = (223.52 - 210) / 2;
                layout->seed = i * 2 + (layout == &back) + 1;
            }
            sheets.push_back({sim::PageRenderer::RenderDuplexJpeg(front, back), {}, 1232});
        }
        Model().LoadSheets(sheets);
    }

    void RunJob()
    {
        {
            ButtonPoll poll(dev, *driver);
            ASSERT_EQ(dev.Start(), 0u);
            dev.m_ScanJobThread.Join();
        }
        EXPECT_FALSE(dev.m_bScanning);
        QVDeviceLock lock;
        EXPECT_EQ(QVDeviceLock::TryLock(driver.get(), &lock), 0u) << "the device lock was not given back";
    }

    std::vector<SimSheet> sheets;
    RecordingMonitor monitor;
    JobController ctl;
};

using QVDevCtl7342ScanJob = ScanJobFixture<Recording7342>;

TEST_F(QVDevCtl7342ScanJob, ThreeDuplexSheetsAreReadWholeAndLogged)
{
    LoadThreeRenderedSheets();
    LOG_MODE = 1;
    RunJob();
    LOG_MODE = 0;
    std::vector<uint32_t> sizes;
    for (const SimSheet& s : sheets)
        sizes.push_back(uint32_t(s.front.size()));
    EXPECT_EQ(dev.Sizes(), sizes);
    EXPECT_EQ(ctl.Reports(), (std::vector<std::string>{"page", "page", "page", "last"}));
    const auto read = ctl.Sheets();
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFile(read[i].face), std::string(sheets[i].front.begin(), sheets[i].front.end())) << i;
    EXPECT_EQ(Model().SheetsLeft(), 0u);

    std::ifstream in(QVDevCtlCommandLog::GetLogFilePath());
    std::stringstream log;
    log << in.rdbuf();
    for (const char* name : {"Mode Select", "Set Window", "Send LUT", "Lamp Control", "Paper Control", "Scan",
                             "Check Image Data Is Ready", "Get Image Data", "Get Paper Length", "Get Hardware Status"})
        EXPECT_NE(log.str().find(std::string("[Command] :  ") + name + "\n"), std::string::npos) << name;
}

// The reading loop reports a cover opened after the first sheet as 0xD0040027.
struct JobFaultCase {
    const char* name;
    SimReadFault fault;
    QVResult code;
};

class QVDevCtl7342ScanJobFault : public QVDevCtl7342ScanJob, public ::testing::WithParamInterface<JobFaultCase> {};

TEST_P(QVDevCtl7342ScanJobFault, EndsWithItsCodeAndKeepsTheSheetsRead)
{
    LoadThreeSheets();
    Model().ScriptReadFault(1, GetParam().fault, 70000);
    RunJob();
    EXPECT_EQ(dev.Sizes(), std::vector<uint32_t>{170000});
    const auto reports = ctl.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), "page");
    EXPECT_EQ(reports.back(), "error " + ResultCodeKey(GetParam().code));
    EXPECT_EQ(ctl.Sheets().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, QVDevCtl7342ScanJobFault,
                         ::testing::Values(JobFaultCase{"PaperJam", SimReadFault::kPaperJam, 0xD0040004},
                                           JobFaultCase{"CoverOpen", SimReadFault::kCoverOpen, 0xD0040027},
                                           JobFaultCase{"MultiFeed", SimReadFault::kMultiFeed, 0xD0040007}),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole road with the page processing: six corrected pages of the paper's size.
using QVDevCtl7342CorrectedJob = ScanJobFixture<QVDevCtl7342>;

TEST_F(QVDevCtl7342CorrectedJob, ThreeDuplexSheetsGiveSixCorrectedPages)
{
    dev.m_stProp.SCAN_RES_X = dev.m_stProp.SCAN_RES_Y = 100;
    dev.m_stProp.COLOR_MODE = 1;
    dev.m_stProp.COMPRESS_LEVEL = 3;
    LoadThreeRenderedSheets();
    RunJob();
    const auto reports = ctl.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "last");
    const auto pages = ctl.Pages();
    ASSERT_EQ(pages.size(), 6u);
    for (const auto& [w, h] : pages) {
        // A4 at 100 dpi: 827 x 1169; the document search may trim a line or two.
        EXPECT_NEAR(double(w), 827, 6);
        EXPECT_NEAR(double(h), 1169, 6);
    }
}

TEST_F(QVDevCtl7342ScanJob, AnEmptyFeederIsNoPaper)
{
    RunJob();
    EXPECT_TRUE(dev.Sizes().empty());
    EXPECT_EQ(ctl.Reports(), std::vector<std::string>{"error d0040006"});
}

TEST_F(QVDevCtl7342ScanJob, AnOpenCoverStopsTheFirstSheet)
{
    LoadThreeSheets();
    Model().SetCoverOpen(true);
    RunJob();
    EXPECT_TRUE(dev.Sizes().empty());
    EXPECT_EQ(ctl.Reports(), std::vector<std::string>{"error d0040005"});
    EXPECT_EQ(Model().SheetsLeft(), 3u);
}

TEST_F(QVDevCtl7342ScanJob, UnplugMidScanEndsTheJobCleanly)
{
    LoadThreeSheets();
    // The device leaves in the middle of the job's exchanges.
    scanner->ScriptFault({sim::SimDevice::FaultKind::kUnplug, sim::SimDevice::Direction::kIn, 40});
    RunJob();
    const auto reports = ctl.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().rfind("error ", 0), 0u) << reports.back();
}

// A scanner that answers the compact forms of sense data and INQUIRY still tells jam,
// cover open and no paper apart.
struct CompactCase {
    const char* name;
    void (*arrange)(sim::SimCmdBlockModel&);
    const char* report;
};

class QVDevCtl7342CompactReplies : public QVDevCtl7342ScanJob, public ::testing::WithParamInterface<CompactCase> {
protected:
    void ArrangeScanner() override { Model().SetCompactReplies(true); }
};

TEST_P(QVDevCtl7342CompactReplies, GiveEachConditionItsCode)
{
    GetParam().arrange(Model());
    RunJob();
    const auto reports = ctl.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::string("error ") + GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, QVDevCtl7342CompactReplies,
    ::testing::Values(CompactCase{"PaperJam",
                                  [](sim::SimCmdBlockModel& m) {
                                      m.LoadSheets({SimSheet{Bytes(90000, 1), {}, 3500}});
                                      m.ScriptReadFault(0, SimReadFault::kPaperJam, 70000);
                                  },
                                  "d0040004"},
                      CompactCase{"CoverOpen",
                                  [](sim::SimCmdBlockModel& m) {
                                      m.LoadSheets({SimSheet{Bytes(90000, 1), {}, 3500}});
                                      m.SetCoverOpen(true);
                                  },
                                  "d0040005"},
                      CompactCase{"NoPaper", [](sim::SimCmdBlockModel&) {}, "d0040006"}),
    [](const auto& info) { return std::string(info.param.name); });

// A scanner that answers BUSY for ever once a page is being read: the user's stop ends
// the job well within the wait's bound, without an error and without a page.
TEST_F(QVDevCtl7342ScanJob, StopEndsAJobTheScannerKeepsBusy)
{
    LoadThreeSheets();
    Model().ScriptBusy(0x28, 1 << 30);
    const auto start = clock->Now();
    ButtonPoll poll(dev, *driver);
    ASSERT_EQ(dev.Start(), 0u);
    ASSERT_TRUE(ImageReadsSeen(Model(), 5));
    dev.StopScan();
    dev.m_ScanJobThread.Join();
    EXPECT_LT(platform::ElapsedMs(start, clock->Now()), 120000);
    EXPECT_FALSE(dev.m_bScanning);
    EXPECT_TRUE(dev.Sizes().empty());
    EXPECT_EQ(ctl.Reports(), std::vector<std::string>{"last"});
}

// Destroying the device object while its job runs (the scanner busy for ever, or pulled
// out meanwhile) ends and joins the job first: no thread stays behind on freed members.
class QVDevCtl7342DestroyedMidScan : public CmdBlockTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QVDevCtl7342DestroyedMidScan, LeavesNoThread)
{
    JobController ctl;
    std::thread([] {}).join(); // a sanitizer starts its own thread with the first one made
    const size_t threadsBefore = ThreadsOfThisProcess();
    auto job = std::make_unique<QVDevCtl7342>();
    job->m_pobjQVUSBDriver = driver.get();
    job->m_ucHardWareType = 1;
    job->m_pQueueMutex = std::make_unique<std::mutex>();
    job->m_pImageMutex = std::make_unique<std::mutex>();
    job->m_stProp.SCAN_FACE = 3;
    job->m_stProp.SCAN_RES_X = job->m_stProp.SCAN_RES_Y = 300;
    job->m_stProp.PAGES_SIZE_CODE = 1;
    ASSERT_EQ(job->CreateDevice(), 0u);
    Model().LoadSheets({SimSheet{Bytes(90000, 1), Bytes(80000, 2), 3500}});
    Model().ScriptBusy(0x28, 1 << 30);
    ASSERT_EQ(job->Start(), 0u);
    ASSERT_TRUE(ImageReadsSeen(Model(), 3));
    if (GetParam())
        bus.Unplug(driver->m_ulLocationID);
    job.reset();
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(Scanner, QVDevCtl7342DestroyedMidScan, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Unplugged" : "StillBusy"; });

// A page bigger than the most the reading accepts ends with an error; the page read
// before it is kept.
TEST_F(QVDevCtl7342ScanJob, APageBeyondTheLimitEndsTheJobAndKeepsTheEarlierPage)
{
    sheets = {{Bytes(90000, 1), {}, 3500}, {Bytes(300000, 2), {}, 3500}};
    Model().LoadSheets(sheets);
    dev.m_ullPageImageLimit = 200000;
    RunJob();
    EXPECT_EQ(dev.Sizes(), std::vector<uint32_t>{90000});
    const auto reports = ctl.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), "page");
    EXPECT_EQ(reports.back(), "error d0040019");
}

} // namespace
} // namespace qv::test
