// The PDF page layer on a published scan job controller: names, Creator text, page boxes,
// JPEG pages unchanged, one-bit pages, and the free-space and size limits on an injected
// volume.
#include "scan/output/PdfPageLayer.h"

#include <map>

#include "scan/ScanControllerFixture.h"
#include "scan/TestPages.h"
#include "core/ResultCodes.h"
#include "platform/imaging/QvJpeg.h"
#include "platform/pdf/PdfDocument.h"
#include "support/PdfTools.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The compressed size of a page as the layer makes it (quality 389).
uint32_t CompressedSize(uint32_t w, uint32_t h, uint32_t dpi, uint8_t seed)
{
    TestPage p(w, h, 24, dpi, seed);
    std::vector<uint8_t> out;
    EXPECT_EQ(QvSvcCompressJPEG(p.image.get(), p.desc.get(), 389, kImageTypeJpeg, &out), 0);
    return static_cast<uint32_t>(out.size());
}

class PdfPageLayerTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        Start();
        controller->m_ucHardWareType = 14; // " #J2740M"
        fs::create_directories(save);
        fs::create_directories(temp);
    }
    // Adds a page (new one-page file each call) with the given estimates.
    uint32_t Add(QVPdfContext* ctx, TestPage& p, uint32_t* size, uint32_t closed, uint64_t* disk, const char* one,
                 const uint8_t* flags = nullptr, uint32_t pageNumber = 1)
    {
        fs::path folder = save;
        fs::path onePage = one ? temp / one : fs::path();
        return PDF_AddImage(ctx, &p.page, 389, size, closed, disk, &folder, one ? &onePage : nullptr, flags,
                            pageNumber);
    }

    fs::path save = home.path() / "Scans";
    fs::path temp = home.path() / "ResultFiles";
};

TEST_F(PdfPageLayerTest, ThreePagesWithCreatorBoxesAndImagesAsTheyAre)
{
    fs::path file = save / "Doc.pdf";
    QVPdfContext* ctx = nullptr;
    ASSERT_EQ(PDF_Start(&file, &ctx), 0);
    EXPECT_EQ(controller->m_strMutableComment, "Quorvane Manager #J2740M");

    TestPage colour(413, 584, 24, 50, 1), grey(300, 200, 8, 150, 2), bits(333, 111, 1, 200, 3);
    uint32_t size = 0;
    uint64_t disk = 0;
    ASSERT_EQ(Add(ctx, colour, &size, 0, &disk, "p1.pdf"), 0u);
    EXPECT_FALSE(colour.image); // disposed once compressed
    EXPECT_EQ(controller->m_PreOnePDFInfo.ulPrePDFSimilarSize, fs::file_size(temp / "p1.pdf"));
    ASSERT_EQ(Add(ctx, grey, &size, 0, &disk, "p2.pdf"), 0u);
    ASSERT_EQ(Add(ctx, bits, &size, 0, &disk, nullptr), 0u); // no one-page file: straight into the result
    EXPECT_EQ(controller->m_PreOnePDFInfo.ulPrePDFSimilarSize, 0u);
    EXPECT_EQ(controller->m_PreOnePDFInfo.ulPrePDFDiskSimilarSize, 48u * 111); // rows padded to 16 bytes
    EXPECT_EQ(size, fs::file_size(temp / "p1.pdf") + fs::file_size(temp / "p2.pdf"));
    ASSERT_EQ(PDF_End(&ctx), 0);
    EXPECT_EQ(ctx, nullptr);

    std::string report;
    EXPECT_TRUE(QpdfCheckClean(file, &report)) << report;
    auto info = PdfInfo(file);
    EXPECT_EQ(info["Creator"], "Quorvane Manager #J2740M");
    EXPECT_EQ(info["Pages"], "3");
    EXPECT_EQ(PdfInfo(temp / "p1.pdf")["Creator"], "Quorvane Manager #J2740M");
    // Pixels x 72 / dpi in whole points: 413 x 72 / 50 = 594.72 -> 594.
    auto boxes = MediaBoxes(file);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], (std::array<double, 4>{0, 0, 594, 840}));
    EXPECT_EQ(boxes[1], (std::array<double, 4>{0, 0, 144, 96}));
    EXPECT_EQ(boxes[2], (std::array<double, 4>{0, 0, 119, 39}));
    auto images = PdfImages(file);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].enc, "jpeg");
    EXPECT_EQ(images[1].enc, "jpeg");
    EXPECT_EQ(images[2].bpc, 1);
    // The result holds the one-page file's JPEG stream byte for byte.
    std::string one = PdfPageJpeg(temp / "p1.pdf", 1);
    EXPECT_GT(one.size(), 1000u);
    EXPECT_TRUE(PdfPageJpeg(file, 1) == one);
}

