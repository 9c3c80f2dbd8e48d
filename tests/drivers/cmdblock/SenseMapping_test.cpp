// Every row of the sense mapping, and combinations next to the rows that must not match.
#include "drivers/cmdblock/SenseMapping.h"

#include <gtest/gtest.h>

using namespace qv::cmdblock;

TEST(SenseMapping, EveryRow)
{
    struct Case {
        // All three bytes decide the match: 80/01 gives 0xD0040004 under key 03 but 0xD0040019
        // under key 0B. The code does not identify the row either, as 03/80/01 and 05/00/55 share
        // 0xD0040004.
        uint8_t key, asc, ascq;
        QVResult code;
        // Null means the row must hold a null pointer, not an empty text. Other texts must match
        // character for character, so a wording change in the mapping has to be made here too.
        const char* text;
    };
    const Case cases[] = {
        {0x00, 0x12, 0x34, 0xD004000B, nullptr},
        {0x02, 0x04, 0x01, 0xD004000C, "Not ready"},
        {0x03, 0x80, 0x01, 0xD0040004, "Paper jam"},
        {0x03, 0x80, 0x02, 0xD0040005, "Cover open"},
        {0x03, 0x00, 0x03, 0xD0040006, "No paper"},
        {0x03, 0x3A, 0x07, 0xD0040007, "Double feed"},
        {0x03, 0x80, 0x13, 0xD0040008, "Data not enough"},
        {0x03, 0x80, 0x20, 0xD0040060, "immediately stop scanning"},
        {0x03, 0x80, 0x31, 0xD00400A2, "Not enable to scanning"},
        {0x04, 0x44, 0x00, 0xD004000D, "Inside device exeption"},
        {0x04, 0x80, 0x04, 0xD004000E, "ADF fuse disconnect"},
        {0x04, 0x80, 0x06, 0xD004000F, "Brightness exception"},
        {0x04, 0x80, 0x21, 0xD00400E0, "Battery is not installed"},
        {0x04, 0x80, 0x22, 0xD00400E1, "Battery Temperature error"},
        {0x05, 0x00, 0x55, 0xD0040004, "Paper jam"},
        {0x05, 0x20, 0x00, 0xD0040011, "Invalid command"},
        {0x05, 0x24, 0x01, 0xD0040012, "CDB invalidation field"},
        {0x05, 0x26, 0x02, 0xD0040013, "Paralist invalidation field"},
        {0x05, 0x2C, 0x00, 0xD0040014, "Command seuence wrong"},
        {0x05, 0x2C, 0x02, 0xD0040016, "Window combination wrong"},
        {0x0B, 0x80, 0x01, 0xD0040019, "Image transfer wrong"},
        {0x0B, 0x80, 0x03, 0xD0040040, "Image flag data overflow"},
        {0x0B, 0x48, 0x07, 0xD0040018, "Initiator detected wrong"},
        {0x0B, 0x45, 0x00, 0xD0040017, "Select restlect fail"},
    };
    for (const Case& c : cases) {
        const SenseMapRow* row = FindSenseMapping(c.key, c.asc, c.ascq);
        // A missing row ends the test here, because the lines below read through the pointer. The
        // casts to int make the bytes print as hex numbers instead of characters.
        ASSERT_NE(row, nullptr) << std::hex << int(c.key) << "/" << int(c.asc) << "/" << int(c.ascq);
        EXPECT_EQ(row->code, c.code);
        if (c.text)
            EXPECT_STREQ(row->text, c.text);
        else
            EXPECT_EQ(row->text, nullptr);
        EXPECT_EQ(MapSenseToResult(c.key, c.asc, c.ascq), c.code);
    }
}

TEST(SenseMapping, UnmappedCombinationsGive001A)
{
    // Near misses: 05/2C/01 lies between the mapped 2C/00 and 2C/02, 0B/80/02 between 80/01 and
    // 80/03, and 04/80/01 has rows only under keys 03 and 0B. A match on a range or on two of the
    // bytes would fail here.
    const uint8_t unmapped[][3] = {
        {0x05, 0x2C, 0x01}, {0x03, 0x80, 0x04}, {0x04, 0x80, 0x01}, {0x0B, 0x80, 0x02},
        {0x0B, 0x00, 0x00}, {0x01, 0x00, 0x00}, {0x06, 0x29, 0x00}, {0x05, 0x25, 0x00},
    };
    for (const auto& u : unmapped) {
        EXPECT_EQ(FindSenseMapping(u[0], u[1], u[2]), nullptr);
        EXPECT_EQ(MapSenseToResult(u[0], u[1], u[2]), 0xD004001Au);
    }
}
