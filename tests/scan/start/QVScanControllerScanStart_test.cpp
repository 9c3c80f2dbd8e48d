// The scan start on the simulated first-generation scanner: the properties of the default
// profile reach the device and the job starts; every refusal ends with its code.
#include <functional>

#include "scan/ScanStartFixture.h"
#include "platform/folders/VolumeSpace.h"
#include "scan/start/PaperSizes.h"
#include "scan/start/ScanPropertyArray.h"
#include "settings/ConfigKinds.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/CustomPages.h"
#include "sim/cmdblock/SimCmdBlockModel.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {
namespace {

using settings::NConfigMethods;

// The properties of the default profile on a first-generation scanner (hardware type 1),
// each traced to the setting that gives it.
struct Golden {
    uint16_t id;
    double value;
    const char* from;
};
// Rows stand in the order in which the array is built and are compared by index, so a property
// added or moved in the array needs the same change here. Several values are derived: resolution
// setting 5 gives 300 dpi, and colour mode 1 is written as 1 - 1 = 0.
const Golden kDefaultProfile[] = {
    {11, 0, "Color Mode 1 (black and white) - 1"},
    {2, 300, "Resolutions 5 (automatic) of the family's default profile"},
    {3, 300, "the same"},
    {19, 0, "dark mode: overhead scanner only"},
    {20, 0, "contents correction: overhead scanner only"},
    {18, 0, "Reduce Bleed Through 0"},
    {12, 138, "BW Brightness Setting 0: brightness 0"},
    {13, 0, "Document mode 0"},
    {14, 1, "Skip Blank Page 1"},
    {17, 0, "high quality: overhead scanner only"},
    {47, 0, "timed start: overhead scanner only"},
    {48, 0, "the same"},
    {49, 0, "continued scanning: overhead scanner only"},
    {50, 0, "the same"},
    {51, 0, "the same"},
    {15, 0, "Katamuki Hosei 0 of the family's default profile"},
    {21, 1, "File Format 1 (PDF)"},
    {22, 9999, "File Split 0"},
    {43, 0, "Paper Type 0"},
    {4, 0x8001, "Page Size Code 1: automatic"},
    {5, 0, "not a custom size"},
    {6, 0, "the same"},
    {23, 1, "always 1"},
    {24, 153, "QTbl 3"},
    {40, 0, "no card-mode application"},
    {1, 3, "Button Defination 1: both sides"},
    {16, 1, "Muki Hosei 1: rotation on"},
    {53, 0, "Muki Hosei 1 - 1"},
    {54, 0, "document unite: portable models only"},
    {8, 0, "Mixed Paper Size Scan 0"},
    {37, 0, "Quickmenu Mode 0 (set by the fixture): the profile"},
    {38, 1, "Resolutions 5: automatic resolution"},
    {41, 0, "no card mode"},
    {44, 0, "Book Divide Type 0"},
    {42, 0, "not an overhead size"},
    {45, 0, "the same"},
    {46, 0, "the same"},
    {55, 0, "type 1 has no eScan mode"},
    {56, 0, "normal mode"},
};

// A property must be read in the width it was stored in. The two custom lengths are doubles; 300,
// 9999 and 0x8001 need a word because a byte ends at 255.
double Value(const QV_PROP& p, uint16_t id)
{
    if (id == kPropCustPageWidth || id == kPropCustPageLength)
        return scan::PropertyDouble(p);
    if (id == kPropScanResX || id == kPropScanResY || id == kPropPageSizeCode || id == kPropPagesPerFile ||
        id == kPropMixedPaperSize)
        return scan::PropertyWord(p);
    return scan::PropertyByte(p);
}

TEST_F(ScanStartTest, DefaultProfileWritesTheGoldenPropertiesAndStartsTheJob)
{
    sim::PageLayout front = sim::PageRenderer::OneTextLine(300);
    sim::PageLayout back = sim::PageRenderer::OneTextLine(300);
    // The sheet must be loaded before the start, since the end of the test waits for the feeder to
    // run empty.
    scanner->Model().LoadSheets({sim::SimSheet{sim::PageRenderer::RenderDuplexJpeg(front, back), {}, 3500}});
    ASSERT_EQ(controller->doScan(0, false), 0u);
    EXPECT_TRUE(sui.errors.empty());
    EXPECT_TRUE(sui.errorWindows.empty());
    EXPECT_TRUE(sui.alerts.empty());
    EXPECT_EQ(sui.scanWindows, std::vector<int>{1});
    EXPECT_EQ(sui.monitorStatus, 6);
    EXPECT_TRUE(controller->m_bScanOrProcessing);
    EXPECT_EQ(controller->m_nowScanType, 1u);

    // The array of the job (the store stays open for it) and what the device holds.
    QV_PROP props[scan::kScanPropertyCount];
    uint8_t count = 0;
    controller->m_bScanCanceled = true; // built again as a resumed job would: no job decisions change
    ASSERT_EQ(controller->makePropertyArray(props, 0, &count), 0u);
    controller->m_bScanCanceled = false;
    // The loop indexes kDefaultProfile with i, so a differing count has to stop the test here
    // before it reads past the table.
    ASSERT_EQ(count, std::size(kDefaultProfile));
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(props[i].id, kDefaultProfile[i].id) << "entry " << i + 1;
        EXPECT_EQ(Value(props[i], props[i].id), kDefaultProfile[i].value) << kDefaultProfile[i].from;
    }
    // The array above was only built again; the block shows what the start of the job really wrote
    // to the device.
    const QV_PROP_BLOCK& block = dev->m_stProp;
    EXPECT_EQ(block.COLOR_MODE, 0);
    EXPECT_EQ(block.SCAN_RES_X, 300);
    EXPECT_EQ(block.SCAN_RES_Y, 300);
    EXPECT_EQ(block.MONO_LEVEL, 138);
    EXPECT_EQ(block.BLANK_SKIP, 1);
    EXPECT_EQ(block.DIRECTION_ADJUST, 0);
    EXPECT_EQ(block.RESO_MODE, 1);
    EXPECT_EQ(block.FILE_FORMAT, 1);
    EXPECT_EQ(block.PAGES_PER_FILE, 9999);
    EXPECT_EQ(block.PAGES_SIZE_CODE, 0x8001u);
    EXPECT_EQ(block.COMPRESS_TYPE, 1);
    EXPECT_EQ(block.COMPRESS_LEVEL, 153);
    EXPECT_EQ(block.SCAN_FACE, 3);
    EXPECT_EQ(block.INCLINATION_ADJUST, 1);
    EXPECT_EQ(block.DOCUMENT_MODE, 0);
    EXPECT_EQ(block.ESCAN_MODE, 0);

