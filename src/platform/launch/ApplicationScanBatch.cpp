/*
 * Each thread counts its live batches and keeps one optional listing, filled on demand and dropped
 * by the last destructor.
 */
#include "platform/launch/ApplicationScanBatch.h"

#include <optional>

namespace qv::platform {
namespace {

struct BatchState {
    int depth = 0;
    std::optional<std::vector<ApplicationScanBatch::Entry>> listing;
};

thread_local BatchState t_batch;

} // namespace

ApplicationScanBatch::ApplicationScanBatch() { ++t_batch.depth; }

ApplicationScanBatch::~ApplicationScanBatch()
{
    if (--t_batch.depth == 0)
        t_batch.listing.reset();
}

const std::vector<ApplicationScanBatch::Entry>* ApplicationScanBatch::Listing(
    const std::function<std::vector<Entry>()>& list)
{
    if (t_batch.depth == 0)
        return nullptr;
    // An empty listing still counts as made, so list runs once per outermost batch.
    if (!t_batch.listing)
        t_batch.listing = list();
    return &*t_batch.listing;
}

} // namespace qv::platform
