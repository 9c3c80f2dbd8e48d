// The OCR helper: recognition of a rendered page PDF into words and a text-only PDF page,
// the result's wire form, and the program itself on a bus of the test's own, answering its
// launcher and nobody else.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include <jpeglib.h>

#include <QDBusConnectionInterface>

#include "ocrhelper/OcrWorkerPool.h"
#include "platform/events/EventReceiver.h"
#include "platform/events/EventSend.h"
#include "platform/events/PrivateBus.h"
#include "platform/ocr/OcrEngine.h"
#include "platform/ocr/OcrHelperProtocol.h"
#include "platform/ocr/OcrLanguages.h"
#include "platform/pdf/PdfDocument.h"
#include "sim/render/PageRenderer.h"
#include "ocrhelper/OcrTestPages.h"
#include "support/OtherUser.h"
#include "support/PdfTools.h"
#include "support/ScopedAccountHome.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace proto = platform::ocrhelper;
using platform::PlistDictionary;

// Tests recognition at three levels. The first tests call RecognisePagePdf or the engine inside
// this process and decode the result; the wire test encodes and decodes a hand-made result without
// any recognition. The last tests spawn the real helper and talk to it by events: a scan start,
// then pages, after which results arrive in the fixture's handler while the test serves the bus.
// Status questions are answered in a direct reply instead.
constexpr uint32_t kDpi = kOcrPageDpi;

// A one-page PDF of a small page with the lines printed on it, as page intake writes it.
fs::path PagePdf(const fs::path& dir, const std::string& name, const std::vector<std::string>& lines)
{
    return PagePdfOf(dir / name, PrintedCard(lines));
}

std::string Words(const platform::OcrPageResult& r) { return platform::OcrPageText(r); }

