// The kT300's pipelined reading loop on USB (automatic page size): each pass feeds the
// next sheet first and only then writes the page read in the previous pass, so the feed
// overlaps the host's work. A failed feed keeps its code in loadResult and in
// m_ulLoadPaperResult (the multi-document crop reads it) while the page in hand is still
// written and queued; the job ends with that code afterwards.
#include "core/log/Log.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/scanjob/QVkT300ScanJob.h"
#include "devicectl/scanjob/ScanJobLog.h"

namespace qv {

void QVkT300ScanJob::RunMultiScan()
{
    m_fn = "QVDevCtl::ScanPapers_kT300_MultiScan";
    m_sheetNo = 0;
    if (Begin())
        EndJob(MultiPasses());
    m_dev->m_bScanning = false;
    JobTraceLog(m_fn, "Exit Function");
}

QVResult QVkT300ScanJob::MultiPasses()
{
    bool pending = false;
    QVResult loadResult = 0;
    // A step that ends the job while a feed has failed ends it with the feed's code.
    auto endWith = [&](QVResult code) { return loadResult != 0 ? loadResult : code; };
    auto dropPending = [&] {
        if (pending) {
            m_buf.Free();
            ReleaseImageMutex();
            pending = false;
        }
    };
    for (;;) {
        uint64_t passStart = getCurrentTimes();
        if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
            JobConsoleLog(__LINE__, m_fn, err, "Error return to monitor");
            if (!m_firstSheet) {
                dropPending();
                return err;
            }
        }
        if (m_firstSheet)
            SendNotificationQueueToMonitor(FourCC("sssc"));
        loadResult = m_loader->DoLoadPaperEx(&m_firstSheet, &m_paperEnd, nullptr, 0, nullptr, nullptr);
        if (loadResult != 0) {
            JobConsoleLog(__LINE__, m_fn, loadResult, "Can not loading paper");
            m_dev->m_ulLoadPaperResult = loadResult;
        }

        bool readNow = true;
        if (pending) {
            pending = false;
            if (QVResult r = OutputPage(); r != 0)
                return endWith(r);
            if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
                JobConsoleLog(__LINE__, m_fn, err, "Error return to monitor");
                return endWith(err);
            }
            if (m_continueFeeding == 0) {
                AppendEndRecord();
                return endWith(0);
            }
            if (m_paperEnd || m_ops->A3Flag()) {
                bool readNext = false;
                if (QVResult r = WaitForSheet(&readNext); r != 0)
                    return endWith(r);
                if (m_paperEnd) {
                    AppendEndRecord();
                    return endWith(0);
                }
                // The sheet found is fed by the next pass, without a delay.
                readNow = false;
            } else {
                m_dev->DoScanDelay(m_sheetNo == 1, &passStart);
            }
        }
        if (!readNow)
            continue;

        if (loadResult != 0)
            return loadResult;
        SendNotificationQueueToMonitor(FourCC("LoPa"));
        if (QVResult r = m_dev->DoStartScan(); r != 0) {
            JobConsoleLog(__LINE__, m_fn, r, "Can not start to scan");
            return r;
        }
        bool stopped = false;
        if (QVResult r = ReadSheet(m_sheetNo == 0, &stopped); r != 0 || stopped)
            return r;
        ++m_sheetNo;
        ApplyA3Rule();
        // The page waits in memory, with the image mutex held, until the next feed.
        pending = true;
    }
}

} // namespace qv
