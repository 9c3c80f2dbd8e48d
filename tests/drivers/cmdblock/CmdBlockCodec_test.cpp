// Golden bytes of the command blocks, parameter lists, status block and reply decoding.
#include "drivers/cmdblock/CmdBlockCodec.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qv::cmdblock;

namespace {

// Copies the bytes into a vector, because std::span has no equality operator and gtest can compare
// and print vectors.
std::vector<uint8_t> V(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// One row of the command table. The name labels a failure, and the golden vector pins the length
// of the block as well as its bytes, so a 6-byte command built as 10 bytes fails too.
struct CdbCase {
    const char* name;
    Cdb cdb;
    std::vector<uint8_t> golden;
};

} // namespace

TEST(CmdBlockCodec, CommandBlocksMatchTheProtocolTable)
{
    // Lengths go high byte first. For read image, 0x010203 fills bytes 6 to 8 as 01 02 03. The LUT
    // lengths include a 10-byte header: 256 + 10 = 266 is 0x010A and 1024 + 10 = 1034 is 0x040A,
    // which must agree with the list sizes MakeSendLutParams gives below.
    const CdbCase cases[] = {
        {"test unit ready", TestUnitReadyCdb(), {0x00, 0, 0, 0, 0, 0}},
        {"request sense", RequestSenseCdb(), {0x03, 0, 0, 0, 0x12, 0}},
        {"inquiry", InquiryCdb(), {0x12, 0, 0, 0, 0x60, 0}},
        {"mode select", ModeSelectCdb(12), {0x15, 0x10, 0, 0, 12, 0}},
        {"scan", ScanCdb(2), {0x1B, 0, 0, 0, 2, 0}},
        {"set window", SetWindowCdb(136), {0x24, 0, 0, 0, 0, 0, 0, 0, 0x88, 0}},
        {"read image", ReadImageDataCdb(0x80, 0x010203), {0x28, 0, 0, 0, 0, 0x80, 0x01, 0x02, 0x03, 0}},
        {"read info", ReadImageDataInfoCdb(0x00), {0x28, 0, 0x80, 0, 0, 0x00, 0, 0, 0x18, 0}},
        {"paper length", ReadPaperLengthCdb(0x80), {0x28, 0, 0x81, 0, 0, 0x80, 0, 0, 0x08, 0}},
        {"lut 256", SendLutCdb(8), {0x2A, 0, 0x83, 0, 0, 0, 0, 0x01, 0x0A, 0}},
        {"lut 1024", SendLutCdb(10), {0x2A, 0, 0x83, 0, 0, 0, 0, 0x04, 0x0A, 0}},
        {"feed", PaperControlCdb(true), {0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"no feed", PaperControlCdb(false), {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"hardware status", HardwareStatusCdb(), {0xC2, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0}},
        {"lamp on", LampControlCdb(true), {0xF1, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"lamp off", LampControlCdb(false), {0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"cancel", CancelReadImageDataCdb(), {0xF1, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ready", CheckImageDataReadyCdb(0x80, 65536), {0xF1, 0x10, 0x80, 0, 0, 0, 0x01, 0x00, 0x00, 0}},
        {"send diag", SendDiagnosticCdb(20), {0x1D, 0, 0, 0, 0x14, 0}},
        {"receive diag", ReceiveDiagnosticCdb(512), {0x1C, 0, 0, 0x02, 0x00, 0}},
    };
    for (const CdbCase& c : cases)
        EXPECT_EQ(V(c.cdb.Bytes()), c.golden) << c.name;
}

TEST(CmdBlockCodec, UsbCommandBlockCarriesTheCdbAtOffset19)
{
    const Cdb cdb = HardwareStatusCdb();
    const auto block = MakeUsbCommandBlock(cdb.Bytes());
    // The block is 31 bytes whatever the command's length, and the rest stays zero. The command
    // starts at 19, so its byte 8, the reply length 0x0C, lands at 19 + 8 = 27.
    std::vector<uint8_t> golden(31, 0);
    golden[0] = 0x43;
    golden[19] = 0xC2;
    golden[27] = 0x0C;
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), golden);
}

TEST(CmdBlockCodec, StatusBlockKeepsOnlyBits3EAndRejectsForeignBlocks)
{
    // The 0xFF filling shows that bytes other than the first and the tenth do not affect the
    // result.
    std::vector<uint8_t> block(13, 0xFF);
    block[0] = 0x53;
    block[9] = 0x03;
    // Starts at a value neither decode can give, so a status that was not written shows up.
    uint8_t status = 0xAA;
    ASSERT_TRUE(DecodeStatusBlock(block, &status));
    EXPECT_EQ(status, kStatusCheckCondition);
    // The mask drops bit 0 here as well: 0x19 & 0x3E = 0x18, just as 0x03 became 0x02 above.
    block[9] = 0x19;
    ASSERT_TRUE(DecodeStatusBlock(block, &status));
    EXPECT_EQ(status, kStatusReservationConflict);

    // 0x43 opens a command block, so it must not pass as a status. The second refusal has the
    // right first byte but is one byte short of 13.
    block[0] = 0x43;
    EXPECT_FALSE(DecodeStatusBlock(block, &status));
    block[0] = 0x53;
    EXPECT_FALSE(DecodeStatusBlock(std::span(block).first(12), &status));
}

TEST(CmdBlockCodec, ModeSelectAndScanParameterLists)
{
    // The same vector goes through every call, so a builder has to replace its contents; appending
    // would break the exact sizes below.
    std::vector<uint8_t> out;
    // The second byte of a page counts the bytes after it, so this page is 2 + 6 = 8 bytes. Four
    // zero bytes go in front, which gives the 12 that the mode select command in the table
    // announces.
    const uint8_t page3c[] = {0x3C, 0x06, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00};
    ASSERT_TRUE(MakeModeSelectParams(page3c, &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0x3C, 0x06, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00}));
    const uint8_t page39[] = {0x39, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(MakeModeSelectParams(page39, &out));
    EXPECT_EQ(out.size(), 14u);
    // Well formed in length, so it is the page code that gets it refused. The next call has a
    // known code but only 4 of its 8 bytes.
    const uint8_t page40[] = {0x40, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(MakeModeSelectParams(page40, &out));
    EXPECT_FALSE(MakeModeSelectParams(std::span(page3c).first(4), &out));

    ASSERT_TRUE(MakeScanParams(0x00, &out));
    EXPECT_EQ(out, std::vector<uint8_t>{0x00});
    ASSERT_TRUE(MakeScanParams(0x80, &out));
    EXPECT_EQ(out, std::vector<uint8_t>{0x80});
    // 0xFF asks for both windows and expands to the two identifiers 0x00 and 0x80; 0x40 is no
    // accepted choice.
    ASSERT_TRUE(MakeScanParams(0xFF, &out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x00, 0x80}));
    EXPECT_FALSE(MakeScanParams(0x40, &out));
}

TEST(CmdBlockCodec, SetWindowParameterListGolden)
{
    // The two resolutions differ and each origin byte is distinct, so swapped fields or a wrong
    // byte order change the result.
    QV7342_WINDOW_INFO w;
    w.uiXRes = 300;
    w.uiYRes = 600;
    w.ulULX = 0x01020304;
    w.ulULY = 0x05060708;
    w.ulWidth = 10624;
    w.ulLength = 14032;
    w.ucImageComposition = 5;
    w.bReverse = true;
    w.ucCompressionType = 0x81;
    w.ucCompressionArg = 5;
    w.ucEdgeEmphasize = 0x11;
    w.ulPaperWidth = 10624;
    w.ulPaperLength = 14032;

    // Offsets here count from the start of one 64-byte window descriptor; in the full list add 8
    // for the header. Sizes are four bytes wide, so 10624 = 0x2980 shows only in the low two, at
    // 16 and 17, and again at 56 and 57 for the paper width.
    std::vector<uint8_t> d(64, 0);
    d[2] = 0x01; d[3] = 0x2C;                          // 300
    d[4] = 0x02; d[5] = 0x58;                          // 600
    d[6] = 1; d[7] = 2; d[8] = 3; d[9] = 4;
    d[10] = 5; d[11] = 6; d[12] = 7; d[13] = 8;
    d[16] = 0x29; d[17] = 0x80;                        // 10624
    d[20] = 0x36; d[21] = 0xD0;                        // 14032
    d[25] = 5; d[26] = 8; d[29] = 0x80; d[32] = 0x81; d[33] = 5;
    d[40] = 0xC1; d[41] = 0x80; d[42] = 0x01; d[43] = 0x05; d[46] = 0x11; d[53] = 0xC0;
    d[56] = 0x29; d[57] = 0x80; d[60] = 0x36; d[61] = 0xD0;

    // With no front window the list holds just the back one: 8 + 64 = 72 bytes. The header ends in
    // 0x40, the size of one descriptor.
    std::vector<uint8_t> one = MakeSetWindowParams(nullptr, &w);
    ASSERT_EQ(one.size(), 72u);
    EXPECT_EQ(std::vector<uint8_t>(one.begin(), one.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x40}));
    // From equal settings the two descriptors differ only in the first byte, the window
    // identifier.
    std::vector<uint8_t> back = d;
    back[0] = 0x80;
    EXPECT_EQ(std::vector<uint8_t>(one.begin() + 8, one.end()), back);

    // The front precedes the back, and 8 + 2 * 64 = 136 is the length the set window command
    // carries in the table above.
    std::vector<uint8_t> two = MakeSetWindowParams(&w, &w);
    ASSERT_EQ(two.size(), 136u);
    EXPECT_EQ(std::vector<uint8_t>(two.begin() + 8, two.begin() + 72), d);
    EXPECT_EQ(std::vector<uint8_t>(two.begin() + 72, two.end()), back);
}

TEST(CmdBlockCodec, SendLutParameterList)
{
    // Each entry equals its index, so a table placed at the wrong offset is noticed at out[10 +
    // 200].
    std::vector<uint8_t> table(256);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint8_t(i);
    std::vector<uint8_t> out;
    ASSERT_TRUE(MakeSendLutParams(8, table, &out));
    ASSERT_EQ(out.size(), 266u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 10),
              (std::vector<uint8_t>{0, 0, 0x10, 0, 0x01, 0, 0x01, 0, 0, 0}));
    EXPECT_EQ(out[10 + 200], 200);

    std::vector<uint8_t> big(1024, 7);
    ASSERT_TRUE(MakeSendLutParams(10, big, &out));
    ASSERT_EQ(out.size(), 1034u);
    EXPECT_EQ(out[4], 0x04);
    // A depth of 9 is refused outright, and a depth of 10 needs 1024 entries, so the 256-entry
    // table does not fit it.
    EXPECT_FALSE(MakeSendLutParams(9, table, &out));
    EXPECT_FALSE(MakeSendLutParams(10, table, &out));
}

TEST(CmdBlockCodec, ReplyDecoding)
{
    std::vector<uint8_t> sense(18, 0);
    // One byte carries three fields: 0x40 is the end-of-medium flag, 0x20 the incorrect-length
    // flag, and the low bits the sense key 3.
    sense[2] = 0x60 | 0x03;
    sense[3] = 0x12; sense[4] = 0x34; sense[5] = 0x56; sense[6] = 0x78;
    sense[12] = 0x80;
    sense[13] = 0x02;
    QV7342_SENSE s;
    DecodeSense(sense, &s);
    EXPECT_EQ(s.bEOM, 1);
    EXPECT_EQ(s.bILI, 1);
    EXPECT_EQ(s.ulInformation, 0x12345678u);
    EXPECT_EQ(s.ucSenseKey, 3);
    EXPECT_EQ(s.ucASC, 0x80);
    EXPECT_EQ(s.ucASCQ, 0x02);

    std::vector<uint8_t> inquiry(96, 0);
    // Fixed-width fields of 8, 16 and 4 characters, starting at byte 8 of the reply. The padding
    // spaces are kept in the decoded strings, so code comparing names must allow for them.
    const char* text = "VELMORA zk-7342RTW3     1.05";
    std::copy(text, text + 28, inquiry.begin() + 8);
    QV7342_HARDWARE_INFO info;
    DecodeHardwareInfo(inquiry, &info);
    EXPECT_STREQ(info.szVendor, "VELMORA ");
    EXPECT_STREQ(info.szProduct, "zk-7342RTW3     ");
    EXPECT_STREQ(info.szRevision, "1.05");

    std::vector<uint8_t> hw(12, 0);
    hw[3] = 0x20; hw[4] = 0x01; hw[6] = 0x81;
    QV7342_HARDWARE_STATUS st;
    DecodeHardwareStatus(hw, &st);
    EXPECT_EQ(st.bADFOpen, 1);
    EXPECT_EQ(st.bScanButton, 1);
    EXPECT_EQ(st.bDoubleFeed, 1);
    EXPECT_EQ(st.bPaperEnd, 1);
    // The exact complement of the bits set above: with every other bit of these bytes on, no flag
    // may be raised.
    hw[3] = 0xDF; hw[4] = 0xFE; hw[6] = 0x7E;
    DecodeHardwareStatus(hw, &st);
    EXPECT_EQ(st.bADFOpen + st.bScanButton + st.bDoubleFeed + st.bPaperEnd, 0);

    std::vector<uint8_t> di(24, 0);
    // The length is read high byte first: 0x0CE4 = 12 * 256 + 228 = 3300.
    di[3] = 1; di[7] = 2; di[14] = 0x0C; di[15] = 0xE4;
    uint32_t a = 0, b = 0, len = 0;
    DecodeImageDataInfo(di, &a, &b, &len);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(len, 3300u);

    // The nines around bytes 4 and 5 would spoil the result if a neighbouring byte were read.
    const uint8_t pl[8] = {9, 9, 9, 9, 0x0C, 0xE4, 9, 9};
    EXPECT_EQ(DecodePaperLength(pl), 3300);
}

// A reply cut short leaves the missing fields zero, never bytes of an earlier reply.
TEST(CmdBlockCodec, ShortRepliesDecodeOnlyWhatArrived)
{
    std::vector<uint8_t> hw(12, 0xFF);
    QV7342_HARDWARE_STATUS st;
    // Four bytes end just after byte 3, which holds the cover flag; the button's byte 4 has not
    // arrived, so its flag stays 0 although the buffer behind it is all ones.
    DecodeHardwareStatus(std::span(hw).first(4), &st);
    EXPECT_EQ(st.bScanButton, 0);
    EXPECT_EQ(st.bPaperEnd, 0);
    EXPECT_EQ(st.bADFOpen, 1);

    std::vector<uint8_t> inquiry(96, 'x');
    QV7342_HARDWARE_INFO info;
    // 20 bytes cover the 8 leading ones, the whole vendor and 4 characters of the product, which
    // must still be terminated.
    DecodeHardwareInfo(std::span(inquiry).first(20), &info);
    EXPECT_STREQ(info.szVendor, "xxxxxxxx");
    EXPECT_STREQ(info.szProduct, "xxxx");
    EXPECT_STREQ(info.szRevision, "");

    QV7342_SENSE s;
    // Cut right before byte 12, where the additional sense code would start.
    DecodeSense(std::span(hw).first(12), &s);
    EXPECT_EQ(s.ucASC, 0);
    EXPECT_EQ(s.ucASCQ, 0);
    // Only the first of the two length bytes arrived; the result is 0, not a half value such as
    // 0xFF00.
    EXPECT_EQ(DecodePaperLength(std::span(hw).first(5)), 0);
}

// Replies of every length up to beyond the largest record decode without reading past
// what arrived (the buffers are exact heap blocks, so the sanitizer sees any overread).
TEST(CmdBlockCodec, RepliesOfAnyLengthStayInsideTheirBytes)
{
    // Goes past 96, the inquiry reply's size, and starts at 0 to cover an empty reply.
    for (size_t n = 0; n <= 100; ++n) {
        std::unique_ptr<uint8_t[]> reply(new uint8_t[n ? n : 1]);
        std::fill_n(reply.get(), n, uint8_t(0xFF));
        const std::span<const uint8_t> bytes(reply.get(), n);
        QV7342_SENSE sense;
        QV7342_HARDWARE_INFO info;
        QV7342_HARDWARE_STATUS status;
        uint32_t a, b, c;
        uint8_t s;
        DecodeSense(bytes, &sense);
        DecodeHardwareInfo(bytes, &info);
        DecodeHardwareStatus(bytes, &status);
        DecodeImageDataInfo(bytes, &a, &b, &c);
        (void)DecodePaperLength(bytes);
        EXPECT_EQ(DecodeStatusBlock(bytes, &s), false) << n; // 0xFF is no 'S'
        // The button flag sits in byte 4, so it needs at least five bytes: n = 4 gives 0 and n = 5
        // gives 1.
        EXPECT_EQ(status.bScanButton, n > 4 ? 1 : 0) << n;
    }
}