TEST(OcrHelperRecognition, RenderedPageGivesItsWordsAndAnInvisibleTextPage)
{
    TempHome home;
    const fs::path pdf = PagePdf(home.path(), "page.pdf", {"Quorvane searchable", "invoice 4711 paid"});
    platform::OcrEngine engine;
    ASSERT_EQ(engine.Init("eng", platform::TessdataFolder()), 0);
    // The index 7 has no meaning to recognition; it must come back unchanged so that a caller can
    // match the result to its page.
    ocrhelper::OcrPageTask task{7, pdf, "eng", true, 1};
    PlistDictionary r = ocrhelper::RecognisePagePdf(engine, task);
    EXPECT_EQ(r[proto::kFileIndex].integer(), 7);
    ASSERT_EQ(r[proto::kSearchableErr].integer(), 0);
    const platform::PlistData* data = r[proto::kOcrResult].data();
    ASSERT_TRUE(data);
    auto result = platform::DecodeOcrPageResult(data->data(), data->size());
    // Checked before the dereferences below, as decoding can yield nothing.
    ASSERT_TRUE(result);
    EXPECT_EQ(Words(*result), "Quorvane searchable invoice 4711 paid");
    for (const auto& w : result->words)
        EXPECT_GT(w.width, 0) << w.text;

    // The text page alone: searchable text in the invisible font, no image.
    const fs::path layer = home.path() / "layer.pdf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tools open it.
    std::ofstream(layer, std::ios::binary).write(reinterpret_cast<const char*>(result->textPdf.data()),
                                                 std::streamsize(result->textPdf.size()));
    std::string text, fonts;
    ASSERT_EQ(RunTool("pdftotext " + ShellQuote(layer) + " -", &text), 0);
    for (const char* word : {"Quorvane", "searchable", "invoice", "4711", "paid"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    ASSERT_EQ(RunTool("pdffonts " + ShellQuote(layer), &fonts), 0);
    // GlyphLessFont is the font Tesseract uses for invisible text, so its name shows that the
    // layer would not print over the page.
    EXPECT_NE(fonts.find("GlyphLessFont"), std::string::npos) << fonts;
    EXPECT_TRUE(PdfImages(layer).empty());
}

// The RGB page as a JPEG of the given colour space (CMYK stored inverted, as such files are).
std::vector<uint8_t> EncodeJpeg(const cv::Mat& rgb, J_COLOR_SPACE space)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // With a null buffer libjpeg allocates the memory itself by malloc, so the caller must release
    // it with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(rgb.cols);
    c.image_height = JDIMENSION(rgb.rows);
    c.input_components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
    c.in_color_space = space;
    // Must follow the choice of in_color_space, from which libjpeg derives the colour space stored
    // in the file.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(rgb.cols) * size_t(c.input_components));
    for (int y = 0; y < rgb.rows; ++y) {
        const uint8_t* px = rgb.ptr<uint8_t>(y);
        for (int x = 0; x < rgb.cols; ++x, px += 3) {
            uint8_t* out = row.data() + size_t(x) * size_t(c.input_components);
            // Integer luma with weights adding up to 1000: white stays 255, and pure red gives 255
            // * 299 / 1000 = 76.
            if (space == JCS_GRAYSCALE)
                out[0] = uint8_t((px[0] * 299 + px[1] * 587 + px[2] * 114) / 1000);
            else
                std::copy(px, px + 3, out);
            // In inverted CMYK 255 means no ink, so R, G and B serve directly as the first three
            // samples and black stays unused. A white pixel becomes four times 255.
            if (space == JCS_CMYK)
                out[3] = 255;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing flushes the last data and sets buffer and size, so both are read only after this
    // call.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

TEST(OcrHelperRecognition, ColourGreyAndCmykPagesGiveTheSameWords)
{
    const sim::PageLayout layout = PrintedCard({"Colour grey and ink"}, 40);
    const cv::Mat rgb = sim::PageRenderer::Render(layout).pixels;
    // EncodeJpeg steps through the rows three bytes at a time, which is right only for this pixel
    // type.
    ASSERT_EQ(rgb.type(), CV_8UC3);
    platform::OcrEngine engine;
    ASSERT_EQ(engine.Init("eng", platform::TessdataFolder()), 0);
    for (J_COLOR_SPACE space : {JCS_RGB, JCS_GRAYSCALE, JCS_CMYK}) {
        platform::OcrPageImage page;
        page.data = EncodeJpeg(rgb, space);
        // The JPEG made above carries no real resolution, so it is passed beside the data.
        page.dpi = kDpi;
        platform::OcrPageResult result;
        ASSERT_EQ(engine.Recognize(page, &result), 0) << space;
        EXPECT_EQ(Words(result), "Colour grey and ink") << space;
    }
}

TEST(OcrHelperRecognition, PagesThatCannotBeReadOrAreNotAskedForCarryTheirError)
{
    TempHome home;
    std::ofstream(home.path() / "not.pdf") << "not a pdf";
    platform::OcrEngine engine;
    ASSERT_EQ(engine.Init("eng", platform::TessdataFolder()), 0);
    struct Case {
        fs::path file;
        bool searchable;
        int64_t error;
    } cases[] = {{home.path() / "not.pdf", true, proto::kPageErrUnreadable},
                 {home.path() / "missing.pdf", true, proto::kPageErrUnreadable},
                 {PagePdf(home.path(), "p.pdf", {"words"}), false, proto::kPageErrNotAsked}};
    for (const Case& c : cases) {
        PlistDictionary r = ocrhelper::RecognisePagePdf(engine, {1, c.file, "eng", c.searchable, 1});
        EXPECT_EQ(r[proto::kSearchableErr].integer(), c.error) << c.file;
        // Uses count because operator[] would insert the missing key.
        EXPECT_EQ(r.count(proto::kOcrResult), 0u) << c.file;
    }
    EXPECT_EQ(engine.Init("no-such-language", platform::TessdataFolder()), platform::kOcrErrLanguage);
}

// The engine's text layer passes through a file. With no home the shared TMPDIR is the
// only temporary place; there every name the engine makes is a folder of ours, mode 0700,
// so no neighbour reads the page's text, swaps in a FIFO or a link, or sees a file of it.
// A neighbour's link at the application's folder name is not followed either.
TEST(OcrHelperRecognition, TheTextLayerNeverPassesThroughANameOthersCanReach)
{
    TempHome home;
    const fs::path pdf = PagePdf(home.path(), "page.pdf", {"CONFIDENTIAL SALARY", "invoice 4711 paid"});
    // Other users may pass through the home folder to the shared one below but cannot list it.
    ASSERT_EQ(chmod(home.path().c_str(), 0711), 0);
    const fs::path tmp = home.path() / "shared-tmp";
    fs::create_directory(tmp);
    // Set by chmod since the umask would trim the mode given at creation. The sticky bit gives the
    // folder the rules of /tmp: everyone may create names, but not remove those of others.
    ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
    ScopedEnv env;
    env.Set("HOME", std::nullopt);
    env.Set("XDG_CACHE_HOME", std::nullopt);
    env.Set("TMPDIR", tmp.string());
    ScopedAccountHome none("");
    const fs::path theirs = tmp / "theirs";
    // Planting the link needs a second user. Without that right the test still checks the names
    // and modes below.
    if (CanChangeUser()) {
        // The application's folder name is built from the user id, for example quorvane-1000 for
        // uid 1000.
        const fs::path name = tmp / ("quorvane-" + std::to_string(getuid()));
        ASSERT_EQ(RunAsUser(kNeighbourUid,
                            [&] { return mkdir(theirs.c_str(), 0777) == 0 && symlink(theirs.c_str(), name.c_str()) == 0 ? 0 : 1; }),
                  0);
    }
    // Opened after the link is planted, so its creation is not counted. Non-blocking, so that the
    // read loop below ends once the queue is empty instead of waiting.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Covers names created in the folder as well as files renamed into it.
    ASSERT_GE(inotify_add_watch(watch, tmp.c_str(), IN_CREATE | IN_MOVED_TO), 0);

    platform::OcrEngine engine;
    ASSERT_EQ(engine.Init("eng", platform::TessdataFolder()), 0);
    // Two pages, to show with the count below that the second page adds no further name to the
    // shared folder.
    for (int page = 1; page <= 2; ++page) {
        PlistDictionary r = ocrhelper::RecognisePagePdf(engine, {page, pdf, "eng", true, 1});
        ASSERT_EQ(r[proto::kSearchableErr].integer(), 0);
        auto result = platform::DecodeOcrPageResult(r[proto::kOcrResult].data()->data(), r[proto::kOcrResult].data()->size());
        ASSERT_TRUE(result);
        EXPECT_EQ(Words(*result), "CONFIDENTIAL SALARY invoice 4711 paid");
        EXPECT_FALSE(result->textPdf.empty());
    }
    alignas(inotify_event) char buf[8192];
    size_t made = 0;
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            // Records vary in length: the fixed header is followed by len bytes of padded name. A
            // 16-byte header with len 32 moves on by 48.
            at += ssize_t(sizeof(inotify_event) + e->len);
            const fs::path made_path = tmp / e->name;
            struct stat st {};
            // lstat looks at the name itself, so a link to a folder would not pass as a folder.
            // The name must also still exist, which rules out short-lived files.
            ASSERT_EQ(lstat(made_path.c_str(), &st), 0) << e->name << " came and went";
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << e->name;
            EXPECT_EQ(st.st_uid, geteuid()) << e->name;
            EXPECT_EQ(st.st_mode & 0777, 0700u) << e->name;
            ++made;
        }
    }
    close(watch);
    EXPECT_LE(made, 1u);
    if (CanChangeUser()) {
        // Anything written through the neighbour's link would have landed here.
        EXPECT_TRUE(fs::is_empty(theirs));
    }
}

TEST(OcrPageResultWire, RoundTripsAndRefusesEveryCutOrPaddedForm)
{
    platform::OcrPageResult r;
    // The second word has three characters in five UTF-8 bytes, so a length counted in characters
    // would break the round trip.
    r.words = {{"alpha", 1, 2, 3, 4, 90}, {"\xC3\xA9t\xC3\xA9", 5, 6, 7, 8, 55}};
    r.textPdf = {'%', 'P', 'D', 'F'};
    const std::vector<uint8_t> bytes = platform::EncodeOcrPageResult(r);
    ASSERT_EQ(platform::DecodeOcrPageResult(bytes.data(), bytes.size()), r);
    // Tries each proper prefix, from no bytes at all to one byte short.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(platform::DecodeOcrPageResult(bytes.data(), n)) << n;
    std::vector<uint8_t> padded = bytes;
    padded.push_back(0);
    EXPECT_FALSE(platform::DecodeOcrPageResult(padded.data(), padded.size()));
    std::vector<uint8_t> huge = bytes;
    // Bytes 4 to 7 hold the word count, here 4294967295, which the decoder must refuse although
    // the rest of the data is intact.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF; // a word count far beyond the bytes
    EXPECT_FALSE(platform::DecodeOcrPageResult(huge.data(), huge.size()));
}

// The program, started by this test process (its launcher), on a private bus.
class OcrHelperProgram : public ::testing::Test {
protected:
    // The receiver listens before the helper is started, so no early result is missed. The helper
    // is then spawned directly from this process, and the tests wait until its bus name is
    // registered, since events sent earlier would have no recipient.
    void SetUp() override
    {
        const platform::EventTarget self = platform::EventTargetForName(proto::kManagerLinkBusName);
        receiver = std::make_unique<platform::EventReceiver>(self.busName, self.objectPath);
        receiver->SetHandler(proto::kClass, proto::kPageResult,
                             [this](const platform::ReceivedEvent& e, PlistDictionary&) { results.push_back(e); });
        ASSERT_EQ(receiver->Start(), 0);
        // The helper is looked up in the folder of the running test binary, so the working
        // directory does not matter.
        const std::string helper = (fs::read_symlink("/proc/self/exe").parent_path() / proto::kHelperExecutable).string();
        const char* argv[] = {helper.c_str(), "--workers", "2", nullptr};
        ASSERT_EQ(posix_spawn(&child, helper.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        const platform::EventTarget h = platform::EventTargetForName(proto::kHelperBusName);
        helperTarget = h;
        ASSERT_TRUE(ServeUntil([&] {
            return receiver->connection().interface()->isServiceRegistered(QString::fromStdString(h.busName)).value();
        }));
    }
    void TearDown() override
    {
        // If the spawn never happened child is still 0, and kill with 0 would signal the test's
        // whole process group. The wait reaps the helper so that none outlives its test.
        if (child > 0) {
            ::kill(child, SIGTERM);
            ::waitpid(child, nullptr, 0);
        }
        receiver.reset();
    }
    int Send(const char* id, PlistDictionary params)
    {
        return platform::SendEventOn(receiver->connection(), helperTarget, {proto::kClass, id, std::move(params)});
    }
    // Builds the nested form the events use, one keyword holding a dictionary: Wrap("k", {{"a",
    // 1}}) gives {"k": {"a": 1}}.
    static PlistDictionary Wrap(const char* keyword, PlistDictionary payload)
    {
        PlistDictionary p;
        p[keyword] = std::move(payload);
        return p;
    }

    // Declared before the receiver, so it is created first and destroyed after it.
    PrivateBus bus;
    TempHome home;
    std::unique_ptr<platform::EventReceiver> receiver;
    std::vector<platform::ReceivedEvent> results;
    platform::EventTarget helperTarget;
    pid_t child = 0;
};

TEST_F(OcrHelperProgram, AnswersEachPageOfItsLauncherAndIgnoresOtherSenders)
{
    const fs::path p1 = PagePdf(home.path(), "1.pdf", {"first page words"});
    const fs::path p2 = PagePdf(home.path(), "2.pdf", {"second page text"});
    // The scan start goes out before any page.
    ASSERT_EQ(Send(proto::kScanStart, Wrap(proto::kScanStartParam, {{proto::kScanMode, 1}, {proto::kLangId, 1002}})), 0);
    // Another process asks for a page first: the helper does not take it.
    CommandResult other = RunServing({"gdbus", "call", "--session", "--dest", proto::kHelperBusName, "--object-path",
                                      helperTarget.objectPath, "--method", "com.kyr.QuorvaneManager.ocec.ocap",
                                      "{'ocpo': <{'FILEINDEX': <9>, 'PDFPATH': <'" + p1.string() + "'>}>}"});
    // Success here means only that the bus call went through. That the page was ignored shows at
    // the end, when index 9 is unknown.
    ASSERT_EQ(other.status, 0) << other.output;
    for (auto [index, file] : {std::pair{1, p1}, std::pair{2, p2}})
        ASSERT_EQ(Send(proto::kAddPage, Wrap(proto::kPageParam, {{proto::kFileIndex, index},
                                                                   {proto::kPdfPath, file.string()},
                                                                   {proto::kSearchableFlag, true}})),
                  0);
    ASSERT_TRUE(ServeUntil([&] { return results.size() >= 2; }, 60000));
    // Keyed by file index because two workers may finish the pages in either order.
    std::map<int64_t, std::string> texts;
    for (const auto& e : results) {
        EXPECT_EQ(e.sender.pid, uint32_t(child));
        const PlistDictionary& page = *e.event.params.at(proto::kPageParam).dictionary();
        const platform::PlistData* data = page.at(proto::kOcrResult).data();
        ASSERT_TRUE(data);
        texts[*page.at(proto::kFileIndex).integer()] =
            platform::OcrPageText(*platform::DecodeOcrPageResult(data->data(), data->size()));
        // Matches the "--workers 2" given at the start.
        EXPECT_EQ(page.at(proto::kMaxProcessNum).integer(), 2);
    }
    EXPECT_EQ(texts, (std::map<int64_t, std::string>{{1, "first page words"}, {2, "second page text"}}));

    // The status of a page done carries its result; of a page never seen, "unknown".
    PlistDictionary reply;
    ASSERT_EQ(platform::SendEventAwaitingReplyOn(receiver->connection(), helperTarget,
                                                 {proto::kClass, proto::kPageStatus,
                                                  Wrap(proto::kPageStatusParam, {{proto::kFileIndex, 2}})},
                                                 10000, &reply),
              0);
    EXPECT_EQ(reply[proto::kStatusReply].dictionary()->at(proto::kPageStatusKey).integer(), proto::kPageDone);
    EXPECT_TRUE(reply.count(proto::kPageParam));
    // Index 9 is the page the other process asked for, so "unknown" proves that it was never
    // queued.
    ASSERT_EQ(platform::SendEventAwaitingReplyOn(receiver->connection(), helperTarget,
                                                 {proto::kClass, proto::kPageStatus,
                                                  Wrap(proto::kPageStatusParam, {{proto::kFileIndex, 9}})},
                                                 10000, &reply),
              0);
    EXPECT_EQ(reply[proto::kStatusReply].dictionary()->at(proto::kPageStatusKey).integer(), proto::kPageUnknown);
}

TEST_F(OcrHelperProgram, APageBeingRecognisedIsReportedAsSuchUntilItsResultIsIn)
{
    const fs::path pdf = PagePdf(home.path(), "1.pdf", {"a page that takes", "its time to read", "line by line"});
    ASSERT_EQ(Send(proto::kScanStart, Wrap(proto::kScanStartParam, {{proto::kScanMode, 1}, {proto::kLangId, 1002}})), 0);
    ASSERT_EQ(Send(proto::kAddPage, Wrap(proto::kPageParam, {{proto::kFileIndex, 1}, {proto::kPdfPath, pdf.string()}})),
              0);
    // The statuses in the order they change, asked for as fast as the helper answers.
    std::vector<int64_t> seen;
    // Ends as soon as the page is done; the bound keeps a stuck helper from looping forever.
    for (int i = 0; i < 200000 && (seen.empty() || seen.back() != proto::kPageDone); ++i) {
        PlistDictionary reply;
        ASSERT_EQ(platform::SendEventAwaitingReplyOn(receiver->connection(), helperTarget,
                                                     {proto::kClass, proto::kPageStatus,
                                                      Wrap(proto::kPageStatusParam, {{proto::kFileIndex, 1}})},
                                                     10000, &reply),
                  0);
        const int64_t status = *reply[proto::kStatusReply].dictionary()->at(proto::kPageStatusKey).integer();
        // Repeated answers are folded, so queued, working, working, done is kept as queued,
        // working, done.
        if (seen.empty() || seen.back() != status)
            seen.push_back(status);
    }
    ASSERT_FALSE(seen.empty());
    // A worker may take the page before the first question arrives, so the queued state is
    // optional and dropped. Working must be seen, and nothing may come between it and done.
    if (seen.front() == proto::kPageQueued)
        seen.erase(seen.begin());
    EXPECT_EQ(seen, (std::vector<int64_t>{proto::kPageWorking, proto::kPageDone}));
}

} // namespace
} // namespace qv::test
