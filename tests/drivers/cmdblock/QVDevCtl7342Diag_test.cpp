// The diagnostic text commands against the simulated scanner: counters read and cleared
// (also through the device properties), the memory image and the first-read date.
#include <cstring>

#include "CmdBlockFixture.h"

namespace qv::test {
namespace {

using QVDevCtl7342Diag = CmdBlockTest;

// Runs the device class against the simulated scanner and checks both ends: what the calls return
// and what the model holds afterwards. The direct commands need only an open transport, while the
// property test creates the whole device first. The last test compares the complete traffic with
// fixed bytes, so a changed command shows there even if the model still accepts it.
TEST_F(QVDevCtl7342Diag, CountersAreReadAndClearedOnTheDevice)
{
    OpenTransportOnly();
    Model().SetCounters(10000, 0x123456, 7);
    uint32_t c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(dev.DoGetCount(&c1, &c2, &c3), 0u);
    EXPECT_EQ(c1, 10000u);
    EXPECT_EQ(c2, 0x123456u);
    EXPECT_EQ(c3, 7u);

    // The argument counts from zero: 1 clears the second counter and 2 the third. The first must
    // keep its 10000 through both calls.
    ASSERT_EQ(dev.DoClearCount(1), 0u);
    EXPECT_EQ(Model().Counters(), (std::array<uint32_t, 3>{10000, 0, 7}));
    ASSERT_EQ(dev.DoClearCount(2), 0u);
    EXPECT_EQ(Model().Counters(), (std::array<uint32_t, 3>{10000, 0, 0}));
}

TEST_F(QVDevCtl7342Diag, CountersThroughTheDeviceProperties)
{
    ASSERT_EQ(dev.CreateDevice(), 0u);
    Model().SetCounters(500, 40, 3);
    QV_PROPVALUE value{};
    ASSERT_EQ(dev.ReadProps(kPropConsumeCount1, &value), 0u);
    uint32_t n = 0;
    std::memcpy(&n, value.bytes, 4);
    EXPECT_EQ(n, 500u);

    QV_PROP props[2]{};
    props[0].id = kPropConsumeCount2;
    props[1].id = kPropConsumeCount3;
    // Writing these properties with zeroed values clears the counters on the device, and the read
    // that follows must report the cleared state.
    ASSERT_EQ(dev.WriteProps(props, 2), 0u);
    EXPECT_EQ(Model().Counters(), (std::array<uint32_t, 3>{500, 0, 0}));
    ASSERT_EQ(dev.ReadProps(kPropConsumeCount3, &value), 0u);
    std::memcpy(&n, value.bytes, 4);
    EXPECT_EQ(n, 0u);
}

TEST_F(QVDevCtl7342Diag, MemoryImageIsAtMost256Bytes)
{
    OpenTransportOnly();
    std::vector<uint8_t> image(512);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7);
    Model().SetEeprom(image);
    // The fill marks bytes the call did not write. Of the 512 bytes asked for only 256 arrive, so
    // index 255 holds 255 * 7 cut to a byte, 249, and index 256 is still x.
    std::vector<char> buffer(512, 'x');
    uint32_t received = 0;
    ASSERT_EQ(dev.E2TRead(buffer.data(), 512, &received), 0u);
    EXPECT_EQ(received, 256u);
    EXPECT_EQ(uint8_t(buffer[255]), uint8_t(255 * 7));
    EXPECT_EQ(buffer[256], 'x'); // nothing written past what the family delivers

    // A request below the maximum is met as asked and not raised to 256.
    ASSERT_EQ(dev.E2TRead(buffer.data(), 100, &received), 0u);
    EXPECT_EQ(received, 100u);
}

TEST_F(QVDevCtl7342Diag, FirstReadDateIsSentAndReadBack)
{
    OpenTransportOnly();
    ASSERT_EQ(dev.SetSelfTestDate(24, 3, 5), 0u);
    EXPECT_EQ(Model().FirstReadDate(), (std::array<uint8_t, 3>{24, 3, 5}));
    uint8_t y = 0, m = 0, d = 0;
    ASSERT_EQ(dev.GetSelfTestDate(&y, &m, &d), 0u);
    EXPECT_EQ(y, 24);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(d, 5);
}

TEST_F(QVDevCtl7342Diag, ShortAnswersAreReadFailures)
{
    OpenTransportOnly();
    // The counter answer is fetched with command 0x1C and is 10 bytes long, so 9 is one too few.
    // The short reply applies once, and the same call works again afterwards.
    Model().ScriptShortReply(0x1C, 9);
    uint32_t c1 = 1, c2 = 1, c3 = 1;
    EXPECT_EQ(dev.DoGetCount(&c1, &c2, &c3), 0xD0020004u);
    EXPECT_EQ(c1, 1u); // outputs untouched
    Model().SetCounters(3, 2, 1);
    ASSERT_EQ(dev.DoGetCount(&c1, &c2, &c3), 0u);
    EXPECT_EQ(c3, 1u);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Builds the 31-byte block around a command, with the command at offset 19 and the rest zero. Only
// 12 bytes are left there, so a longer command would be written past the end.
std::vector<uint8_t> UsbBlock(std::vector<uint8_t> cdb)
{
    std::vector<uint8_t> b(31, 0);
    b[0] = 0x43;
    std::copy(cdb.begin(), cdb.end(), b.begin() + 19);
    return b;
}

// The bytes carry no terminating NUL, just as the text goes over the wire.
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// The bytes on the wire of a text command with an answer and of one without.
TEST_F(QVDevCtl7342Diag, WireBytesOfTheTextCommands)
{
    OpenTransportOnly();
    uint32_t c1, c2, c3;
    ASSERT_EQ(dev.DoGetCount(&c1, &c2, &c3), 0u);
    ASSERT_EQ(dev.DoClearCount(2), 0u);
    ASSERT_EQ(dev.SetSelfTestDate(24, 3, 5), 0u);
    std::vector<uint8_t> date = Text("FIRST READ DATE ");
    date.insert(date.end(), {0x00, 0x18, 0x03, 0x05});
    // Byte 4 of each command is the length of the transfer that follows: 0x10 for 16 characters,
    // 0x14 for the date text plus its four bytes, 0x0A for the counter answer. Only the read has a
    // 0x1C stage. The text is padded with blanks to 16, so the spaces matter.
    const std::vector<std::vector<uint8_t>> golden = {
        UsbBlock({0x1D, 0, 0, 0, 0x10, 0}), Text("READ COUNT      "), UsbBlock({0x1C, 0, 0, 0, 0x0A, 0}),
        UsbBlock({0x1D, 0, 0, 0, 0x10, 0}), Text("READ COUNT CLR 2"),
        UsbBlock({0x1D, 0, 0, 0, 0x14, 0}), date,
    };
    EXPECT_EQ(scanner->Received(), golden);
}

} // namespace
} // namespace qv::test
