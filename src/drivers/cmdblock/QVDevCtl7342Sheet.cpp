// The sheet cycle of the first-generation class: loading a sheet, starting the scan,
// reading its image data, the page length after the scan, the delay between sheets and
// the clean-up at the end of a job.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/LogTime.h"
#include "core/services/ScanControllerServices.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/cmdblock/PageImageBuffer.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "drivers/cmdblock/SenseMapping.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace cmdblock;

namespace {

// Serves as the size of the work buffer and as the length asked for in each read; the two must
// stay equal, or a read could run past the buffer.
constexpr uint32_t kReadChunk = 65536;
// A read the device answers with a sense that ends nothing is tried again, but only so
// often and so long in a row.
constexpr int kMaxDroppedReads = 100;
// Counted from the first dropped read of a row. Reaching either this limit or the count above is
// enough to give up.
constexpr int64_t kMaxDroppedReadMs = 20000;
// The longest a device may answer BUSY while a page is read, as long as the lamp may warm up.
constexpr int64_t kBusyLimitMs = 120000;

// Senses with these keys are looked up in the sense map. With other keys the read loop tests for
// the end of the page instead.
bool IsReadingSenseKey(uint8_t key) { return key == 0x03 || key == 0x04 || key == 0x05 || key == 0x0B; }

} // namespace

// *firstSheet stays true until a sheet has been fed, and it decides what an empty tray means:
// kQVErrNoPaper while no sheet has been loaded, but a normal end (0 with *paperEnd set) once one
// has.
QVResult QVDevCtl7342::DoLoadPaper(bool* firstSheet, bool* paperEnd)
{
    static constexpr const char* fn = "QVDevCtl7342::DoLoadPaper";
    FunctionTrace trace(fn);
    QVResult r = 0;
    // The status is asked only for later sheets; for the first one the feed command itself finds
    // out whether there is paper.
    if (!*firstSheet) {
        QV7342_HARDWARE_STATUS status;
        if ((r = GetHardwareStatus(&status)) != 0) {
            LogFailure(fn, r, "Getting hardware status failed");
            return r;
        }
        if (status.bPaperEnd) {
            *paperEnd = true;
            // Paper end may also hide a fault, so the sense is read as well. Only "no sense"
            // counts as a clean end; otherwise the error is returned with *paperEnd already set.
            r = GetProperError();
            if (r == kQVErrNoSense)
                return 0;
            LogFailure(fn, r, "Get proper error");
            return r;
        }
    }
    r = PaperControl(true);
    if (r == 0) {
        *firstSheet = false;
        return 0;
    }
    // Only a check condition has a sense that explains the refusal. Other failures are returned
    // below as they came.
    if (r == kQVErrCmdStatusNotGood && m_ucLastStatus == kStatusCheckCondition) {
        r = GetProperError();
        if (r == kQVErrNoPaper) {
            if (!*firstSheet) {
                *paperEnd = true;
                return 0;
            }
            return kQVErrNoPaper;
        }
        if (r != 0)
            LogFailure(fn, r, "Checking condition, and get proper error");
        return r;
    }
    LogFailure(fn, r, "PaperControl failed");
    return r;
}

QVResult QVDevCtl7342::DoStartScan()
{
    static constexpr const char* fn = "QVDevCtl7342::DoStartScan";
    FunctionTrace trace(fn);
    QVResult r = 0;
    // 1 is the front, 2 the back, 3 both. Another value sends no scan command and returns 0.
    switch (m_stProp.SCAN_FACE) {
    case 1:
        if ((r = Scan(kWindowFront)) != 0)
            LogFailure(fn, r, "Scanning front face failed");
        break;
    case 2:
        if ((r = Scan(kWindowBack)) != 0)
            LogFailure(fn, r, "Scanning back face failed");
        break;
    case 3:
        if ((r = Scan(kWindowBoth)) != 0)
            LogFailure(fn, r, "Scanning double faces failed");
        break;
    default: break;
    }
    return r;
}

