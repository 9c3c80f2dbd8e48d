// Page buffers kept for the next pages of a job: a disposed page's buffer serves the next
// page of a like size, comes back cleared when a cleared image is asked for, and the job's
// end lets every kept buffer go.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/imaging/QvImage.h"
#include "platform/imaging/QvImgFrmwk.h"

TEST(KeptBuffers, ADisposedPageServesTheNextUntilTheJobEnds)
{
    QvSvcImgFrmwkReset(0);
    ASSERT_EQ(0u, QvImgKeptBufferCount());
    QvImgPtr first(QvImgCreateUncleared(2480, 3508, 24));
    ASSERT_TRUE(first);
    uint8_t* pixels = first->pPixels;
    std::memset(pixels, 0x5a, first->uiSize);
    first.reset();
    EXPECT_EQ(1u, QvImgKeptBufferCount());

    struct Case {
        const char* name;
        uint32_t width, height, bits;
        bool reused;
    } cases[] = {
        {"a small image takes no page buffer", 64, 64, 24, false},
        {"less than half the buffer is not worth it", 1000, 1000, 24, false},
        {"a slightly smaller page", 2400, 3400, 24, true},
    };
    for (const Case& c : cases) {
        QvImgPtr image(QvImgCreate(c.width, c.height, c.bits));
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(c.reused, image->pPixels == pixels) << c.name;
        // Cleared as asked, whether new or kept.
        bool zero = true;
        for (uint32_t i = 0; i < image->uiSize; i += 4093)
            zero = zero && image->pPixels[i] == 0;
        EXPECT_TRUE(zero) << c.name;
    }
    EXPECT_EQ(2u, QvImgKeptBufferCount()); // the page's and the 3 MB image's
    QvSvcImgFrmwkReset(0);
    EXPECT_EQ(0u, QvImgKeptBufferCount());
}
