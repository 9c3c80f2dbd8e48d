// The scan window's preview queue between a device thread and the window's ticks. Runs in
// the UI suite (AddressSanitizer: every record freed) and under ThreadSanitizer
// (scripts/test-tsan.sh).
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/scan/ScanPreviewQueue.h"

namespace qv::ui {
namespace {

std::unique_ptr<QVScanPreview> Preview(int type, size_t bytes = 16)
{
    auto p = std::make_unique<QVScanPreview>();
    p->data.assign(bytes, uint8_t(type));
    p->size = long(bytes);
    p->type = type;
    return p;
}

TEST(ScanPreviewQueue, AThreadPushingWhileTicksRunHasEachPreviewDrawnOnce)
{
    std::mutex lock;
    ScanPreviewQueue queue(lock);
    queue.setAccepting(true, 1);
    constexpr int kPreviews = 500;
    std::vector<int> drawn;
    std::atomic<bool> done{false};
    std::thread device([&] {
        for (int i = 0; i < kPreviews; ++i)
            queue.push(Preview(i)); // the order number rides in the type
        done = true;
    });
    for (;;) {
        const bool finished = done; // read before the tick: nothing comes after it
        queue.drain([&](QVScanPreview& p) { drawn.push_back(p.type); });
        if (queue.empty() && finished) // asked as the coordinator asks while a scan stops
            break;
    }
    device.join();
    ASSERT_EQ(drawn.size(), size_t(kPreviews));
    for (int i = 0; i < kPreviews; ++i)
        ASSERT_EQ(drawn[size_t(i)], i);
    // After the layout ended a late preview is freed, never drawn into the next job.
    queue.setAccepting(false, 1);
    queue.push(Preview(1));
    EXPECT_TRUE(queue.empty());
    // A page preview (type 2) of a scan without a paper type is dropped.
    queue.setAccepting(true, 0);
    queue.push(Preview(2));
    queue.push(Preview(1));
    EXPECT_EQ(queue.drain(nullptr), 1u);
    // Records still queued when the window goes are freed with it.
    queue.push(Preview(1, 4096));
    queue.push(Preview(3, 4096));
}

} // namespace
} // namespace qv::ui
