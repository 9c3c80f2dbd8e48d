// The sheet array hands out shared sheets: one taken by a thread stays good while another
// removes it or clears the array.
#include <gtest/gtest.h>

#include <memory>

#include "devicectl/imageproc/QVSheetImageArray.h"

namespace qv {
namespace {

TEST(QVSheetImageArray, ASheetTakenStaysGoodAfterItLeavesTheArray)
{
    QVSheetImageArray sheets;
    for (uint32_t i = 0; i < 3; ++i) {
        auto sheet = std::make_unique<QV_SHEET_IMG>();
        sheet->ulScanCount = i;
        sheets.Append(std::move(sheet));
    }
    const std::shared_ptr<QV_SHEET_IMG> held = sheets.At(1);
    ASSERT_NE(held, nullptr);
    const std::shared_ptr<QV_SHEET_IMG> removed = sheets.Remove(1);
    EXPECT_EQ(removed, held);
    EXPECT_EQ(sheets.At(1)->ulScanCount, 2u);
    sheets.Clear();
    EXPECT_EQ(sheets.Count(), 0u);
    EXPECT_EQ(sheets.At(0), nullptr);
    EXPECT_EQ(sheets.Remove(0), nullptr);
    held->ulStatus = 2; // still the holder's
    EXPECT_EQ(held->ulScanCount, 1u);
}

} // namespace
} // namespace qv