// Collects one page in chunks. Each round asks whether data is ready, reads a chunk and appends
// it; the page is complete only when a read ends in a check condition whose sense has both EOM and
// ILI set. That exit alone hands out a block, which then belongs to the caller; on the others
// *front stays null and *frontSize 0. The two unnamed parameters are not written.
QVResult QVDevCtl7342::DoGetImageData(char** front, uint32_t* frontSize, char**, uint32_t*)
{
    static constexpr const char* fn = "QVDevCtl7342::DoGetImageData";
    FunctionTrace trace(fn);
    const uint8_t window = ReadingWindow();
    std::vector<uint8_t> work(kReadChunk);
    PageImageBuffer page(m_ullPageImageLimit);
    *front = nullptr;
    *frontSize = 0;
    if (!page.Allocated()) {
        LogFailure(fn, kQVErrGeneral, "No memory for the image data");
        return kQVErrGeneral;
    }
    int dropped = 0;
    auto droppedSince = platform::Now();
    // A device that keeps answering BUSY holds this thread and the device lock: the wait
    // ends when the user stops the scan or when the device stays busy too long.
    bool busy = false;
    auto busySince = platform::Now();
    bool stopped = false;
    // Returns true to try again after 1 ms, false to leave the loop. The stop is tested before the
    // time limit, so a stopped job is not reported as a busy device. The clock starts at the first
    // BUSY of a run.
    auto waitWhileBusy = [&]() {
        if (!busy) {
            busy = true;
            busySince = platform::Now();
        }
        if (m_bStopScan) {
            stopped = true;
            return false;
        }
        if (platform::ElapsedMs(busySince, platform::Now()) > kBusyLimitMs) {
            LogFailure(fn, kQVErrCmdStatusNotGood, "Device stays busy");
            return false;
        }
        platform::SleepMs(1);
        return true;
    };
    // Turns the buffer's answer into a result code: too much data is a transfer error, lack of
    // memory a general one. A code other than 0 ends the read loop.
    auto append = [&](uint32_t n) {
        switch (page.Add(work.data(), n)) {
        case PageImageBuffer::Append::kDone: return QVResult(0);
        case PageImageBuffer::Append::kTooLarge:
            LogFailure(fn, kQVErrImageTransfer, "Image data larger than the largest page");
            return kQVErrImageTransfer;
        case PageImageBuffer::Append::kNoMemory: break;
        }
        LogFailure(fn, kQVErrGeneral, "No memory for the image data");
        return kQVErrGeneral;
    };

    QVResult code = 0;
    bool ready = false;
    while (code == 0) {
        if (!ready) {
            const QVResult r = CheckImageDataIsReady(window, kReadChunk);
            if (r == kQVErrCmdStatusNotGood && m_ucLastStatus == kStatusBusy) {
                if (waitWhileBusy())
                    continue;
                code = r;
                break;
            }
            if (r != 0) {
                LogFailure(fn, r, "Image data is not ready");
                code = r;
                break;
            }
            // The check is not repeated before each chunk, only after a BUSY read. The busy clock
            // is left running here, so a device that reports ready but answers BUSY to the read
            // still meets the limit.
            ready = true;
        }
        uint32_t received = 0;
        const QVResult r = GetImageData(window, work.data(), kReadChunk, &received);
        if (r == 0) {
            code = append(received);
            // Only a good read clears this count; a BUSY between two dropped reads does not.
            dropped = 0;
            busy = false;
            continue;
        }
        if (r != kQVErrCmdStatusNotGood) {
            code = r;
            break;
        }
        if (m_ucLastStatus == kStatusBusy) {
            if (!waitWhileBusy()) {
                code = r;
                break;
            }
            ready = false;
            continue;
        }
        busy = false;
        if (m_ucLastStatus != kStatusCheckCondition) {
            code = r;
            break;
        }
        // Zeroed because the result of RequestSense is ignored: if nothing is filled in, key 0 is
        // no reading key and the end flags are clear, so the loop ends with
        // kQVErrCmdStatusNotGood.
        QV7342_SENSE sense{};
        (void)RequestSense(&sense);
        if (IsReadingSenseKey(sense.ucSenseKey)) {
            if (const SenseMapRow* row = FindSenseMapping(sense.ucSenseKey, sense.ucASC, sense.ucASCQ)) {
                char text[96];
                std::snprintf(text, sizeof text, "Reading stopped by sense %02X/%02X/%02X: %s", sense.ucSenseKey,
                              sense.ucASC, sense.ucASCQ, row->text ? row->text : "");
                LogFailure(fn, row->code, text);
                code = row->code;
                break;
            }
            // A combination without a meaning: drop this read and read again, within bounds.
            if (dropped++ == 0)
                droppedSince = platform::Now();
            // The 101st dropped read in a row ends the loop, or an earlier one that comes more
            // than 20 seconds after the first. The continue below then leaves the loop, because
            // code is no longer 0.
            if (dropped > kMaxDroppedReads ||
                platform::ElapsedMs(droppedSince, platform::Now()) > kMaxDroppedReadMs) {
                LogFailure(fn, kQVErrSenseUnknown, "Reading repeats without an end");
                code = kQVErrSenseUnknown;
            }
            continue;
        }
        // The last read fails by status yet carries data, so it is appended before the page is
        // released. A page of 150000 bytes takes two good reads of 65536 and a last one with
        // received at 18928.
        if (sense.bEOM && sense.bILI) {
            if ((code = append(received)) != 0)
                break;
            *frontSize = page.Size();
            *front = page.Release();
            return 0;
        }
        code = kQVErrCmdStatusNotGood;
    }
    // Stopped by the user while the device was busy: no page and no error; the reading
    // loop sees the stop and ends the job.
    if (stopped)
        return 0;

    // Error exit: the caller receives no data (the page block is freed with it).
    QVResult r = DoCheckReturnError(code);
    if (r != 0)
        LogFailure(fn, r, "Checking error failed");
    // These four results already name the cause. For others the hardware status may give a better
    // one; an open ADF is tested first and wins over a double feed. If the query fails, r stays as
    // it is.
    if (r != kQVErrPaperJam && r != kQVErrCoverOpen && r != kQVErrDoubleFeed && r != kQVErrDataNotEnough) {
        QV7342_HARDWARE_STATUS status{};
        if (GetHardwareStatus(&status) == 0) {
            if (status.bADFOpen) {
                r = kQVErrCoverOpen;
                LogFailure(fn, r, "Hardware status is ADF condition");
            } else if (status.bDoubleFeed) {
                r = kQVErrDoubleFeed;
                LogFailure(fn, r, "Hardware status is double feed checking");
            }
        }
    }
    return r;
}