TEST_F(PdfPageLayerTest, TakenNamesAreNumberedUpTo255)
{
    WriteFile(save / "Doc.pdf", "mine");
    fs::path file = save / "Doc.pdf";
    QVPdfContext* ctx = nullptr;
    ASSERT_EQ(PDF_Start(&file, &ctx), 0);
    EXPECT_EQ(file, save / "Doc000.pdf");
    EXPECT_EQ(PDF_End(&ctx), 0);
    EXPECT_EQ(ReadFile(save / "Doc.pdf"), "mine");
    for (int n = 1; n <= 255; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "Doc%.3d.pdf", n);
        WriteFile(save / name, "x");
    }
    file = save / "Doc.pdf";
    EXPECT_EQ(PDF_Start(&file, &ctx), kPdfErrNoFreeName);
    EXPECT_EQ(ctx, nullptr);
    fs::path missing = home.path() / "nowhere" / "a.pdf";
    EXPECT_EQ(PDF_Start(&missing, &ctx), kParamErr);
    EXPECT_EQ(PDF_Start(nullptr, &ctx), kParamErr);
}

// The free-space rules, on volumes of chosen sizes.
TEST_F(PdfPageLayerTest, FreeSpaceRules)
{
    FakeVolumes volumes;
    fs::path file = save / "Doc.pdf";
    QVPdfContext* ctx = nullptr;
    ASSERT_EQ(PDF_Start(&file, &ctx), 0);
    const uint32_t jpeg = CompressedSize(200, 150, 100, 5);
    uint32_t size = 0;
    uint64_t disk = 0;

    // A compressed page needs its size plus a margin of 5120 bytes on the save volume, and
    // room for the PDF's structure of each page the file will hold. Short of that, the page
    // goes in all the same and the full disk (-34) stops the job after it.
    const uint32_t diskFull = uint32_t(int32_t(kDskFulErr));
    volumes.Set(save, jpeg + kPdfPageOverhead + 5119, 1);
    volumes.Set(temp, 1ull << 40, 2);
    TestPage a(200, 150, 24, 100, 5);
    EXPECT_EQ(Add(ctx, a, &size, 0, &disk, "a.pdf"), diskFull);
    EXPECT_EQ(disk, jpeg);
    EXPECT_TRUE(fs::exists(temp / "a.pdf"));
    volumes.Set(save, 2ull * jpeg + 2 * kPdfPageOverhead + 5120, 1);
    TestPage a2(200, 150, 24, 100, 5);
    EXPECT_EQ(Add(ctx, a2, &size, 0, &disk, "a2.pdf"), 0u);
    EXPECT_EQ(disk, 2ull * jpeg);

    // A one-bit page has no margin.
    TestPage b(128, 64, 1, 100);
    const uint64_t bitmap = 16ull * 64;
    volumes.Set(save, disk + bitmap + 3 * kPdfPageOverhead - 1, 1);
    EXPECT_EQ(Add(ctx, b, &size, 0, &disk, nullptr), diskFull);
    volumes.Set(save, disk + bitmap + 4 * kPdfPageOverhead, 1);
    TestPage b2(128, 64, 1, 100);
    EXPECT_EQ(Add(ctx, b2, &size, 0, &disk, nullptr), 0u);

    // A one-page file on the save volume needs room for the page twice.
    volumes.Set(save, 1ull << 40, 1);
    volumes.Set(temp, 2ull * jpeg + 5119, 1);
    TestPage c(200, 150, 24, 100, 5);
    EXPECT_EQ(Add(ctx, c, &size, 0, &disk, "c.pdf"), 38u);
    EXPECT_FALSE(fs::exists(temp / "c.pdf"));
    volumes.Set(temp, 2ull * jpeg + 5119, 2); // another volume: once is enough
    TestPage c2(200, 150, 24, 100, 5);
    EXPECT_EQ(Add(ctx, c2, &size, 0, &disk, "c.pdf"), 0u);

    // Searchable: the save volume must hold the closed files and the open one.
    volumes.Set(temp, 1ull << 40, 2);
    const uint8_t searchable[4] = {1, 0, 0, 0};
    TestPage d(200, 150, 24, 100, 5);
    const uint32_t closed = 0x10000000;
    volumes.Set(save, uint64_t(closed) + size, 1); // short by the page being added
    EXPECT_EQ(Add(ctx, d, &size, closed, &disk, "d.pdf", searchable), diskFull);
    EXPECT_TRUE(fs::exists(temp / "d.pdf"));
    // Every page that went in is in the file.
    EXPECT_EQ(ctx->document->PageCount(), 6u);
    EXPECT_EQ(PDF_End(&ctx), 0);

    uint64_t free = 0;
    fs::path gone = home.path() / "gone";
    EXPECT_EQ(GetVolumeInfo(&gone, &free), kFnfErr);
    EXPECT_TRUE(gone.empty());
    fs::path here = save;
    volumes.Set(save, 5ull << 32, 1);
    EXPECT_EQ(GetVolumeInfo(&here, &free), 0);
    EXPECT_EQ(free, 5ull << 32); // 64 bits all the way
    EXPECT_EQ(GetVolumeInfo(nullptr, &free), kParamErr);
}

