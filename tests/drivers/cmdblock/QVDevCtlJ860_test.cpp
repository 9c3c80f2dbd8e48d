// The J860 class on its simulated scanner: identification, the EEPROM image, the hardware
// status and button, the property limits, golden bytes of the pre-read announcement and
// the mode pages per setting, the multi-feed verdict at loading, and the reader of the two
// alternating face streams with its watchdog and sense table.
#include "CmdBlockFamilies.h"

#include "platform/clock/Clock.h"

namespace qv::test {
namespace {

using sim::SimSense;

// Adds the J860 model's own scripting and helpers that take a sheet from the feeder to its two
// byte streams. The command filters read back what the scanner received, so tests can check the
// order of faces as well as the data.
class J860Test : public FamilyTest<kJ860, QVDevCtlJ860> {
protected:
    sim::SimJ860Model& J860() { return binding->J860Model(); }

    // A sheet in the transport, scanned with the faces of the property block.
    void LoadAndScan(std::vector<uint8_t> front, std::vector<uint8_t> back, uint8_t face = 3)
    {
        // The property block and the window code given to Scan must name the same faces: 3 goes
        // with 0xFF, 2 with 0x80 and 1 with 0x00.
        Dev().m_stProp.SCAN_FACE = face;
        Model().LoadSheets({{std::move(front), std::move(back), 1000}});
        // Lamp, paper, scan is the order the reader relies on; ReadSheet expects a scan already
        // started.
        ASSERT_EQ(Dev().LampControl(true), 0u);
        ASSERT_EQ(Dev().PaperControl(true), 0u);
        ASSERT_EQ(Dev().Scan(face == 3 ? 0xFF : face == 2 ? 0x80 : 0x00), 0u);
    }

    struct Read {
        QVResult code;
        std::vector<uint8_t> front, back;
        // True when both pointers are null and both sizes zero after the call, which a failed read
        // must leave behind.
        bool released;
    };
    Read ReadSheet()
    {
        // Starts from pointers and sizes that are neither null nor zero, so released can be true
        // only if DoGetImageData itself cleared them. It must therefore write both pointers on
        // each path, or the copies and frees below would use these values.
        char *f = reinterpret_cast<char*>(1), *b = reinterpret_cast<char*>(1);
        uint32_t fs = 7, bs = 7;
        Read r{Dev().DoGetImageData(&f, &fs, &b, &bs), {}, {}, false};
        r.released = f == nullptr && b == nullptr && fs == 0 && bs == 0;
        // The bytes are copied out before the buffers are released. The caller owns them and gives
        // them back with free, which accepts null for a face that was not delivered.
        if (f)
            r.front.assign(f, f + fs);
        if (b)
            r.back.assign(b, b + bs);
        std::free(f);
        std::free(b);
        return r;
    }

