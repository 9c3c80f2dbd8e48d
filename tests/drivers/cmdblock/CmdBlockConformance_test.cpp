// One suite of scenarios run against every command-block family's device class on its
// simulated scanner, through the same test code: creation, a whole duplex job to corrected
// pages, a stop by the user, a jam, an open cover, a multi-feed, an empty feeder, a short
// reply and the scanner pulled out in the middle of a page. A family joins by its row in
// CmdBlockFamilies().
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "A4JobController.h"
#include "CmdBlockFamilies.h"
#include "core/services/LogMode.h"
#include "devicectl/QVDevCtlCommandLog.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "devicectl/scanjob/ScanJobFakes.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {
namespace {

using sim::SimDevice;
using sim::SimReadFault;
using sim::SimSheet;

struct PageSeen {
    uint32_t width, height;
    double mean; // mean sample value: the fronts carry a photo and are darker
};

// The scan job controller of the family's scanner; keeps each page's size and brightness.
class JobController : public A4JobController {
public:
    explicit JobController(uint8_t hardware) : m_hardware(hardware) {}
    uint8_t hardWareType() override { return m_hardware; }
    uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
    {
        if (page && page->theQVIMG && *page->theQVIMG) {
            const QVIMG& img = **page->theQVIMG;
            uint64_t sum = 0;
            for (uint32_t i = 0; i < img.uiSize; ++i)
                sum += img.pPixels[i];
            std::lock_guard lock(m_mutex);
            m_pages.push_back({img.uiWidth, img.uiHeight, img.uiSize ? double(sum) / img.uiSize : 0});
        }
        return FakeScanJobController::scanComplete(page, last);
    }
    std::vector<PageSeen> Pages()
    {
        std::lock_guard lock(m_mutex);
        return m_pages;
    }

private:
    uint8_t m_hardware;
    std::mutex m_mutex;
    std::vector<PageSeen> m_pages; // guarded by m_mutex
};

class CmdBlockConformance : public ::testing::TestWithParam<CmdBlockFamily> {
protected:
    void SetUp() override
    {
        binding = std::make_unique<FamilyBinding>(GetParam());
        ctl = std::make_unique<JobController>(GetParam().hardwareType);
        QVDevCtl7342& dev = *binding->dev;
        dev.m_pQueueMutex = std::make_unique<std::mutex>();
        dev.m_pImageMutex = std::make_unique<std::mutex>();
        QV_PROP_BLOCK& p = dev.m_stProp;
        p.SCAN_FACE = 3;
        p.SCAN_RES_X = p.SCAN_RES_Y = 100;
        p.PAGES_SIZE_CODE = 1;
        p.COLOR_MODE = 1;
        p.COMPRESS_LEVEL = 3;
    }
    void TearDown() override
    {
        binding.reset();
        ctl.reset();
    }

    void Create() { ASSERT_EQ(binding->dev->CreateDevice(), 0u); }

    // Three A4 sheets at 100 dpi centred in the scan width, each face as the family's
    // scanner sends it; the fronts carry text and a photo, the backs one line.
    void LoadThreeSheets()
    {
        // Rendering is the slow part; each family's sheets are rendered once.
        static std::mutex renderedMutex;
        static std::map<std::string, std::vector<SimSheet>> rendered;
        std::lock_guard lock(renderedMutex);
        std::vector<SimSheet>& cached = rendered[GetParam().name];
        if (cached.empty())
            cached = RenderThreeSheets();
        sheets = cached;
        binding->Model().LoadSheets(sheets);
    }

