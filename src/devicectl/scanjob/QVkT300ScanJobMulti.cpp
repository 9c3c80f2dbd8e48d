// The kT300's pipelined reading loops (automatic page size): each pass feeds (USB) or
// starts (Wi-Fi) the next sheet first and only then writes the page read in the previous
// pass, so the device's work overlaps the host's. A failed next-sheet step keeps its code
// in loadResult and in m_ulLoadPaperResult (the multi-document crop reads it) while the
// page in hand is still written and queued; the job ends with that code afterwards.
#include "core/log/Log.h"
#include "core/services/MonitorBridge.h"
#include "devicectl/scanjob/QVkT300ScanJob.h"
#include "devicectl/scanjob/ScanJobLog.h"
#include "platform/clock/Clock.h"

namespace qv {

void QVkT300ScanJob::RunMultiScan()
{
    m_fn = m_feeder ? "QVDevCtl::ScanPapers_J2180i_MultiScan"
           : m_wifi ? "QVDevCtl::ScanPapers_kT300Wifi_MultiScan"
                    : "QVDevCtl::ScanPapers_kT300_MultiScan";
    m_multi = true;
    m_sheetNo = 0;
    if (Begin()) {
        const QVResult b = m_wifi ? WifiMultiPasses() : MultiPasses();
        m_feeder ? EndJ2180Job(b) : EndJob(b);
    }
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
    const char* errorText = m_feeder ? "Error returns to monitor" : "Error return to monitor";
    for (;;) {
        uint64_t passStart = getCurrentTimes();
        if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
            JobConsoleLog(__LINE__, m_fn, err, errorText);
            if (!m_firstSheet) {
                dropPending();
                return err;
            }
        }
        if (m_firstSheet) {
            SendNotificationQueueToMonitor(FourCC("sssc"));
            if (m_feeder)
                m_firstSheet = false;
        }
        if (m_feeder) {
            loadResult = FeedNextSheet();
        } else {
            loadResult = m_loader->DoLoadPaperEx(&m_firstSheet, &m_paperEnd, nullptr, 0, nullptr, nullptr);
            if (loadResult != 0) {
                JobConsoleLog(__LINE__, m_fn, loadResult, "Can not loading paper");
                m_dev->m_ulLoadPaperResult = loadResult;
            }
        }

        bool readNow = true;
        if (pending) {
            pending = false;
            if (QVResult r = OutputPage(); r != 0)
                return endWith(r);
            if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
                JobConsoleLog(__LINE__, m_fn, err, errorText);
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

// The wait of the pipelined Wi-Fi loop: as WaitForSheet, with the Wi-Fi class's sheet query.
QVResult QVkT300ScanJob::WaitForWifiSheet(bool* needStart)
{
    m_paperEnd = false;
    for (QVResult end = 0;;) {
        if (WaitEnds(&end))
            return end;
        bool button = false;
        if (QVResult r = m_wifiKT300->NeedLoadPaper(needStart, &button); r != 0) {
            JobConsoleLog(__LINE__, m_fn, r, "NeedLoadPaper failed");
            return r;
        }
        if (button && !m_buttonSeen) {
            SendNotificationQueueToMonitor(FourCC("baip"));
            m_buttonSeen = true;
        }
        if (*needStart && !m_ops->A3Flag() && !m_buttonSeen)
            return 0;
        platform::SleepMs(100);
    }
}

// Over Wi-Fi the next-sheet step is the start of the sheet itself, made only when the
// scanner reported a further sheet at its slot.
QVResult QVkT300ScanJob::WifiMultiPasses()
{
    bool pending = false;
    QVResult loadResult = 0;
    auto endWith = [&](QVResult code) { return loadResult != 0 ? loadResult : code; };
    for (;;) {
        uint64_t passStart = getCurrentTimes();
        if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
            JobConsoleLog(__LINE__, m_fn, err, "Error return to monitor");
            if (!m_firstSheet) {
                if (pending) {
                    m_buf.Free();
                    ReleaseImageMutex();
                }
                return err;
            }
        }
        if (m_firstSheet)
            SendNotificationQueueToMonitor(FourCC("sssc"));
        bool started = false;
        loadResult = 0;
        if (m_needStart) {
            if (QVResult s = m_dev->DoStartScan(); s == 0) {
                started = m_wifiStarted = true;
            } else {
                JobConsoleLog(__LINE__, m_fn, s, "Can not start to scan");
                QVResult r = CheckError(s);
                if (r == 0)
                    r = s; // a failed start never reads as one that worked
                if (r == kQVErrNoPaper && m_sheetNo != 0) {
                    loadResult = 0; // the feeder is empty: the normal end of the paper
                } else if (r == kQVErrNoPaper) {
                    loadResult = r;
                } else {
                    loadResult = r;
                    m_dev->m_ulLoadPaperResult = r;
                }
            }
        }
        m_needStart = false;

        if (pending) {
            pending = false;
            m_a3Pair = m_ops->A3Flag() && started;
            const QVResult w = OutputPage();
            m_a3Pair = false;
            if (w != 0)
                return endWith(w);
            if (QVResult err = m_dev->m_ulImageProcessError; err != 0) {
                JobConsoleLog(__LINE__, m_fn, err, "Error return to monitor");
                return endWith(err);
            }
            if (m_continueFeeding == 0 && !started) {
                AppendEndRecord();
                return endWith(0);
            }
            if (!started && (loadResult == 0 || m_ops->A3Flag())) {
                if (QVResult r = WaitForWifiSheet(&m_needStart); r != 0)
                    return endWith(r);
                if (m_paperEnd) {
                    AppendEndRecord();
                    return endWith(0);
                }
                continue; // the next pass starts the sheet found
            }
            if (!started) {
                AppendEndRecord();
                return endWith(0);
            }
            m_dev->DoScanDelay(m_sheetNo == 1, &passStart);
        }

        if (loadResult != 0)
            return loadResult;
        SendNotificationQueueToMonitor(FourCC("LoPa"));
        bool stopped = false;
        if (QVResult r = ReadSheet(m_sheetNo == 0, &stopped); r != 0 || stopped)
            return r;
        ++m_sheetNo;
        ApplyA3Rule();
        m_firstSheet = false;
        pending = true;
    }
}

} // namespace qv