    // The snapshot of the start.
    const QV_SCANNING_SETTING& snap = controller->m_ScanningSettingForQVCrop;
    EXPECT_EQ(snap.iScanMode, 1);
    // The snapshot keeps the setting, 5 for automatic, and not the 300 dpi derived from it.
    EXPECT_EQ(snap.iResolution, 5);
    EXPECT_EQ(snap.iPageSizeCode, 0x8001);
    EXPECT_EQ(snap.iCompressQTbl, 389);
    EXPECT_EQ(snap.iLargeCutMode, 0);
    EXPECT_EQ(snap.iIsDoSearchablePDF, 0);

    // The scanner ran the job at the written resolution and fed the sheet.
    ASSERT_TRUE(WaitUntil([&] { return scanner->Model().SheetsLeft() == 0; }));
    dev->EndScanJob();
    const auto windows = scanner->Model().Windows();
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.front().xRes, 300);
    EXPECT_EQ(windows.front().yRes, 300);
}

// What a refusal case arranges.
struct Parts {
    QVScanController& controller;
    StartUI& ui;
    QVDevCtl& dev;
    std::filesystem::path home;
};

void SaveFolder(const std::string& folder)
{
    EditProfile([&] { NConfigMethods::SetConfig(settings::kSaveFolder, folder); });
}

struct Refusal {
    const char* what;
    std::function<void(Parts&)> arrange;
    uint32_t result;
    std::vector<std::pair<int, uint32_t>> errors; // doWithError
    std::vector<int> windows;                    // openErrorWindow
    const char* alert;                           // title of the alert, or null
    // In the table a reported refusal leaves 7, a start blocked by another window leaves that
    // window's 5, and a scan window that fails to show leaves 0.
    int monitorStatus;
};

