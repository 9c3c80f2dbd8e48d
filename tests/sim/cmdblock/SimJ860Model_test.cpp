// The simulated J840 and J860 scanners check what they receive as their families do: the
// blocks are written by hand here, from the protocol, not by the driver.
#include "sim/cmdblock/SimJ860Model.h"

#include <gtest/gtest.h>

namespace qv::sim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Block(Bytes cdb)
{
    Bytes b(31, 0);
    b[0] = 'C';
    std::copy(cdb.begin(), cdb.end(), b.begin() + 19);
    return b;
}

Bytes Text(const char* text, Bytes tail = {})
{
    Bytes t(text, text + 16);
    t.insert(t.end(), tail.begin(), tail.end());
    return t;
}

uint8_t StatusOf(const std::vector<Bytes>& replies)
{
    EXPECT_FALSE(replies.empty());
    return replies.empty() ? 0xFF : replies.back()[9];
}

// Sends a command block and its data; the replies to the whole exchange.
std::vector<Bytes> Exchange(SimCmdBlockModel& m, Bytes cdb, const Bytes& data = {})
{
    auto r = m.OnHostWrite(Block(std::move(cdb)));
    if (data.empty())
        return r;
    EXPECT_TRUE(r.empty());
    return m.OnHostWrite(data);
}

TEST(SimJ860Model, RefusesWhatTheFamilyDoesNotAccept)
{
    struct Case {
        const char* name;
        Bytes cdb, data;
    };
    const Bytes preRead = Text("SET PRE READMODE", {0x01, 0x2C, 0x01, 0x2C, 0, 0, 0x28, 0xD0, 0, 0, 0x36, 0xD0, 5, 0, 0, 0});
    Bytes badPreRead = preRead;
    badPreRead[28] = 4;
    Bytes widePreRead = preRead;
    widePreRead[22] = 0x29; // wider than the scan width
    const Case cases[] = {
        {"first-generation EEPROM text", {0x1D, 0, 0, 0, 16, 0}, Text("DEBUG,E2T,RED   ")},
        {"correction values", {0x1D, 0, 0, 0, 16, 0}, Text("GET HOSEI PARA  ")},
        {"pre-read without its 5", {0x1D, 0, 0, 0, 32, 0}, badPreRead},
        {"pre-read too wide", {0x1D, 0, 0, 0, 32, 0}, widePreRead},
        {"page 35 with other values", {0x15, 0x10, 0, 0, 12, 0}, {0, 0, 0, 0, 0x35, 6, 0, 0x80, 0, 0, 0, 0}},
        {"mixed-size mode 81", {0x15, 0x10, 0, 0, 12, 0}, {0, 0, 0, 0, 0x38, 6, 0x81, 0, 0, 0, 0, 0}},
        {"size page with 40", {0x15, 0x10, 0, 0, 12, 0}, {0, 0, 0, 0, 0x3C, 6, 0, 0x40, 0, 0x80, 0, 0}},
    };
    SimJ860Model m(0x11A2);
    size_t errors = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(StatusOf(Exchange(m, c.cdb, c.data)), 0x02) << c.name;
        EXPECT_EQ(m.ProtocolErrors().size(), ++errors) << c.name;
    }
    EXPECT_EQ(StatusOf(Exchange(m, {0x1D, 0, 0, 0, 32, 0}, preRead)), 0x00);
    ASSERT_EQ(m.PreReads().size(), 1u);
    EXPECT_EQ(m.PreReads()[0], preRead);
    // The EEPROM image comes whole, and only to an allocation of 512.
    EXPECT_EQ(StatusOf(Exchange(m, {0x1D, 0, 0, 0, 16, 0}, Text("DEBUG,E2T,RED  W"))), 0x00);
    auto r = Exchange(m, {0x1C, 0, 0, 0x02, 0x00, 0});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].size(), 512u);
    EXPECT_EQ(StatusOf(r), 0x00);
    EXPECT_EQ(StatusOf(Exchange(m, {0x1D, 0, 0, 0, 16, 0}, Text("DEBUG,E2T,RED  W"))), 0x00);
    EXPECT_EQ(StatusOf(Exchange(m, {0x1C, 0, 0, 0x01, 0x00, 0})), 0x02);
    EXPECT_EQ(m.ProtocolErrors().size(), errors + 1);
}

TEST(SimJ860Model, DuplexFacesTakeTurns)
{
    SimJ860Model m(0x128C);
    m.LoadSheets({{Bytes(100, 1), Bytes(50, 2), 10}});
    m.SetBlockLimit(40);
    ASSERT_EQ(StatusOf(Exchange(m, {0xF1, 0x05, 0, 0, 0, 0, 0, 0, 0, 0})), 0x00);
    ASSERT_EQ(StatusOf(Exchange(m, {0x31, 1, 0, 0, 0, 0, 0, 0, 0, 0})), 0x00);
    ASSERT_EQ(StatusOf(Exchange(m, {0x1B, 0, 0, 0, 2, 0}, {0x00, 0x80})), 0x00);
    auto read = [&](uint8_t window) { return Exchange(m, {0x28, 0, 0, 0, 0, window, 0x01, 0x00, 0x00, 0}); };
    auto sense = [&] { return Exchange(m, {0x03, 0, 0, 0, 18, 0})[0]; };
    // The back out of turn has no data now.
    EXPECT_EQ(StatusOf(read(0x80)), 0x02);
    EXPECT_EQ(sense()[13], 0x13);
    struct Step {
        uint8_t window;
        size_t bytes;
        uint8_t status, flags; // sense byte 2 after a check condition
    };
    const Step steps[] = {
        {0x00, 40, 0x00, 0}, {0x80, 40, 0x00, 0}, {0x00, 40, 0x00, 0},
        {0x80, 10, 0x02, 0x20}, // the back ends: incorrect length
        {0x00, 20, 0x02, 0x60}, // the front ends the sheet: end of medium too
    };
    for (const Step& s : steps) {
        auto r = read(s.window);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].size(), s.bytes);
        EXPECT_EQ(StatusOf(r), s.status);
        if (s.status == 0x02) {
            EXPECT_EQ(sense()[2], s.flags);
        }
    }
    EXPECT_TRUE(m.ProtocolErrors().empty());
}

} // namespace
} // namespace qv::sim
