// One sheet through the page threads without the scan job: the test sets the windows as the
// scan preparation would, calibrates, starts the threads and takes the page buffers. The
// simulated scanner renders the sheet through its own sensor and the uploaded shading; each
// side's output is compared with the rendered page. Also: the bytes on the wire, a measured
// length that closes a side inside a transfer, a cancel while the writer waits, the cover
// opening mid-page, and a whole page taken while the image side failed the job.
#include <chrono>
#include <cmath>
#include <thread>

#include "EscapeFixture.h"
#include "EscapeJpegSupport.h"
#include "drivers/escape/PageLineGeometry.h"
#include "platform/imaging/QvJpeg.h"
#include "sim/render/PageRenderer.h"
#include "support/RunQueueWaits.h"

namespace qv::test {
namespace {

struct SheetCase {
    uint32_t face; // 1 front, 2 back, 3 both
    uint16_t dpi;
    bool jpeg;
};

class J620Sheet : public EscapeTest {
protected:
    static constexpr uint16_t kDma = 64;

    void SetUp() override
    {
        EscapeTest::SetUp();
        RunMainFirmwareOnUsbPower();
        // The sensors' X and Y offsets in the memory, as the host decodes them at scan start.
        std::array<uint8_t, 256> eeprom{};
        eeprom[2] = 8;  // front X
        eeprom[3] = 12; // front Y
        eeprom[7] = 4;  // back X
        eeprom[8] = 6;  // back Y
        Model().SetEeprom(eeprom);
        dev->m_stParaFromEEPROM.s8XOffset[0] = 8;
        dev->m_stParaFromEEPROM.s8XOffset[1] = 4;
        Open();
    }

    void TearDown() override
    {
        dev->CancelReadImageData();
        dev->EndScanningThread();
        EscapeTest::TearDown();
    }

    // The sheet, both faces rendered at dpi: a document of heightMm on the plate.
    void Load(uint16_t dpi, double heightMm)
    {
        sim::PageLayout layout;
        layout.dpi = dpi;
        const uint32_t W = escape::PageLineGeometryOf(dpi, true, dev->m_ucHardWareType).pixels;
        layout.areaWidthMm = W * 25.4 / dpi - 0.5; // rounded up to W
        layout.areaHeightMm = heightMm;
        layout.documents[0].heightMm = heightMm - 12;
        layout.documents[0].textLines = 8;
        front = sim::PageRenderer::Render(layout).pixels;
        layout.seed = 7;
        back = sim::PageRenderer::Render(layout).pixels;
        ASSERT_EQ(uint32_t(front.cols), W);
        Model().SetPage(front, back);
    }

    // The windows of the sheet as the scan preparation computes them.
    void Windows(uint32_t face, uint16_t dpi, bool jpeg, uint32_t rawLines = 0)
    {
        const auto g = escape::PageLineGeometryOf(dpi, true, dev->m_ucHardWareType);
        const uint32_t rows = uint32_t(front.rows);
        dev->m_stProp.SCAN_FACE = face;
        J620_WINDOW_INFO& w = dev->m_stWindowInfo;
        w = {};
        w.ucImageComposition = 5;
        w.uiXRes = w.uiYRes = dpi;
        w.ulWidth = g.pixels;
        w.ulLength = rows - 16; // the window ends before the sheet does
        w.ulPaperWidth = 10368;
        w.ulPaperLength = rows * 1200 / dpi;
        w.ulBytesPerLine = 3 * g.pixels;
        for (int side = 0; side < 2; ++side) {
            J620_WINDOW_INFO& raw = dev->m_stRawWindowInfo[side];
            raw = w;
            raw.ulSkipLine = Model().FaceDelay(side, dpi);
            raw.ulLength = rawLines ? rawLines : rows + Model().FaceDelay(0, dpi);
            raw.ulBytesPerLine = g.sourceBytes;
            raw.uiDMALines = kDma;
        }
        dev->m_stControlPara = {false, uint8_t(jpeg ? 0x81 : 0x01), 5};
        dev->m_ulImageLines[0] = dev->m_ulImageLines[1] = 0;
        dev->m_ulImageProcessError = 0;
    }

    void Calibrate()
    {
        ASSERT_EQ(dev->DoAGC(), 0u);
        ASSERT_EQ(dev->DoShading(), 0u);
        ASSERT_EQ(dev->SetWindow(&dev->m_stRawWindowInfo[0], J620_WND_SCAN, 0), 0u);
    }

