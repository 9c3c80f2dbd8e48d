#include "platform/pdf/PdfDocument.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/folders/NewFile.h"
#include "platform/imaging/QvJpeg.h"
#include "platform/pdf/JpegFacts.h"
#include "support/OtherUser.h"
#include "support/PdfTools.h"
#include "support/TempHome.h"

using namespace qv::platform;
using qv::test::ReadFile;
using qv::test::WriteFile;

namespace {

// A JPEG stream of a patterned image (bits 24 colour or 8 grey).
std::vector<uint8_t> MakeJpeg(uint32_t w, uint32_t h, uint32_t bits, uint8_t seed)
{
    QVIMG* img = QvImgCreate(w, h, bits);
    for (uint32_t i = 0; i < img->uiSize; ++i)
        img->pPixels[i] = static_cast<uint8_t>(i * 7 + seed);
    std::vector<uint8_t> out;
    EXPECT_EQ(EncodeJpeg(*img, 80, 200, 200, &out), 0);
    QvSvcDisposeQVIMG(img);
    return out;
}

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Working files of a document in folder (none while a document is open, nor after it).
size_t WorkingFiles(const std::filesystem::path& folder)
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += NewFile::IsWorkingName(e.path().filename().string()) || e.path().extension() == ".part";
    return n;
}

class PdfDocumentTest : public qv::test::TempHomeTest {
protected:
    std::filesystem::path P(const char* name) { return home.path() / name; }
};

} // namespace

// JPEG pages keep their stream byte for byte; the one-bit page stays one bit; the
// information and the page boxes reach the file; the file passes qpdf's check.
TEST_F(PdfDocumentTest, WritesJpegAndOneBitPagesAsTheyAre)
{
    auto colour = MakeJpeg(170, 220, 24, 1);
    auto grey = MakeJpeg(120, 90, 8, 2);
    WriteFile(P("colour.jpg"), Str(colour));
    // The stream sits inside a larger file: only its byte range is taken.
    WriteFile(P("wrapped.bin"), "HEAD" + Str(grey) + "TAIL");

    std::unique_ptr<PdfDocument> doc;
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("out.pdf"), &doc), 0);
    // Nothing is made until the save: a process killed while pages arrive leaves nothing.
    EXPECT_FALSE(std::filesystem::exists(P("out.pdf")));
    EXPECT_EQ(WorkingFiles(home.path()), 0u);
    ASSERT_EQ(doc->SetInfo("Creator", "Quorvane Manager #Model"), 0);
    ASSERT_EQ(doc->SetInfo("Keywords", "scan"), 0);
    ASSERT_EQ(doc->AddJpegPageFromFile(P("colour.jpg"), 0, 0, 61, 79), 0);
    ASSERT_EQ(doc->AddJpegPageFromFile(P("wrapped.bin"), 4, grey.size(), 43.5, 32.25), 0);
    std::vector<uint8_t> bits(16 * 40, 0xF0); // 100 x 40, row bytes padded to 16
    ASSERT_EQ(doc->AddBitonalPage(bits.data(), 100, 40, 16, 36, 14), 0);
    EXPECT_EQ(doc->PageCount(), 3u);
    ASSERT_EQ(doc->Save(), 0);
    EXPECT_EQ(doc->AddJpegPage(colour, 10, 10), kPdfErrArgument); // closed

    std::string report;
    EXPECT_TRUE(qv::test::QpdfCheckClean(P("out.pdf"), &report)) << report;
    auto info = qv::test::PdfInfo(P("out.pdf"));
    EXPECT_EQ(info["Creator"], "Quorvane Manager #Model");
    EXPECT_EQ(info["Keywords"], "scan");
    EXPECT_EQ(info["Pages"], "3");
    auto boxes = qv::test::MediaBoxes(P("out.pdf"));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], (std::array<double, 4>{0, 0, 61, 79}));
    EXPECT_EQ(boxes[1], (std::array<double, 4>{0, 0, 43.5, 32.25}));
    auto images = qv::test::PdfImages(P("out.pdf"));
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].enc, "jpeg");
    EXPECT_EQ(images[0].color, "rgb");
    EXPECT_EQ(images[1].enc, "jpeg");
    EXPECT_EQ(images[1].color, "gray");
    EXPECT_EQ(images[2].bpc, 1);
    EXPECT_EQ(images[2].width, 100);
    EXPECT_TRUE(qv::test::PdfPageJpeg(P("out.pdf"), 1) == Str(colour));
    EXPECT_TRUE(qv::test::PdfPageJpeg(P("out.pdf"), 2) == Str(grey));

    // Set bits are black: the left half of each byte.
    ASSERT_EQ(qv::test::RunTool("pdftoppm -f 3 -l 3 -r 72 -gray -scale-to-x 100 -scale-to-y 40 " +
                                qv::test::ShellQuote(P("out.pdf")) + " " + qv::test::ShellQuote(P("p"))),
              0);
    std::string pgm = ReadFile(P("p-3.pgm"));
    ASSERT_GT(pgm.size(), 4000u);
    std::string pixels = pgm.substr(pgm.size() - 4000);
    EXPECT_EQ(static_cast<uint8_t>(pixels[0]), 0);
    EXPECT_EQ(static_cast<uint8_t>(pixels[5]), 255);
}

