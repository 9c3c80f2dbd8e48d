// The device condition each device error byte stands for: one table for the tests of the
// mapping and of refusals through the simulated scanner.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::test {

struct ConditionCase {
    std::vector<uint8_t> errors;
    uint32_t result;
};

inline const std::vector<ConditionCase>& ErrorByteConditions()
{
    static const std::vector<ConditionCase> cases = {
        {{0x41, 0x43}, 0xD0040004},
        {{0x42}, 0xD0040006},
        {{0x44}, 0xD0040005},
        {{0x45}, 0xD0040007},
        {{0x46}, 0xD0040010},
        {{0x47}, 0xD0040041},
        {{0x11, 0x16, 0x17, 0x81, 0x84, 0x85, 0x8A}, 0xD004000D},
        {{0x82, 0x8C}, 0xD004000F},
        {{0x18, 0x20, 0x21, 0x22, 0x83, 0x8B, 0x8D}, 0xD0040019},
        {{0x01, 0x12, 0x40, 0x48, 0x49, 0x80, 0x8E, 0xFF}, 0xD004001A},
    };
    return cases;
}

} // namespace qv::test
