// A device object of the test class with a fake scan job controller that collects the
// pages handed to it (keeping those of multi-fed sheets, as the controller does) and a
// bridge that records the codes and previews sent to the main thread.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../ControllerDefaults.h"
#include "../FakeDevCtl.h"
#include "core/services/MonitorBridge.h"
#include "support/RecordingMonitorBridge.h"
#include "devicectl/imageproc/QVImageScanServices.h"
#include "support/TempHome.h"

namespace qv::test {

// A copy of what a page held at the moment of hand-over. The page's image may be moved away right
// after, so tests look at this record and not at the page.
struct HandedPage {
    bool front = false;
    uint32_t width = 0, height = 0, depth = 0;
    int32_t status = 0;
    bool isWhite = false;
    uint16_t imageType = 0;
    // False for a page that arrives only as a JPEG stream; width, height and depth then stay 0.
    bool hadImage = false;
    std::filesystem::path reviewImage;
    int32_t paperType = 0;
    bool hadCrop = false;
    std::vector<uint8_t> jpeg; // a page passed through: its stream as handed on
};

class FakeImageController : public ControllerDefaults<QVScanControllerServices>, public QVImageScanServices {
public:
    QVSheetImageArray sheets;
    std::vector<HandedPage> pages;
    std::vector<std::pair<QvImgPtr, QvDescPtr>> kept; // pages of multi-fed sheets
    // What scanComplete returns. Any value but 0 also stops it from keeping the image of a
    // multi-fed sheet.
    uint32_t answer = 0;
    QV_A3_PAGESIZE_PROPERTY a3{};
    // Set this before AddSheet, which copies it into the new record.
    uint8_t hardware = 10;

    uint8_t hardWareType() override { return hardware; }
    int getDeviceType(int) override { return hardware; }
    bool isActiveScan() override { return true; }

    QVSheetImageArray& sheetArray() override { return sheets; }
    int32_t imfrStartIndex() override { return 0; }
    // Reads everything it needs first and moves the image out last; the other way round, the image
    // test and the sizes would see an emptied pointer.
    uint32_t scanComplete(QV_PAGE_IMG* page, bool) override
    {
        HandedPage h;
        h.front = page->bFront;
        h.status = page->siIMFRStatus;
        h.isWhite = page->bIsWhite;
        h.imageType = page->uiImageType;
        // theQVIMG points to an owning pointer, so both the outer and the inner one are tested.
        h.hadImage = page->theQVIMG && *page->theQVIMG;
        h.reviewImage = page->pURLIMFRFile;
        h.paperType = page->iPaperType;
        h.hadCrop = page->pPageImage != nullptr;
        // The stream carries no length of its own here: dataSize in the description gives it, so
        // both must be present.
        if (page->pJpegData && *page->pJpegData && page->hDesc && *page->hDesc) {
            const uint8_t* data = page->pJpegData->get();
            h.jpeg.assign(data, data + (**page->hDesc)->dataSize);
        }
        if (h.hadImage) {
            h.width = (*page->theQVIMG)->uiWidth;
            h.height = (*page->theQVIMG)->uiHeight;
            h.depth = (*page->theQVIMG)->uiBitsPerPixel;
        }
        pages.push_back(h);
        // Ownership passes to kept only for status 2 with answer 0, leaving the page's own
        // pointers empty. Such a page must bring hDesc along with theQVIMG.
        if (answer == 0 && page->siIMFRStatus == 2 && page->theQVIMG)
            kept.emplace_back(std::move(*page->theQVIMG), std::move(*page->hDesc));
        return answer;
    }
    QV_A3_PAGESIZE_PROPERTY a3PageSizeProperty() override { return a3; }
    int paperSize(uint32_t code, uint32_t, double* width, double* height) override
    {
        // Only code 1 is known. For others the outputs stay untouched and -1 tells the caller not
        // to use them.
        if (code != 1)
            return -1;
        *width = 210;
        *height = 297;
        return 0;
    }
    int32_t scanningOCRLanguageID() override { return 7; }
    int32_t docuniteMode = 0;
    // Collects the indexes in call order, so a test can see which sheets were invalidated.
    std::vector<int32_t> invalidated;
    int32_t scanningDocuniteMode() override { return docuniteMode; }
    void invalidateFirstDocUniteSheetIMG(int32_t index) override { invalidated.push_back(index); }
    void addBizTempFile(const std::filesystem::path&) override {}
    void setTallovexHasBigPage(bool) override {}
};


// Lets a test choose two answers that otherwise depend on the device class.
class ImageDevCtl : public FakeDevCtl {
public:
    bool a3Size = false;
    bool keepsFaces = false; // the class's corrections leave its faces as scanned
    bool IsA3CarrierSheetSize(uint32_t) override { return a3Size; }
    bool FaceKeptByClassSteps(const ImageDescription&, bool, const QV_IMAGE_PARAMS&) override { return keepsFaces; }
};

class ImageProcTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The globals point at members of this fixture, so a derived SetUp must call this one
        // before it uses dev.
        g_pScanControllerServices = &controller;
        SetMonitorBridge(&bridge);
        // 300 dpi must agree with Params, and with tests that turn pixels into millimetres at that
        // resolution.
        dev.m_stProp.SCAN_RES_X = dev.m_stProp.SCAN_RES_Y = 300;
        dev.m_stProp.SCAN_FACE = 1;
        dev.m_stProp.PAGES_SIZE_CODE = 0x8001;
        dev.m_stProp.INCLINATION_ADJUST = 1;
        dev.m_stProp.COMPRESS_LEVEL = 0x99;
    }
    void TearDown() override
    {
        // The controller and the bridge die with the fixture, so the globals must not outlive
        // them.
        g_pScanControllerServices = nullptr;
        SetMonitorBridge(nullptr);
    }
    // A sheet record as the reading thread adds it.
    QV_SHEET_IMG* AddSheet(uint32_t status = 1)
    {
        auto sheet = std::make_unique<QV_SHEET_IMG>();
        sheet->ulStatus = status;
        sheet->ulHardWareType = controller.hardware;
        // The array takes ownership; the returned pointer is good only until the sheets are
        // cleared.
        QV_SHEET_IMG* raw = sheet.get();
        controller.sheets.Append(std::move(sheet));
        return raw;
    }
    // The image thread's input for one sheet; the data is copied into a malloc'd block.
    QV_IMAGE_PARAMS Params(const std::vector<uint8_t>& jpeg, bool duplex)
    {
        QV_IMAGE_PARAMS p;
        // DoImageProcess takes the block over and clears the pointer, so tests do not free it.
        p.pFaceData = static_cast<char*>(std::malloc(jpeg.size()));
        std::memcpy(p.pFaceData, jpeg.data(), jpeg.size());
        p.ulFaceSize = uint32_t(jpeg.size());
        p.bDoubleFace = duplex;
        p.uiXRes = p.uiYRes = 300;
        p.bKatamuki = true;
        p.ucCompressLevel = 0x99;
        return p;
    }

    FakeImageController controller;
    // It does not install itself; SetUp does that.
    RecordingMonitorBridge bridge{RecordingMonitorBridge::Install::No};
    // Declared last, so it is destroyed first, while the controller and bridge still exist.
    ImageDevCtl dev;
};

} // namespace qv::test
