// The scan job controller's sheet array with the counters that go with it. The reading
// thread appends sheets while the image thread reads them and counts processed sheets,
// so the array and the counters share one mutex. A sheet is held shared: one taken from
// At stays good for as long as its taker holds it, even when another thread removes it
// from the array or clears the array meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "devicectl/imageproc/QVImageProcRecords.h"

namespace qv {

class QVSheetImageArray {
public:
    // Reading thread: adds a sheet at the end; answers its index.
    size_t Append(std::shared_ptr<QV_SHEET_IMG> sheet);
    // Any thread: the sheet at index, or null.
    std::shared_ptr<QV_SHEET_IMG> At(size_t index) const;
    size_t Count() const;
    // Main thread, between jobs: drops every sheet.
    void Clear();
    // Reading thread: places a sheet at index (a later scan of the job goes before the
    // sheets after it), appended when the array holds no more than index sheets.
    void Insert(size_t index, std::shared_ptr<QV_SHEET_IMG> sheet);
    // Any thread: takes the sheet at index out of the array; null outside it.
    std::shared_ptr<QV_SHEET_IMG> Remove(size_t index);

    // Image thread: one more sheet went through (m_uiScannedPaperCount and
    // m_nLastestScanCount move together). This is the job's one count of the batch's
    // sheets: a resumed job moves its start index on by it, so every family's image
    // processing and the controller's held pages count here.
    void SheetProcessed();
    // Image thread: only the shown sheet count (the kT300's per-document count).
    void AddScannedPaper();
    // Image thread: only the job's sheet count (a kT300 carrier half kept for its pair);
    // any thread: one sheet fewer (a kept half dropped).
    void AddLatestScan();
    void DropLatestScan();
    uint32_t ScannedPaperCount() const;
    // Main thread: a new job counts its sheets from zero.
    void ResetScannedPaperCount();
    int32_t LatestScanCount() const;
    // Main thread: a new batch starts counting from zero.
    void ResetLatestScanCount();
    // Main thread, between batches: the batch's sheets so far.
    void SetLatestScanCount(int32_t count);

    // m_bLastDoubleScan: polled by the main thread.
    std::atomic<bool> m_bLastDoubleScan{false};

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<QV_SHEET_IMG>> m_sheets; // guarded by m_mutex
    uint32_t m_uiScannedPaperCount = 0;                  // guarded by m_mutex
    int32_t m_nLastestScanCount = 0;                     // guarded by m_mutex
};

} // namespace qv
