// The window, calibration-upload and image-data commands: the descriptors byte for byte, and
// each command against the simulated scanner, which checks windows by kind, decodes the gain
// and offset per face and takes the shading table as the length its last window named.
#include "EscapeFixture.h"
#include "drivers/escape/WindowDescriptor.h"

namespace qv::test {
namespace {

using Fault = sim::SimEscapeFault;
using K = Fault::Kind;
using At = Fault::At;

// The nonzero bytes of the corner 0x102, 0x30405 all differ, so a swapped byte order shows up: the
// descriptor must hold it as 0 0 1 2 0 3 4 5.
J620_WINDOW_INFO Window(uint16_t xRes, uint16_t yRes, uint32_t length = 3508, uint16_t dmaLines = 64)
{
    J620_WINDOW_INFO w;
    w.uiXRes = xRes;
    w.uiYRes = yRes;
    w.ulULX = 0x102;
    w.ulULY = 0x30405;
    w.ulLength = length;
    w.uiDMALines = dmaLines;
    return w;
}

TEST(EscapeWindowDescriptor, WidthTablesPerResolutionPowerAndHardware)
{
    struct Case {
        uint32_t xRes;
        bool power;
        uint8_t hw;
        uint32_t scan, calibration;
    };
    // The widths change just above 150, 225 and 300 dpi, hence pairs such as 225 and 226. The
    // calibration width is twice the scan width up to 150 dpi (1480 and 2960), four thirds of it
    // up to 225 (2064 and 2752) and equal to it above that. Over 300 dpi 5440 is expected with
    // either power setting.
    const Case cases[] = {
        {150, false, 22, 1480, 2960}, {151, false, 22, 2100, 2800}, {225, false, 23, 2064, 2752},
        {226, false, 23, 2752, 2752}, {300, false, 22, 2800, 2800}, {301, false, 23, 5440, 5440},
        {100, true, 23, 2960, 5920},  {200, true, 22, 4320, 5760},  {300, true, 22, 6640, 6640},
        {600, true, 22, 5440, 5440},  {150, false, 23, 1360, 2720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xRes) + " dpi, power " + std::to_string(c.power) + ", type " + std::to_string(c.hw));
        EXPECT_EQ(escape::ScanWidth(c.xRes, c.power, c.hw), c.scan);
        EXPECT_EQ(escape::CalibrationWidth(c.xRes, c.power, c.hw), c.calibration);
    }
}

TEST(EscapeWindowDescriptor, FieldsByKind)
{
    struct Case {
        const char* name;
        enmJ620WndDescType kind;
        J620_WINDOW_INFO window;
        bool power;
        uint8_t hw;
        uint32_t tableLength;
        // Offset of the first descriptor byte compared; as many bytes are taken from there as the
        // case lists.
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // Resolutions, corner, width and length from byte 10 on are big-endian, while the block lines
    // at byte 52 and the resolution at byte 58 are little-endian: 0x0AF0 is a width of 2800,
    // {0x90, 0x01} is 400 dpi. The scan block is the smaller of length and DMA lines: 100 and 256
    // give 100, 1000 and 256 give 256. A shading table of 32400 bytes gives a width of 32400 / 6 =
    // 5400, or 0x1518.
    const Case cases[] = {
        {"scan width, type 22", J620_WND_SCAN, Window(300, 300), false, 22, 0, 22, Bytes({0, 0, 0x0A, 0xF0})},
        {"scan width, type 23", J620_WND_SCAN, Window(300, 300), false, 23, 0, 22, Bytes({0, 0, 0x0A, 0xC0})},
        {"scan width, USB power", J620_WND_SCAN, Window(300, 300), true, 22, 0, 22, Bytes({0, 0, 0x19, 0xF0})},
        {"scan resolutions and corner", J620_WND_SCAN, Window(200, 150), false, 22, 0, 10,
         Bytes({0, 200, 0, 150, 0, 0, 1, 2, 0, 3, 4, 5})},
        {"scan length, bits, vendor bytes", J620_WND_SCAN, Window(200, 150), false, 22, 0, 26,
         Bytes({0, 0, 0x0D, 0xB4, 0, 0, 0, 5, 8})},
        {"scan vendor bytes", J620_WND_SCAN, Window(200, 150), false, 22, 0, 49, Bytes({0x80, 0x80, 1})},
        {"scan block is the shorter", J620_WND_SCAN, Window(300, 300, 100, 256), false, 22, 0, 52, Bytes({100, 0})},
        {"scan block is the DMA lines", J620_WND_SCAN, Window(300, 300, 1000, 256), false, 22, 0, 52, Bytes({0, 1})},
        {"gain at 400 dpi reads at 600", J620_WND_AGC, Window(400, 400), false, 22, 0, 10, Bytes({2, 0x58, 2, 0x58})},
        {"gain names the asked resolution", J620_WND_AGC, Window(400, 400), false, 22, 0, 58, Bytes({0x90, 0x01})},
        {"gain window at the corner, one line", J620_WND_AGC, Window(200, 200), false, 22, 0, 14,
         Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0xF0, 0, 0, 0, 1, 0, 0, 0, 5, 16})},
        {"shading read 800 lines, 16 lines", J620_WND_SHADING, Window(150, 150), true, 22, 0, 10,
         Bytes({1, 0x2C, 3, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x17, 0x20, 0, 0, 0, 16})},
        {"shading parameters: table / 6", J620_WND_SEND_SHADING_PARAMS, Window(600, 600), false, 22, 32400, 22,
         Bytes({0, 0, 0x15, 0x18, 0, 0, 0, 16})},
        {"shading parameters block", J620_WND_SEND_SHADING_PARAMS, Window(600, 600), false, 22, 32400, 52,
         Bytes({16, 0, 0, 0, 0, 0, 0x58, 2})},
        {"header", J620_WND_SEND_SHADING_PARAMS, Window(600, 600), false, 22, 32400, 0, Bytes({0, 0, 0, 0, 0, 0, 0, 64, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = escape::BuildWindowDescriptor(c.kind, c.window, c.power, c.hw, c.tableLength);
        EXPECT_EQ(std::vector<uint8_t>(d.begin() + long(c.at), d.begin() + long(c.at + c.bytes.size())), c.bytes);
        // Bytes 49 to 51 hold 0x80, 0x80 and 1 for a scan. For the other kinds the OR is zero only
        // when all three are clear.
        if (c.kind != J620_WND_SCAN) {
            EXPECT_EQ(d[49] | d[50] | d[51], 0);
        }
    }
}

TEST(EscapeWindowDescriptor, ImageLengthReply)
{
    J620_ADF_IMAGE_INFO info{};
    // Set beforehand to show that decoding overwrites old flags: it must come out 0.
    info.bfReqEnd = 1;
    // 0x23 and 0xE0 have three bits set each, one for each flag in the sum below, so 6 means that
    // all six were decoded.
    ASSERT_TRUE(escape::DecodeImageLenInfo(Bytes({0x23, 0xE0, 0x12, 0x34, 0, 0, 0, 0, 0, 0}), info));
    EXPECT_EQ(info.bfHobberEmpty + info.bfEndPaper + info.bfADFCoverOpen + info.bfADFCoverOpen2 + info.bfEmpty +
                  info.bfTop,
              6);
    EXPECT_EQ(info.bfReqEnd, 0);
    EXPECT_EQ(info.wImageLength[0], 0x1234);
    // Reserved bits stay clear whatever the device sets around the named ones.
    ASSERT_TRUE(escape::DecodeImageLenInfo(Bytes({0xDC, 0x1F, 0, 1, 0xAB, 0xCD, 0x0F, 0xA0, 0x10, 0}), info));
    // 0xDC and 0x1F are the complements of 0x23 and 0xE0, so this reply sets every bit except
    // those of the six flags. Copying the bit fields out as one word also checks the bits that no
    // member names.
    uint16_t word = 0;
    std::memcpy(&word, &info, 2);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(info.wImageLength[0], 1);
    EXPECT_EQ(info.wImageLength[1], 0xABCD);
    EXPECT_EQ(info.wPaperLength[0], 4000);
    EXPECT_EQ(info.wPaperLength[1], 0x1000);
    EXPECT_FALSE(escape::DecodeImageLenInfo(Bytes({0x23, 0xE0, 0x12}), info));
}

// The device runs as hardware type 20 with USB power off, set before Open(). Type 20 gets the
// widths of type 22 in these tests, such as 2960 for a 150 dpi calibration.
class J620Window : public EscapeTest {
protected:
    void SetUp() override
    {
        EscapeTest::SetUp();
        Model().SetMainFirmware(true);
        Model().SetUsbBits(false, true);
        dev->m_ucHardWareType = 20;
        Open();
    }
};

TEST_F(J620Window, EveryKindIsAcceptedByTheScannerAndTraced)
{
    using WK = sim::SimEscapeWindow::Kind;
    const J620_WINDOW_INFO scan = Window(300, 300, 100, 256), agc = Window(400, 400), shd = Window(150, 150);
    EXPECT_EQ(dev->SetWindow(&scan, J620_WND_SCAN, 0), 0u);
    EXPECT_EQ(Model().Window().kind, WK::kScan);
    EXPECT_EQ(Model().Window().blockLines, 100u);
    const auto sent = Ring(0x201);
    ASSERT_FALSE(sent.empty());
    // The 80 bytes are the command 1B D1, the length 72 with its low byte first, the 72-byte
    // descriptor and four zero bytes at the end.
    ASSERT_EQ(sent.back().data.size(), 80u);
    EXPECT_EQ(std::vector<uint8_t>(sent.back().data.begin(), sent.back().data.begin() + 4), Bytes({0x1B, 0xD1, 72, 0}));
    const auto d = escape::BuildWindowDescriptor(J620_WND_SCAN, scan, false, 20);
    EXPECT_TRUE(std::equal(d.begin(), d.end(), sent.back().data.begin() + 4));
    EXPECT_EQ(std::vector<uint8_t>(sent.back().data.end() - 4, sent.back().data.end()), Bytes({0, 0, 0, 0}));

    EXPECT_EQ(dev->SetWindow(&agc, J620_WND_AGC, 0), 0u);
    EXPECT_EQ(Model().Window().kind, WK::kGain);
    EXPECT_EQ(Model().Window().width, 5440u);
    EXPECT_EQ(dev->SetWindow(&shd, J620_WND_SHADING, 0), 0u);
    EXPECT_EQ(Model().Window().kind, WK::kShading);
    EXPECT_EQ(Model().Window().width, 2960u);
    EXPECT_EQ(dev->SetWindow(&shd, J620_WND_SEND_SHADING_PARAMS, 32400), 0u);
    EXPECT_EQ(Model().Window().width, 5400u);

    // USB power changes the widths on both sides.
    Model().SetUsbBits(true, true);
    // The model's power bit and the device object's USBPower are separate states and have to
    // change together; a 300 dpi scan is then 6640 wide instead of 2800.
    dev->m_stUSBInfo.USBPower = 1;
    EXPECT_EQ(dev->SetWindow(&scan, J620_WND_SCAN, 0), 0u);
    EXPECT_EQ(Model().Window().width, 6640u);

    Model().ClearTranscript();
    EXPECT_EQ(dev->SetWindow(nullptr, J620_WND_SCAN, 0), 0xD0000001u);
    EXPECT_EQ(dev->SetWindow(&scan, enmJ620WndDescType(4), 0), 0xD0000001u);
    EXPECT_TRUE(Model().Transcript().empty());
}

TEST_F(J620Window, GainAndOffsetTravelPerFaceAndReadBack)
{
    _AGCDATA agc;
    // Stored as 0xFFFB, which the model has to read back as the signed value -5. In its getters
    // index 0 is the front and 1 the back.
    agc.uiOff_Front = uint16_t(-5);
    agc.uiOff_Back = 17;
    agc.uiGain_Front = 40;
    agc.uiGain_Back = 63;
    const auto bytes = SerializeAgcData(agc);
    ASSERT_EQ(dev->SendAGCParameter(bytes.data(), uint32_t(bytes.size())), 0u);
    EXPECT_EQ(Model().AgcOffset(0), -5);
    EXPECT_EQ(Model().AgcOffset(1), 17);
    EXPECT_EQ(Model().AgcGain(0), 40);
    EXPECT_EQ(Model().AgcGain(1), 63);

    uint8_t back[28] = {};
    ASSERT_EQ(dev->GetAGCParameter(back, sizeof back), 0u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back));
    EXPECT_EQ(dev->SendAGCParameter(nullptr, 28), 0xD0000001u);
    EXPECT_EQ(dev->GetAGCParameter(nullptr, 28), 0xD0000001u);
    Model().ScriptFault({K::kShortReply, 0xC7, 0, At::kReply, 0, 0, 20});
    EXPECT_EQ(dev->GetAGCParameter(back, sizeof back), 0xD0020008u);
}

// The order matters: the window names the table length the scanner will take, 2800 * 6 = 16800
// bytes, so SetWindow has to come before SendShdB and SendShdW. Both uploads rely on that one
// window.
TEST_F(J620Window, ShadingGoesAsHeaderThenTableInTheWindowsLength)
{
    const J620_WINDOW_INFO w = Window(300, 300);
    const uint32_t tableBytes = 2800 * 6;
    std::vector<uint16_t> table(tableBytes / 2);
    // Multiples of 37 make neighbouring entries differ: entry 100 is 3700, or 0x0E74, and must
    // arrive as 74 0E, low byte first.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint16_t(i * 37);
    const uint8_t black[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const uint8_t white[8] = {21, 22, 23, 24, 25, 26, 27, 0};
    ASSERT_EQ(dev->SetWindow(&w, J620_WND_SEND_SHADING_PARAMS, tableBytes), 0u);
    Model().ClearTranscript();
    ASSERT_EQ(dev->SendShdB(black, 14, table.data(), tableBytes), 0u);
    ASSERT_EQ(dev->SendShdW(white, 8, table.data(), tableBytes), 0u);
    // Header and table are two writes after the first ACK, with no status read between them; one
    // ACK covers both.
    EXPECT_EQ(Trace(), (std::vector<std::string>{">1BC3", "<06", ">0102030405060708090A0B0C0D0E", ">[16800]", "<06",
                                                 ">1BC4", "<06", ">15161718191A1B00", ">[16800]", "<06"}));
    EXPECT_EQ(Model().ShadingHeader(1), Bytes({21, 22, 23, 24, 25, 26, 27, 0}));
    const auto sentTable = Model().ShadingTable(0);
    ASSERT_EQ(sentTable.size(), tableBytes);
    EXPECT_EQ(sentTable[2 * 100], uint8_t(3700));
    EXPECT_EQ(sentTable[2 * 100 + 1], uint8_t(3700 >> 8));
    // The send trace carries the header only.
    const auto sent = Ring(0x201).back().data;
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 12), Bytes({0x1B, 0xC4, 8, 0, 21, 22, 23, 24, 25, 26, 27, 0}));

    EXPECT_EQ(dev->SendShdB(nullptr, 14, table.data(), tableBytes), 0xD0000001u);
    EXPECT_EQ(dev->SendShdW(white, 8, nullptr, tableBytes), 0xD0000001u);
}

TEST_F(J620Window, ToneTableAndPageStart)
{
    std::vector<uint16_t> lut(3 * 4096);
    // Three runs of 4096 entries, each falling from 4095 to 0, make 12288 entries or 24576 bytes.
    // SendLUT takes the length in bytes, hence size() * 2.
    for (size_t i = 0; i < lut.size(); ++i)
        lut[i] = uint16_t(4095 - i % 4096);
    ASSERT_EQ(dev->SendLUT(reinterpret_cast<const char*>(lut.data()), uint32_t(lut.size() * 2)), 0u);
    EXPECT_EQ(Model().Lut(), lut);
    EXPECT_EQ(dev->SendLUT(nullptr, 24576), 0xD0000001u);
    ASSERT_EQ(dev->StartGetImageDataOfPage(), 0u);
    EXPECT_EQ(Model().PageStarts(), 1);
}

TEST_F(J620Window, ImageLengthQuery)
{
    Model().SetImageLenReply({0x23, 0xE0, 0x12, 0x34, 0x0F, 0xA0, 0, 0, 0, 0});
    J620_ADF_IMAGE_INFO info{};
    ASSERT_EQ(dev->GetImageLenInfo(&info), 0u);
    EXPECT_EQ(info.bfADFCoverOpen, 1);
    EXPECT_EQ(info.bfTop, 1);
    EXPECT_EQ(info.wImageLength[0], 0x1234);
    EXPECT_EQ(info.wImageLength[1], 4000);
    // The receive trace starts with the byte count, 10 as a 32-bit value with its low byte first,
    // followed by the reply as it came.
    const auto received = Ring(0x202).back().data;
    EXPECT_EQ(std::vector<uint8_t>(received.begin(), received.begin() + 14),
              Bytes({10, 0, 0, 0, 0x23, 0xE0, 0x12, 0x34, 0x0F, 0xA0, 0, 0, 0, 0}));
    EXPECT_EQ(dev->GetImageLenInfo(nullptr), 0xD0000001u);
    Model().ScriptFault({K::kShortReply, 0x43, 0, At::kReply, 0, 0, 6});
    EXPECT_EQ(dev->GetImageLenInfo(&info), 0xD0020008u);
    EXPECT_EQ(info.wImageLength[0], 0); // cleared before the read
}

TEST_F(J620Window, CalibrationReadAndShortBareRead)
{
    std::vector<uint8_t> lines(6 * 2800);
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = uint8_t(i);
    Model().SetImageData(lines);
    std::vector<uint8_t> got(lines.size());
    // GetImg joins the two steps used separately further down, the D2 command and the bare read,
    // in one call.
    ASSERT_EQ(dev->GetImg(got.data(), uint32_t(got.size())), 0u);
    EXPECT_EQ(got, lines);
    EXPECT_EQ(Trace()[0], ">1BD2");

    // The device sends fewer bytes than asked: the count says how many.
    Model().SetImageData(std::vector<uint8_t>(100, 7));
    ASSERT_EQ(dev->GetLittleImageDataCmd(), 0u);
    uint32_t count = 99;
    std::vector<uint8_t> buffer(200);
    EXPECT_EQ(dev->GetImageData(buffer.data(), 200, &count), 0xD0020008u);
    EXPECT_EQ(count, 100u);
    // The data is set again to get the same short reply through GetImg, which returns the same
    // code but has no count to tell how much arrived.
    Model().SetImageData(std::vector<uint8_t>(100, 7));
    EXPECT_EQ(dev->GetImg(buffer.data(), 200), 0xD0020008u);

    // A refused D2 is returned and nothing is read.
    Model().ClearTranscript();
    Model().ScriptFault({K::kNak, 0xD2, 0, At::kFirstStatus, 0x82});
    EXPECT_EQ(dev->GetImg(buffer.data(), 200), 0xD004000Fu);
    // The reads allowed after the NAK are the one-byte status and the two-byte hardware status;
    // anything longer would be the image read that must not follow.
    for (const auto& t : Model().Transcript())
        EXPECT_TRUE(t.toDevice || t.bytes.size() <= 2);
}

} // namespace
} // namespace qv::test