// The page data is read when the document is written, not when the page is added: a
// page file rewritten in between shows its new content, and one that vanished fails the
// save and leaves no file rather than a broken one.
TEST_F(PdfDocumentTest, PullsPageDataWhenWriting)
{
    auto first = MakeJpeg(64, 64, 24, 3), second = MakeJpeg(64, 64, 24, 9);
    WriteFile(P("page.jpg"), Str(first));
    std::unique_ptr<PdfDocument> doc;
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("late.pdf"), &doc), 0);
    ASSERT_EQ(doc->AddJpegPageFromFile(P("page.jpg"), 0, 0, 10, 10), 0);
    WriteFile(P("page.jpg"), Str(second));
    ASSERT_EQ(doc->Save(), 0);
    EXPECT_TRUE(qv::test::PdfPageJpeg(P("late.pdf"), 1) == Str(second));

    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("gone.pdf"), &doc), 0);
    ASSERT_EQ(doc->AddJpegPageFromFile(P("page.jpg"), 0, 0, 10, 10), 0);
    std::filesystem::remove(P("page.jpg"));
    EXPECT_EQ(doc->Save(), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(P("gone.pdf")));
    EXPECT_EQ(WorkingFiles(home.path()), 0u);
}

// Pages of other PDF files are appended with their images unchanged, and the result holds
// no reference to the files it was made from.
TEST_F(PdfDocumentTest, AppendsThePagesOfPdfFiles)
{
    auto a = MakeJpeg(80, 60, 24, 4), b = MakeJpeg(50, 70, 8, 5);
    std::unique_ptr<PdfDocument> doc;
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("a.pdf"), &doc), 0);
    ASSERT_EQ(doc->AddJpegPage(a, 80, 60), 0);
    ASSERT_EQ(doc->Save(), 0);
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("b.pdf"), &doc), 0);
    ASSERT_EQ(doc->AddJpegPage(b, 50, 70), 0);
    std::vector<uint8_t> bits(2 * 8, 0xAA);
    ASSERT_EQ(doc->AddBitonalPage(bits.data(), 16, 8, 2, 16, 8), 0);
    ASSERT_EQ(doc->Save(), 0);

    size_t added = 0;
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("all.pdf"), &doc), 0);
    ASSERT_EQ(doc->AddPagesOfFile(P("a.pdf"), 0, &added), 0);
    EXPECT_EQ(added, 1u);
    ASSERT_EQ(doc->AddPagesOfFile(P("b.pdf"), 1, &added), 0); // first page only
    EXPECT_EQ(added, 1u);
    ASSERT_EQ(doc->AddPagesOfFile(P("b.pdf"), 0, &added), 0);
    EXPECT_EQ(added, 2u);
    ASSERT_EQ(doc->Save(), 0);
    std::filesystem::remove(P("a.pdf"));
    std::filesystem::remove(P("b.pdf"));

    std::string report;
    EXPECT_TRUE(qv::test::QpdfCheckClean(P("all.pdf"), &report)) << report;
    EXPECT_EQ(PdfPageCount(P("all.pdf")), 4);
    EXPECT_TRUE(qv::test::PdfPageJpeg(P("all.pdf"), 1) == Str(a));
    EXPECT_TRUE(qv::test::PdfPageJpeg(P("all.pdf"), 2) == Str(b));
    auto images = qv::test::PdfImages(P("all.pdf"));
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[3].bpc, 1);
    EXPECT_EQ(qv::test::MediaBoxes(P("all.pdf"))[1], (std::array<double, 4>{0, 0, 50, 70}));
}

