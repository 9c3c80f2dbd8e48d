// The HW400's page threads. The scanning thread reads the page in transfers, shades each
// transfer at once and widens its lines to the raw window; the middle-image threads run
// the correction stages band by band; the imaging thread writes the JPEG stream. A thread
// that fails stores its code as the job's error and cancels every buffer so nobody waits
// on it; the stop flag ends them all between units of work.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/LogTime.h"
#include "drivers/cmdblock/CmdBlockTrace.h"
#include "drivers/overhead/QVDevCtlW730.h"
#include "drivers/overhead/W730StageDiagnostics.h"

namespace qv {

using namespace cmdblock;
using namespace overhead;

namespace {

constexpr QVResult kNoPaper = 0xD0040006;
constexpr QVResult kNoMemory = 9;
constexpr QVResult kCancelled = QVDevCtlJ620_LoopBuffer::kErrCanceled;
// The lamp-off answer that asks to be asked again, and how long that may go on: past the
// longest class time of a page.
constexpr uint8_t kLampAskAgain = 0x80;
constexpr int64_t kLampPollMs = 100, kLampPollLimitMs = 10000;

// The length is passed separately because callers need other values than the window's:
// MiddleImgThread gives one less the context already used, and the imaging thread gives 0 for the
// raw side.
_larch_image_info ImageInfo(const W730_WINDOW_INFO& w, uint32_t length)
{
    _larch_image_info i;
    i.byImageComposition = w.ucImageComposition;
    i.wXResolution = w.uiXRes;
    i.wYResolution = w.uiYRes;
    i.dwWidth = w.ulWidth;
    i.dwLength = length;
    i.dwULX = w.ulULX;
    i.dwULY = w.ulULY;
    i.dwPaperWidth = w.ulPaperWidth;
    i.dwPaperLength = w.ulPaperLength;
    i.byBitPerPixel = 8;
    i.dwBytePerLine = w.ulBytesPerLine;
    i.dwSkipLine = w.ulSkipLine;
    // The same skip in bytes: 108 lines of 17496 bytes are 1889568.
    i.dwBytePerSkipLine = w.ulSkipLine * w.ulBytesPerLine;
    return i;
}

} // namespace

// Centres lines of t pixels in lines of w pixels. The gaps beside the image repeat its edge
// pixels, and the outermost h columns are black. With t = 100, w = 140 and a horizontal maximum of
// 0.9, d = 20, e = 14, g = 6 and h = 5: columns 0 to 4 are black, 5 to 19 repeat the first pixel,
// 20 to 119 hold the image, 120 to 134 repeat the last pixel and 135 to 139 are black.
void QVDevCtlW730::ConvTrueImgToVirtualImg(const uint8_t* src, uint8_t* dst, uint32_t t, uint32_t w,
                                           uint32_t lines) const
{
    // The subtraction is unsigned, so w must not be smaller than t. ScanningThread calls this only
    // when the raw window is the wider one.
    const uint32_t d = (w - t) >> 1;
    const int64_t e = (int64_t(w) - int64_t((t + 15) & ~15u)) / 2;
    const double c = w * 0.5 - 0.5;
    const int64_t g = int64_t(c + m_FirmImage.m_fImgCorrectionHorizontalMax * (0 - c));
    const uint32_t h = uint32_t(std::max<int64_t>(std::min(g, e) - 1, 0));
    for (uint32_t y = 0; y < lines; ++y) {
        const uint8_t* s = src + size_t(y) * t * 3;
        uint8_t* o = dst + size_t(y) * w * 3;
        std::memset(o, 0, size_t(h) * 3);
        std::memset(o + size_t(w - h) * 3, 0, size_t(h) * 3);
        uint32_t at = h;
        if (h < d) {
            for (; at < d; ++at)
                std::memcpy(o + size_t(at) * 3, s, 3);
        }
        std::memcpy(o + size_t(at) * 3, s, size_t(t) * 3);
        at += t;
        for (; at < w - h; ++at)
            std::memcpy(o + size_t(at) * 3, s + size_t(t - 1) * 3, 3);
    }
}

// Decides what a check condition after a read means. A return of 0 lets the scan go on, with *end
// for the end of the page and *repeat for reading again, and any other value ends the thread.
QVResult QVDevCtlW730::ReadSenseVerdict(bool* end, bool* repeat, uint32_t* bytes, uint32_t requested)
{
    static constexpr const char* fn = "QVDevCtlW730::ScanningThread";
    W730_SENSE s;
    if (const QVResult r = RequestSense(&s); r != 0)
        return r;
    *repeat = false;
    switch (s.ucSenseKey) {
    case 0x0:
        *end = s.bILI;
        // The information field holds the bytes that were not delivered: of 60000 requested with
        // 20000 left over, 40000 arrived. The minimum keeps a larger residue from wrapping below
        // zero.
        if (s.bValid && s.bILI)
            *bytes = requested - std::min(requested, s.ulInformation);
        return 0;
    case 0x1: case 0x2: case 0x6: case 0x7: case 0x8: case 0x9: case 0xA: case 0xC: case 0xD: case 0xE:
        return 2;
    default: break;
    }
    if (s.ucSenseKey == 0x3 && s.ucASCQ == 0x13) {
        *repeat = true;
        return 0;
    }
    const W730SenseRow& row = W730SenseLookup(s.ucSenseKey, s.ucASC, s.ucASCQ);
    if (row.code == 0xD004001A) { // not a coded condition: the data are an ordinary chunk
        *end = false;
        return 0;
    }
    LogFailure(fn, row.code, row.text);
    return row.code;
}

// Common way out for a scan that cannot go on. With checkDevice the device's own error takes
// precedence over r, and if there is none the result of CancelScan does. A requested stop can thus
// end with 0, and then no job error is stored. The buffers are cancelled in each case.
QVResult QVDevCtlW730::ScanningThreadFailed(QVResult r, bool checkDevice)
{
    if (checkDevice) {
        const QVResult checked = DoCheckReturnError(r);
        if (checked != 0) {
            LogFailure("QVDevCtlW730::ScanningThread", checked, "Checking error failed");
            CancelScan();
            r = checked;
        } else {
            r = CancelScan();
        }
    }
    CancelReadImageData(true);
    if (r != 0)
        m_ulImageProcessError = r;
    return r;
}

// Sets up the window, starts the scan and then moves the page chunk by chunk into the first ring.
// A chunk is read, shaded in place, widened if needed and committed. The line count n stays 0
// until the page end is known, and the last commit is cut to it.
QVResult QVDevCtlW730::ScanningThread()
{
    static constexpr const char* fn = "QVDevCtlW730::ScanningThread";
    using Diagnostics = W730StageDiagnostics;
    Diagnostics::BeginPage();
    m_FirmImage.m_dwLeaveLineNum[0] = m_FirmImage.m_dwLeaveLineNum[1] = 0;
    m_stADFImageInfo = {};
    const W730_WINDOW_INFO raw = m_stRawWindowInfo[0];
    QVResult r = ModeSelectOverScan();
    if (r == 0)
        r = SetWindow(&raw, 0);
    if (r != 0)
        return ScanningThreadFailed(r, false);

    // The device delivers at most t pixels a line, while the raw window may be wider. Lines of p
    // pixels are read, and those narrower than w are widened before they enter the ring.
    const uint32_t t = uint32_t(raw.uiXRes) * kW730MaxWidth1200 / 1200;
    const uint32_t w = raw.ulWidth;
    const uint32_t p = std::min(t, w);
    const bool widen = w > t;
    if ((r = Scan(0)) != 0)
        return ScanningThreadFailed(r, false);
    Camera_SendKavikCameraCmd(CMD_CAMERA_CAPTURE_PAUSE_TIMER, false);

    const uint32_t l = raw.uiDMALines, b = raw.ulBytesPerLine;
    const uint32_t x = l * p * 3;
    // Counted in raw window lines of b bytes, even when the device lines are narrower. The
    // subtraction at the end of the loop has to use the same unit.
    uint64_t remaining = uint64_t(raw.ulLength) * b;
    uint64_t chunk = uint64_t(l) * b;
    bool finished = m_stProp.SCAN_FACE == 2;
    uint32_t pageLine = 0, n = 0;
    uint8_t* block = nullptr;
    QVDevCtlJ620_LoopBuffer& ring = m_pstForMiddleImgLoopBuf[0][0];
    while (remaining > 0) {
        if (m_bStopScanThreads)
            return ScanningThreadFailed(0, true);
        const bool lastChunk = remaining <= chunk;
        if (lastChunk)
            chunk = remaining;
        // A block is kept across busy answers and repeated reads. A new one is requested only
        // after the last was committed.
        if (!block) {
            r = ring.GetBlockPtrToWrite(&block, QVDevCtlJ620_LoopBuffer::kNoTimeout);
            if (r == kCancelled)
                return ScanningThreadFailed(0, true);
            if (r != 0) {
                LogFailure(fn, r, "hFrontBackBuf[0].GetBlockPtrToWrite failed");
                FirmImage::ImageEvtLog(0, 1296, 6, r);
                return ScanningThreadFailed(r, true);
            }
        }
        r = CheckImageDataIsReady(0, x);
        if (r == kQVErrCmdStatusNotGood && m_ucLastStatus == kStatusBusy) {
            platform::SleepMs(1);
            continue;
        }
        if (r != 0)
            return ScanningThreadFailed(r, true);
        // Narrow lines go to the work area first, since widening writes its result into the ring
        // block.
        uint8_t* into = widen ? m_WorkArea.data() : block;
        uint32_t got = 0;
        bool end = false;
        r = GetImageData(0, into, x, &got);
        if (r == kQVErrCmdStatusNotGood && m_ucLastStatus == kStatusBusy)
            continue;
        if (r == kQVErrCmdStatusNotGood && m_ucLastStatus == kStatusCheckCondition) {
            bool repeat = false;
            if ((r = ReadSenseVerdict(&end, &repeat, &got, x)) != 0)
                return ScanningThreadFailed(r, true);
            if (repeat)
                continue;
        } else if (r != 0) {
            return ScanningThreadFailed(r, true);
        } else if (got < x) {
            // The scanner ends a page early only through the sense residue: a read cut short
            // with good status lost bytes in the transfer, and the page's lines would slip.
            LogFailure(fn, kQVErrCmdDataLength, "Not enough data to get");
            return ScanningThreadFailed(kQVErrCmdDataLength, true);
        }
        // Counts whole lines only, and a partial line at the end is left out.
        const uint32_t lines = got / (p * 3);
        if (lines > 0) {
            _R7QIMG im;
            im.pbyImage = into;
            im.nWidth = int32_t(p);
            im.nHeight = int32_t(lines);
            im.nBytesPerLine = int32_t(p * 3);
            im.nXResolution = raw.uiXRes;
            im.nYResolution = raw.uiYRes;
            const size_t bytes = size_t(lines) * p * 3;
            Diagnostics::Append(Diagnostics::Stage::kDevice, into, bytes, p);
            const uint64_t started = Diagnostics::TimingOn() ? getCurrentTimes() : 0;
            // Shading works on the lines as the device sent them, p pixels wide, so it has to come
            // before the widening. The page line tells it where the chunk lies.
            m_FirmImage.W730Shading(0, &im, 1, int32_t(pageLine), 0, true, true, nullptr);
            if (Diagnostics::TimingOn())
                Diagnostics::AddTime(Diagnostics::Stage::kShading, getCurrentTimes() - started);
            Diagnostics::Append(Diagnostics::Stage::kShading, into, bytes, p);
            if (widen)
                ConvTrueImgToVirtualImg(into, block, p, w, lines);
        }
        const uint32_t chunkLines = widen ? lines : got / b;
        if (end || lastChunk) {
            n = chunkLines + pageLine;
            // 2 marks a page the scanner ended before the window was full, and 0 a page that
            // filled it.
            const uint16_t endType = end && !lastChunk ? 2 : 0;
            QV_IMAGEDATA_INFO info{};
            if (GetImageDataInfo(0, &info) != 0) {
                LogFailure(fn, 1, "Scan front face or double faces, and getting image data failed");
                return ScanningThreadFailed(1, true);
            }
            const uint32_t reported = info.ulPageLength ? info.ulPageLength : info.ulInfo2;
            // The scanner's own count, in the low 16 bits, can shorten the page but not lengthen
            // it: 3000 lines read and 2900 reported give 2900. A count of 0 is ignored.
            if (reported > 0 && (reported & 0xFFFF) < n)
                n = reported & 0xFFFF;
            uint32_t n2 = n;
            if (endType == 2 && m_FirmImage.m_FirmImage.m_byOverScanMode) {
                double f = 1.0, unused = 1.0;
                GetSrcMagnificationSub(&f, &unused);
                // On an early end in over-scan mode the paper counts as 10 lines shorter, scaled
                // by the front magnification. With factor 1 an image of 2900 lines has 2890 lines
                // of paper, and GetPaperLength notices the difference.
                n2 = n - std::min<uint32_t>(n, uint32_t(std::ceil(10 * f)));
            }
            m_stADFImageInfo.bfEndPaper = endType == 2;
            m_stADFImageInfo.wImageLength[0] = m_stADFImageInfo.wImageLength[1] = uint16_t(n);
            m_stADFImageInfo.wPaperLength[0] = m_stADFImageInfo.wPaperLength[1] = uint16_t(n2);
        }
        uint32_t commit = 0;
        if (!finished) {
            if (n != 0 && n == raw.ulLength) {
                commit = chunkLines;
                finished = lastChunk;
            } else if (n != 0 && ((pageLine < n && n <= pageLine + l) || end)) {
                commit = n > pageLine ? n - pageLine : 0;
                finished = true;
                remaining = 0;
            } else {
                commit = chunkLines;
                finished = lastChunk;
            }
        }
        commit = std::min(commit, chunkLines);
        // The block is handed over even when empty if the page is finished, because the readers of
        // the ring learn the end from this call.
        if (commit > 0 || finished) {
            Diagnostics::Append(Diagnostics::Stage::kVirtualImg, block, size_t(commit) * ring.m_ulBPL, w);
            ring.EndWriteBlock(commit * ring.m_ulBPL, finished);
            block = nullptr;
        }
        if (remaining == 0 || finished)
            break;
        const uint64_t consumed = widen ? uint64_t(lines) * b : got;
        remaining = remaining > consumed ? remaining - consumed : 0;
        pageLine += l;
        if (end)
            break;
    }
    // The page ended without a single line, which is reported as no paper.
    if (n == 0) {
        LogText(3, fn, "LarchFirmScan::Larch_ScanningThread (No paper)");
        CancelReadImageData(true);
        m_ulImageProcessError = kNoPaper;
        return kNoPaper;
    }
    return 0;
}

// The scan's result is not used here because failures are already in m_ulImageProcessError. The
// lamp wait and the IR LED follow in either case.
void QVDevCtlW730::ScanningThreadFunc()
{
    ScanningThread();
    // The lamp goes off after the page; the IR LED comes back on once it has. Asked every
    // 100 ms for at most 10 s, so a scanner that keeps asking to be asked cannot hold the job.
    const auto start = platform::Now();
    uint8_t answer[6] = {};
    while (DoGetTimeFromLampOff(answer) == 0 && answer[0] == kLampAskAgain &&
           platform::ElapsedMs(start, platform::Now()) < kLampPollLimitMs)
        platform::SleepMs(kLampPollMs);
    // The last answer is kept, whether the lamp went off, the call failed or the time ran out.
    std::memcpy(m_byLampOffTime, answer, sizeof answer);
    DoSendChangeIRLED(true);
}

// Runs one correction stage over the page. Stage 0 reads the ring ScanningThread fills and writes
// the next, and stage 1 reads that one and writes the ring of the imaging thread. Sides other than
// 0 have nothing to do.
QVResult QVDevCtlW730::MiddleImgThread(int side, int stage)
{
    if (side != 0)
        return 0;
    FirmImageW730& f = m_FirmImage;
    // The second stage's band leaves room for its context above and below, then is cut to a
    // multiple of 8. With 8 context lines, 90 - 16 = 74 becomes 72.
    uint32_t bandLines = stage == 0 ? 200 : uint32_t(std::max(0, 90 - 2 * f.m_nMidMaxImgPlus[1]));
    bandLines &= ~7u;
    QVDevCtlJ620_LoopBuffer& in = m_pstForMiddleImgLoopBuf[stage][side];
    QVDevCtlJ620_LoopBuffer& out = stage == 0 ? m_pstForMiddleImgLoopBuf[1][side] : m_SepImageBuf[side];
    const W730_WINDOW_INFO& raw = m_stRawWindowInfo[side];
    const uint32_t pageLines = raw.ulLength;
    // The lines this stage's input holds for a page the scanner does not end early: the
    // raw window, less the first stage's context at both ends for the second.
    const uint32_t dropped = stage == 0 ? 0 : 2 * uint32_t(std::max(0, f.m_nMidMaxImgPlus[0]));
    _larch_image_info rawInfo = ImageInfo(raw, pageLines - std::min(pageLines, dropped));
    _larch_image_info pageInfo = ImageInfo(m_stWindowInfo, m_stWindowInfo.ulLength);
    // Holds what one band leaves for the next. It has to outlive the loop together with carried
    // and counter.
    std::vector<char> carry(m_SepImageBuf[0].m_ulBlockSize);
    int32_t carried = 0, counter = 0;
    uint32_t done = 0;
    for (bool first = true;; first = false) {
        if (m_bStopScanThreads) {
            CancelReadImageData(true);
            return 0;
        }
        const uint32_t lines = std::min(bandLines, pageLines - std::min(pageLines, done));
        const bool last = done + lines >= pageLines;
        _larch_image_info band = rawInfo;
        band.dwLength = lines;
        const int rc = f.ExecMiddleImageProc(side, &in, &rawInfo, &m_stParaFromEEPROM, &out, &band, &m_stControlPara,
                                             &pageInfo, last, first, &counter, stage, nullptr, carry.data(), &carried);
        if (rc == 0) {
            // Progress comes from the counter the stage keeps and not from the band height. The
            // cap at pageLines keeps the unsigned subtractions above from wrapping.
            done = std::min(pageLines, uint32_t(std::max(counter, 0)));
            if (last)
                return 0;
            continue;
        }
        // These two results end the thread without storing an error or cancelling the buffers.
        if (rc == 2 || rc == 3)
            return 0;
        CancelReadImageData(true);
        const QVResult code = rc == FirmImage::kErrMemory ? kNoMemory : kQVErrArgument;
        m_ulImageProcessError = code;
        return code;
    }
}

// Takes the corrected page from its ring, drops the lines to skip and encodes the rest band by
// band. The lines written are added to m_ulImgLength, which is not reset here and so must be 0
// when a page starts.
QVResult QVDevCtlW730::J620_ImagingThread(int side)
{
    if (m_bStopScanThreads) {
        CancelReadImageData(true);
        return 0;
    }
    if ((side == 0 && m_stProp.SCAN_FACE == 2) || (side == 1 && m_stProp.SCAN_FACE == 1))
        return 0;
    // However the side ends, what the stages made of it is written out.
    struct EndDiagnostics {
        ~EndDiagnostics()
        {
            if (W730StageDiagnostics::ImagesOn() || W730StageDiagnostics::TimingOn())
                W730StageDiagnostics::EndImagingThread();
        }
    } endDiagnostics;
    QVDevCtlJ620_LoopBuffer& ring = m_SepImageBuf[side];
    const W730_WINDOW_INFO& raw = m_stRawWindowInfo[side];
    auto failed = [&](QVResult code) {
        CancelReadImageData(true);
        m_ulImageProcessError = code;
        return code;
    };
    // The byte count is formed in 64 bits. Without this step the lines read above the page would
    // appear in the image.
    if (const uint64_t skip = uint64_t(raw.ulSkipLine) * raw.ulBytesPerLine; skip > 0) {
        uint32_t freed = 0;
        bool end = false;
        const QVResult r = ring.FreeBuffer(uint32_t(skip), &freed, &end, QVDevCtlJ620_LoopBuffer::kNoTimeout);
        if (r == kCancelled || m_bStopScanThreads) {
            CancelReadImageData(true);
            return 0;
        }
        if (r != 0)
            return failed(r);
    }
    // The band is twice the transfer height, taken in multiples of 8: 126 lines give 2 * 120 =
    // 240. Transfers under 8 lines would round to 0, so they get 16.
    uint32_t h = raw.uiDMALines < 8 ? 16 : 2 * (raw.uiDMALines & ~7u);
    _larch_image_info rawInfo = ImageInfo(raw, 0);
    _larch_image_info pageInfo = ImageInfo(m_stWindowInfo, m_stWindowInfo.ulLength);
    _larch_image_info band = pageInfo;
    band.dwULY = 0;
    band.dwLength = h;
    FirmImageW730& f = m_FirmImage;
    f.m_FirmImage.m_byImgEmph[side] = 0;
    for (bool last = false; !last;) {
        if (m_bStopScanThreads) {
            CancelReadImageData(true);
            return 0;
        }
        // The last band takes what is left: at 4320 of 4352 lines a band of 240 shrinks to 32.
        if (m_ulImgLength[side] + h >= pageInfo.dwLength) {
            h = pageInfo.dwLength - std::min(pageInfo.dwLength, m_ulImgLength[side]);
            last = true;
        }
        band.dwLength = h;
        const int rc = f.ExecImageProc(side, &ring, &rawInfo, &m_stParaFromEEPROM, &m_ImgAutoBuf[side], 0, &band,
                                       &m_stControlPara, 0, &pageInfo, nullptr, last);
        if (rc == 0) {
            if (last)
                h = std::min(h, band.dwLength);
        } else if (rc == FirmImage::kPageComplete) {
            // The page ended before its nominal length, so only the lines in this band count.
            h = std::min(h, band.dwLength);
            last = true;
        } else if (rc == FirmImage::kCancelled) {
            return 0;
        } else {
            return failed(rc == FirmImage::kErrMemory ? kNoMemory : kQVErrArgument);
        }
        m_ulImgLength[side] += h;
        band.dwULY = m_ulImgLength[side];
    }
    std::lock_guard lock(f.m_FirmImage.m_ImgEndLengthCheck_CriticalSectionRegist);
    // An end length that has already been set is kept. The page's own length is stored only when
    // there is none, under the lock that guards the field.
    if (f.m_FirmImage.m_dwEndLength == 0)
        f.m_FirmImage.m_dwEndLength = pageInfo.dwLength;
    return 0;
}

} // namespace qv
