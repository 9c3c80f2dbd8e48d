// The block one page's image data is collected in: its growth stays in 64 bits and
// never passes the largest page, so sizes near 2 and 4 GiB neither wrap nor loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "drivers/cmdblock/PageImageBuffer.h"

namespace qv::cmdblock {
namespace {

// Checks the two halves of collecting a page: GrownCapacity, which only calculates the next block
// size, and Add, which stores bytes within the limit given to the constructor. The growth test
// needs no memory, so it can use sizes of several GiB. The constant is 64 bits wide so that
// products such as 4 * GiB do not wrap in the table itself.
constexpr uint64_t GiB = uint64_t(1) << 30;

TEST(PageImageBuffer, GrowthDoublesUpToTheLimitAndRefusesBeyondIt)
{
    struct Case {
        const char* name;
        uint64_t capacity, needed, limit, grown;
    };
    // Capacity doubles until the need is met, so 300000 takes three steps from 65536: 131072,
    // 262144, 524288. A doubling that would pass the limit is cut to the limit, and 0 means the
    // need itself lies beyond it.
    const Case cases[] = {
        {"fits", 65536, 65536, kMaxPageImageBytes, 65536},
        {"doubles", 65536, 65537, kMaxPageImageBytes, 131072},
        {"doubles more than once", 65536, 300000, kMaxPageImageBytes, 524288},
        {"stops at the limit", 1 * GiB, 1 * GiB + 1, kMaxPageImageBytes, kMaxPageImageBytes},
        {"the limit exactly", 65536, kMaxPageImageBytes, kMaxPageImageBytes, kMaxPageImageBytes},
        {"one byte beyond", 65536, kMaxPageImageBytes + 1, kMaxPageImageBytes, 0},
        // A 32-bit doubling wraps to 0 here and never ends.
        {"past 2 GiB", 2 * GiB, 2 * GiB + 65536, 8 * GiB, 4 * GiB},
        {"past 4 GiB", 4 * GiB, 4 * GiB + 65536, 16 * GiB, 8 * GiB},
        {"past 4 GiB and the limit", 2 * GiB, 4 * GiB + 1, kMaxPageImageBytes, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageImageBuffer::GrownCapacity(c.capacity, c.needed, c.limit), c.grown) << c.name;
}

TEST(PageImageBuffer, KeepsThePageAsItWasWhenBytesDoNotFit)
{
    std::vector<uint8_t> chunk(70000);
    // The pattern repeats every 256 bytes and 70000 is not a multiple of that, so a chunk copied
    // to the wrong offset does not match.
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = uint8_t(i * 7);
    PageImageBuffer page(150000);
    ASSERT_TRUE(page.Allocated());
    ASSERT_EQ(page.Add(chunk.data(), 70000), PageImageBuffer::Append::kDone);
    ASSERT_EQ(page.Add(chunk.data(), 70000), PageImageBuffer::Append::kDone);
    // 140000 + 10001 is one byte over the limit. The refused call must leave the size alone,
    // otherwise the next 10000 bytes would not fit exactly.
    EXPECT_EQ(page.Add(chunk.data(), 10001), PageImageBuffer::Append::kTooLarge);
    ASSERT_EQ(page.Add(chunk.data(), 10000), PageImageBuffer::Append::kDone);
    EXPECT_EQ(page.Add(chunk.data(), 1), PageImageBuffer::Append::kTooLarge);
    ASSERT_EQ(page.Size(), 150000u);
    // Release hands the block to the caller, who frees it with std::free.
    char* data = page.Release();
    EXPECT_EQ(std::vector<uint8_t>(data + 70000, data + 140000), chunk);
    EXPECT_EQ(std::vector<uint8_t>(data + 140000, data + 150000), std::vector<uint8_t>(chunk.begin(), chunk.begin() + 10000));
    std::free(data);
}

} // namespace
} // namespace qv::cmdblock