// The first sheet decides for the whole job where the page length comes from: the image data
// information for business card and automatic size, the paper length command for the rest. The
// choice is kept in m_bChangeJPEGHeight because SetSimilarSize may replace the page code it was
// made from.
QVResult QVDevCtl7342::DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info)
{
    static constexpr const char* fn = "QVDevCtl7342::DoAdjustmentAfterPageScan";
    FunctionTrace trace(fn);
    const uint8_t window = ReadingWindow();
    const char* infoText = window == kWindowFront ? "Scan front face or double faces, and getting image data failed"
                                                  : "Scan back face, and getting image data failed";
    QVResult r = 0;
    if (firstSheet) {
        const uint32_t code = m_stProp.PAGES_SIZE_CODE;
        m_bChangeJPEGHeight = code == kPageBizCard || code == kPageAuto;
        if (m_bChangeJPEGHeight) {
            if ((r = GetImageDataInfo(window, info)) != 0) {
                LogFailure(fn, r, infoText);
                return r;
            }
            // Lines divided by lines per inch: 3300 at 300 gives 11.0 inches. A resolution of 0
            // skips the step and avoids the division.
            if (m_stProp.SCAN_RES_Y != 0)
                SetSimilarSize(double(info->ulPageLength) / m_stProp.SCAN_RES_Y);
        }
    } else if (m_bChangeJPEGHeight) {
        if ((r = GetImageDataInfo(window, info)) != 0) {
            LogFailure(fn, r, infoText);
            return r;
        }
    }
    if (!m_bChangeJPEGHeight) {
        uint16_t length = 0;
        if ((r = GetPaperLength(window, &length)) != 0) {
            LogFailure(fn, r, window == kWindowFront ? "Scan front face or double faces, and getting paper length failed"
                                                     : "Scan back face, and getting paper length fails");
            return r;
        }
        info->ulPageLength = length;
    }
    return 0;
}

void QVDevCtl7342::SetSimilarSize(double lengthInches)
{
    uint32_t code = 0, length = 0;
    // Without a similar size, the page code and the window stay unchanged.
    if (!SimilarSizeForLength(m_stProp.PAGES_SIZE_CODE, lengthInches, &code, &length))
        return;
    // Later steps see the size found here instead of the one selected; DoScanDelay, for one,
    // chooses by this code.
    m_stProp.PAGES_SIZE_CODE = code;
    m_stWindowInfo.ulLength = m_stWindowInfo.ulPaperLength = length;
}

// Spaces the sheets by a deadline counted from *startUs, in microseconds. Small page sizes and
// resolutions without a wait return at once and leave *startUs alone.
QVResult QVDevCtl7342::DoScanDelay(bool firstSheet, uint64_t* startUs)
{
    FunctionTrace trace("QVDevCtl7342::DoScanDelay");
    const uint32_t code = m_stProp.PAGES_SIZE_CODE;
    if (code == kPageA6 || code == kPagePostcard || code == kPageBizCard || code == kPageBizCardLying)
        return 0;
    uint64_t waitMs = 0;
    switch (m_stProp.SCAN_RES_X) {
    case 150: waitMs = firstSheet ? 5000 : 3500; break;
    case 200: waitMs = firstSheet ? 7000 : 0; break;
    case 300: waitMs = firstSheet ? 10000 : 0; break;
    default: break;
    }
    if (waitMs == 0)
        return 0;
    // The next start is the deadline, not the time of waking, so delays do not add up. With a
    // start of 1000000 and a wait of 3500 ms the deadline is 4500000; at 4000000 the pause is
    // 500000. Testing deadline > now also keeps the unsigned difference from wrapping.
    const uint64_t deadline = *startUs + waitMs * 1000;
    const uint64_t now = getCurrentTimes();
    // The scanner's pace between sheets; a stop or the job's end cuts it short.
    if (deadline > now)
        PauseUnlessStopped(std::chrono::microseconds(deadline - now));
    *startUs = deadline;
    return 0;
}

QVResult QVDevCtl7342::DoClearDeviceDataBuf(bool afterError)
{
    FunctionTrace trace("QVDevCtl7342::DoClearDeviceDataBuf");
    // After an error the device's data is cancelled whatever the hardware type or stop flag; after
    // a normal end there is nothing to cancel.
    if (afterError)
        return CancelReadImageData();
    if (!m_bStopScan)
        return 0;
    // The controller service's hardware type is preferred; the member stands in when there is no
    // service. Types 0 to 2 and 10 to 13 get no cancel command after a stop.
    const uint8_t type = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : m_ucHardWareType;
    if (type <= 2 || (type >= 10 && type <= 13))
        return 0;
    return CancelReadImageData();
}

} // namespace qv