    std::vector<SimSheet> RenderThreeSheets()
    {
        std::vector<SimSheet> sheets;
        const double area = GetParam().scanWidthMm;
        for (uint32_t i = 0; i < 3; ++i) {
            sim::PageLayout front = sim::PageRenderer::OneTextLine(100);
            sim::PageLayout back = sim::PageRenderer::OneTextLine(100);
            front.documents[0].textLines = 30;
            front.documents[0].photos = 2;
            for (sim::PageLayout* layout : {&front, &back}) {
                layout->areaWidthMm = area;
                layout->documents[0].leftMm = (area - 210) / 2;
                layout->seed = i * 2 + (layout == &back) + 1;
            }
            if (GetParam().separateFaces)
                sheets.push_back({sim::PageRenderer::RenderJpeg(front), sim::PageRenderer::RenderJpeg(back), 1232});
            else
                sheets.push_back({sim::PageRenderer::RenderDuplexJpeg(front, back), {}, 1232});
        }
        return sheets;
    }

    // Bytes of a sheet as the scanner sends them, both faces.
    static size_t SheetBytes(const SimSheet& s) { return s.front.size() + s.back.size(); }

    void RunJob()
    {
        QVDevCtl7342& dev = *binding->dev;
        ASSERT_EQ(dev.Start(), 0u);
        dev.m_ScanJobThread.Join();
        EXPECT_FALSE(dev.m_bScanning);
        QVDeviceLock lock;
        EXPECT_EQ(QVDeviceLock::TryLock(binding->driver.get(), &lock), 0u) << "the device lock was not given back";
    }

    // The reports of the job, and that the sheets read before a failure kept their pages.
    void ExpectEndsWith(const std::string& last, size_t pagesBefore)
    {
        const auto reports = ctl->Reports();
        ASSERT_EQ(reports.size(), pagesBefore + 1) << (reports.empty() ? "" : reports.back());
        for (size_t i = 0; i < pagesBefore; ++i)
            EXPECT_EQ(reports[i], "page") << i;
        EXPECT_EQ(reports.back(), last);
    }

