// Which firmware file a product id gets: prefix, length, extension, revision compared
// without regard to case, and ties settled by name order rather than directory order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/escape/FirmwareFiles.h"

namespace {

using namespace qv::escape;

TEST(FirmwareFiles, ChoiceByProductIdPrefixLengthAndRevision)
{
    struct Case {
        uint16_t productId;
        std::vector<std::string> names;
        std::string chosen; // empty: none
    };
    const Case cases[] = {
        {0x117F, {"620M_0A12.nal", "620M_0B01.nal"}, "620M_0B01.nal"},
        {0x117F, {"620M_0B01.nal", "620M_0A12.nal"}, "620M_0B01.nal"},
        // Equal without regard to case: the last in name order wins, whatever the listing order.
        {0x117F, {"620M_0b01.NAL", "620M_0A12.nal", "620M_0B01.nal"}, "620M_0b01.NAL"},
        {0x117F, {"620M_0B01.nal", "620M_0b01.NAL"}, "620M_0b01.NAL"},
        {0x117F, {"620m_0c00.NaL"}, "620m_0c00.NaL"},
        {0x1156, {"620M_0A12.nal"}, ""},                   // wrong prefix and length
        {0x1156, {"620MJ_0A12.nal", "620MJ_0A1.nal"}, "620MJ_0A12.nal"},
        {0x1156, {"620MJ_0A12.bin", "620MJ_0A12.nalx"}, ""}, // extension
        {0x11ED, {"2460_0100.nal", "2460i_0200.nal"}, "2460_0100.nal"},
        {0x128D, {"2460_0100.nal", "2460i_0200.nal"}, "2460i_0200.nal"},
        {0x1200, {"620M_0B01.nal"}, ""},                   // no firmware files for this id
        {0x117F, {}, ""},
    };
    for (const Case& c : cases) {
        const auto choice = ChooseFirmwareFile(c.productId, c.names);
        EXPECT_EQ(choice ? choice->name : "", c.chosen) << std::hex << c.productId;
        if (choice) {
            EXPECT_EQ(choice->revision, c.chosen.substr(c.chosen.find('_') + 1, 4));
        }
    }
}

TEST(FirmwareFiles, RevisionsCompareWithoutCase)
{
    EXPECT_EQ(CompareRevision("0B01", "0b01"), 0);
    EXPECT_LT(CompareRevision("0A12", "0b01"), 0);
    EXPECT_GT(CompareRevision("0c00", "0B01"), 0);
}

} // namespace