TEST_F(PdfDocumentTest, RefusesBadInput)
{
    std::unique_ptr<PdfDocument> doc;
    EXPECT_EQ(PdfDocument::CreateEmptyFile(P("missing/x.pdf"), &doc), ENOENT);
    EXPECT_EQ(PdfDocument::CreateEmptyFile(P("x.pdf"), nullptr), kPdfErrArgument);
    WriteFile(P("target"), "keep");
    std::filesystem::create_symlink(P("target"), P("link.pdf"));
    EXPECT_EQ(PdfDocument::CreateEmptyFile(P("link.pdf"), &doc), ELOOP);
    EXPECT_EQ(ReadFile(P("target")), "keep");

    WriteFile(P("text.txt"), "not a picture");
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("x.pdf"), &doc), 0);
    EXPECT_EQ(doc->AddJpegPageFromFile(P("text.txt"), 0, 0, 10, 10), kPdfErrFormat);
    EXPECT_EQ(doc->AddJpegPageFromFile(P("nothing.jpg"), 0, 0, 10, 10), ENOENT);
    EXPECT_EQ(doc->AddJpegPageFromFile(P("text.txt"), 5, 100, 10, 10), kPdfErrArgument); // past the end
    EXPECT_EQ(doc->AddJpegPage(MakeJpeg(8, 8, 24, 1), 0, 10), kPdfErrArgument);
    EXPECT_EQ(doc->AddPagesOfFile(P("text.txt")), kPdfErrFormat);
    EXPECT_EQ(doc->AddPagesOfFile(P("nothing.pdf")), ENOENT);
    uint8_t row[1] = {0};
    EXPECT_EQ(doc->AddBitonalPage(row, 16, 1, 1, 10, 10), kPdfErrArgument); // rows too short
    EXPECT_EQ(doc->SetInfo("Bad Key", "x"), kPdfErrArgument);
    EXPECT_EQ(doc->PageCount(), 0u);
    EXPECT_EQ(PdfPageCount(P("text.txt")), -1);
}

TEST_F(PdfDocumentTest, ReadsAnInformationEntryBack)
{
    std::unique_ptr<PdfDocument> doc;
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("c.pdf"), &doc), 0);
    const std::string creator = "Quorvane Manager #kT300 \xC3\xA9\xE6\x97\xA5"; // outside Latin-1 too
    ASSERT_EQ(doc->SetInfo("Creator", creator), 0);
    uint8_t row[1] = {0xAA};
    ASSERT_EQ(doc->AddBitonalPage(row, 8, 1, 1, 10, 10), 0);
    ASSERT_EQ(doc->Save(), 0);

    std::string value = "stale";
    EXPECT_EQ(PdfReadInfo(P("c.pdf"), "Creator", &value), 0);
    EXPECT_EQ(value, creator);
    value = "stale";
    EXPECT_EQ(PdfReadInfo(P("c.pdf"), "Keywords", &value), 0);
    EXPECT_EQ(value, "");
    WriteFile(P("text.txt"), "not a PDF");
    EXPECT_EQ(PdfReadInfo(P("text.txt"), "Creator", &value), kPdfErrFormat);
    EXPECT_EQ(PdfReadInfo(P("nothing.pdf"), "Creator", &value), ENOENT);
    EXPECT_EQ(PdfReadInfo(P("c.pdf"), "Bad Key", &value), kPdfErrArgument);
}