    // The windows of the readiness checks sent, in order.
    std::vector<uint8_t> ReadinessWindows()
    {
        std::vector<uint8_t> w;
        // The 0xF1 command serves more than one purpose; only those with 0x10 in byte 1 are
        // readiness checks, and byte 2 names the window asked about.
        for (const SentCommand& c : SentCommands(*binding->scanner, 0xF1))
            if (c.cdb[1] == 0x10)
                w.push_back(c.cdb[2]);
        return w;
    }
    std::vector<uint8_t> ReadWindows()
    {
        std::vector<uint8_t> w;
        // Reads with another data type in byte 2 are left out, so the list holds just the image
        // reads, with the window from byte 5.
        for (const SentCommand& c : SentCommands(*binding->scanner, 0x28))
            if (c.cdb[2] == 0x00)
                w.push_back(c.cdb[5]);
        return w;
    }
};

// A repeatable pattern that wraps at 256: seed 1 gives 1, 32, 63 and so on. Two seeds differ at
// every position, so a front delivered as a back cannot compare equal.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 31);
    return v;
}

TEST_F(J860Test, IdentifiesItsProducts)
{
    // Hardware 16 takes any product name, while 14 and 15 are held to theirs: the name refused for
    // 15 lacks the final i that gets the one for 14 refused.
    const IdentityCase cases[] = {
        {0x11A2, 14, nullptr, 0},
        {0x128C, 15, nullptr, 0},
        {0x114F, 16, "Anything at all ", 0},
        {0x128C, 15, "Quorvane J2740  ", kQVErrBadProduct},
        {0x11A2, 14, "Quorvane J2740i ", kQVErrBadProduct},
    };
    ExpectIdentities(cases);
    std::string profile;
    EXPECT_EQ(Dev().DoInitailize(&profile), 0u);
    EXPECT_EQ(profile, "Quorvane J2740.icm");
}

// The image is fetched in two steps: a sixteen-character text sent with 0x1D selects the EEPROM,
// then 0x1C collects the reply.
TEST_F(J860Test, ReadsTheWholeEepromImage)
{
    binding->OpenTransportOnly();
    std::vector<uint8_t> image = Bytes(512, 3);
    Model().SetEeprom(image);
    std::vector<char> buffer(512);
    uint32_t got = 0;
    ASSERT_EQ(Dev().E2TRead(buffer.data(), 512, &got), 0u);
    EXPECT_EQ(got, 512u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.end()), image);
    const auto texts = SentCommands(*binding->scanner, 0x1D);
    ASSERT_EQ(texts.size(), 1u);
    // 0x10 in byte 4 is the length of the text, sixteen characters with its two inner spaces.
    EXPECT_EQ(texts[0].cdb, (std::vector<uint8_t>{0x1D, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(texts[0].data.begin(), texts[0].data.end()), "DEBUG,E2T,RED  W");
    // Bytes 3 and 4 ask for 0x0200, the full 512 bytes, in one transfer.
    EXPECT_EQ(SentCommands(*binding->scanner, 0x1C)[0].cdb, (std::vector<uint8_t>{0x1C, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}));

    // A cut image fails, and the exchange stays in step for the next command.
    Model().ScriptShortReply(0x1C, 300);
    // Only 300 of the 512 bytes arrive, and a partial image must not pass as a whole one. The
    // command after it proves that the rest of the exchange was still completed.
    EXPECT_EQ(Dev().E2TRead(buffer.data(), 512, &got), kQVErrCmdDataIn);
    EXPECT_EQ(Dev().TestUnitReady(), 0u);
}

TEST_F(J860Test, ButtonReportsTheLongPress)
{
    binding->OpenTransportOnly();
    for (bool held : {false, true}) {
        // The click record outlives the loop turn, so it is emptied to let each press show exactly
        // one click.
        binding->services.clicks.clear();
        // Set before the press so that the state is in place when the button is polled; the second
        // turn shows that an earlier short press does not stick.
        J860().SetLongPress(held);
        Model().PressButton(1);
        bool pressed = false;
        ASSERT_EQ(Dev().DoButtonDectect(&pressed), 0u);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(Dev().m_bButtonPressed.load(), held);
        EXPECT_EQ(binding->services.clicks.size(), 1u);
    }
    // Starts as true, so the false below must have been written by the call. It also shows that a
    // press is reported once and then consumed.
    bool pressed = true;
    ASSERT_EQ(Dev().DoButtonDectect(&pressed), 0u);
    EXPECT_FALSE(pressed);
}

TEST_F(J860Test, PropertyLimits)
{
    struct Case {
        const char* name;
        double width, length;
        uint8_t mixed;
        QVResult expected;
    };
    // The length limit is a little above the J840's, which refuses 34.01 in. Here 34.52 in, 20712
    // lines at 600 dpi, still passes and 34.53 in, 20718 lines, does not.
    const Case cases[] = {
        {"34.52 in long at 600 dpi", 8.5, 34.52, 0, 0},
        {"34.53 in long", 8.5, 34.53, 0, kQVErrReservation},
        {"8.71 in wide", 8.71, 11, 0, kQVErrReservation},
        {"mixed sizes 3", 8.5, 11, 3, kQVErrMixedPaperSize},
    };
    for (const Case& c : cases) {
        QV_PROP_BLOCK& p = Dev().m_stProp;
        p = {};
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 600;
        p.PAGES_SIZE_CODE = 0x8002;
        p.CUST_PAGE_WIDTH = c.width;
        p.CUST_PAGE_LENGTH = c.length;
        p.MIXEDPAPERSIZE_SUPPORT = c.mixed;
        EXPECT_EQ(Dev().DoCheckPropList(), c.expected) << c.name;
    }
}

TEST_F(J860Test, ModeSelectKnowsItsPagesOnly)
{
    binding->OpenTransportOnly();
    const uint8_t unknown[8] = {0x36, 0x06, 0, 0, 0, 0, 0, 0};
    // Counts all commands and not just mode selects, so the refusal of an unknown page is shown to
    // happen before any traffic.
    const size_t before = binding->scanner->Received().size();
    EXPECT_EQ(Dev().ModeSelect(unknown), kQVErrModePage);
    EXPECT_EQ(binding->scanner->Received().size(), before);
    const uint8_t page35[8] = {0x35, 0x06, 0x00, 0x81, 0, 0, 0, 0};
    ASSERT_EQ(Dev().ModeSelect(page35), 0u);
    const auto sent = SentCommands(*binding->scanner, 0x15);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cdb, (std::vector<uint8_t>{0x15, 0x10, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0}));
    // The caller passes a bare eight-byte page; ModeSelect puts the four header bytes in front,
    // which makes the 12 in the command.
    EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{0, 0, 0, 0, 0x35, 0x06, 0x00, 0x81, 0, 0, 0, 0}));
}

