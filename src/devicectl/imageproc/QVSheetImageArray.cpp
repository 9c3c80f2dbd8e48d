// The sheet array and its counters under one mutex.
#include "devicectl/imageproc/QVSheetImageArray.h"

#include "core/files/BackgroundDelete.h"

namespace qv {

// The crop position block belongs to the record and goes with it; the files on disk stay unless
// deleteFiles is set.
void ReleasePageImage(QV_CROP_IMAGE* image, bool deleteFiles)
{
    if (!image)
        return;
    if (deleteFiles)
        for (const auto* url : {&image->urlIMFRImage, &image->urlCardImage, &image->urlExtra}) {
            std::filesystem::path doomed = *url;
            DeleteFileInBackground(doomed);
        }
    delete image->pCropPos;
    delete image;
}

// The page lists hold raw pointers that the sheet owns, so a record must not be in two lists or be
// freed elsewhere. Files are left on disk.
QV_SHEET_IMG::~QV_SHEET_IMG()
{
    for (auto* list : {&arrFacePageImg, &arrBackPageImg})
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            ReleasePageImage(*it, false);
    delete pFaceCropPos;
    delete pBackCropPos;
}

// The index is read under the same lock as the push, so it is this sheet's own; a later Insert,
// Remove or Clear may shift it.
size_t QVSheetImageArray::Append(std::shared_ptr<QV_SHEET_IMG> sheet)
{
    std::lock_guard lock(m_mutex);
    m_sheets.push_back(std::move(sheet));
    return m_sheets.size() - 1;
}

// Gives null past the end. The caller shares ownership, so the sheet outlives its removal from the
// array.
std::shared_ptr<QV_SHEET_IMG> QVSheetImageArray::At(size_t index) const
{
    std::lock_guard lock(m_mutex);
    return index < m_sheets.size() ? m_sheets[index] : nullptr;
}

size_t QVSheetImageArray::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_sheets.size();
}

void QVSheetImageArray::Clear()
{
    // Declared before the lock and so destroyed after it: the sheets are freed with the mutex
    // already released. The counters are not reset.
    std::vector<std::shared_ptr<QV_SHEET_IMG>> gone;
    std::lock_guard lock(m_mutex);
    gone.swap(m_sheets);
}

// An index past the end appends: 5 in an array of 3 puts the sheet at 3.
void QVSheetImageArray::Insert(size_t index, std::shared_ptr<QV_SHEET_IMG> sheet)
{
    std::lock_guard lock(m_mutex);
    if (index >= m_sheets.size())
        m_sheets.push_back(std::move(sheet));
    else
        m_sheets.insert(m_sheets.begin() + std::ptrdiff_t(index), std::move(sheet));
}

// Hands the sheet to the caller, or null past the end. Later sheets move down by one and the
// counters stay as they are.
std::shared_ptr<QV_SHEET_IMG> QVSheetImageArray::Remove(size_t index)
{
    std::lock_guard lock(m_mutex);
    if (index >= m_sheets.size())
        return nullptr;
    std::shared_ptr<QV_SHEET_IMG> sheet = std::move(m_sheets[index]);
    m_sheets.erase(m_sheets.begin() + std::ptrdiff_t(index));
    return sheet;
}

// Both counters rise under one lock, so no other thread can change either between the two steps.
void QVSheetImageArray::SheetProcessed()
{
    std::lock_guard lock(m_mutex);
    ++m_uiScannedPaperCount;
    ++m_nLastestScanCount;
}

void QVSheetImageArray::AddScannedPaper()
{
    std::lock_guard lock(m_mutex);
    ++m_uiScannedPaperCount;
}

uint32_t QVSheetImageArray::ScannedPaperCount() const
{
    std::lock_guard lock(m_mutex);
    return m_uiScannedPaperCount;
}

int32_t QVSheetImageArray::LatestScanCount() const
{
    std::lock_guard lock(m_mutex);
    return m_nLastestScanCount;
}

void QVSheetImageArray::ResetScannedPaperCount()
{
    std::lock_guard lock(m_mutex);
    m_uiScannedPaperCount = 0;
}

void QVSheetImageArray::ResetLatestScanCount()
{
    std::lock_guard lock(m_mutex);
    m_nLastestScanCount = 0;
}

void QVSheetImageArray::SetLatestScanCount(int32_t count)
{
    std::lock_guard lock(m_mutex);
    m_nLastestScanCount = count;
}

void QVSheetImageArray::AddLatestScan()
{
    std::lock_guard lock(m_mutex);
    ++m_nLastestScanCount;
}

// Stops at 0, so a drop without a counted scan does no harm to the index sums built on this count.
void QVSheetImageArray::DropLatestScan()
{
    std::lock_guard lock(m_mutex);
    if (m_nLastestScanCount > 0)
        --m_nLastestScanCount;
}

} // namespace qv
