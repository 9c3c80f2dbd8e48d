// The line ring and the page buffer: their edge cases as one table of scenarios, and a
// writer and a reader streaming through a small ring at full speed (run under TSan too).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

#include "drivers/escape/QVDevCtlJ620_AutoBuffer.h"
#include "drivers/escape/QVDevCtlJ620_LoopBuffer.h"
#include "platform/clock/VirtualClock.h"

namespace qv {
namespace {

using Ring = QVDevCtlJ620_LoopBuffer;
using Page = QVDevCtlJ620_AutoBuffer;
// Exercises a ring of equal blocks and a growing page buffer, both passed between threads. On the
// ring a writer asks for a block, fills it and publishes it; a reader copies bytes out and
// consumes them in a separate step, or discards them unread. The page takes bytes by copy or in
// place until its stream is closed, then hands its allocation to the caller, who frees it. Table
// scenarios pin the edge cases one at a time. The stress test chains both: a ring writer, a ring
// reader that feeds the page, and the main thread waiting for the finished page.
constexpr uint32_t kForever = Ring::kNoTimeout;

// Writes one block of bytes counted on from *next and publishes n of them.
void WriteBlock(Ring& ring, uint8_t* next, uint32_t n, bool finished)
{
    // The counter belongs to the caller and wraps from 255 to 0, so stream contents stay
    // predictable over several calls. A failed ASSERT leaves just this helper, and the calling
    // scenario carries on.
    uint8_t* block = nullptr;
    ASSERT_EQ(ring.GetBlockPtrToWrite(&block, 1), 0u);
    for (uint32_t i = 0; i < n; ++i)
        block[i] = (*next)++;
    // n may be smaller than the block: only the first n bytes become readable, though the writer
    // was given a whole block.
    ASSERT_EQ(ring.EndWriteBlock(n, finished), 0u);
}

// One row of the scenario table. The name ends up in the gtest name, so it must be unique and made
// of letters, digits and underscores.
struct RingCase {
    const char* name;
    std::function<void()> run;
};

// Carries no state of its own; page scenarios run through it as well as ring scenarios.
class RingEdges : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingEdges, Holds) { GetParam().run(); }

// Each scenario builds its own buffers, so rows can be added, removed or reordered freely. The
// lambdas return void because ASSERT macros need that, and a failed ASSERT ends the scenario it is
// in.
const RingCase kRingCases[] = {
    {"EmptyRingAllocatesNothing",
     [] {
         Ring ring;
         // The block size is the product of the first two arguments and the third is the number of
         // blocks. A zero in either place gives a valid ring with no memory, not an error.
         EXPECT_EQ(ring.ResetBuffer(12, 0, 4), 0u);
         EXPECT_EQ(ring.m_pBufferStart, nullptr);
         EXPECT_EQ(ring.m_ulTotalSize, 0u);
         EXPECT_EQ(ring.ResetBuffer(12, 4, 0), 0u);
         EXPECT_EQ(ring.m_pBufferStart, nullptr);
         // A ring the 32-bit counters cannot describe is refused rather than wrapped.
         EXPECT_EQ(ring.ResetBuffer(0x10000, 0x100, 0x100), kQVErrArgument);
         // The refused size is 0x10000 x 0x100 x 0x100 = 2^32, one more than 32 bits can hold. The
         // refusal must leave nothing allocated.
         EXPECT_EQ(ring.m_pBufferStart, nullptr);
     }},
    {"ReadAcrossTheEndComesInStreamOrder",
     [] {
         Ring ring;
         ASSERT_EQ(ring.ResetBuffer(4, 2, 3), 0u); // blocks of 8, ring of 24
         uint8_t next = 0;
         for (int i = 0; i < 3; ++i)
             WriteBlock(ring, &next, 8, false);
         // Consuming 20 of the 24 bytes frees the first two blocks, while bytes 20 to 23 still
         // wait in the third.
         ASSERT_EQ(ring.FinishReadBuf(20), 0u); // the read position is 4 bytes before the end
         WriteBlock(ring, &next, 8, false);
         WriteBlock(ring, &next, 8, false);
         // The 16 bytes come in two pieces: 4 from the end of the ring (values 20 to 23), then 12
         // from its start (24 to 35). Four published bytes stay behind, and the stream is still
         // open.
         uint8_t out[16] = {};
         uint32_t got = 0;
         bool finished = true;
         ASSERT_EQ(ring.ReadBuffer(out, 16, &got, &finished, 1), 0u);
         EXPECT_EQ(got, 16u);
         EXPECT_FALSE(finished);
         for (uint8_t i = 0; i < 16; ++i)
             EXPECT_EQ(out[i], 20 + i) << int(i);
         // Reading does not consume: the same bytes again.
         uint8_t again[16] = {};
         ASSERT_EQ(ring.ReadBuffer(again, 16, &got, &finished, 1), 0u);
         EXPECT_EQ(0, std::memcmp(out, again, 16));
     }},
    {"ShortAndEmptyReadsAtTheEnd",
     [] {
         Ring ring;
         ASSERT_EQ(ring.ResetBuffer(4, 2, 3), 0u);
         uint8_t next = 0;
         // A 5-byte block that also closes the stream. With the stream closed, a read of 16 has
         // nothing more to wait for and returns the 5 bytes instead of timing out.
         WriteBlock(ring, &next, 5, true);
         uint8_t out[16] = {};
         uint32_t got = 0;
         bool finished = false;
         ASSERT_EQ(ring.ReadBuffer(out, 16, &got, &finished, 1), 0u);
         EXPECT_EQ(got, 5u);
         EXPECT_TRUE(finished);
         ASSERT_EQ(ring.FinishReadBuf(5), 0u);
         // Once the closed stream is used up, a read succeeds with zero bytes and the finished
         // flag. A reader must take that as the end, not as an error.
         ASSERT_EQ(ring.ReadBuffer(out, 16, &got, &finished, 1), 0u);
         EXPECT_EQ(got, 0u);
         EXPECT_TRUE(finished);
         // Consuming more than was published is refused.
         EXPECT_EQ(ring.FinishReadBuf(1), kQVErrArgument);
     }},
    {"FreeBeyondTheStreamStopsAtItsEnd",
     [] {
         Ring ring;
         ASSERT_EQ(ring.ResetBuffer(4, 2, 3), 0u);
         uint8_t next = 0;
         WriteBlock(ring, &next, 8, false);
         WriteBlock(ring, &next, 3, true);
         uint32_t freed = 0;
         bool finished = false;
         // 8 + 3 = 11 bytes are published, so a request for 100 discards 11 and reports that
         // count. Success with a smaller count is possible because the stream is closed.
         ASSERT_EQ(ring.FreeBuffer(100, &freed, &finished, 1), 0u);
         EXPECT_EQ(freed, 11u);
         EXPECT_TRUE(finished);
         // What was discarded is writable again; the unused rest of the short last block
         // stays out of use until the ring is reset for the next page.
         WriteBlock(ring, &next, 8, false);
         WriteBlock(ring, &next, 8, false);
         uint8_t* block = nullptr;
         // A timeout of 0 asks without waiting. Of the 24 bytes 16 are taken again and 5 are the
         // unused rest of the short block; the 3 left do not make a block of 8.
         EXPECT_EQ(ring.GetBlockPtrToWrite(&block, 0), kQVErrBufferWaitTimeout);
     }},
    {"TwoSecondTimeOutOnAnEmptyRing",
     [] {
         platform::ScopedVirtualClock clock;
         Ring ring;
         ASSERT_EQ(ring.ResetBuffer(4, 2, 3), 0u);
         uint8_t out[8];
         // The outputs start at values the call must overwrite, which shows that a timeout also
         // reports zero bytes and an unfinished stream.
         uint32_t got = 7;
         bool finished = true;
         const auto start = platform::Now();
         EXPECT_EQ(ring.ReadBuffer(out, 8, &got, &finished, 2), kQVErrBufferWaitTimeout);
         const int64_t waited = platform::ElapsedMs(start, platform::Now());
         // Timeouts are in seconds: 2 has to last longer than 2000 ms, with 100 ms of allowance
         // for the granularity of the wait.
         EXPECT_GT(waited, 2000);
         EXPECT_LE(waited, 2100);
         EXPECT_EQ(got, 0u);
         EXPECT_FALSE(finished);
         uint32_t freed = 7;
         EXPECT_EQ(ring.FreeBuffer(8, &freed, &finished, 2), kQVErrBufferWaitTimeout);
         EXPECT_EQ(freed, 0u);
     }},
    {"FullRingTimesOutWithoutABlock",
     [] {
         platform::ScopedVirtualClock clock;
         Ring ring;
         ASSERT_EQ(ring.ResetBuffer(4, 2, 1), 0u);
         uint8_t next = 0;
         WriteBlock(ring, &next, 8, false);
         // Starts as a non-null pointer so the check below proves that a timeout clears it; a
         // caller cannot go on with a stale block.
         uint8_t* block = reinterpret_cast<uint8_t*>(&next);
         EXPECT_EQ(ring.GetBlockPtrToWrite(&block, 2), kQVErrBufferWaitTimeout);
         EXPECT_EQ(block, nullptr);
     }},
    {"CancelReachesAWaitingWriterWithinOnePoll",
     [] {
         // Measured on the virtual clock, so a busy machine does not stretch the poll.
         platform::ScopedVirtualClock clock;
         Ring ring;
         ASSERT_EQ(ring.ResetBuffer(4, 2, 1), 0u);
         uint8_t next = 0;
         WriteBlock(ring, &next, 8, false);
         // Written by the canceller and read here after the wait, hence atomic.
         std::atomic<int64_t> cancelledAt{-1};
         std::thread canceller([&] {
             // This sleep runs in real time, whatever the virtual clock does, and gives the main
             // thread time to enter its wait.
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             // Stamped before the flag is set, so the measured span covers the whole delay from
             // cancelling to returning.
             cancelledAt = platform::Now().time_since_epoch().count();
             // Set as a bare flag, as another thread may: the poll still sees it.
             ring.m_bCanceled = true;
         });
         uint8_t* block = nullptr;
         EXPECT_EQ(ring.GetBlockPtrToWrite(&block, kForever), Ring::kErrCanceled);
         const int64_t returnedAt = platform::Now().time_since_epoch().count();
         // The thread refers to ring and cancelledAt by reference, so it has to end before they go
         // out of scope.
         canceller.join();
         // The difference is in raw clock ticks and the limit in nanoseconds, so the comparison
         // holds only while the platform clock counts nanoseconds.
         EXPECT_LE(returnedAt - cancelledAt.load(), std::chrono::nanoseconds(std::chrono::milliseconds(100)).count());
         EXPECT_TRUE(ring.m_bWriteCanceled);
         // Later waits return at once, without a poll.
         const auto again = platform::Now();
         EXPECT_EQ(ring.GetBlockPtrToWrite(&block, kForever), Ring::kErrCanceled);
         uint8_t out[4];
         uint32_t got = 0;
         bool finished = false;
         EXPECT_EQ(ring.ReadBuffer(out, 4, &got, &finished, kForever), Ring::kErrCanceled);
         EXPECT_TRUE(ring.m_bReadCanceled);
         EXPECT_EQ(platform::ElapsedMs(again, platform::Now()), 0);
     }},
    {"BadArguments",
     [] {
         Ring ring;
         // The ring is set up properly first, so that each refusal below comes from its one bad
         // argument.
         ASSERT_EQ(ring.ResetBuffer(4, 2, 3), 0u);
         uint8_t out[4];
         uint32_t got = 0;
         bool finished = false;
         EXPECT_EQ(ring.GetBlockPtrToWrite(nullptr, 1), kQVErrArgument);
         EXPECT_EQ(ring.ReadBuffer(nullptr, 4, &got, &finished, 1), kQVErrArgument);
         EXPECT_EQ(ring.ReadBuffer(out, 0, &got, &finished, 1), kQVErrArgument);
         EXPECT_EQ(ring.ReadBuffer(out, 4, nullptr, &finished, 1), kQVErrArgument);
         EXPECT_EQ(ring.FreeBuffer(0, &got, &finished, 1), kQVErrArgument);
         EXPECT_EQ(ring.FreeBuffer(4, &got, nullptr, 1), kQVErrArgument);
     }},
    {"PageHandedOverWithItsClosingByte",
     [] {
         // A page whose length is a multiple of 4096, zero included, is handed over with one extra
         // zero byte; other lengths stay as they are. So 8192 gives 8193 and 8191 stays 8191.
         struct {
             uint32_t size;
             uint32_t handed;
         } rows[] = {{8192, 8193}, {8191, 8191}, {0, 1}, {4096, 4097}};
         for (const auto& row : rows) {
             Page page;
             // The extra element keeps data() non-null for the empty page, as a null source is
             // refused even for zero bytes. For the three padded sizes it holds 1, so the closing
             // 0 cannot have been copied from here.
             std::vector<uint8_t> data(row.size + 1);
             std::iota(data.begin(), data.end(), uint8_t(1));
             // In two writes, the second closing the stream.
             ASSERT_EQ(page.WriteBuffer(data.data(), row.size / 2, false), 0u);
             EXPECT_FALSE(page.m_bFinished);
             ASSERT_EQ(page.WriteBuffer(data.data() + row.size / 2, row.size - row.size / 2, true), 0u);
             uint8_t* out = nullptr;
             uint32_t size = 0;
             ASSERT_EQ(page.OutputPtr(&out, &size), 0u);
             EXPECT_EQ(size, row.handed) << row.size;
             EXPECT_EQ(0, std::memcmp(out, data.data(), row.size));
             if (row.handed > row.size) {
                 EXPECT_EQ(out[row.size], 0);
             }
             // OutputPtr gives the allocation away: the caller frees it with free, and the page is
             // left empty with no buffer.
             std::free(out);
             EXPECT_EQ(page.m_ulSize, 0u);
             EXPECT_EQ(page.m_pBuffer, nullptr);
         }
     }},
    {"PageGrowsAndReservesKeepingItsBytes",
     [] {
         Page page;
         std::vector<uint8_t> data(300000);
         // The i / 251 term keeps the pattern from repeating every 256 bytes, so data moved to a
         // wrong offset shows up.
         for (size_t i = 0; i < data.size(); ++i)
             data[i] = uint8_t(i * 7 + i / 251);
         // Writes of odd sizes through several growths.
         size_t at = 0;
         // The sizes run 1, 4, 13, 40 and so on up to 29524, which adds up to 44281 bytes; the
         // next, 88573, would pass 100000 and ends the loop.
         for (uint32_t n = 1; at + n <= 100000; n = n * 3 + 1) {
             ASSERT_EQ(page.WriteBuffer(data.data() + at, n, false), 0u);
             at += n;
         }
         ASSERT_EQ(page.m_ulSize, at);
         EXPECT_EQ(0, std::memcmp(page.m_pBuffer, data.data(), at));
         // Room for the rest at once: what was written stays, and the rest lands in place.
         ASSERT_EQ(page.Reserve(data.size() + 1), 0u);
         EXPECT_EQ(0, std::memcmp(page.m_pBuffer, data.data(), at));
         const uint8_t* reserved = page.m_pBuffer;
         EXPECT_EQ(page.Reserve(10), 0u); // less than there is: nothing moves
         // Computed in 64 bits, as the sum would wrap to 0 in 32. The refusal leaves the existing
         // buffer in place.
         EXPECT_EQ(page.Reserve(uint64_t(UINT32_MAX) + 1), Page::kErrNoMemory);
         EXPECT_EQ(page.m_pBuffer, reserved);
         while (at < data.size()) {
             // The remaining 255719 bytes go in as 62 writes of 4093 and a last one of 1953, which
             // closes the stream.
             const uint32_t n = uint32_t(std::min<size_t>(4093, data.size() - at));
             ASSERT_EQ(page.WriteBuffer(data.data() + at, n, at + n == data.size()), 0u);
             at += n;
             EXPECT_EQ(page.m_pBuffer, reserved) << at;
         }
         uint8_t* out = nullptr;
         uint32_t size = 0;
         ASSERT_EQ(page.OutputPtr(&out, &size), 0u);
         // The buffer is handed over itself, not a copy. 300000 is not a multiple of 4096, so no
         // closing byte is added.
         EXPECT_EQ(out, reserved);
         ASSERT_EQ(size, data.size());
         EXPECT_EQ(0, std::memcmp(out, data.data(), size));
         std::free(out);
     }},
    {"ResetEmptiesTheBufferForTheNextPage",
     [] {
         Page page;
         std::vector<uint8_t> first(20000, 0xAB), second(4096);
         std::iota(second.begin(), second.end(), uint8_t(3));
         ASSERT_EQ(page.Reserve(1u << 20), 0u);
         ASSERT_EQ(page.WriteBuffer(first.data(), uint32_t(first.size()), true), 0u);
         // Cancelled on purpose after closing, so the reset has both flags to clear.
         page.Cancel();
         ASSERT_EQ(page.ResetBuffer(), 0u);
         EXPECT_EQ(page.m_pBuffer, nullptr); // released, reserved room included
         EXPECT_EQ(page.m_ulSize, 0u);
         EXPECT_FALSE(page.m_bFinished);
         EXPECT_FALSE(page.m_bCanceled);
         // The next page holds only its own bytes, with its closing byte.
         ASSERT_EQ(page.Reserve(second.size()), 0u);
         ASSERT_EQ(page.WriteBuffer(second.data(), uint32_t(second.size()), true), 0u);
         uint8_t* out = nullptr;
         uint32_t size = 0;
         ASSERT_EQ(page.OutputPtr(&out, &size), 0u);
         ASSERT_EQ(size, second.size() + 1);
         EXPECT_EQ(0, std::memcmp(out, second.data(), second.size()));
         EXPECT_EQ(out[second.size()], 0);
         std::free(out);
     }},
    {"BandsMadeInPlaceJoinTheStream",
     [] {
         Page page;
         std::vector<uint8_t> data(10000);
         std::iota(data.begin(), data.end(), uint8_t(11));
         // Room that is not taken adds nothing; a second band lands right after the first.
         uint8_t* at = nullptr;
         ASSERT_EQ(page.AppendSpace(6000, &at), 0u);
         std::memcpy(at, data.data(), 6000);
         // Takes only half of the 6000 bytes written. The other 3000 do not count, and the next
         // band overwrites them.
         ASSERT_EQ(page.EndAppend(3000, false), 0u);
         EXPECT_FALSE(page.m_bFinished);
         ASSERT_EQ(page.AppendSpace(7000, &at), 0u);
         // Compared with the buffer as it is now, since making room may have moved it; a pointer
         // from an earlier AppendSpace must not be kept.
         EXPECT_EQ(at, page.m_pBuffer + 3000);
         std::memcpy(at, data.data() + 3000, 7000);
         // More than there is room for is refused and takes nothing.
         EXPECT_EQ(page.EndAppend(UINT32_MAX, false), kQVErrArgument);
         EXPECT_EQ(page.m_ulSize, 3000u);
         EXPECT_EQ(page.AppendSpace(uint64_t(UINT32_MAX), &at), Page::kErrNoMemory);
         EXPECT_EQ(page.AppendSpace(1, nullptr), kQVErrArgument);
         // Succeeds after the refused calls, so they left the room from the earlier AppendSpace
         // usable. 3000 + 7000 = 10000 is no multiple of 4096, hence no closing byte.
         ASSERT_EQ(page.EndAppend(7000, true), 0u);
         uint8_t* out = nullptr;
         uint32_t size = 0;
         ASSERT_EQ(page.OutputPtr(&out, &size), 0u);
         ASSERT_EQ(size, data.size());
         EXPECT_EQ(0, std::memcmp(out, data.data(), size));
         std::free(out);
         // An empty band still gets a buffer to point into; a cancelled page gives no room.
         ASSERT_EQ(page.AppendSpace(0, &at), 0u);
         EXPECT_NE(at, nullptr);
         page.Cancel();
         EXPECT_EQ(page.AppendSpace(1, &at), Page::kErrCanceled);
     }},
    {"EmptyWriteOnlySetsTheFlag",
     [] {
         Page page;
         const uint8_t b = 7;
         ASSERT_EQ(page.WriteBuffer(&b, 1, false), 0u);
         ASSERT_EQ(page.WriteBuffer(&b, 0, true), 0u);
         EXPECT_TRUE(page.m_bFinished);
         EXPECT_EQ(page.m_ulSize, 1u);
         // The pointer is checked even when the count is zero, so a caller closing a stream
         // without data still passes a valid address.
         EXPECT_EQ(page.WriteBuffer(nullptr, 0, true), kQVErrArgument);
         uint8_t* out = nullptr;
         EXPECT_EQ(page.OutputPtr(nullptr, nullptr), kQVErrArgument);
         EXPECT_EQ(page.OutputPtr(&out, nullptr), kQVErrArgument);
     }},
    {"CancelledPageRefusesWritesAndHandOver",
     [] {
         Page page;
         std::thread canceller([&] {
             std::this_thread::sleep_for(std::chrono::milliseconds(30));
             page.Cancel();
         });
         uint8_t* out = nullptr;
         uint32_t size = 0;
         // OutputPtr has no timeout: on an open page it waits until the stream is closed or
         // cancelled. Here the cancel is what ends it.
         EXPECT_EQ(page.OutputPtr(&out, &size), Page::kErrCanceled);
         canceller.join();
         const uint8_t b = 1;
         EXPECT_EQ(page.WriteBuffer(&b, 1, true), Page::kErrCanceled);
         // Cancelling lasts until a reset, after which the same page takes writes again.
         page.ResetBuffer();
         EXPECT_EQ(page.WriteBuffer(&b, 1, true), 0u);
     }},
};

INSTANTIATE_TEST_SUITE_P(J620Buffers, RingEdges, ::testing::ValuesIn(kRingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer publishing blocks of counted bytes (some short, with skips at the front of the
// reads) and a reader checking them, copying and consuming in odd sizes, through a ring of
// three blocks; then the page buffer handed from one thread to another.
TEST(J620BuffersStress, WriterAndReaderAgreeOnEveryByte)
{
    Ring ring;
    // The ring holds 63 bytes. As 63 is no multiple of 256, a stale byte from the previous lap
    // differs from the one expected.
    ASSERT_EQ(ring.ResetBuffer(7, 3, 3), 0u); // blocks of 21 bytes
    constexpr uint32_t kBlocks = 4000;
    Page page;
    std::thread writer([&] {
        uint8_t next = 0;
        for (uint32_t i = 0; i < kBlocks; ++i) {
            uint8_t* block = nullptr;
            // The 10-second limit ends the thread if the reader stalls, instead of blocking the
            // join forever.
            if (ring.GetBlockPtrToWrite(&block, 10) != 0)
                return;
            const bool last = i + 1 == kBlocks;
            // The short last block makes the stream 3999 x 21 + 9 = 83988 bytes long.
            const uint32_t n = last ? 9 : 21;
            for (uint32_t k = 0; k < n; ++k)
                block[k] = next++;
            ring.EndWriteBlock(n, last);
        }
    });
    std::thread reader([&] {
        uint8_t expect = 0;
        uint64_t total = 0;
        std::vector<uint8_t> out(40);
        for (uint32_t round = 0;; ++round) {
            uint32_t got = 0;
            bool finished = false;
            // Runs from 1 to 40, the size of out, so reads start and stop at shifting places
            // within the 21-byte blocks.
            const uint32_t want = 1 + round % 40;
            if (ring.ReadBuffer(out.data(), want, &got, &finished, 10) != 0)
                break;
            // Consumes between 1 and got bytes, often fewer than were read; the rest comes again
            // in the next round. Zero is only for an empty read, where the modulo would divide by
            // zero.
            const uint32_t take = got == 0 ? 0 : 1 + (round % got);
            for (uint32_t k = 0; k < take; ++k)
                if (out[k] != uint8_t(expect + k)) {
                    ADD_FAILURE() << "byte " << total + k;
                    return;
                }
            ring.FinishReadBuf(take);
            expect = uint8_t(expect + take);
            total += take;
            page.WriteBuffer(out.data(), take, false);
            // Finished alone is not enough: while part of the read is unconsumed, another round
            // has to fetch it.
            if (finished && take == got)
                break;
        }
        EXPECT_EQ(total, uint64_t(kBlocks - 1) * 21 + 9);
        const uint8_t none = 0;
        // Closes the page without adding bytes, which releases the main thread from OutputPtr.
        page.WriteBuffer(&none, 0, true);
    });
    uint8_t* stream = nullptr;
    uint32_t size = 0;
    // Waits before the joins because the page is closed by the reader as its last step.
    ASSERT_EQ(page.OutputPtr(&stream, &size), 0u);
    writer.join();
    reader.join();
    const uint32_t expected = (kBlocks - 1) * 21 + 9;
    ASSERT_EQ(size, expected % 4096 == 0 ? expected + 1 : expected);
    for (uint32_t i = 0; i < expected; ++i)
        ASSERT_EQ(stream[i], uint8_t(i)) << i;
    std::free(stream);
}

} // namespace
} // namespace qv