// 1 GiB for one file and for the job, exactly allowed; the throttle past 512 MiB and the
// OCR reserves.
TEST_F(PdfPageLayerTest, SizeLimitsAndThrottle)
{
    fs::path file = save / "Doc.pdf";
    QVPdfContext* ctx = nullptr;
    ASSERT_EQ(PDF_Start(&file, &ctx), 0);
    uint64_t disk = 0;
    uint32_t size = 0;
    TestPage probe(120, 90, 24, 100, 7);
    ASSERT_EQ(Add(ctx, probe, &size, 0, &disk, "probe.pdf"), 0u);
    const uint32_t onePage = static_cast<uint32_t>(fs::file_size(temp / "probe.pdf"));

    struct Case {
        uint32_t size;
        uint32_t closed;
        uint32_t result;
    } cases[] = {
        {0x40000000u - onePage, 0, 0},
        {0x40000000u - onePage + 1, 0, kPdfErrFileTooLarge},
        {0x20000000u, 0x20000000u - onePage, 0},
        {0x20000000u, 0x20000000u - onePage + 1, kPdfErrJobTooLarge},
    };
    int n = 0;
    for (const auto& c : cases) {
        TestPage p(120, 90, 24, 100, 7);
        std::string name = "limit" + std::to_string(n++) + ".pdf";
        uint32_t s = c.size;
        EXPECT_EQ(Add(ctx, p, &s, c.closed, &disk, name.c_str()), c.result) << name;
        EXPECT_EQ(s, c.result ? c.size : c.size + onePage) << name;
        EXPECT_EQ(fs::exists(temp / name), c.result == 0) << name;
    }

    // Searchable, every page read, page 50: the throttle starts at 50 x 102400 + 512 MiB.
    const uint8_t searchable[4] = {1, 0, 0, 0};
    const uint32_t threshold = 50u * 102400u + 0x20000000u;
    uint32_t s = threshold - onePage - 1;
    TestPage below(120, 90, 24, 100, 7);
    controller->m_bPDFMakeThreadLock = true;
    ASSERT_EQ(Add(ctx, below, &s, 0, &disk, "t1.pdf", searchable, 50), 0u);
    EXPECT_FALSE(controller->m_bPDFMakeThreadLock);
    s = threshold - onePage;
    TestPage at(120, 90, 24, 100, 7);
    ASSERT_EQ(Add(ctx, at, &s, 0, &disk, "t2.pdf", searchable, 50), 0u);
    EXPECT_TRUE(controller->m_bPDFMakeThreadLock);
    // First page only: the reserve is one page's.
    const uint8_t firstOnly[4] = {1, 0, 1, 0};
    s = 102400u + 0x20000000u - onePage - 1;
    TestPage first(120, 90, 24, 100, 7);
    ASSERT_EQ(Add(ctx, first, &s, 0, &disk, "t3.pdf", firstOnly, 50), 0u);
    EXPECT_FALSE(controller->m_bPDFMakeThreadLock);
    EXPECT_EQ(PDF_End(&ctx), 0);
}

