// The shared page-thread start and stop: which threads a scan face starts and which rings it
// sizes, and a stop that cancels the rings frees a reading thread waiting for room in a ring
// nobody reads.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "drivers/escape/EscapePageThreads.h"

namespace qv::test {
namespace {

// Runs the page-thread start and stop on a PageSet, which owns everything the threads touch and
// lends it out through Refs(). The reader callback writes blocks into one ring while the side
// callback returns at once, so nothing drains that ring and the reader ends up waiting for room.
// The stop is then called with its cancel argument true and has to get the reader out of that
// wait. The test runs once for each scan face and also checks which threads and rings the start
// set up.
struct PageSet {
    std::vector<uint8_t> work;
    QVDevCtlJ620_LoopBuffer rings[2];
    QVDevCtlJ620_AutoBuffer pages[2];
    FirmImage firm;
    std::thread reader, front, back;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> jobError{0};
    std::atomic<uint32_t> lines[2] = {};

    // Threads and atomics can't be copied, so the bundle refers to this set's own members; start
    // and stop may each take a new one, but the set must outlive the threads.
    escape::EscapePageThreads Refs() { return {work, rings, pages, firm, reader, front, back, stop, jobError, lines}; }
};

struct FaceCase {
    uint32_t face;
    bool front, back;
};

class PageThreadFaces : public ::testing::TestWithParam<FaceCase> {};

TEST_P(PageThreadFaces, StartsTheScannedSidesAndStopFreesAWaitingReader)
{
    const FaceCase c = GetParam();
    constexpr uint32_t kLineBytes = 16, kLines = 4, kBlocks = 100;
    PageSet set;
    std::atomic<uint32_t> written{0}, sidesRun{0};
    std::atomic<QVResult> readerResult{0};
    // With both sides scanned only the front ring is fed; face 2 has no front ring, so the back
    // one is used.
    const int fedSide = c.front ? 0 : 1;
    const escape::PageThreadsStart start{
        c.face,
        72,
        kLineBytes,
        {kLines, kLines},
        [&] {
            // Fills the ring of a side whose imaging thread never reads it.
            QVDevCtlJ620_LoopBuffer& ring = set.rings[fedSide];
            // With no timeout a full ring makes the reader wait, so the loop ends only when a ring
            // call returns an error.
            for (;;) {
                uint8_t* block = nullptr;
                QVResult r = ring.GetBlockPtrToWrite(&block, QVDevCtlJ620_LoopBuffer::kNoTimeout);
                if (r == 0)
                    r = ring.EndWriteBlock(ring.m_ulBlockSize, false);
                if (r != 0) {
                    readerResult = r;
                    return r;
                }
                ++written;
            }
        },
        [&](int side) {
            sidesRun |= 1u << side;
            return QVResult(0);
        },
    };
    const escape::PageThreadsFailure failure = escape::StartPageThreads(set.Refs(), start);
    ASSERT_EQ(failure.code, 0u) << failure.text;
    EXPECT_EQ(set.work.size(), 72u);
    EXPECT_TRUE(set.reader.joinable());
    EXPECT_EQ(set.front.joinable(), c.front);
    EXPECT_EQ(set.back.joinable(), c.back);
    // A scanned side gets 16 * 4 * 100 = 6400 bytes; the other side's ring stays unsized.
    EXPECT_EQ(set.rings[0].m_ulTotalSize, c.front ? kLineBytes * kLines * kBlocks : 0u);
    EXPECT_EQ(set.rings[1].m_ulTotalSize, c.back ? kLineBytes * kLines * kBlocks : 0u);

    for (int i = 0; i < 5000 && written < kBlocks; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(written, kBlocks) << "the reader fills the ring, then waits for room";
    // The count rises before the next block is asked for, so this pause lets the reader get into
    // its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Stopping on another thread turns a hang into a failure: after 10 seconds the test cancels
    // both rings itself, so the stop can end.
    auto stopped = std::async(std::launch::async, [&] { escape::StopPageThreads(set.Refs(), true); });
    if (stopped.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        set.rings[0].Cancel();
        set.rings[1].Cancel();
        stopped.wait();
        FAIL() << "the stop waited for a reader blocked on a full ring";
    }

    EXPECT_EQ(readerResult, QVDevCtlJ620_LoopBuffer::kErrCanceled);
    EXPECT_EQ(sidesRun, (c.front ? 1u : 0u) | (c.back ? 2u : 0u));
    EXPECT_FALSE(set.reader.joinable() || set.front.joinable() || set.back.joinable());
    EXPECT_FALSE(set.stop) << "the next page starts with the stop request clear";
    EXPECT_EQ(set.jobError, 0u);
}

INSTANTIATE_TEST_SUITE_P(Faces, PageThreadFaces,
                         ::testing::Values(FaceCase{1, true, false}, FaceCase{2, false, true},
                                           FaceCase{3, true, true}));

} // namespace
} // namespace qv::test