TEST(JpegFacts, ReadsTheFrameHeaderOnly)
{
    auto colour = MakeJpeg(33, 21, 24, 1);
    JpegFacts f;
    ASSERT_TRUE(ReadJpegFacts(colour.data(), colour.size(), &f));
    EXPECT_EQ(f.width, 33u);
    EXPECT_EQ(f.height, 21u);
    EXPECT_EQ(f.components, 3);
    auto grey = MakeJpeg(5, 7, 8, 1);
    ASSERT_TRUE(ReadJpegFacts(grey.data(), grey.size(), &f));
    EXPECT_EQ(f.components, 1);

    // SOI, then a frame header of the given marker: precision 8, 16 x 16, 3 components.
    auto frame = [](uint8_t marker, uint8_t precision) {
        return std::vector<uint8_t>{0xFF, 0xD8, 0xFF, marker, 0, 17, precision, 0, 16, 0, 16, 3,
                                    1,    0x11, 0,    2,      0x11, 0, 3,         0x11, 0};
    };
    const auto base = frame(0xC0, 8);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"baseline", frame(0xC0, 8), true},
        {"progressive", frame(0xC2, 8), true},
        {"12-bit", frame(0xC1, 12), false},
        {"lossless", frame(0xC3, 8), false},
        {"arithmetic", frame(0xC9, 8), false},
        {"no SOI", std::vector<uint8_t>(base.begin() + 2, base.end()), false},
        {"cut frame", std::vector<uint8_t>(base.begin(), base.begin() + 12), false},
        {"segment past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0, 0}, false},
        {"scan before frame", {0xFF, 0xD8, 0xFF, 0xDA, 0, 2}, false},
        {"zero length", {0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadJpegFacts(c.bytes.data(), c.bytes.size(), &f), c.ok) << c.what;
}

// A volume that fills up part way (a file-size limit stands in for it): the save answers the
// error and leaves neither the file nor a working copy. A name that is taken is refused at
// once and its file stays as it was; a whole file appears at once.
TEST_F(PdfDocumentTest, AFailedSaveLeavesNoFileAndAWholeOneAppearsAtOnce)
{
    WriteFile(P("old.pdf"), "earlier");
    std::unique_ptr<PdfDocument> doc;
    EXPECT_EQ(PdfDocument::CreateEmptyFile(P("old.pdf"), &doc), EEXIST);
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("big.pdf"), &doc), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(doc->AddJpegPage(MakeJpeg(400, 300, 24, uint8_t(i)), 100, 75), 0);
    {
        struct sigaction ignore {}, before {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &before);
        rlimit limit{}, saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        limit = saved;
        limit.rlim_cur = 20000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const int32_t rc = doc->Save();
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &before, nullptr);
        EXPECT_EQ(rc, EFBIG);
    }
    EXPECT_EQ(ReadFile(P("old.pdf")), "earlier");
    EXPECT_FALSE(std::filesystem::exists(P("big.pdf")));
    EXPECT_EQ(WorkingFiles(home.path()), 0u);

    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("new.pdf"), &doc), 0);
    ASSERT_EQ(doc->AddJpegPage(MakeJpeg(40, 30, 24, 1), 10, 7.5), 0);
    EXPECT_FALSE(std::filesystem::exists(P("new.pdf")));
    // A file that took the name meanwhile is kept, and the save says so.
    WriteFile(P("new.pdf"), "theirs");
    EXPECT_EQ(doc->Save(), EEXIST);
    EXPECT_EQ(ReadFile(P("new.pdf")), "theirs");
    std::filesystem::remove(P("new.pdf"));
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("new.pdf"), &doc), 0);
    ASSERT_EQ(doc->AddJpegPage(MakeJpeg(40, 30, 24, 1), 10, 7.5), 0);
    ASSERT_EQ(doc->Save(), 0);
    EXPECT_EQ(PdfPageCount(P("new.pdf")), 1);
    // A document dropped unsaved leaves nothing either.
    ASSERT_EQ(PdfDocument::CreateEmptyFile(P("dropped.pdf"), &doc), 0);
    doc.reset();
    EXPECT_FALSE(std::filesystem::exists(P("dropped.pdf")));
    EXPECT_EQ(WorkingFiles(home.path()), 0u);
}