// In document-unite mode a page that is not united waits as its one-page file until it
// is appended by file; a united page goes straight in.
TEST_F(PdfPageLayerTest, DocumentUniteDefersPagesUntilAppended)
{
    controller->m_ScanningSettingForQVCrop.iDocuniteMode = 1;
    fs::path file = save / "Doc.pdf";
    QVPdfContext* ctx = nullptr;
    ASSERT_EQ(PDF_Start(&file, &ctx), 0);
    uint32_t size = 0;
    uint64_t disk = 0;
    TestPage held(100, 100, 24, 100, 1), united(100, 100, 24, 100, 2);
    united.page.bDocUnite = true;
    ASSERT_EQ(Add(ctx, held, &size, 0, &disk, "held.pdf"), 0u);
    EXPECT_EQ(ctx->document->PageCount(), 0u);
    ASSERT_EQ(PDF_AddPageByFile(&ctx, temp / "held.pdf", 0, 9999, 1, file), 0u);
    ASSERT_EQ(Add(ctx, united, &size, 0, &disk, "united.pdf"), 0u);
    EXPECT_EQ(ctx->document->PageCount(), 2u);
    EXPECT_EQ(PDF_AddPageByFile(&ctx, {}, 0, 9999, 2, file), 0u); // nothing held

    // A page that cannot be appended at the first page of a file closes the file and
    // drops its working copy.
    controller->m_aFileURL = {file};
    WriteFile(temp / "broken.pdf", "not a pdf");
    EXPECT_EQ(PDF_AddPageByFile(&ctx, temp / "broken.pdf", 0, 3, 4, file), 0xD0040028u);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_TRUE(controller->m_aFileURL.empty());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(PDF_AddPageByFile(nullptr, temp / "held.pdf", 0, 3, 4, file), 0xD0040028u);
}

TEST_F(PdfPageLayerTest, BadArguments)
{
    TestPage p(10, 10, 24, 100);
    uint32_t size = 0;
    uint64_t disk = 0;
    EXPECT_EQ(Add(nullptr, p, &size, 0, &disk, "x.pdf"), kQVErrGeneral);
    fs::path file = save / "Doc.pdf";
    QVPdfContext* ctx = nullptr;
    ASSERT_EQ(PDF_Start(&file, &ctx), 0);
    TestPage noRes(10, 10, 24, 0);
    EXPECT_EQ(Add(ctx, noRes, &size, 0, &disk, "x.pdf"), kQVErrGeneral);
    TestPage odd(10, 10, 24, 100);
    odd.page.uiImageType = 7;
    EXPECT_EQ(Add(ctx, odd, &size, 0, &disk, "x.pdf"), kQVErrGeneral);
    EXPECT_FALSE(fs::exists(temp / "x.pdf"));
    QVBitmapInfo bi;
    EXPECT_EQ(readBitmapInfo(nullptr, &bi), kBitmapInfoMissing);
    EXPECT_EQ(readBitmapInfo(p.image.get(), nullptr), kBitmapInfoMissing);
    EXPECT_EQ(readBitmapInfo(p.image.get(), &bi), kBitmapInfoMissing); // 24 bits
    EXPECT_EQ(PDF_End(&ctx), 0);
    EXPECT_EQ(PDF_End(&ctx), kParamErr);
}

