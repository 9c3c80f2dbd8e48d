// The kT900 and kT300 on the scan job controller: both attach through their one device
// class, and a kT300 job runs from the scan start through the device threads and page
// intake to the finish, which leaves the result in the save folder under its final name,
// hands exactly that file over and ends the scanner's wait for a further sheet.
#include "scan/ScanStartFixture.h"

#include "core/files/TempFolders.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "platform/pdf/PdfDocument.h"
#include "sim/cmdblock/SimJ3960Model.h"
#include "sim/render/PageRenderer.h"
#include "support/PdfTools.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using settings::NConfigMethods;

class J3960ControllerTest : public ScanControllerTest {
protected:
    std::shared_ptr<sim::SimCmdBlockScanner> Plug(uint16_t productId, uint8_t port, uint32_t* location = nullptr)
    {
        auto scanner =
            std::make_shared<sim::SimCmdBlockScanner>(productId, std::make_unique<sim::SimJ3960Model>(productId));
        const uint32_t at = scanner->PlugInto(bus, 1, {port});
        if (location)
            *location = at;
        return scanner;
    }
    sim::SimJ3960Model& Model(sim::SimCmdBlockScanner& s) { return static_cast<sim::SimJ3960Model&>(s.Model()); }
    void TearDown() override
    {
        if (QVDevCtl* dev = controller ? controller->m_DeviceCtl.load() : nullptr)
            dev->EndScanJob();
        NConfigMethods::CloseConfig();
        settings::NExtAppConfigMethods::CloseConfig();
        ScanControllerTest::TearDown();
    }
};

TEST_F(J3960ControllerTest, KT900AndKT300AttachThroughTheirClass)
{
    struct Case {
        uint16_t productId;
        uint8_t hardwareType;
        bool kT300;
    } cases[] = {{0x132B, 16, false}, {0x13F4, 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productId);
        uint32_t location = 0;
        auto scanner = Plug(c.productId, 2, &location);
        Start();
        auto* dev = dynamic_cast<QVDevCtlJ3960*>(controller->m_DeviceCtl.load());
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(dev, controller->m_J3960DevCtl.get());
        EXPECT_EQ(g_pobjActiveDeviceCtl.load(), dev);
        EXPECT_TRUE(dev->m_bDeviceCreated);
        EXPECT_EQ(dev->IsKT300(), c.kT300);
        EXPECT_EQ(controller->m_ucHardWareType, c.hardwareType);
        ASSERT_FALSE(ui.changes.empty());
        EXPECT_EQ(ui.changes.back(), (RecordingUI::Change{c.hardwareType, true, 0}));
        for (const auto& e : scanner->Model().ProtocolErrors())
            ADD_FAILURE() << "scanner refused: " << e;
        bus.Unplug(location);
        Drain();
        EXPECT_FALSE(dev->m_bDeviceCreated);
        controller.reset();
        ui.changes.clear();
    }
}

TEST_F(J3960ControllerTest, KT300JobEndsWithItsFileInTheSaveFolderAndTheWaitEnded)
{
    StartUI jui;
    const fs::path saveFolder = home.path() / "Pictures"; // the default profile's folder
    fs::create_directories(saveFolder);
    auto scanner = Plug(0x13F4, 2);
    Start();
    controller->m_pUIController = &jui;
    g_pUIController = &jui;
    QVDevCtl* dev = controller->m_DeviceCtl;
    ASSERT_TRUE(dev && dev->m_bDeviceCreated);
    // The profile's own settings, without the continue-scan window or the document unite.
    NConfigMethods::CloseConfig();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    NConfigMethods::SetConfig(settings::kQuickmenuMode, 0L);
    NConfigMethods::SetConfig(38, 0L); // "Continue Scan For J2180"
    NConfigMethods::SetConfig(55, 0L); // "Document Unite"
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();

    sim::PageLayout page = sim::PageRenderer::OneTextLine(300);
    page.areaWidthMm = 10368 / 1200.0 * 25.4;
    page.documents[0].leftMm = (page.areaWidthMm - 210) / 2;
    scanner->Model().LoadSheets({{sim::PageRenderer::RenderJpeg(page), {}, uint32_t(page.areaHeightMm / 25.4 * 300)}});
    ASSERT_EQ(controller->doScan(0, false), 0u);
    EXPECT_TRUE(jui.errors.empty());
    // The job's threads end with the last page taken in, however long a loaded machine takes.
    dev->m_ScanJobThread.Join();
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& post : bridge.Posts())
            if (post.code == FourCC("scfn"))
                return true;
        return false;
    }));
    Drain();
    const int waitsBefore = Model(*scanner).EndWaitingScans();

    ScanFinish();

    ASSERT_EQ(jui.handedOver.size(), 1u) << "last result " << controller->m_lastQVReturn;
    ASSERT_EQ(jui.handedOver[0].size(), 1u);
    const fs::path result = jui.handedOver[0][0];
    EXPECT_EQ(result.parent_path(), saveFolder);
    std::vector<fs::path> inFolder;
    for (const auto& entry : fs::directory_iterator(saveFolder))
        inFolder.push_back(entry.path());
    EXPECT_EQ(inFolder, std::vector<fs::path>{result}); // only the final name is left
    EXPECT_EQ(platform::PdfPageCount(result), 1);
    EXPECT_EQ(PdfInfo(result)["Creator"], "Quorvane Manager #kT300");
    std::string temp;
    ASSERT_EQ(GetTempFolder(&temp, nullptr), 0);
    for (const char* working : {"ScanFiles", "IMFRFiles", "ResultFiles"})
        EXPECT_FALSE(fs::exists(fs::path(temp) / working)) << working;
    EXPECT_EQ(controller->m_arrSheetImage.Count(), 0u);
    // The batch end: the scanner stops waiting for a further sheet and leaves batch mode.
    EXPECT_EQ(Model(*scanner).EndWaitingScans(), waitsBefore + 1);
    EXPECT_FALSE(controller->m_bDoBatchStarting);
    for (const auto& e : scanner->Model().ProtocolErrors())
        ADD_FAILURE() << "scanner refused: " << e;
}

} // namespace
} // namespace qv::test