// A neighbour who can write the save folder (a group's, or /tmp) plants at the working
// names a document used to take (".<name>.part"): a FIFO nobody reads, a FIFO they read,
// a link to one of the user's files and a file of their own, mode 666. Every document is
// written all the same without hanging, each file is the user's own, and nothing reaches
// the planter or the linked file.
TEST_F(PdfDocumentTest, PlantedNamesInASharedSaveFolderNeitherHangNorLeak)
{
    namespace fs = std::filesystem;
    const fs::path shared = P("shared");
    ASSERT_EQ(chmod(home.path().c_str(), 0711), 0); // the neighbour reaches the shared folder
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    WriteFile(P("victim.txt"), "keep me");
    const std::string victim = P("victim.txt").string();
    const std::string dir = shared.string();
    auto plant = [&] {
        const std::string theirs = dir + "/.d.pdf.part";
        const int fd = open(theirs.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return mkfifo((dir + "/.a.pdf.part").c_str(), 0666) == 0 && mkfifo((dir + "/.b.pdf.part").c_str(), 0666) == 0 &&
                       symlink(victim.c_str(), (dir + "/.c.pdf.part").c_str()) == 0 && fd >= 0 && close(fd) == 0 &&
                       chmod(theirs.c_str(), 0666) == 0
                   ? 0
                   : 1;
    };
    ASSERT_EQ(qv::test::CanChangeUser() ? qv::test::RunAsUser(qv::test::kNeighbourUid, plant) : plant(), 0);
    // The planter listens on one FIFO.
    const int listener = open((dir + "/.b.pdf.part").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(listener, 0);
    alarm(60); // a writer stuck on a FIFO ends the test instead of hanging it

    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<PdfDocument> doc;
        ASSERT_EQ(PdfDocument::CreateEmptyFile(shared / name, &doc), 0);
        ASSERT_EQ(doc->AddJpegPage(MakeJpeg(40, 30, 24, 1), 10, 7.5), 0);
        ASSERT_EQ(doc->Save(), 0);
        struct stat st {};
        ASSERT_EQ(lstat((shared / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0002, 0u);
        EXPECT_EQ(PdfPageCount(shared / name), 1);
    }
    alarm(0);
    char byte = 0;
    EXPECT_LE(read(listener, &byte, 1), 0); // not one byte of a PDF
    close(listener);
    EXPECT_EQ(ReadFile(P("victim.txt")), "keep me");
    EXPECT_EQ(ReadFile(shared / ".d.pdf.part"), "");
}

// A job killed while its pages arrive leaves nothing in the save folder: the document's
// file is made only when it is written.
TEST_F(PdfDocumentTest, AJobKilledBeforeTheSaveLeavesNothing)
{
    const std::filesystem::path folder = P("save");
    std::filesystem::create_directory(folder);
    const auto jpeg = MakeJpeg(40, 30, 24, 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<PdfDocument> doc;
        if (PdfDocument::CreateEmptyFile(folder / "scan.pdf", &doc) != 0 || doc->AddJpegPage(jpeg, 10, 7.5) != 0)
            _exit(1);
        raise(SIGKILL);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}