    TempHome home;
    platform::ScopedVirtualClock clock;
    RecordingMonitor monitor;
    std::unique_ptr<FamilyBinding> binding;
    std::unique_ptr<JobController> ctl;
    std::vector<SimSheet> sheets;
};

TEST_P(CmdBlockConformance, Create)
{
    Create();
    QVDevCtl7342& dev = *binding->dev;
    EXPECT_TRUE(dev.m_bDeviceCreated);
    EXPECT_EQ(std::string(dev.m_stProp.FIRMWARE_REVISION, 4), "1.05");
    EXPECT_NE(dev.m_stProp.DEVICE_SERIAL_NO[0], '\0');
    EXPECT_EQ(binding->Model().FirstReadDate()[1], 1); // the virtual clock's January
}

TEST_P(CmdBlockConformance, ADuplexJobGivesSixCorrectedPagesFrontFirst)
{
    Create();
    LoadThreeSheets();
    LOG_MODE = 1;
    RunJob();
    LOG_MODE = 0;
    EXPECT_EQ(ctl->Reports().back(), "last");
    const auto pages = ctl->Pages();
    ASSERT_EQ(pages.size(), 6u);
    for (size_t i = 0; i < pages.size(); ++i) {
        // A4 at 100 dpi: 827 x 1169; the document search may trim a line or two.
        EXPECT_NEAR(double(pages[i].width), 827, 6) << i;
        EXPECT_NEAR(double(pages[i].height), 1169, 6) << i;
        if (i % 2 == 1) {
            EXPECT_LT(pages[i - 1].mean + 5, pages[i].mean) << "sheet " << i / 2 << ": the front comes first";
        }
    }
    EXPECT_EQ(binding->Model().SheetsLeft(), 0u);

    std::ifstream in(QVDevCtlCommandLog::GetLogFilePath());
    std::stringstream log;
    log << in.rdbuf();
    std::vector<const char*> names{"Mode Select", "Set Window", "Send LUT", "Paper Control", "Scan",
                                   "Check Image Data Is Ready", "Get Image Data", "Get Paper Length",
                                   "Get Hardware Status"};
    if (GetParam().lampStep)
        names.push_back("Lamp Control");
    if (GetParam().extraLogName)
        names.push_back(GetParam().extraLogName);
    for (const char* name : names)
        EXPECT_NE(log.str().find(std::string("[Command] :  ") + name + "\n"), std::string::npos) << name;
}

TEST_P(CmdBlockConformance, StopByTheUserKeepsTheSheetsRead)
{
    Create();
    LoadThreeSheets();
    QVDevCtl7342* dev = binding->dev.get();
    // The user stops while the second sheet is fed.
    binding->Model().SetFeedHook([dev](int sheet) {
        if (sheet == 1)
            dev->StopScan();
    });
    RunJob();
    ExpectEndsWith("last", 2);
}

struct ReadFaultCase {
    const char* name;
    SimReadFault fault;
    const char* report;
};

TEST_P(CmdBlockConformance, FaultsMidPageEndTheJobWithTheirCode)
{
    const ReadFaultCase cases[] = {
        {"jam", SimReadFault::kPaperJam, "error d0040004"},
        {"multi-feed", SimReadFault::kMultiFeed, "error d0040007"},
    };
    for (const ReadFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sheets.clear();
        Create();
        LoadThreeSheets();
        binding->Model().ScriptReadFault(1, c.fault, uint32_t(SheetBytes(sheets[1]) / 2));
        RunJob();
        ExpectEndsWith(c.report, 2);
    }
}

TEST_P(CmdBlockConformance, AnOpenCoverStopsTheFirstSheet)
{
    Create();
    binding->Model().LoadSheets(std::vector<SimSheet>(3, SimSheet{{1, 2, 3}, {4, 5, 6}, 1232}));
    binding->Model().SetCoverOpen(true);
    RunJob();
    ExpectEndsWith("error d0040005", 0);
    EXPECT_EQ(binding->Model().SheetsLeft(), 3u);
}

TEST_P(CmdBlockConformance, AnEmptyFeederIsNoPaper)
{
    Create();
    RunJob();
    ExpectEndsWith("error d0040006", 0);
}

TEST_P(CmdBlockConformance, AShortReplyFailsItsExchangeAndKeepsTheNextInStep)
{
    // The identification comes cut short of its product text.
    binding->Model().ScriptShortReply(0x12, 20);
    EXPECT_NE(binding->dev->CreateDevice(), 0u);
    EXPECT_FALSE(binding->dev->m_bDeviceCreated);
    Create();
}

TEST_P(CmdBlockConformance, UnplugMidPageEndsTheJobWithAnError)
{
    Create();
    LoadThreeSheets();
    SimDevice* scanner = binding->scanner.get();
    binding->Model().SetFeedHook([scanner](int sheet) {
        if (sheet == 1) // a few replies into the second sheet's page
            scanner->ScriptFault({SimDevice::FaultKind::kUnplug, SimDevice::Direction::kIn, 4});
    });
    RunJob();
    const auto reports = ctl->Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().rfind("error ", 0), 0u) << reports.back();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "page"), 2);
}

INSTANTIATE_TEST_SUITE_P(Families, CmdBlockConformance, ::testing::ValuesIn(ConformanceFamilies()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// The J860 family's own verdict: in a mixed-size batch the scanner's multi-feed with its
// tolerated detail keeps the sheet read and ends the job with the multi-feed code.
using J860ScanJob = CmdBlockConformance;

TEST_P(J860ScanJob, ToleratedMultiFeedGivesItsVerdictAndCode)
{
    Create();
    LoadThreeSheets();
    binding->dev->m_stProp.MIXEDPAPERSIZE_SUPPORT = 2;
    binding->J860Model().ScriptToleratedMultiFeed(0);
    RunJob();
    ExpectEndsWith("error d0040050", 2);
    EXPECT_EQ(binding->Model().SheetsLeft(), 1u); // the next sheet was fed, not scanned
}

INSTANTIATE_TEST_SUITE_P(J860, J860ScanJob, ::testing::Values(FamilyNamed("J860")),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::test