struct ModeCase {
    const char* name;
    uint8_t hardware;
    uint32_t code;
    uint8_t mixed;
    std::vector<uint8_t> preRead; // empty: none sent
    // Pages in the order they must be sent, each without its list header.
    std::vector<std::vector<uint8_t>> pages;
    QVResult expected;
};

class J860ModeSetting : public J860Test, public ::testing::WithParamInterface<ModeCase> {};

// The text takes sixteen bytes and the tail another sixteen, which matches the 0x20 in the
// command. The tail holds two resolutions of two bytes, then width and length of four bytes each
// in 1/1200 inch, then four more bytes.
std::vector<uint8_t> PreRead(std::vector<uint8_t> tail)
{
    std::vector<uint8_t> v{'S', 'E', 'T', ' ', 'P', 'R', 'E', ' ', 'R', 'E', 'A', 'D', 'M', 'O', 'D', 'E'};
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

TEST_P(J860ModeSetting, GoldenBytes)
{
    const ModeCase& c = GetParam();
    // The model must announce a product id that fits the hardware type, so the two are changed
    // together.
    Rebind(c.hardware == 16 ? 0x114F : 0x11A2, c.hardware);
    binding->OpenTransportOnly();
    QV_PROP_BLOCK& p = Dev().m_stProp;
    p.PAGES_SIZE_CODE = c.code;
    p.MIXEDPAPERSIZE_SUPPORT = c.mixed;
    // The two resolutions differ on purpose: swapped fields would show as 0x00C8 before 0x012C.
    p.SCAN_RES_X = 300;
    p.SCAN_RES_Y = 200;
    EXPECT_EQ(Dev().DoScanModeSetting(), c.expected);
    const auto texts = SentCommands(*binding->scanner, 0x1D);
    if (c.preRead.empty()) {
        EXPECT_TRUE(texts.empty());
    } else {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].cdb, (std::vector<uint8_t>{0x1D, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(texts[0].data, c.preRead);
    }
    std::vector<std::vector<uint8_t>> pages;
    // Drops the four header bytes. The lists are then compared whole, so a missing page, an extra
    // one or a changed order fails too.
    for (const SentCommand& s : SentCommands(*binding->scanner, 0x15))
        pages.emplace_back(s.data.begin() + 4, s.data.end());
    EXPECT_EQ(pages, c.pages);
}

// The announcement comes first, then pages 0x3C, 0x38, 0x35 and 0x3A. The business card on
// hardware 16 goes without the announcement and without page 0x38. The third byte of page 0x38
// follows the mixed setting: 0x89 for 0, 0x80 for 1 and 0xD0 for 2. B4 is refused while its size
// is looked up, so neither text nor page is sent.
INSTANTIATE_TEST_SUITE_P(
    Settings, J860ModeSetting,
    ::testing::Values(
        ModeCase{"A4",
                 14,
                 1,
                 0,
                 PreRead({0x01, 0x2C, 0x00, 0xC8, 0, 0, 0x26, 0xC1, 0, 0, 0x36, 0xD0, 5, 0, 0, 0}),
                 {{0x3C, 6, 0, 0x00, 0, 0x80, 0, 0},
                  {0x38, 6, 0x89, 0, 0, 0, 0, 0},
                  {0x35, 6, 0, 0x81, 0, 0, 0, 0},
                  {0x3A, 6, 0xC0, 0, 0, 0, 0, 0}},
                 0},
        ModeCase{"LongPageMixedSizes",
                 14,
                 0x8003,
                 2,
                 PreRead({0x01, 0x2C, 0x00, 0xC8, 0, 0, 0x28, 0xD0, 0, 0, 0xA5, 0x78, 5, 0, 0, 0}),
                 {{0x3C, 6, 0, 0x80, 0, 0xC0, 0, 0},
                  {0x38, 6, 0xD0, 0, 0, 0, 0, 0},
                  {0x35, 6, 0, 0x81, 0, 0, 0, 0},
                  {0x3A, 6, 0xC0, 0, 0, 0, 0, 0}},
                 0},
        ModeCase{"AutoSizeOneSizeBatch",
                 14,
                 0x8001,
                 1,
                 PreRead({0x01, 0x2C, 0x00, 0xC8, 0, 0, 0x28, 0xD0, 0, 0, 0x46, 0x68, 5, 0, 0, 0}),
                 {{0x3C, 6, 0, 0x80, 0, 0xC0, 0, 0},
                  {0x38, 6, 0x80, 0, 0, 0, 0, 0},
                  {0x35, 6, 0, 0x81, 0, 0, 0, 0},
                  {0x3A, 6, 0xC0, 0, 0, 0, 0, 0}},
                 0},
        ModeCase{"BizCardOnTheKT900",
                 16,
                 53,
                 2,
                 {},
                 {{0x3C, 6, 0, 0x80, 0, 0x80, 0, 0}, {0x35, 6, 0, 0x81, 0, 0, 0, 0}, {0x3A, 6, 0xC0, 0, 0, 0, 0, 0}},
                 0},
        ModeCase{"B4IsRefusedBeforeAnyPage", 14, 6, 0, {}, {}, kQVErrPageSize}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the announcement directly, because the mode setting leaves it out for this card on this
// hardware. The width 0x28D0 is 10448 and the length 0x1274 is 4724.
TEST_F(J860Test, PreReadOfTheKT900AnnouncesTheLongerBusinessCard)
{
    Rebind(0x114F, 16);
    binding->OpenTransportOnly();
    QV_PROP_BLOCK& p = Dev().m_stProp;
    p.PAGES_SIZE_CODE = 53;
    p.SCAN_RES_X = p.SCAN_RES_Y = 300;
    ASSERT_EQ(Dev().DoSetPreReadMode(), 0u);
    const auto texts = SentCommands(*binding->scanner, 0x1D);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].data, PreRead({0x01, 0x2C, 0x01, 0x2C, 0, 0, 0x28, 0xD0, 0, 0, 0x12, 0x74, 5, 0, 0, 0}));
}

TEST_F(J860Test, MultiFeedVerdictAtLoading)
{
    struct Case {
        const char* name;
        uint8_t mixed;
        bool firstSheet;
        QVResult expected;
    };
    // The verdict needs both a mixed-size batch and a sheet after the first; each of the other two
    // rows takes away one of these conditions.
    const Case cases[] = {
        {"tolerated in a mixed-size batch", 2, false, kQVJobErrMultiFeed},
        {"not in a one-size batch", 1, false, 0},
        {"never for the first sheet", 2, true, 0},
    };
    for (const Case& c : cases) {
        Rebind(0x11A2, 14);
        binding->OpenTransportOnly();
        Dev().m_stProp.MIXEDPAPERSIZE_SUPPORT = c.mixed;
        Model().LoadSheets({{Bytes(10, 1), Bytes(10, 2), 100}, {Bytes(10, 3), Bytes(10, 4), 100}});
        // By the time a sheet is loaded the script holds 0 in each case. What differs is whether
        // the load judged below is the batch's first or its second.
        J860().ScriptToleratedMultiFeed(c.firstSheet ? -1 : 0);
        bool first = true, end = false;
        if (!c.firstSheet)
            ASSERT_EQ(Dev().DoLoadPaper(&first, &end), 0u) << c.name;
        else
            J860().ScriptToleratedMultiFeed(0);
        EXPECT_EQ(Dev().DoLoadPaper(&first, &end), c.expected) << c.name;
        // A multi-feed verdict still counts as a loaded sheet: the first-sheet flag is cleared and
        // the batch is not reported as ended.
        EXPECT_FALSE(first) << c.name;
        EXPECT_FALSE(end) << c.name;
    }
}

// The first-sheet flag passes in and out of DoLoadPaper and decides what an empty feeder means.
// After a loaded sheet it is false, so running out is a normal end with code 0; set back to true,
// the same empty feeder is an error.
TEST_F(J860Test, LoadingPastTheLastSheetEndsTheBatch)
{
    binding->OpenTransportOnly();
    Model().LoadSheets({{Bytes(10, 1), Bytes(10, 2), 100}});
    bool first = true, end = false;
    ASSERT_EQ(Dev().DoLoadPaper(&first, &end), 0u);
    EXPECT_EQ(Dev().DoLoadPaper(&first, &end), 0u);
    EXPECT_TRUE(end);
    // An empty feeder at the first sheet is no paper.
    first = true;
    end = false;
    EXPECT_EQ(Dev().DoLoadPaper(&first, &end), kQVErrNoPaper);
}

TEST_F(J860Test, DuplexFacesAlternateFrontFirst)
{
    binding->OpenTransportOnly();
    J860().SetBlockLimit(4096);
    // Unequal lengths make the back run out first: 10000 bytes need three blocks of 4096 and 7000
    // need two. The reader must then finish the front alone.
    const auto front = Bytes(10000, 1), back = Bytes(7000, 2);
    LoadAndScan(front, back);
    const Read r = ReadSheet();
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(r.front, front);
    EXPECT_EQ(r.back, back);
    // Blocks of 4096: front, back, front, back, front; the back ended in its second block.
    EXPECT_EQ(ReadWindows(), (std::vector<uint8_t>{0x00, 0x80, 0x00, 0x80, 0x00}));
}

TEST_F(J860Test, AFacePausedOnNoDataResumes)
{
    binding->OpenTransportOnly();
    J860().SetBlockLimit(4096);
    J860().ScriptPause(0, 0); // the front's first read finds no data yet
    const auto front = Bytes(9000, 5), back = Bytes(9000, 6);
    LoadAndScan(front, back);
    const Read r = ReadSheet();
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(r.front, front);
    EXPECT_EQ(r.back, back);
    const auto reads = ReadWindows();
    // Guards the two accesses below. Only the start is fixed: after the empty front read the
    // reader turns to the back instead of waiting, and the complete front shows that it came back
    // later.
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[0], 0x00);
    EXPECT_EQ(reads[1], 0x80);
}

// The bounds count readiness checks. Giving up takes both 25 s and a minimum number of checks, so
// each row makes a different one of the two the last to be met.
struct WatchdogCase {
    const char* name;
    uint32_t answerMs; // virtual time each readiness answer takes
    int minChecks, maxChecks;
};

class J860Watchdog : public J860Test, public ::testing::WithParamInterface<WatchdogCase> {};

TEST_P(J860Watchdog, ASilentDeviceFailsAsAJam)
{
    const WatchdogCase& c = GetParam();
    binding->OpenTransportOnly();
    LoadAndScan(Bytes(1000, 1), Bytes(1000, 2));
    J860().ScriptSilent(c.answerMs);
    // Time is virtual, so the 25 s cost no real waiting and the number of checks can be predicted.
    const auto start = platform::Now();
    const Read r = ReadSheet();
    const int64_t elapsed = platform::ElapsedMs(start, platform::Now());
    EXPECT_EQ(r.code, kQVErrPaperJam);
    EXPECT_TRUE(r.released);
    EXPECT_GE(elapsed, 25000);
    const auto checks = ReadinessWindows();
    EXPECT_GE(int(checks.size()), c.minChecks);
    EXPECT_LE(int(checks.size()), c.maxChecks);
    // No front data ever came: the reader keeps asking the front.
    for (uint8_t w : checks)
        ASSERT_EQ(w, 0x00);
}

// At 10 ms a check, 25 s allow about 2500 checks, hence the range around it. With slow answers,
// 876 checks of 100 ms take over 87 s, so a pure time limit would stop far too early and fail this
// row.
INSTANTIATE_TEST_SUITE_P(Timings, J860Watchdog,
                         ::testing::Values(
                             // 10 ms between checks: the clock decides, at 25 s.
                             WatchdogCase{"FastAnswers", 0, 2400, 2600},
                             // 100 ms each: 25 s pass long before; the 876th check decides.
                             WatchdogCase{"SlowAnswers", 100, 876, 876}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadSenseCase {
    const char* name;
    SimSense sense;
    uint8_t face;
    QVResult expected;
};

class J860ReadSense : public J860Test, public ::testing::WithParamInterface<ReadSenseCase> {};

TEST_P(J860ReadSense, EndsTheReadWithItsCode)
{
    const ReadSenseCase& c = GetParam();
    binding->OpenTransportOnly();
    J860().SetBlockLimit(4096);
    LoadAndScan(Bytes(10000, 1), Bytes(10000, 2), c.face);
    Model().ScriptCheckCondition(0x28, c.sense, 1);
    const Read r = ReadSheet();
    EXPECT_EQ(r.code, c.expected);
    // Where the read is expected to recover, the buffers hold the sheet and belong to the caller,
    // so their release is required only after a failure.
    if (c.expected != 0) {
        EXPECT_TRUE(r.released);
    }
}

// Some senses end the read with their own code, while no paper and the unmapped 0x03, 0x00, 0x55
// lead to another read that completes the sheet. No data is an error on a one-sided scan, where
// there is no other face to turn to.
INSTANTIATE_TEST_SUITE_P(
    Table, J860ReadSense,
    ::testing::Values(ReadSenseCase{"Jam", {0x03, 0x80, 0x01}, 3, kQVErrPaperJam},
                      ReadSenseCase{"CoverOpen", {0x03, 0x80, 0x02}, 3, kQVErrCoverOpen},
                      ReadSenseCase{"DoubleFeed", {0x03, 0x80, 0x07}, 3, kQVErrDoubleFeed},
                      ReadSenseCase{"FuseDisconnected", {0x04, 0x00, 0x04}, 3, 0xD004000E},
                      ReadSenseCase{"InvalidField", {0x05, 0x24, 0x00}, 3, 0xD0040012},
                      ReadSenseCase{"ImageFlagOverflow", {0x0B, 0x80, 0x03}, 3, 0xD0040040},
                      ReadSenseCase{"NoDataOnAOneSidedScan", {0x03, 0x00, 0x13}, 1, kQVErrDataNotEnough},
                      ReadSenseCase{"NoPaperIsReadAgain", {0x03, 0x80, 0x03}, 3, 0},
                      ReadSenseCase{"UnmappedIsReadAgain", {0x03, 0x00, 0x55}, 3, 0},
                      ReadSenseCase{"EndOfMediumAloneFailsAOneSidedRead", {0x00, 0, 0, true, false}, 1,
                                    kQVErrCmdStatusNotGood}),
    [](const auto& info) { return std::string(info.param.name); });

// Counterpart to the end-of-medium row in the table above: a one-sided read that runs to its
// proper end gives code 0, and the back stays empty.
TEST_F(J860Test, OneSidedReadEndsWithBothFlags)
{
    binding->OpenTransportOnly();
    J860().SetBlockLimit(4096);
    const auto front = Bytes(10000, 9);
    LoadAndScan(front, {}, 1);
    const Read r = ReadSheet();
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(r.front, front);
    EXPECT_TRUE(r.back.empty());
}

TEST_F(J860Test, SenseThatEndsNothingIsRetriedWithinBounds)
{
    binding->OpenTransportOnly();
    J860().SetBlockLimit(4096);
    LoadAndScan(Bytes(10000, 1), Bytes(10000, 2));
    // More failures than the reader will tolerate, so the script cannot run out and let the read
    // succeed. Undisturbed, the two faces would need only six reads of 4096; the limit of 102
    // shows that retrying stops by itself.
    for (int i = 0; i < 200; ++i)
        Model().ScriptCheckCondition(0x28, {0x04, 0x00, 0x77});
    const Read r = ReadSheet();
    EXPECT_EQ(r.code, kQVErrSenseUnknown);
    EXPECT_TRUE(r.released);
    EXPECT_LE(SentCommands(*binding->scanner, 0x28).size(), 102u);
}

TEST_F(J860Test, AFailedReadWithTheCoverOpenReportsTheCover)
{
    binding->OpenTransportOnly();
    LoadAndScan(Bytes(10000, 1), Bytes(10000, 2));
    Model().SetCoverOpen(true);
    // This sense does not name the cover, unlike 0x03, 0x80, 0x02 in the table. The expected code
    // can therefore come only from the cover's state, which must win over the sense of the failed
    // read.
    Model().ScriptCheckCondition(0x28, {0x02, 0x04, 0x01});
    const Read r = ReadSheet();
    EXPECT_EQ(r.code, kQVErrCoverOpen);
    EXPECT_TRUE(r.released);
}

} // namespace
} // namespace qv::test