class ScanStartRefusalTest : public ScanStartTest {
protected:
    // The disk answers and the application type are global, so a case that changed them would leak
    // into the following tests if they were not put back.
    void TearDown() override
    {
        platform::SetVolumeSpace(nullptr);
        settings::gIntApplicationType = 0;
        ScanStartTest::TearDown();
    }
    void Expect(const Refusal& r)
    {
        SCOPED_TRACE(r.what);
        Parts parts{*controller, sui, *dev, home.path()};
        r.arrange(parts);
        EXPECT_EQ(controller->doScan(0, false), r.result);
        EXPECT_EQ(sui.errors, r.errors);
        EXPECT_EQ(sui.errorWindows, r.windows);
        if (r.alert) {
            ASSERT_EQ(sui.alerts.size(), 1u);
            EXPECT_EQ(sui.alerts[0].title, r.alert);
        } else {
            EXPECT_TRUE(sui.alerts.empty());
        }
        EXPECT_EQ(sui.monitorStatus, r.monitorStatus);
        EXPECT_FALSE(controller->m_bScanOrProcessing);
        EXPECT_FALSE(dev->m_bScanning) << "the device must not start";
    }
};

// One case per test so that every case starts from a fresh controller and store.
class ScanStartRefusals : public ScanStartRefusalTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ScanStartRefusals, EndsWithItsCode)
{
    Expect(GetParam());
}

void Disconnected(Parts& t) { t.controller.m_IsDeviceConnected = false; }

// Both calls answer 0 for success: the disk can be queried and reports no free byte, which is a
// different case from a query that fails.
struct FullDisk : platform::VolumeSpace {
    int FreeBytes(const std::filesystem::path&, uint64_t* b) override
    {
        *b = 0;
        return 0;
    }
    int VolumeId(const std::filesystem::path&, uint64_t* i) override
    {
        *i = 1;
        return 0;
    }
};
// Lives for the whole run because only its address is handed to SetVolumeSpace.
FullDisk gFullDisk;

// A row expects its code through at most one channel, doWithError, openErrorWindow or an alert,
// and the others must stay empty. The start blocked by another window uses none of them and shows
// only in its result.
const Refusal kRefusals[] = {
    {"no device connected", Disconnected, 54, {{54, 0}}, {}, nullptr, 7},
    {"Wi-Fi scanner lost", [](Parts& t) { Disconnected(t); t.ui.wifiLost = true; }, 35, {{35, 0x10004}}, {},
     nullptr, 7},
    {"Wi-Fi scanner's battery ran out",
     [](Parts& t) { Disconnected(t); t.ui.wifiLost = t.ui.batteryOut = true; }, 0x3003, {{0x3003, 0}}, {},
     nullptr, 7},
    {"another window is up", [](Parts& t) { t.ui.monitorStatus = 5; }, kQVErrGeneral, {}, {}, nullptr, 5},
    {"save folder missing",
     [](Parts& t) { SaveFolder((t.home / "gone").string()); }, 22, {{22, 0}}, {},
     nullptr, 7},
    {"save folder missing for a type-1 application",
     [](Parts& t) {
         SaveFolder((t.home / "gone").string());
         // With application type 1 the same missing folder is reported as 88 in place of 22.
         settings::gIntApplicationType = 1;
     },
     88, {{88, 0}}, {}, nullptr, 7},
    {"full disk, even for a type-1 application",
     [](Parts&) {
         platform::SetVolumeSpace(&gFullDisk);
         // The application type makes no difference to the code here: a full disk gives 38, not
         // 88.
         settings::gIntApplicationType = 1;
     },
     38, {{38, 0}}, {}, nullptr, 7},
    {"save folder climbing out with ..",
     [](Parts& t) { SaveFolder((t.home / "Pictures/../Pictures").string()); },
     22, {{22, 0}}, {}, nullptr, 7},
    {"base name with a slash",
     [](Parts&) {
         EditProfile([] { NConfigMethods::SetConfig(settings::kFileNameHead, std::string_view("../Scan")); });
     },
     22, {{22, 0}}, {}, nullptr, 7},
    {"long pages resumed on a model without them",
     [](Parts& t) {
         // The two flags together make the start a resumed long-page job, which the fixture's type
         // 1 cannot run.
         t.controller.m_bScanCanceled = true;
         t.controller.m_bLongPageSizeScan = true;
     },
     98, {{98, 0}}, {}, nullptr, 7},
    {"OCR engine missing for the target", [](Parts& t) { t.ui.ocrEngineError = 0x3008; }, 0x3008,
     {{0x3008, 0}}, {}, nullptr, 7},
    {"long page at 600 dpi",
     [](Parts& t) {
         EditProfile([] { NConfigMethods::SetConfig(settings::kResolutions, 4L); });
         // The pressed button asks for a long page; together with resolution setting 4, 600 dpi,
         // the start is refused with 102.
         t.dev.m_bButtonPressed = true;
     },
     102, {}, {102}, nullptr, 7},
    {"searchable PDF without the OCR base package",
     [](Parts& t) {
         EditProfile([] { NConfigMethods::SetConfig(23, 1L); }); // "PDFSearchable"
         t.ui.basePackage = false;
     },
     0x3006, {}, {0x3006}, nullptr, 7},
    {"searchable PDF without the language package",
     [](Parts& t) {
         // The base package flag is left alone here, so the start gets past the 0x3006 check and
         // stops at the language package.
         EditProfile([] { NConfigMethods::SetConfig(23, 1L); });
         t.ui.languagePackage = false;
     },
     0x3007, {}, {0x3007}, nullptr, 7},
    {"scan window not shown", [](Parts& t) { t.ui.scanWindowShown = false; }, kQVErrGeneral, {}, {},
     "Scanning Starting failed!", 0},
};

