// The page processing of the portable scanners that read one face per pass from a slot
// (the kT300 and the J2180 family). A document in a carrier sheet larger than the feed is
// read in two passes, one half each: depending on the page-combining setting each half
// becomes a page of its own, or the first half waits in the scan job controller until the
// second arrives and the two are united. The half state spans two sheets (the
// controller's scan flag and the class's first-half side); the clean-up operations drop a
// kept first half when a job ends before its second half came. Image thread, except the
// clean-up (reading or main thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "devicectl/QVDevCtl.h"

namespace qv {

// One simplex page: decode, the half bookkeeping, the class's pre-processing and the
// framework's single-face step; firstHalfSide is the class's side of the held half.
QVResult ProcessPortableSheetPage(QVDevCtl& dev, QV_IMAGE_PARAMS* p, bool firstPage, int32_t* firstHalfSide);
// A stopped scan: the pending first half and its sheet are dropped, and the flag.
void DropPendingA3HalfWhenStopScan(QVDevCtl& dev, std::atomic<bool>& pending);
// A failed job: its last sheet is dropped when it is a pending first half; the flag is cleared.
void DropLastA3FirstHalf(QVDevCtl& dev, std::atomic<bool>& pending);

} // namespace qv
