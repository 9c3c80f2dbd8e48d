// The J3960 class's paper feeding and page reading: the paper-end check that waits until
// the previous sheet has left the device, the two next-sheet steps (the second judges a
// multi-fed sheet for a carrier sheet), the end of the device's wait for a further sheet,
// the feeder check and the page-length adjustment. The reader is the J860 family's with
// this family's extra sense, BUSY pause and no-edge verdict.
#include <cstdio>

#include "core/services/LogMode.h"
#include "devicectl/QVDevCtlCommandLog.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/cmdblock/J3960Codec.h"
#include "drivers/cmdblock/PageGeometry.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "platform/clock/Clock.h"

namespace qv {

using namespace cmdblock;

namespace {

// LoadPaper is the path both next-sheet steps take: it waits for the previous sheet, reads the
// hardware status, settles a multi-feed and only then feeds. A command that ends in CHECK
// CONDITION is not yet a failure here, because GetProperError fetches the sense and that decides
// between waiting on, the end of the paper and a real error. State passes from sheet to sheet
// through the caller's firstSheet and paperEnd flags and, for the kT300's length adjustment,
// through m_bChangeJPEGHeight. After a failed read, ReaderSenseCode and ReaderFailureVerdict
// supply more exact codes.
constexpr int64_t kPaperEndLimitMs = 120000;
// At this pace the 120 s limit allows about 600 checks at most.
constexpr int64_t kPaperEndPollMs = 200;
constexpr uint8_t kHwKT300 = 32;
constexpr int32_t kToleratedMultiFeedDetail = 0x55;
constexpr int32_t kNoEdgeDetail = 0x50;

// The format must hold exactly one int conversion. The markers LoadPaper passes fit into the 80
// characters even with the longest int; snprintf would cut a longer text.
void DeviceLogText(const char* format, int number)
{
    char line[80];
    std::snprintf(line, sizeof line, format, number);
    LOG_VALUE value;
    value.text = line;
    QVDevCtlCommandLog::WriteToDeviceLog(value, QVDevCtlCommandLog::kText);
}

} // namespace

QVResult QVDevCtlJ3960::EndPaperCheck()
{
    static constexpr const char* fn = "QVDeviceCtlJ3960::EndPaperCheck";
    FunctionTrace trace(fn);
    Transaction t;
    t.function = fn;
    t.logName = "Paper End Check";
    t.cdb.bytes = {0xF1, 0x09, 0, 0, 0, 0, 0, 0, 0, 0};
    t.cdb.length = 10;
    t.statusFailText = "Receive status byte failed";
    // CHECK CONDITION is the device's "not yet"; the caller judges the sense.
    t.consoleOnNotGood = false;
    return Run(t);
}

// The wait of the next-sheet steps: 0 once the sheet has left (or the device has nothing
// to report), the check's code after more than 120 s of "not yet".
QVResult QVDevCtlJ3960::WaitPaperLeft(const char* fn)
{
    const auto start = platform::Now();
    for (;;) {
        const QVResult r = EndPaperCheck();
        if (r == 0)
            return 0;
        // Only a not-good status with CHECK CONDITION can mean "not yet". Any other failure ends
        // the wait at once with the check's own code.
        if (r != kQVErrCmdStatusNotGood || m_ucLastStatus != kStatusCheckCondition) {
            LogFailureIn(kSourceJ3960, fn, r, "The EndPaperCheck() function returns an error");
            return r;
        }
        platform::SleepMs(kPaperEndPollMs);
        // Tested after the pause and before the sense is fetched, so a wait that runs out returns
        // the not-good code of the last check and not a sense code.
        if (platform::ElapsedMs(start, platform::Now()) > kPaperEndLimitMs) {
            LogFailureIn(kSourceJ3960, fn, r, "Paper End Check and time is more than 120000");
            return r;
        }
        const QVResult p = GetProperError();
        if (p == kQVErrNotReady)
            continue;
        // This comes back as kQVErrNoSense and not as 0: LoadPaper accepts it like a finished
        // wait, while DoEndPaperCheck passes it on to its caller.
        if (p == kQVErrNoSense)
            return kQVErrNoSense;
        LogFailureIn(kSourceJ3960, fn, p, "The EndPaperCheck() function returns an error");
        return p;
    }
}

QVResult QVDevCtlJ3960::DoEndPaperCheck(bool* paperEnd)
{
    static constexpr const char* fn = "QVDevCtlJ3960::DoEndPaperCheck";
    FunctionTrace trace(fn);
    // Once the paper is known to have ended, no command is sent. The flag is only read here;
    // LoadPaper sets it.
    if (*paperEnd)
        return 0;
    return WaitPaperLeft(fn);
}

// Passing false and null pointers leaves out the carrier-sheet step and the scan markers, so a
// pending multi-feed is reported only after the next feed or at the end of the paper.
QVResult QVDevCtlJ3960::DoLoadPaper(bool* firstSheet, bool* paperEnd)
{
    return LoadPaper("QVDevCtlJ3960::DoLoadPaper", false, firstSheet, paperEnd, true, nullptr, 0, nullptr, nullptr);
}

// The kT300 skips the paper-end wait on this path, though not in DoLoadPaper.
QVResult QVDevCtlJ3960::DoLoadPaperEx(bool* firstSheet, bool* paperEnd, char* frontData, long frontSize,
                                      bool* carrierSheet, int* carrierKind)
{
    return LoadPaper("QVDevCtlJ3960::DoLoadPaper", true, firstSheet, paperEnd, m_ucHardWareType != kHwKT300, frontData,
                     frontSize, carrierSheet, carrierKind);
}

// On entry *firstSheet tells whether there is a previous sheet to wait for and judge; a successful
// feed clears it. For later sheets, running out of paper is the normal end and is reported through
// *paperEnd, not as an error.
QVResult QVDevCtlJ3960::LoadPaper(const char* fn, bool ex, bool* firstSheet, bool* paperEnd, bool waitPaperEnd,
                                  char* frontData, long frontSize, bool* carrierSheet, int* carrierKind)
{
    FunctionTrace trace(fn);
    // Stays false if the wait fails, and turns true once the wait is over or was not needed.
    m_bPaperEndChecked = false;
    if (waitPaperEnd && !*firstSheet) {
        const QVResult r = WaitPaperLeft(fn);
        if (r != 0 && r != kQVErrNoSense)
            return r;
    }
    m_bPaperEndChecked = true;
    bool multi = false;
    // Reads multi by reference at the time of the call, so a multi-feed found on the previous
    // sheet is held back until the feed or the paper end is settled.
    auto verdict = [&] {
        if (!multi)
            return QVResult(0);
        LogFailureIn(kSourceJ3960, fn, kQVJobErrMultiFeed, "Multi feed checkout");
        return kQVJobErrMultiFeed;
    };
    if (!*firstSheet) {
        QV3960_HARDWARE_STATUS status;
        if (const QVResult r = GetHardwareStatus(&status); r != 0) {
            LogFailureIn(kSourceJ3960, fn, r, "Getting hardware status failed");
            return r;
        }
        // All three conditions must hold; a multi-feed with any other detail code leaves multi
        // false and is not reported from here.
        multi = m_stProp.MIXEDPAPERSIZE_SUPPORT == 2 && status.bMultiFeed &&
                status.slDetailCode == kToleratedMultiFeedDetail;
        // Comes before the carrier-sheet step and the feed, so neither runs once the last sheet is
        // through.
        if (status.bPaperEnd) {
            *paperEnd = true;
            const QVResult p = GetProperError();
            if (p == 0)
                return 0;
            if (p == kQVErrNoSense)
                return verdict();
            LogFailureIn(kSourceJ3960, fn, p, "EJECT the paper after scan end");
            return p;
        }
    }
    // Finding a carrier sheet does not clear multi: the next sheet is fed and the result is still
    // kQVJobErrMultiFeed, with *carrierSheet true to tell this from a real multi-feed.
    if (ex && frontData && carrierSheet && carrierKind && frontSize > 0 && m_stProp.MIXEDPAPERSIZE_SUPPORT == 2 && multi) {
        DoJudgeCarrierSheetForUSSensor(frontData, frontSize, carrierSheet, carrierKind);
        if (!*carrierSheet) {
            // The sheet was a real multi-feed: nothing more is fed.
            *firstSheet = false;
            return verdict();
        }
    }
    // The end marker shows the count of the sheet just done and the begin marker raises it: after
    // sheet 1 the log gets EndScan(1), then BeginScan(2). The count moves only while the command
    // log is on, and before the feed, so a failed feed is counted too.
    if (ex && CommandLogOn()) {
        if (!*firstSheet)
            DeviceLogText("===================== EndScan(%d) =====================", int(g_nPageCount.load()));
        DeviceLogText("===================== BeginScan(%d) =====================", int(++g_nPageCount));
    }
    const QVResult f = PaperControl(true);
    if (f == 0) {
        *firstSheet = false;
        return verdict();
    }
    if (f != kQVErrCmdStatusNotGood) {
        LogFailureIn(kSourceJ3960, fn, f, "PaperControl failed");
        return f;
    }
    // Without CHECK CONDITION no sense is requested, and the plain not-good code goes back.
    if (m_ucLastStatus != kStatusCheckCondition)
        return f;
    const QVResult p = GetProperError();
    if (p == 0)
        return 0;
    // An empty feeder is an error only when no sheet has been fed yet; later it closes the job,
    // with a pending multi-feed still reported.
    if (p == kQVErrNoPaper) {
        if (*firstSheet)
            return kQVErrNoPaper;
        *paperEnd = true;
        return verdict();
    }
    LogFailureIn(kSourceJ3960, fn, p, "Status not good, and last status is checking condition");
    return p;
}

QVResult QVDevCtlJ3960::DoEndWaitingScan()
{
    static constexpr const char* fn = "QVDevCtlJ3960::DoEndWaitingScan";
    FunctionTrace trace(fn);
    DiagExchange d;
    d.function = fn;
    d.logName = "End Waiting Scan";
    d.params = MakeDiagParams("END WAITING SCAN");
    d.outFailText = "Sending parameter list to device failed";
    d.status1FailText = "Receiving status byte for 1st command failed";
    d.endTimeEntry = false;
    return RunDiag(d);
}

// Only whether the status can be read matters at this step; its fields are not looked at. The
// result then comes from the 7342 check.
QVResult QVDevCtlJ3960::DoADFCheck()
{
    static constexpr const char* fn = "QVDevCtlJ3960::DoADFCheck";
    FunctionTrace trace(fn);
    QV3960_HARDWARE_STATUS status;
    QVResult r = GetHardwareStatus(&status);
    if (r != 0) {
        LogFailureIn(kSourceJ3960, fn, r, "Getting hardware status failed");
        return r;
    }
    if ((r = QVDevCtl7342::DoADFCheck()) != 0)
        LogFailureIn(kSourceJ3960, fn, r, "(7342) Checking ADF failed");
    return r;
}

// Reports success without sending a command.
QVResult QVDevCtlJ3960::DoTryLampOn()
{
    FunctionTrace trace("QVDeviceCtlJ3960::DoTryLampOn");
    return 0;
}

// Sense key 0x03 is SCSI's medium error. Both values must match; for any other sense the 0 means
// that this family adds no code of its own.
QVResult QVDevCtlJ3960::ReaderSenseCode(const QV7342_SENSE& sense) const
{
    return sense.ucSenseKey == 0x03 && sense.ucASCQ == 0x31 ? kQVErrNotEnableToScan : 0;
}

QVResult QVDevCtlJ3960::ReaderFailureVerdict(QVResult mapped)
{
    static constexpr const char* fn = "QVDevCtlJ3960::DoGetImageData";
    // These four codes are exact enough and cost no status query here. For the others an open ADF
    // is tested before a multi-feed, so with both set the verdict is kQVErrCoverOpen.
    if (mapped != kQVErrPaperJam && mapped != kQVErrCoverOpen && mapped != kQVErrDoubleFeed &&
        mapped != kQVErrDataNotEnough) {
        QV3960_HARDWARE_STATUS status;
        (void)GetHardwareStatus(&status);
        if (status.bADFOpen) {
            mapped = kQVErrCoverOpen;
            LogFailureIn(kSourceJ3960, fn, mapped, "Hardware status is ADF condition");
        } else if (status.bMultiFeed) {
            mapped = kQVErrDoubleFeed;
            LogFailureIn(kSourceJ3960, fn, mapped, "Hardware status is multi feed");
        }
    }
    // The block above does not produce a paper jam, so at most one status query is made per call.
    // A jam stays a jam if this query fails or the detail code differs.
    if (mapped == kQVErrPaperJam && m_usProductID == kProductKT300) {
        QV3960_HARDWARE_STATUS status;
        if (GetHardwareStatus(&status) == 0 && status.slDetailCode == kNoEdgeDetail) {
            mapped = kQVErrNoDocumentEdge;
            LogFailureIn(kSourceJ3960, fn, mapped, "Hardware status is not edge exsit");
        }
    }
    return mapped;
}

QVResult QVDevCtlJ3960::DoAdjustmentAfterPageScan(bool firstSheet, QV_IMAGEDATA_INFO* info)
{
    if (!IsKT300())
        return QVDevCtlJ840::DoAdjustmentAfterPageScan(firstSheet, info);
    static constexpr const char* fn = "QVDevCtlJ3960::DoAdjustmentAfterPageScan";
    FunctionTrace trace(fn);
    const uint8_t face = m_stProp.SCAN_FACE;
    // Faces 1 and 3 are measured on the front window, any other value on the back.
    const uint8_t window = face == 1 || face == 3 ? kWindowFront : kWindowBack;
    const bool frontWindow = window == kWindowFront;
    // A reference, so the assignment further down changes the setting itself and later pages see
    // it.
    uint32_t& code = m_stProp.PAGES_SIZE_CODE;
    // Any vertical resolution other than 600 is treated as 300.
    const double res = m_stProp.SCAN_RES_Y == 600 ? 600.0 : 300.0;
    uint32_t cardWidth = 0, cardWindow = 0;
    KT300PageSize(kPageBizCard, m_stProp.SCAN_RES_X, 0, 0, &cardWidth, &cardWindow);
    QVResult r = 0;
    if (firstSheet) {
        // Decided on the first sheet and kept for the rest of the job, so the first sheet must
        // pass through here with firstSheet true before later ones. Card and automatic sizes take
        // the full image data information; other sizes only have their length read.
        m_bChangeJPEGHeight = code == kPageBizCard || code == kPageAuto || code == kPageAutoLong;
        if (m_bChangeJPEGHeight) {
            if ((r = GetImageDataInfo(window, info)) != 0) {
                LogFailureIn(kSourceJ3960, fn, r,
                             frontWindow ? "Only front face or doubles faces, and getting image data information failed"
                                         : "Back face, and getting image data information failed");
                return r;
            }
            if (code == kPageBizCard)
                CardToItsSize(res, cardWindow, info);
        }
    } else if (m_bChangeJPEGHeight) {
        if ((r = GetImageDataInfo(window, info)) != 0) {
            LogFailureIn(kSourceJ3960, fn, r,
                         frontWindow ? "Front face or double faces, and getting image data information failed"
                                     : "Only back face, and getting image data information failed");
            return r;
        }
        // Later sheets may also carry the lying-card code; it is put back to kPageBizCard so that
        // both are sized alike. CardToItsSize has to follow GetImageDataInfo because it works on
        // the information just read.
        if (code == kPageBizCard || code == kPageBizCardLying) {
            code = kPageBizCard;
            CardToItsSize(res, cardWindow, info);
        }
    }
    // For the remaining sizes only ulPageLength is written, and the other fields of info stay as
    // the caller passed them.
    if (!m_bChangeJPEGHeight) {
        uint16_t length = 0;
        if ((r = GetPaperLength(window, &length)) != 0) {
            LogFailureIn(kSourceJ3960, fn, r,
                         frontWindow ? "Front face or double faces, and getting paper length failed"
                                     : "Only back face, and getting paper length failed");
            return r;
        }
        info->ulPageLength = length;
    }
    return 0;
}

} // namespace qv
