/*
 * Checks, case by case, that one number is written into the first integer conversion of a format
 * string while the rest of the text is kept, string and pointer conversions included.
 */
#include "app/windows/TextWithCode.h"

#include <gtest/gtest.h>

namespace {

TEST(TextWithCode, FillsOnlyTheFirstIntegerConversion)
{
    struct Case {
        const char* format;
        // Sixty-four bits wide, so that 0xC0000003 and -5 both fit one field unchanged.
        int64_t value;
        const char* text;
    } cases[] = {
        {"The settings file cannot be read or written. (%08x)", 0xC0000003, "The settings file cannot be read or written. (c0000003)"},
        {"code %d", -5, "code -5"},
        {"code %X", 0xD00400A1, "code D00400A1"},
        {"%ld pages", 12, "12 pages"},
        {"%s then %d", 7, "%s then 7"},   // a string conversion is not filled from a number
        {"%x and %x", 255, "ff and %x"},  // one value only
        {"100%% %u", 3, "100% 3"},
        {"%n%p%d", 4, "%n%p4"},
        {"trailing %", 1, "trailing %"},
        {"no conversion", 1, "no conversion"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::app::TextWithCode(c.format, c.value), c.text) << c.format;
}

} // namespace
