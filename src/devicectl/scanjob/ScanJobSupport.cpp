/*
 * Holds the job values shared by the threads as atomics, and the two helpers for queueing a page
 * and choosing a reading loop.
 */
#include "devicectl/scanjob/ScanJobSupport.h"

#include "core/services/MonitorBridge.h"
#include "devicectl/QVDevCtl.h"

namespace qv {

std::atomic<uint32_t> g_nPageCount{0};
std::atomic<int> g_nOCRCostTimesLogMode{0};
std::atomic<uint64_t> dwStartScan{0};
std::atomic<uint64_t> g_ui64ProcessTime_Scan{0};
std::atomic<uint64_t> dwStartImage{0};
std::atomic<uint64_t> g_ui64ProcessTime_Image{0};
std::atomic<uint64_t> dwStartOCR{0};

void QueuePageAnnounced(QVDevCtl* dev, QV_SCAN_IMAGE* page, size_t limit)
{
    bool used;
    {
        std::lock_guard<std::mutex> lock(*dev->m_pQueueMutex);
        used = dev->m_bPageQueueUsed;
    }
    // The queue mutex is already released here, so the image thread can remove pages during the
    // wait.
    if (used) {
        SendNotificationQueueToMonitor(FourCC("ssih"));
        dev->PageQueueWaitWhileAbove(limit);
    }
    dev->PageQueueAppend(page);
}

QVScanThreadEntry EscapeCodeScanThreadEntry(uint32_t systemVersion)
{
    // For example, 0x1026 masks to 0x20 and selects the in-memory loop; 0x1030 does not.
    return (systemVersion & 0xF0) == 0x20 ? &QVDevCtl::ScanPapers_Exclusive : &QVDevCtl::ScanPapers;
}

} // namespace qv