// Test names may hold only letters, digits and underscores, so the row's index is used and not its
// description: the first row becomes case0.
INSTANTIATE_TEST_SUITE_P(Table, ScanStartRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return "case" + std::to_string(info.index); });

TEST_F(ScanStartRefusalTest, ContinuedEScanJobAfterTheModeWentOffReports12292)
{
    // Claims an earlier eScan job, while type 1 has no eScan mode. The true passed to doScan
    // continues that job, so the modes no longer match and the start ends with 0x3004, which is
    // 12292.
    controller->m_bIsEScanModeScan = true;
    EXPECT_EQ(controller->doScan(0, true), 0x3004u);
    EXPECT_EQ(sui.errors, (std::vector<std::pair<int, uint32_t>>{{0x3004, 0}}));
    EXPECT_FALSE(dev->m_bScanning);
}

// Three starts share one controller: the first is refused with 100, the second with 101, and the
// third scans. The flags and the status that a start leaves behind are reset by hand in between.
TEST_F(ScanStartRefusalTest, UnsupportedCustomSizeShowsItsWindowOnceWhenMixedSizesAreOn)
{
    EditProfile([] {
        const std::string name = "Poster";
        settings::SetCustomPageConfig(1, &name, 1.0, 1.5, 0); // inches: below the model's 2 in
        NConfigMethods::SetConfig(settings::kPageSizeCode, 11L);
        // The profile stores the page's ID, not its index, so the page must exist before its ID is
        // looked up. Position 11 above selects the custom size.
        NConfigMethods::SetConfig(settings::kCustomPagesizeCode, static_cast<long>(settings::GetCustomPageSizeIDByIndex(1)));
    });
    // Without mixed sizes the start cannot go on.
    EXPECT_EQ(controller->doScan(0, false), 100u);
    EXPECT_EQ(sui.errorWindows, std::vector<int>{100});
    EXPECT_TRUE(controller->m_bScanCanceled);
    // 1 stands for a size raised to the minimum; 2 would be one cut to the maximum.
    EXPECT_EQ(controller->m_iSupportCustSize, 1);

    // With mixed sizes: window 101 the first time, the next start of the job scans.
    EditProfile([] { NConfigMethods::SetConfig(settings::kMixedPaperSizeScan, 1L); });
    // The refused start set this flag, and with it the next one would count as resumed.
    controller->m_bScanCanceled = false;
    sui.errorWindows.clear();
    // A status left over from the refusal could count as a window still up and refuse the start.
    sui.monitorStatus = 0;
    EXPECT_EQ(controller->doScan(0, false), 101u);
    EXPECT_EQ(sui.errorWindows, std::vector<int>{101});
    sui.monitorStatus = 0;
    EXPECT_EQ(controller->doScan(0, false), 0u);
    // The list was not cleared, so a single 101 proves that the third start opened no second
    // window.
    EXPECT_EQ(sui.errorWindows, std::vector<int>{101});
    // Both sides are raised to the minimum, from 1.0 and 1.5 to 2.0 inches.
    EXPECT_DOUBLE_EQ(dev->m_stProp.CUST_PAGE_WIDTH, 2.0);
    EXPECT_DOUBLE_EQ(dev->m_stProp.CUST_PAGE_LENGTH, 2.0);
}

} // namespace
} // namespace qv::test
