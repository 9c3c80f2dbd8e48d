// The three threads of one J2180 page. The device-reading thread pulls the page's planar
// lines, converts them into 24-bit pixels, looks for the top of the paper in the first
// lines (keeping the newest dropped lines as the over-scan area in over-scan mode), and
// feeds the page lines into the front ring; one imaging thread per scanned side corrects
// its ring band by band into the side's JPEG page buffer. The reading thread is the only
// one that talks to the device while they run (the job holds the device lock); a failing
// thread stores its code as the job's error and cancels all four buffers so nobody waits.
// Sizing, starts, stop and the imaging band loop are EscapePageThreads'; the J2180 sizes
// its rings by its own line and cancels them when it stops.
#include <algorithm>
#include <cstring>
#include <new>

#include "drivers/escape/EscapeMarker.h"
#include "drivers/escape/EscapePageThreads.h"
#include "drivers/j2180/QVDevCtlJ2180.h"

namespace qv {

using escape::Marker;

namespace {

constexpr QVResult kNoMemory = 9;
constexpr QVResult kCancelled = QVDevCtlJ620_LoopBuffer::kErrCanceled;
constexpr QVResult kNoPaper = 0xD0040006;
constexpr QVResult kTopNotFound = 0xD0040080;
constexpr uint32_t kStartLines = 4; // the first lines of a page are never searched
constexpr const char* kReader = "LarchFirmScan::Larch_ScanningThread";

// Bytes in one interleaved line: 3 * 2592 = 7776 or 3 * 5184 = 15552. Raw device lines are longer,
// 8912 or 15904 bytes, so the two sizes must not be mixed.
uint32_t LineSize(uint32_t xRes) { return xRes <= 300 ? 7776 : 15552; }

} // namespace

void QVDevCtlJ2180::ConvertWinInfo2LrcImgInfo(const J2180_WINDOW_INFO& w, _larch_image_info* out) const
{
    escape::WindowToImageInfo(w, out);
}

// Gathers the page's shared state in one place, so that starting, cancelling, stopping and imaging
// all work on the same members.
escape::EscapePageThreads QVDevCtlJ2180::PageThreads()
{
    return {m_pWorkArea,      m_SepImageBuf,        m_ImgAutoBuf,   m_FirmImage,          m_threadScanning,
            m_threadImagingFront, m_threadImagingBack, m_bCancelRead, m_ulImageProcessError, m_ulImageLength};
}

void QVDevCtlJ2180::CancelReadImageData() { escape::CancelPageBuffers(PageThreads()); }

QVResult QVDevCtlJ2180::BeginScanningThread()
{
    static constexpr const char* fn = "QVDevCtlJ2180::BeginScanningThread";
    Marker marker(fn);
    const J2180_WINDOW_INFO* raw = m_stRawWindowInfo;
    // The work area holds one full transfer with its 8 extra bytes, at 300 dpi 58 * 8912 + 8 =
    // 516904. ScanningThread checks this size again before it reads.
    const escape::PageThreadsStart start{
        m_stProp.SCAN_FACE,
        size_t(raw[0].uiDMALines) * raw[0].ulBytesPerLine + 8,
        LineSize(m_stWindowInfo.uiXRes),
        {raw[0].uiDMALines, raw[1].uiDMALines},
        [this] { return ScanningThread(); },
        [this](int side) { return J620_ImagingThread(side); },
    };
    const escape::PageThreadsFailure failure = escape::StartPageThreads(PageThreads(), start);
    if (failure.code != 0)
        Fail(fn, failure.code, failure.text);
    return failure.code;
}

QVResult QVDevCtlJ2180::EndScanningThread()
{
    Marker marker("QVDevCtlJ2180::EndScanningThread");
    // The streams are taken or given up by now: a reading thread still delivering the
    // tail of a long sheet into a ring nobody reads any more must not wait for room.
    escape::StopPageThreads(PageThreads(), true);
    return 0;
}

// Interleaves the planes with plane 1 first, plane 2 second and plane 0 third, the same colour
// order that AdjustShdTbl uses. The output has no gaps between lines. Empty input writes nothing.
void QVDevCtlJ2180::NewReadDataTo2Pages(const uint8_t* source, uint32_t lines, uint8_t* out)
{
    const _2PagesFunc& g = m_st2PagesFunc;
    if (!source || !out || lines == 0 || g.dwDstBytePerLine_8 == 0)
        return;
    const uint32_t pixels = 8 * g.dwDstBytePerLine_8;
    for (uint32_t y = 0; y < lines; ++y) {
        const uint8_t* s = source + size_t(y) * g.dwSrcBytePerLine;
        const uint8_t* p0 = s + g.dwBL0;
        const uint8_t* p1 = s + g.dwBL1;
        const uint8_t* p2 = s + g.dwBL2;
        uint8_t* d = out + size_t(y) * 3 * pixels;
        for (uint32_t x = 0; x < pixels; ++x) {
            d[3 * x] = p1[x];
            d[3 * x + 1] = p2[x];
            d[3 * x + 2] = p0[x];
        }
    }
}

// Reads the page in blocks of up to uiDMALines lines. Once the buffers are in use every exit goes
// through finish() or end(): finish() frees them, and end() also stops the device if needed and
// wakes the other threads. A new return has to do the same.
QVResult QVDevCtlJ2180::ScanningThread()
{
    static constexpr const char* fn = "QVDevCtlJ2180::ScanningThread";
    Marker marker(fn);
    const J2180_WINDOW_INFO raw = m_stRawWindowInfo[0];
    const uint32_t face = m_stProp.SCAN_FACE;
    const uint32_t minimum = raw.dwScanMinimumLength;
    const uint32_t shadowLines = raw.dwStandardShadowLine;
    const uint32_t overRead = raw.dwOverReadLine;
    const bool overScanMode = m_FirmImage.m_byOverScanMode != 0;
    // The number of lines to keep above the paper. When the top is found it shrinks to the lines
    // actually held, and the length checks use that figure.
    uint32_t overScan = overScanMode ? raw.dwOverScanLine : 0;
    const uint32_t lineSize = LineSize(m_stWindowInfo.uiXRes);
    const uint32_t dma = raw.uiDMALines;
    const uint32_t bpl = raw.ulBytesPerLine;
    std::vector<uint8_t> lineBlock;
    bool cancelDevice = false;
    // Every end frees the thread's buffers; a failure wakes every waiter and is the job's error.
    const auto finish = [&](QVResult code) {
        lineBlock = {};
        m_pRemainBuf = {};
        m_pTopSearchBuf = {};
        m_ulRemainDataSize = 0;
        return code;
    };
    const auto end = [&](QVResult code, const char* trace = nullptr) {
        if (trace)
            Fail(kReader, code, trace);
        // Set while the device is still delivering the page. The result of CancelScan is reported
        // only when there is no earlier error to hide.
        if (cancelDevice) {
            const QVResult c = CancelScan();
            if (code == 0)
                code = c;
        }
        CancelReadImageData();
        if (code != 0)
            m_ulImageProcessError = code;
        return finish(code);
    };
    // Besides protecting the buffer, this keeps zero out of the divisions by T and bpl below.
    if (dma == 0 || bpl == 0 || m_pWorkArea.size() < size_t(dma) * bpl + 8)
        return end(kQVErrArgument);
    try {
        lineBlock.assign(size_t(dma) * lineSize, 0);
        // Room for one over-scan area. The search buffer below holds three lines: 3 * 7776 = 23328
        // or 3 * 15552 = 46656 bytes.
        m_pRemainBuf.assign(size_t(lineSize) * raw.dwOverScanLine, 0);
        m_pTopSearchBuf.assign(m_stWindowInfo.uiXRes <= 300 ? 23328 : 46656, 0);
    } catch (const std::bad_alloc&) {
        return end(kNoMemory);
    }
    m_ulRemainDataSize = 0;
    const bool cardSize = m_stProp.PAGES_SIZE_CODE == 53 || m_stProp.PAGES_SIZE_CODE == 0x8036;

    QVResult r = LampControl(true);
    if (r == 0)
        r = SetWindow(&raw, J620_WND_SCAN, 0);
    if (r != 0)
        return end(r);
    const uint64_t T = uint64_t(dma) * bpl;
    const uint64_t L = uint64_t(bpl) * raw.ulLength;
    // Every transfer carries 8 bytes besides its lines. For 6291 lines at 300 dpi L is 56065392
    // and T is 516896, which makes 109 transfers and 56065392 + 872 = 56066264 bytes in all.
    uint64_t left = std::max<uint64_t>(8, L + 8 * ((L + T - 1) / T));
    const bool wide = raw.uiXRes > 300;
    // Plane starts and sizes for NewReadDataTo2Pages. The last plane ends exactly at the line's
    // end, 6320 + 2592 = 8912, and 324 * 8 gives the 2592 pixels.
    m_st2PagesFunc = {wide ? 15904u : 8912u, wide ? 5184u : 2592u, 0, wide ? 5360u : 3160u, wide ? 10720u : 6320u,
                      0, wide ? 648u : 324u, uint32_t(raw.uiXRes * 1.68 / 25.4)};
    if ((r = StartGetImageDataOfPage()) != 0)
        return end(r);
    cancelDevice = true;

    // A negative average means "not yet measured". The dust value stays at 4095, which fails the
    // page, until the averages show a clear background.
    int32_t mean[3] = {-1, -1, -1};
    uint32_t dust = 4095;
    bool started = false, lastBlock = false, ringFinished = false;
    uint32_t dropped = 0, shadowLeft = shadowLines, received = 0;
    bool sideDone = face == 2;
    QVDevCtlJ620_LoopBuffer& ring = m_SepImageBuf[0];
    const uint32_t B = lineSize * dma;

    // Writes one ring block; false with the thread's result when the ring refuses.
    QVResult ringResult = 0;
    // Copies at most one ring block. On false the thread's clean-up is already done, so the caller
    // has nothing left to do but return ringResult.
    const auto writeBlock = [&](const uint8_t* bytes, uint32_t size, uint32_t skip, bool finished) {
        uint8_t* block = nullptr;
        QVResult w = ring.GetBlockPtrToWrite(&block, QVDevCtlJ620_LoopBuffer::kNoTimeout);
        // A cancelled ring means the page was given up elsewhere. The flag is cleared first so
        // that end() does not send a second CancelScan.
        if (w == kCancelled) {
            cancelDevice = false;
            ringResult = end(CancelScan());
            return false;
        }
        if (w != 0) {
            Fail(fn, w, "m_SepImageBuf[0].GetBlockPtrToWrite failed");
            ringResult = end(w);
            return false;
        }
        std::memcpy(block, bytes, size);
        w = skip ? ring.EndWriteBlockAndSkipByte(size, skip, finished) : ring.EndWriteBlock(size, finished);
        if (w != 0) {
            ringResult = end(w);
            return false;
        }
        ringFinished = finished;
        return true;
    };

    while (left > 0) {
        if (m_bCancelRead) {
            cancelDevice = false;
            return end(CancelScan());
        }
        uint32_t ask = uint32_t(T + 8), counted = dma;
        // The last request asks for exactly what remains. In the 6291-line example that is 240632
        // bytes after 108 full blocks; dividing by 8912 gives 27 lines, and the 8 extra bytes
        // vanish in the rounding.
        if (left <= T + 8) {
            ask = uint32_t(left);
            counted = uint32_t(left / bpl);
        }
        uint32_t got = 0;
        if ((r = GetImageDataCmd()) != 0 || (r = GetImageData(m_pWorkArea.data(), ask, &got)) != 0 ||
            (r = GetImageLenInfo(&m_stADFImageInfo)) != 0)
            return end(r);
        // The corrections below work on a copy, which lengths() publishes. The front's values also
        // fill index 1, where GetPaperLength looks.
        J620_ADF_IMAGE_INFO saved = m_stADFImageInfo;
        saved.wImageLength[1] = saved.wImageLength[0];
        saved.wPaperLength[1] = saved.wPaperLength[0];
        // The device's own error code tells more than the failed read would, so it is asked for
        // before cancelling, and the cancel result serves only when it yields none.
        if (saved.bfADFCoverOpen) {
            J620_DEVICE_STATUS status{};
            r = GetHardwareStatus(&status);
            if (r == 0)
                r = GetProperError(status.ucErrorCode);
            cancelDevice = false;
            const QVResult c = CancelScan();
            return end(r != 0 ? r : c);
        }
        left -= std::min<uint64_t>(left, got);
        // Never more lines than this transfer brought.
        counted = std::min(counted, got / bpl);

        // Counts the lines of this block that belong to the page. It stays 0 once the side is
        // complete.
        uint32_t n = 0;
        if (!sideDone) {
            const uint32_t image = saved.wImageLength[0];
            if (image == raw.ulLength || received >= image || image > received + dma) {
                n = dma;
            } else {
                // The page ends inside this block. With 2900 lines received and an image length of
                // 2930, the first 30 lines are used and the block is the last.
                n = image - received;
                lastBlock = sideDone = true;
            }
            if (cardSize) {
                if (saved.bfEndPaper) {
                    // Cards lose the over-scan lines from the reported image length: 1139 lines
                    // less 77 leave 1062 of paper. If nothing is left, there was no paper.
                    const uint16_t paper = uint16_t(image - uint16_t(raw.dwOverScanLine));
                    saved.wPaperLength[0] = saved.wPaperLength[1] = paper;
                    if (image == uint16_t(raw.dwOverScanLine))
                        return end(kNoPaper, "LarchFirmScan::Larch_ScanningThread (No paper)");
                }
                // Up to three lines past the paper are kept. In the example the cap is 1065, so
                // with 1044 lines received this block gives 21 and becomes the last; later blocks
                // give none.
                const uint32_t cap = std::min<uint32_t>(image, uint32_t(saved.wPaperLength[0]) + 3);
                if (received < cap && cap <= received + dma) {
                    n = cap - received;
                    lastBlock = true;
                } else if (received >= cap) {
                    n = 0;
                }
            }
        }
        if (sideDone)
            left = 0;
        else if (left == 0)
            lastBlock = true;
        n = std::min(n, counted);
        NewReadDataTo2Pages(m_pWorkArea.data(), n, lineBlock.data());
        // Counts every line delivered, used or not, because the device's image length is compared
        // with this position.
        received += counted;

        // The search below writes its own block when it finds the top. This remembers the state
        // before it, so the same lines are not written twice.
        const bool wasStarted = started;
        while (!started && n > 0) {
            if (mean[0] < 0) {
                if (!m_pTopSearchBuf.empty())
                    CalcAveBaseScanLine(lineBlock.data(), n, lineSize, m_pTopSearchBuf.data(), mean);
                else if (dropped <= 1 && dropped + n >= 2)
                    GetAve1ScanLine(lineBlock.data() + size_t(1 - dropped) * lineSize, lineSize, mean);
                if (mean[0] >= 0) {
                    const bool bright = mean[0] >= 128 && mean[1] >= 128 && mean[2] >= 128;
                    const bool dark = mean[0] <= 128 && mean[1] <= 128 && mean[2] <= 128;
                    // All three averages must lie on the same side of 128. Outside mode 2,
                    // averages of 200, 210 and 190 pass, while 200, 120 and 190 leave 4095 and end
                    // the page as too dusty.
                    dust = (m_nPaperEdgeMode != 2 ? bright : dark) ? 128 : 4095;
                }
            }
            uint32_t drop = n;
            if (dropped + n >= kStartLines) {
                const uint32_t skip = dropped < kStartLines ? kStartLines - dropped : 0;
                if (dust == 4095)
                    return end(kTopNotFound, "LarchFirmScan::Larch_ScanningThread (Many dust)");
                // A remainder smaller than shadowLines means the top was found in the previous
                // block and just the rest of the shadow is still to be dropped, without a new
                // search.
                uint32_t position = shadowLeft;
                if (shadowLeft == shadowLines) {
                    int32_t count = 0;
                    const uint8_t* from = lineBlock.data() + size_t(skip) * lineSize;
                    const uint32_t found =
                        m_pTopSearchBuf.empty()
                            ? AutoSkipUpper(from, lineSize, n - skip, mean, &count)
                            : AutoSkipUpperByAveBase(from, lineSize, n - skip, m_pTopSearchBuf.data(), mean, &count);
                    position = skip + found + shadowLeft;
                }
                // With 58 lines, a top at 52 and 9 shadow lines the position is 61: all 58 are
                // dropped and 3 carry over. If the search used up the whole block, the carry is
                // the full shadowLines again and the next block is searched too.
                drop = std::min(position, n);
                shadowLeft = position > n ? position - n : 0;
                // Limits the search. With an over-read of 2628 lines the top must show within 2628
                // dropped lines, or within 2628 + 77 = 2705 in over-scan mode.
                if (dropped + drop > overScan + overRead)
                    return end(kTopNotFound, "LarchFirmScan::Larch_ScanningThread (Top of paper is not found)");
            }
            if (overScanMode && drop > 0) {
                // Only the newest lines above the paper are kept.
                const size_t capacity = m_pRemainBuf.size();
                if (capacity == 0)
                    return end(kNoMemory);
                const size_t add = size_t(drop) * lineSize;
                const uint8_t* newest = lineBlock.data();
                size_t take = add;
                if (take > capacity) {
                    newest += take - capacity;
                    take = capacity;
                }
                // Older lines give way from the front. With room for 77 lines, 58 held and 30 new
                // ones, the newest 47 old lines move up and the 30 follow.
                const size_t keep = std::min<size_t>(m_ulRemainDataSize, capacity - take);
                std::memmove(m_pRemainBuf.data(), m_pRemainBuf.data() + (m_ulRemainDataSize - keep), keep);
                std::memcpy(m_pRemainBuf.data() + keep, newest, take);
                m_ulRemainDataSize = uint32_t(keep + take);
            }
            dropped += drop;
            std::memmove(lineBlock.data(), lineBlock.data() + size_t(drop) * lineSize, size_t(n - drop) * lineSize);
            n -= drop;
            if (n == 0)
                break;

            // The top lies in this block: the kept over-scan lines go in front of the page.
            overScan = uint32_t(std::min<uint64_t>(uint64_t(overScan) * lineSize, m_ulRemainDataSize) / lineSize);
            const uint32_t kept = overScan * lineSize;
            const uint64_t bytes = uint64_t(kept) + uint64_t(n) * lineSize;
            // The ring takes whole blocks, so the first one is padded in front and the padding
            // skipped. With 58-line blocks, 77 kept and 20 new lines make 97, hence 2 blocks with
            // 19 lines of padding.
            const uint32_t k = uint32_t((bytes + B - 1) / B);
            std::vector<uint8_t> pages;
            try {
                pages.assign(size_t(k) * B, 0);
            } catch (const std::bad_alloc&) {
                return end(kNoMemory);
            }
            const size_t pad = size_t(k) * B - bytes;
            std::memcpy(pages.data() + pad, m_pRemainBuf.data() + (m_ulRemainDataSize - kept), kept);
            std::memcpy(pages.data() + pad + kept, lineBlock.data(), size_t(n) * lineSize);
            // The stream is marked finished on the final block, and only when the page also ends
            // here.
            for (uint32_t i = 0; i < k; ++i)
                if (!writeBlock(pages.data() + size_t(i) * B, B, i == 0 ? uint32_t(pad) : 0, i + 1 == k && lastBlock))
                    return ringResult;
            started = true;
        }

        bool lengthsDone = false;
        // Acts at most once per pass, when the paper has ended or the last block is at hand. It
        // publishes the lengths and returns false if the page is below the minimum.
        const auto lengths = [&]() -> bool {
            if (lengthsDone || !(saved.bfEndPaper || lastBlock))
                return true;
            lengthsDone = true;
            m_stADFImageInfo = saved;
            Larch_UpdateImage2Info(&m_stADFImageInfo, started, dropped, overScan, cardSize);
            return Larch_ChkMinimumScanImageLength(&m_stADFImageInfo, minimum, overScan) == 0;
        };
        if (wasStarted && n > 0) {
            // Checked before the write, so a page that is too short is stopped before its last
            // lines reach the imaging side.
            if (!lengths()) {
                cancelDevice = false;
                CancelScan();
                CancelReadImageData();
                return finish(kTopNotFound);
            }
            if (!writeBlock(lineBlock.data(), n * lineSize, 0, lastBlock))
                return ringResult;
        }
        // Covers passes that wrote nothing above, or whose lines went out in the search loop.
        // After a check in the same pass it does nothing.
        if (!lengths()) {
            cancelDevice = false;
            CancelScan();
            CancelReadImageData();
            return finish(kTopNotFound);
        }
    }
    // Everything asked for has arrived, so the failures below have no device transfer left to
    // cancel.
    cancelDevice = false;
    if (m_stADFImageInfo.wImageLength[0] == 0)
        return end(kNoPaper, "LarchFirmScan::Larch_ScanningThread (No paper)");
    if (Larch_ChkMinimumScanImageLength(&m_stADFImageInfo, minimum, overScan) != 0)
        return end(kTopNotFound);
    // A page whose top never showed has no lines to give.
    if (!started)
        return end(kTopNotFound, "LarchFirmScan::Larch_ScanningThread (Top of paper is not found)");
    // The imaging thread waits for the stream's end: a page that ended without its last
    // block marked gets an empty one.
    if (!ringFinished && !writeBlock(lineBlock.data(), 0, 0, true))
        return ringResult;
    // Success leaves the ring uncancelled, so the imaging thread can still work through the blocks
    // waiting in it.
    return finish(0);
}

// The line size comes from the raw resolution, while the reading thread uses the requested one.
// They agree because requests up to 300 dpi are read at 300 and higher ones at 600, the same split
// LineSize makes.
QVResult QVDevCtlJ2180::J620_ImagingThread(int side)
{
    Marker marker("QVDevCtlJ2180::J620_ImagingThread");
    const J2180_WINDOW_INFO& raw = m_stRawWindowInfo[side];
    return escape::RunImagingSide(
        PageThreads(), side,
        {m_stProp.SCAN_FACE, raw, m_stWindowInfo, LineSize(raw.uiXRes), m_stParaFromEEPROM, m_stControlPara});
}

} // namespace qv