// The save folder goes away mid-job: the next page is answered with the missing folder, not
// a full disk, yet goes into the file all the same, and the file's pages (that one too) are
// written into the first place elsewhere that takes them (made when missing, under a free
// name), the failure still answered.
TEST_F(PdfPageLayerTest, AFolderThatWentAwayIsNoFullDiskAndItsPagesAreKeptElsewhere)
{
    fs::path file = save / "Doc.pdf";
    QVPdfContext* ctx = nullptr;
    ASSERT_EQ(PDF_Start(&file, &ctx), 0);
    uint32_t size = 0;
    uint64_t disk = 0;
    TestPage a(200, 150, 24, 100, 5), b(200, 150, 24, 100, 6);
    ASSERT_EQ(Add(ctx, a, &size, 0, &disk, "a.pdf"), 0u);
    fs::remove_all(save);
    EXPECT_EQ(Add(ctx, b, &size, 0, &disk, "b.pdf"), uint32_t(int32_t(kFnfErr)));
    EXPECT_TRUE(fs::exists(temp / "b.pdf"));
    EXPECT_TRUE(FolderCannotTakeResult(kFnfErr));

    const fs::path blocked = home.path() / "blocked"; // a file where a folder should be
    WriteFile(blocked, "x");
    const fs::path kept = home.path() / "Kept";
    WriteFile(kept / "Doc.pdf", "the user's"); // the name is taken there
    fs::path keptAs;
    EXPECT_EQ(PDF_EndKeeping(&ctx, {blocked, kept}, &keptAs), kFnfErr);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_EQ(keptAs, kept / "Doc000.pdf");
    EXPECT_EQ(PdfInfo(keptAs)["Pages"], "2");
    EXPECT_EQ(ReadFile(kept / "Doc.pdf"), "the user's");
    EXPECT_FALSE(fs::exists(save));

    // Written where it belongs, nothing is kept elsewhere.
    fs::create_directories(save);
    ASSERT_EQ(PDF_Start(&file, &ctx), 0);
    TestPage c(200, 150, 24, 100, 7);
    ASSERT_EQ(Add(ctx, c, &size, 0, &disk, "c.pdf"), 0u);
    EXPECT_EQ(PDF_EndKeeping(&ctx, {kept}, &keptAs), 0);
    EXPECT_TRUE(keptAs.empty());
    EXPECT_EQ(PdfInfo(file)["Pages"], "1");
}

// No place takes the result: its one-page files stay, in page order, in a folder of their
// own named after it (a second such result gets the next name); the job's own copies stay
// for it to remove.
TEST_F(PdfPageLayerTest, AResultNoPlaceTakesKeepsItsPageFilesInAFolderOfTheirOwn)
{
    const fs::path blocked = home.path() / "blocked"; // a file where a folder should be
    WriteFile(blocked, "x");
    const fs::path pagesIn = home.path() / "pages in";
    fs::create_directories(pagesIn);
    for (const char* expected : {"Kept pages of Doc", "Kept pages of Doc 2"}) {
        SCOPED_TRACE(expected);
        fs::create_directories(save);
        fs::path file = save / "Doc.pdf";
        QVPdfContext* ctx = nullptr;
        ASSERT_EQ(PDF_Start(&file, &ctx), 0);
        uint32_t size = 0;
        uint64_t disk = 0;
        TestPage a(200, 150, 24, 100, 5), b(120, 90, 24, 100, 6);
        ASSERT_EQ(Add(ctx, a, &size, 0, &disk, "a.pdf"), 0u);
        ASSERT_EQ(Add(ctx, b, &size, 0, &disk, "b.pdf"), 0u);
        fs::remove_all(save);
        fs::path keptAs, pagesKeptIn;
        EXPECT_EQ(PDF_EndKeeping(&ctx, {blocked}, &keptAs, pagesIn, &pagesKeptIn), kFnfErr);
        EXPECT_TRUE(keptAs.empty());
        EXPECT_EQ(pagesKeptIn, pagesIn / expected);
        const std::string sizeA = PdfInfo(temp / "a.pdf")["Page size"];
        ASSERT_NE(sizeA, PdfInfo(temp / "b.pdf")["Page size"]);
        EXPECT_EQ(PdfInfo(pagesKeptIn / "Page 001.pdf")["Page size"], sizeA);
        EXPECT_EQ(PdfInfo(pagesKeptIn / "Page 002.pdf")["Page size"], PdfInfo(temp / "b.pdf")["Page size"]);
        EXPECT_EQ(PdfInfo(pagesKeptIn / "Page 002.pdf")["Pages"], "1");
        EXPECT_FALSE(fs::exists(pagesKeptIn / "Page 003.pdf"));
        fs::remove(temp / "a.pdf");
        fs::remove(temp / "b.pdf");
    }
}

} // namespace
} // namespace qv::test
