#include "ui/scan/ScanPreviewQueue.h"

namespace qv::ui {

// No device thread runs any more when the window goes (the shared lock may be gone too).
ScanPreviewQueue::~ScanPreviewQueue() = default;

void ScanPreviewQueue::push(std::unique_ptr<QVScanPreview> preview)
{
    if (!preview)
        return;
    std::lock_guard lock(m_lock());
    if (!m_accepting.load() || (preview->type == 2 && m_paperType == 0))
        return; // freed with the pointer
    m_queue.push_back(std::move(preview));
}

void ScanPreviewQueue::setAccepting(bool accepting, int paperType)
{
    std::lock_guard lock(m_lock());
    m_paperType = paperType;
    m_accepting.store(accepting);
}

size_t ScanPreviewQueue::drain(const std::function<void(QVScanPreview&)>& draw)
{
    std::lock_guard lock(m_lock());
    const size_t n = m_queue.size();
    for (size_t i = 0; i < n; ++i) {
        std::unique_ptr<QVScanPreview> record = std::move(m_queue.front());
        m_queue.pop_front();
        if (draw)
            draw(*record);
    }
    return n;
}

bool ScanPreviewQueue::empty() const
{
    std::lock_guard lock(m_lock());
    return m_queue.empty();
}

} // namespace qv::ui
