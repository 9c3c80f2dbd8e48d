// Whole jobs of the simulated first-generation scanner into page intake: the device class
// reads the sheets and corrects the pages on its own threads, and every page reaches the
// scan job controller's scanComplete:isLastPage:. The controller does not offer the image
// thread's interface itself yet, so a thin bridge hands the image thread's calls to it.
#pragma once

#include <gtest/gtest.h>

#include <mutex>

#include "IntakeFixture.h"
#include "devicectl/ControllerDefaults.h"
#include "devicectl/QVUSBDriver.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "devicectl/scanjob/QVScanJobServices.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "sim/cmdblock/SimCmdBlockScanner.h"
#include "sim/render/PageRenderer.h"

namespace qv::test {

// The image thread's view of the real controller.
class IntakeBridge : public ControllerDefaults<QVScanControllerServices>, public QVImageScanServices,
                     public QVScanJobServices {
public:
    // Installs this bridge as the global scan controller services and keeps the pointer that was
    // there, which the destructor puts back. Bridges must therefore end in the reverse order of
    // their creation, or a pointer to a destroyed bridge is restored.
    explicit IntakeBridge(QVScanController& c) : m_c(c), m_previous(g_pScanControllerServices)
    {
        g_pScanControllerServices = this;
    }
    ~IntakeBridge() override { g_pScanControllerServices = m_previous; }

    uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
    {
        // The controller runs before the lock is taken. The mutex is not recursive, so holding it
        // here would deadlock if the call came back to occurScanError on the same thread. Results
        // are therefore in the order in which the calls finished.
        const uint32_t rc = m_c.scanComplete(page, last);
        std::lock_guard lock(m_mutex);
        results.push_back(rc);
        return rc;
    }
    uint32_t occurScanError(uint32_t code) override
    {
        // An error is only recorded here and is not passed on to the controller, so its own error
        // state does not change through this path.
        std::lock_guard lock(m_mutex);
        errors.push_back(code);
        return 0;
    }
    QVSheetImageArray& sheetArray() override { return m_c.m_arrSheetImage; }
    int32_t imfrStartIndex() override { return m_c.m_IMFRStartIndex; }
    void setIMFRStartIndex(int32_t index) override { m_c.m_IMFRStartIndex = index; }
    int32_t imfrScanCount() override { return m_c.m_IMFRScanCount; }
    bool getCropSheetImgIsValid(QV_SHEET_IMG*) override { return true; }
    void removeSheetImageWithIndex(int index) override { m_c.m_arrSheetImage.Remove(size_t(index)); }
    bool isDeviceConnected() override { return true; }
    uint32_t pdfSimilarSize() override { return m_c.m_ulPDFSimilarSize; }
    bool pdfMakeThreadLock() override { return m_c.m_bPDFMakeThreadLock; }
    void setFaceOrBackErr(int32_t which) override { m_c.m_iFaceOrBackErr = which; }
    bool continueScan() override { return false; }
    QV_A3_PAGESIZE_PROPERTY a3PageSizeProperty() override { return {}; }
    int paperSize(uint32_t code, uint32_t, double* w, double* h) override
    {
        // Only code 1 is known, as 210 x 297 mm, and SetUp selects that code for the device. Any
        // other code gives -1 and leaves both outputs unwritten.
        if (code != 1)
            return -1;
        *w = 210;
        *h = 297;
        return 0;
    }
    int32_t scanningOCRLanguageID() override { return 0; }
    int32_t scanningDocuniteMode() override { return m_c.m_ScanningSettingForQVCrop.iDocuniteMode; }
    void invalidateFirstDocUniteSheetIMG(int32_t) override {}
    void addBizTempFile(const std::filesystem::path&) override {}
    void setTallovexHasBigPage(bool) override {}
    uint8_t hardWareType() override { return m_c.m_ucHardWareType; }
    int getDeviceType(int) override { return -1; }
    bool isActiveScan() override { return true; }

    std::vector<uint32_t> Results()
    {
        // Hands out a copy made under the lock, so a test may call it while pages are still
        // arriving.
        std::lock_guard lock(m_mutex);
        return results;
    }

    std::vector<uint32_t> errors; // guarded by m_mutex

private:
    QVScanController& m_c;
    QVScanControllerServices* m_previous;
    std::mutex m_mutex;
    std::vector<uint32_t> results; // guarded by m_mutex
};

class SimulatedJobIntake : public PageIntakeTest {
protected:
    // The base makes the controller and comes first. The device keeps raw pointers to the driver,
    // and the driver one to the bus, so each is built before its user.
    void SetUp() override
    {
        PageIntakeTest::SetUp();
        controller->m_ucHardWareType = 1; // first generation
        scanner = std::make_shared<sim::SimCmdBlockScanner>(1);
        // The location answered by the bus goes into the driver below, which ties the driver to
        // this simulated scanner.
        const uint32_t location = scanner->PlugInto(bus, 1, {5});
        driver = std::make_unique<QVUSBDriver>(0, &bus);
        driver->m_usProductID = sim::SimCmdBlockModel::ProductIdOf(1);
        driver->m_ulLocationID = location;
        dev = std::make_unique<QVDevCtl7342>();
        dev->m_pobjQVUSBDriver = driver.get();
        dev->m_ucHardWareType = 1;
        dev->m_pQueueMutex = std::make_unique<std::mutex>();
        dev->m_pImageMutex = std::make_unique<std::mutex>();
        dev->m_stProp.SCAN_FACE = 1;
        // Must agree with the 100 dpi at which RunSevenSheets lays out its pages.
        dev->m_stProp.SCAN_RES_X = dev->m_stProp.SCAN_RES_Y = 100;
        dev->m_stProp.PAGES_SIZE_CODE = 1;
        dev->m_stProp.COLOR_MODE = 1;
        dev->m_stProp.COMPRESS_LEVEL = 3;
        // A failure leaves SetUp here, with no active device and no bridge. TearDown still runs
        // then, which is why it checks the device before releasing it.
        ASSERT_EQ(dev->CreateDevice(), 0u);
        g_pobjActiveDeviceCtl = dev.get();
        bridgeToController = std::make_unique<IntakeBridge>(*controller);
    }
    void TearDown() override
    {
        // The bridge refers to the controller, so it goes before the base tears down.
        bridgeToController.reset();
        g_pobjActiveDeviceCtl = nullptr;
        if (dev && dev->m_bDeviceCreated)
            dev->ReleaseDevice();
        dev.reset();
        // Read after the release, so that commands refused during ReleaseDevice fail the test too.
        for (const auto& e : scanner->Model().ProtocolErrors())
            ADD_FAILURE() << "scanner refused: " << e;
        PageIntakeTest::TearDown();
    }
    void RunSevenSheets()
    {
        std::vector<sim::PageLayout> pages;
        for (uint32_t i = 0; i < 7; ++i) {
            sim::PageLayout page = sim::PageRenderer::OneTextLine(100);
            // Seeds run from 1 to 7, a different one for each sheet.
            page.seed = i + 1;
            pages.push_back(page);
        }
        RunSheets(pages);
    }
    // A4 sheets of the given layouts (at 100 dpi), centred on the scan width.
    void RunSheets(std::vector<sim::PageLayout> pages)
    {
        // The layouts came in by value, so the changes below do not reach the caller's pages. Each
        // layout needs at least one document, since documents[0] is written without a check.
        std::vector<sim::SimSheet> sheets;
        for (sim::PageLayout& page : pages) {
            page.areaWidthMm = 223.52;
            // Half of the spare width goes to the left: (223.52 - 210) / 2 = 6.76 mm.
            page.documents[0].leftMm = (223.52 - 210) / 2;
            sheets.push_back({sim::PageRenderer::RenderJpeg(page), {}, 1232});
        }
        scanner->Model().LoadSheets(sheets);
        // A failed assertion leaves only this helper; the calling test goes on unless it checks
        // for a fatal failure itself.
        ASSERT_EQ(dev->Start(), 0u);
        // Start returns while the job is still running, so the scan job thread is joined before
        // the test looks at the outcome.
        dev->m_ScanJobThread.Join();
    }

    std::shared_ptr<sim::SimCmdBlockScanner> scanner;
    std::unique_ptr<QVUSBDriver> driver;
    std::unique_ptr<QVDevCtl7342> dev;
    std::unique_ptr<IntakeBridge> bridgeToController;
};

} // namespace qv::test