    std::vector<uint8_t> Take(int side, QVResult* result)
    {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        *result = dev->m_ImgAutoBuf[side].OutputPtr(&bytes, &size);
        std::vector<uint8_t> out;
        if (*result == 0) {
            out.assign(bytes, bytes + size);
            std::free(bytes);
        }
        return out;
    }

    cv::Mat front, back;
};

class J620SheetFaces : public J620Sheet, public ::testing::WithParamInterface<SheetCase> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingPlugIn()) << ::dlerror(); }
};

TEST_P(J620SheetFaces, EachScannedSideMatchesTheRenderedPage)
{
    const SheetCase c = GetParam();
    Load(c.dpi, 110);
    Windows(c.face, c.dpi, c.jpeg);
    Calibrate();
    Model().ClearTranscript();
    ASSERT_EQ(dev->BeginScanningThread(), 0u);
    const uint32_t rows = dev->m_stWindowInfo.ulLength, W = uint32_t(front.cols);
    for (int side = 0; side < 2; ++side) {
        if (c.face == (side == 0 ? 2u : 1u)) {
            EXPECT_FALSE(side == 0 ? dev->m_hImagingThreadFront.joinable() : dev->m_hImagingThreadBack.joinable());
            continue;
        }
        SCOPED_TRACE(side);
        QVResult r = 0;
        std::vector<uint8_t> stream = Take(side, &r);
        ASSERT_EQ(r, 0u);
        std::vector<uint8_t> px;
        if (c.jpeg) {
            ASSERT_EQ(QvSvcChangeJPEGHeight(stream.data(), uint32_t(stream.size()), uint16_t(rows)), 0);
            const Decoded d = Djpeg(stream);
            ASSERT_EQ(d.exitCode, 0) << d.stderrText;
            ASSERT_EQ(d.width, W);
            ASSERT_EQ(d.height, rows);
            px = d.rgb;
        } else {
            // A stream of a multiple of 4096 bytes carries one zero byte more.
            ASSERT_EQ(stream.size() / (size_t(W) * 3), rows);
            px = std::move(stream);
        }
        // The device adds a hundredth of full scale (the black lowered by the signal's hundredth).
        const cv::Mat& page = side == 0 ? front : back;
        double total = 0;
        size_t count = 0, far = 0;
        // The columns a sensor's offset moved off its line are left out.
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 4; x + 4 < W; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const double v = page.ptr<uint8_t>(int(y))[size_t(x) * 3 + size_t(ch)];
                    const double want = std::floor(std::min(4095.0, 4095 * (v / 255 + 0.01)) / 16);
                    const double diff = std::abs(want - px[(size_t(y) * W + x) * 3 + size_t(ch)]);
                    total += diff;
                    far += diff > 24;
                    ++count;
                }
        // Within three levels on average (the host's colour-fringe limit works on the
        // rendered sensor noise); a page one pixel off is five to fourteen levels away.
        EXPECT_LE(total / double(count), c.jpeg ? 4.5 : 3.0);
        EXPECT_LE(double(far) / double(count), 0.002);
    }
    ASSERT_EQ(dev->EndScanningThread(), 0u);
    // Each side's height, read after the join as the image-data step does.
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(dev->m_ulImageLines[side], c.face == (side == 0 ? 2u : 1u) ? 0u : rows) << side;
    EXPECT_EQ(dev->m_ulImageProcessError.load(), 0u);
    EXPECT_FALSE(dev->m_hScanningThread.joinable());

    // The wire: every transfer is one block of lines and the trailer, until both sides closed.
    const uint64_t T = uint64_t(dev->m_stRawWindowInfo[0].ulBytesPerLine) * dev->m_stRawWindowInfo[0].ulLength;
    const uint64_t P = uint64_t(dev->m_stRawWindowInfo[0].ulBytesPerLine) * kDma;
    const uint64_t R = T + 8 * ((T + P - 1) / P);
    if (c.face != 2) {
        EXPECT_EQ(Model().PageBytesSent(), R);
    } else {
        // The back closes on the transfer that holds its measured length; nothing more is read.
        const uint32_t sheet = uint32_t(back.rows) + Model().FaceDelay(1, c.dpi), transfers = (sheet + kDma - 1) / kDma;
        EXPECT_EQ(Model().PageBytesSent(), uint64_t(transfers) * (P + 8));
        EXPECT_NE(sheet % kDma, 0u); // the length lies inside a transfer
    }
    EXPECT_EQ(Model().PageStarts(), 1);
    EXPECT_EQ(Model().Cancels(), 0);
}

