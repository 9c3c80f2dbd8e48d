// The simulated first-generation scanner checks what it receives, answers with data and a
// status block, and keeps sense data until REQUEST SENSE. Blocks are written by hand here,
// from the protocol, not by the driver.
#include "sim/cmdblock/SimCmdBlockModel.h"

#include <gtest/gtest.h>

namespace qv::sim {
namespace {

std::vector<uint8_t> Block(std::vector<uint8_t> cdb)
{
    std::vector<uint8_t> b(31, 0);
    b[0] = 'C';
    std::copy(cdb.begin(), cdb.end(), b.begin() + 19);
    return b;
}

uint8_t StatusOf(const std::vector<std::vector<uint8_t>>& replies)
{
    EXPECT_FALSE(replies.empty());
    EXPECT_EQ(replies.back().size(), 13u);
    EXPECT_EQ(replies.back()[0], 'S');
    return replies.back()[9];
}

TEST(SimCmdBlockModel, RefusesWhatTheDeviceWouldNotAccept)
{
    SimCmdBlockModel m(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    const Case cases[] = {
        {"unknown operation code", Block({0x99, 0, 0, 0, 0, 0})},
        {"inquiry of a wrong length", Block({0x12, 0, 0, 0, 0x24, 0})},
        {"bytes after a 6-byte block", Block({0x00, 0, 0, 0, 0, 0, 1})},
        {"short command block", std::vector<uint8_t>(30, 'C')},
    };
    size_t errors = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(StatusOf(m.OnHostWrite(c.block)), 0x02) << c.name;
        EXPECT_EQ(m.ProtocolErrors().size(), ++errors) << c.name;
    }
    // A data phase of another length than announced.
    EXPECT_TRUE(m.OnHostWrite(Block({0x1B, 0, 0, 0, 2, 0})).empty());
    EXPECT_EQ(StatusOf(m.OnHostWrite(std::vector<uint8_t>{0x00})), 0x02);
    EXPECT_EQ(m.ProtocolErrors().size(), errors + 1);
}

TEST(SimCmdBlockModel, KeepsSenseUntilRequestSense)
{
    SimCmdBlockModel m(2);
    m.ScriptCheckCondition(0x00, SimSense{0x03, 0x80, 0x02});
    EXPECT_EQ(StatusOf(m.OnHostWrite(Block({0x00, 0, 0, 0, 0, 0}))), 0x02);
    EXPECT_EQ(StatusOf(m.OnHostWrite(Block({0x00, 0, 0, 0, 0, 0}))), 0x00);
    auto r = m.OnHostWrite(Block({0x03, 0, 0, 0, 18, 0}));
    ASSERT_EQ(r.size(), 2u);
    ASSERT_EQ(r[0].size(), 18u);
    EXPECT_EQ(r[0][2] & 0x0F, 0x03);
    EXPECT_EQ(r[0][12], 0x80);
    EXPECT_EQ(r[0][13], 0x02);
    r = m.OnHostWrite(Block({0x03, 0, 0, 0, 18, 0}));
    EXPECT_EQ(r[0][2], 0x00);

    r = m.OnHostWrite(Block({0x12, 0, 0, 0, 0x60, 0}));
    ASSERT_EQ(r[0].size(), 96u);
    EXPECT_EQ(std::string(r[0].begin() + 16, r[0].begin() + 32), "zk-7342RTWM     ");
    EXPECT_TRUE(m.ProtocolErrors().empty());
}

} // namespace
} // namespace qv::sim
