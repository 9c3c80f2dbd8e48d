// The shared trace ring file, which the support tool maps too and may leave in any state:
// the bytes become the ring's header and records (an input of the file's size is the
// whole file; a shorter one gives the header's first words and the records from the
// newest-record offset on, wrapping at the ring's end), then a record is appended, the
// ring is walked as the dump walks it, and dumped. Nothing may read or write outside the
// mapping, and every walk ends.
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "FuzzLog.h"
#include "core/log/EventLog.h"
#include "core/log/TraceDump.h"
#include "core/log/TraceRing.h"

namespace {

void Fill(uint8_t* base, const uint8_t* data, size_t size)
{
    if (size >= kTrcRingFileSize) {
        std::memcpy(base, data, kTrcRingFileSize);
        return;
    }
    std::memset(base, 0, kTrcRingFileSize);
    const size_t head = std::min<size_t>(size, 12);
    std::memcpy(base, data, head);
    uint32_t first = 0;
    std::memcpy(&first, base + kTrcHdrFirstByte, 4);
    uint32_t at = first >= kTrcRingStart && first <= kTrcRingEnd ? first : kTrcRingStart;
    for (size_t i = head; i < size; ++i) {
        base[at] = data[i];
        at = at == kTrcRingEnd ? kTrcRingStart : at + 1;
    }
}

// The dump's walk, bounded as the dump bounds it.
void Walk(const uint8_t* base)
{
    uint32_t total = 0;
    uint16_t contiguous = 0;
    for (const uint8_t* rec = TraceLogDataPop(nullptr, &contiguous); rec; rec = TraceLogDataPop(rec, &contiguous)) {
        if (rec < base + kTrcRingStart || rec + contiguous > base + kTrcRingFileSize)
            std::abort();
        uint16_t len = 0;
        std::memcpy(&len, rec, 2);
        if (contiguous > len || total + len > kTrcRingSize)
            break;
        total += len;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qv::fuzz::StartFuzzLog();
    strTrcOutTo = 1; // dumps go to a file only
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* base = TraceRingBase();
    if (!TraceRingLock())
        std::abort();
    Fill(base, data, size);
    Walk(base);
    TraceRingUnlock();

    WriteTraceLog(0x601, 5, "fuzz\n", "appended");
    if (!TraceRingLock())
        std::abort();
    Walk(base);
    Fill(base, data, size);
    TraceRingUnlock();
    DumpTraceRing(3, 20000, std::string(), EventLogForDumps());
    return 0;
}