INSTANTIATE_TEST_SUITE_P(FacesAndResolutions, J620SheetFaces,
                         ::testing::Values(SheetCase{1, 150, false}, SheetCase{2, 150, false},
                                           SheetCase{3, 150, false}, SheetCase{1, 300, false},
                                           SheetCase{2, 300, false}, SheetCase{3, 300, true}),
                         [](const auto& info) {
                             const SheetCase& c = info.param;
                             return std::string(c.face == 1 ? "Front" : c.face == 2 ? "Back" : "Duplex") +
                                    std::to_string(c.dpi) + (c.jpeg ? "Jpeg" : "Raw");
                         });

TEST_F(J620Sheet, CancelWhileTheWriterWaitsReturnsWithinAPoll)
{
    Load(150, 380);
    // The front's page is one band long, so nobody reads its ring after that: the writer
    // fills a hundred blocks and waits for a free one.
    Windows(1, 150, false);
    dev->m_stWindowInfo.ulLength = 16;
    for (auto& raw : dev->m_stRawWindowInfo)
        raw.uiDMALines = 8;
    Calibrate();
    ASSERT_EQ(dev->BeginScanningThread(), 0u);
    QVResult r = 0;
    Take(0, &r);
    ASSERT_EQ(r, 0u);
    // Wait until the reading stops: the ring is full and the writer waits for a block.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint32_t seen = 0;
    // A pause on a loaded machine is not the full ring: still and a hundred blocks sent.
    for (int still = 0; !(still >= 25 && seen >= 100u * 8) && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const uint32_t now = Model().PageLinesSent();
        still = now == seen ? still + 1 : 0;
        seen = now;
    }
    ASSERT_GE(seen, 100u * 8);
    ASSERT_LT(seen, dev->m_stRawWindowInfo[0].ulLength);
    // This thread's waits for a core are left out.
    qv::test::RunQueueWaits waits;
    waits.addThisThread();
    const auto start = std::chrono::steady_clock::now();
    dev->CancelReadImageData();
    EXPECT_EQ(dev->EndScanningThread(), 0u);
    EXPECT_LT(waits.less(std::chrono::steady_clock::now() - start), std::chrono::milliseconds(100));
    EXPECT_FALSE(dev->m_hScanningThread.joinable());
    EXPECT_FALSE(dev->m_hImagingThreadFront.joinable());
    EXPECT_EQ(Model().Cancels(), 1);
    EXPECT_EQ(dev->m_ulImageProcessError.load(), 0u);
}

// The job's error stored by the image side while a read-ahead sheet is read (its save folder
// went) leaves that sheet's page whole: it is handed on, and the job ends after it.
TEST_F(J620Sheet, AWholePageIsHandedOnWhenTheImageSideFailedTheJobMeanwhile)
{
    Load(150, 110);
    Windows(3, 150, false);
    Calibrate();
    ASSERT_EQ(dev->BeginScanningThread(), 0u);
    dev->m_ulImageProcessError = uint32_t(kFnfErr);
    char* frontData = nullptr;
    char* backData = nullptr;
    uint32_t frontSize = 0, backSize = 0;
    EXPECT_EQ(dev->DoGetImageData(&frontData, &frontSize, &backData, &backSize), 0u);
    const size_t page = size_t(dev->m_stWindowInfo.ulLength) * uint32_t(front.cols) * 3;
    EXPECT_TRUE(frontData && backData);
    EXPECT_GE(frontSize, page);
    EXPECT_GE(backSize, page);
    std::free(frontData);
    std::free(backData);
    EXPECT_EQ(dev->m_ulImageProcessError.load(), uint32_t(kFnfErr));
}

TEST_F(J620Sheet, TheCoverOpeningMidPageEndsItWithTheCoverError)
{
    // 0x44 names the open cover; 0 names nothing, and the page still must not end as a success.
    for (uint8_t status : {0x44, 0x00}) {
        SCOPED_TRACE(int(status));
        Load(150, 110);
        Windows(3, 150, false);
        Calibrate();
        Model().SetCoverOpenAtLine(200, status);
        ASSERT_EQ(dev->BeginScanningThread(), 0u);
        QVResult r = 0;
        Take(0, &r);
        EXPECT_EQ(r, 0xD0020009u);
        EXPECT_EQ(dev->EndScanningThread(), 0u);
        EXPECT_EQ(dev->m_ulImageProcessError.load(), 0xD0040005u);
        EXPECT_EQ(Model().PageLinesSent(), 256u); // the transfer that saw it was the last
        EXPECT_GE(Model().Cancels(), 1);
        Model().SetCoverOpenAtLine(-1);
        Model().ClearProtocolErrors();
        ASSERT_EQ(dev->CancelScan(), 0u);
    }
}

} // namespace
} // namespace qv::test
