// The shared part of the escape-code page threads: buffer sizing and thread starts with their
// event records, the stop, and the imaging threads' band loop.
#include "drivers/escape/EscapePageThreads.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

#include "core/log/Log.h"

namespace qv::escape {

namespace {

// Runs a page on up to three threads: the reader fills a line ring per side, and an imaging thread
// per scanned side drains its ring into that side's page buffer. StartPageThreads sizes all
// buffers before it starts a thread, and StopPageThreads joins the threads before it resets what
// they shared. The stop flag is seen only between steps, so a thread blocked on a buffer must also
// be woken by cancelling that buffer.
constexpr QVResult kNoMemory = 9;
constexpr QVResult kCancelled = QVDevCtlJ620_LoopBuffer::kErrCanceled;
constexpr uint32_t kEventNoMemory = 20300;
constexpr uint32_t kEventBuffer = 20400;
constexpr uint32_t kEventThread = 21000;
constexpr uint16_t kTypeThreadEnd = 0x503;
constexpr uint16_t kRingBlocks = 100;

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The work area or a buffer could not be had: the 20-byte event record.
void BufferEvent(uint32_t event, uint8_t category, uint8_t module, QVResult code, uint8_t point, uint32_t value,
                 uint32_t side)
{
    // Code at 0, module at 6, point at 7, value at 8, side at 12; the other bytes stay 0.
    uint8_t r[20] = {};
    Put32(r, code);
    r[6] = module;
    r[7] = point;
    Put32(r + 8, value);
    Put32(r + 12, side);
    WriteSysLog("J620M", event, 2, category, module, sizeof r, r, kEvtInsertDeviceName, kEvtInsertEnd);
}

void ThreadEvent(uint16_t thread, uint8_t point)
{
    uint8_t r[8] = {};
    Put32(r, kQVErrThreadSetup);
    std::memcpy(r + 4, &thread, 2);
    r[6] = 94;
    r[7] = point;
    WriteSysLog("J620M", kEventThread, 2, 5, 94, sizeof r, r, kEvtInsertDeviceName, kEvtInsertEnd);
}

// The thread-end record: which thread and its result.
void TraceThreadEnd(uint32_t thread, QVResult result)
{
    // One bit in common with 0x503 is enough to write the record.
    if (!(dwTrcOnOffFlg.load() & 0x503))
        return;
    uint8_t r[8];
    Put32(r, thread);
    Put32(r + 4, result);
    WriteTraceLog(kTypeThreadEnd, sizeof r, r, nullptr);
}

// Face 2 skips the front (side 0) and face 1 the back (side 1); other values skip neither.
bool SideSkipped(uint32_t face, int side) { return face == (side == 0 ? 2u : 1u); }

} // namespace

void CancelPageBuffers(const EscapePageThreads& t)
{
    t.rings[0].Cancel();
    t.rings[1].Cancel();
    t.pages[0].Cancel();
    t.pages[1].Cancel();
}

PageThreadsFailure StartPageThreads(const EscapePageThreads& t, const PageThreadsStart& start)
{
    // clear alone keeps the vector's capacity, so shrink_to_fit asks for the memory to be given
    // back.
    const auto fail = [&](QVResult code, const char* text) {
        t.workArea.clear();
        t.workArea.shrink_to_fit();
        return PageThreadsFailure{code, text};
    };
    t.workArea.clear();
    try {
        t.workArea.assign(start.workBytes, 0);
    } catch (const std::bad_alloc&) {
        BufferEvent(kEventNoMemory, 0, 94, kNoMemory, 16, uint32_t(start.workBytes), 0);
        return fail(kNoMemory, "mem not enough (NewHandle failed)");
    }
    uint32_t frontRingBytes = 0;
    for (int side = 0; side < 2; ++side) {
        if (SideSkipped(start.face, side))
            continue; // the side not scanned keeps its old buffers
        if (t.rings[side].ResetBuffer(start.ringBytesPerLine, start.dmaLines[side], kRingBlocks) != 0) {
            // Point 16 or 17 tells the side. A back ring failure also carries the size the front
            // ring got, or 0 if the front was skipped.
            BufferEvent(kEventBuffer, 3, 98, kNoMemory, side ? 17 : 16, side ? frontRingBytes : 0, uint32_t(side));
            return fail(kNoMemory, side ? "mem not enough (m_SepImageBuf[1].ResetBuffer failed)"
                                        : "mem not enough (m_SepImageBuf[0].ResetBuffer failed)");
        }
        if (side == 0)
            frontRingBytes = t.rings[0].m_ulTotalSize;
        if (t.pages[side].ResetBuffer() != 0) {
            BufferEvent(kEventBuffer, 3, 98, kNoMemory, side ? 33 : 32, 0, uint32_t(side));
            return fail(kNoMemory, side ? "mem not enough (m_ImgAutoBuf[1].ResetBuffer failed)"
                                        : "mem not enough (m_ImgAutoBuf[0].ResetBuffer failed)");
        }
    }

    // A thread that cannot start stops the ones already running.
    const auto stopStarted = [&] {
        // Stop is set before the cancel, so a woken thread already finds the request, and the
        // cancel precedes the joins, which would otherwise wait on a blocked thread. The back
        // thread is not listed because it starts last and cannot be running when a start fails.
        t.stop = true;
        CancelPageBuffers(t);
        for (std::thread* th : {&t.reader, &t.front})
            if (th->joinable())
                th->join();
    };
    const struct {
        std::thread& handle;
        bool wanted;
        uint16_t thread; // 1 the reader, 2 and 3 the front and back imaging threads
        uint8_t point;
        const char* text;
    } starts[] = {
        {t.reader, true, 1, 112, "Scanning thread creation failed(pthread_create failed)"},
        {t.front, start.face != 2, 2, 128, "Front image thread creation failed(pthread_create failed)"},
        {t.back, start.face != 1, 3, 144, "Back image thread creation failed(pthread_create failed)"},
    };
    for (const auto& s : starts) {
        if (!s.wanted)
            continue;
        try {
            // The functions are copied into the thread, which outlives the start record. n - 2
            // turns threads 2 and 3 into sides 0 and 1.
            s.handle = std::thread([reader = start.reader, imaging = start.imaging, n = s.thread] {
                TraceThreadEnd(n, n == 1 ? reader() : imaging(n - 2));
            });
        } catch (const std::system_error&) {
            // The reader starts first, so if it fails there is nothing to stop.
            if (s.thread != 1)
                stopStarted();
            ThreadEvent(s.thread, s.point);
            return fail(kQVErrThreadSetup, s.text);
        }
    }
    return {};
}

void StopPageThreads(const EscapePageThreads& t, bool cancelRings)
{
    t.stop = true;
    if (cancelRings) {
        t.rings[0].Cancel();
        t.rings[1].Cancel();
    }
    // Threads that were never started are not joinable and are passed over, so this also works
    // after a one-sided page.
    for (std::thread* th : {&t.reader, &t.front, &t.back})
        if (th->joinable())
            th->join();
    t.pages[0].ResetBuffer();
    t.pages[1].ResetBuffer();
    // 0 means that no side has recorded the page length yet, which RunImagingSide tests.
    t.firm.m_dwEndLength = 0;
    for (JPGCONV_HANDLE*& h : t.firm.m_hJpeg)
        if (h) {
            int error = 0;
            zkJpgConvTerm(h, &error);
            h = nullptr;
        }
    // Cleared only after the joins; earlier, a running thread could miss the request.
    t.stop = false;
}

void WindowToImageInfo(const J620_WINDOW_INFO& w, _larch_image_info* out)
{
    out->byImageComposition = w.ucImageComposition;
    out->wXResolution = w.uiXRes;
    out->wYResolution = w.uiYRes;
    out->dwWidth = w.ulWidth;
    out->dwLength = w.ulLength;
    out->dwULX = w.ulULX;
    out->dwULY = w.ulULY;
    out->dwPaperWidth = w.ulPaperWidth;
    out->dwPaperLength = w.ulPaperLength;
    out->byBitPerPixel = 8;
    out->dwBytePerLine = w.ulBytesPerLine;
    out->dwSkipLine = w.ulSkipLine;
    // For example, 10 skip lines of 2000 bytes give 20000.
    out->dwBytePerSkipLine = w.ulSkipLine * w.ulBytesPerLine;
}

// A stop, a cancel, a skipped side and a finished page all return 0, so 0 alone does not prove
// that the page is complete.
QVResult RunImagingSide(const EscapePageThreads& t, int side, const ImagingSide& in)
{
    if (t.stop) {
        CancelPageBuffers(t);
        return 0;
    }
    if (SideSkipped(in.face, side))
        return 0;
    QVDevCtlJ620_LoopBuffer& ring = t.rings[side];
    const J620_WINDOW_INFO& raw = in.raw;
    // Cancelling both sides' buffers keeps the reader and the other imaging thread from waiting on
    // a side that has given up.
    const auto failed = [&](QVResult code) {
        CancelPageBuffers(t);
        t.jobError = code;
        return code;
    };

    // The lines before the paper reaches this side's sensor, discarded as they arrive (a
    // block at a time, so a stop request is seen between blocks).
    uint64_t skip = uint64_t(in.ringBytesPerLine) * raw.ulSkipLine;
    while (skip > 0) {
        if (t.stop) {
            CancelPageBuffers(t);
            return 0;
        }
        // The lower limit of 1 keeps a block size of 0 from producing empty requests that would
        // never end the loop.
        const uint32_t chunk = uint32_t(std::min<uint64_t>(skip, std::max<uint32_t>(ring.m_ulBlockSize, 1)));
        uint32_t freed = 0;
        bool finished = false;
        const QVResult r = ring.FreeBuffer(chunk, &freed, &finished, QVDevCtlJ620_LoopBuffer::kNoTimeout);
        if (r == kCancelled)
            return 0;
        if (r != 0)
            return failed(r);
        // The minimum keeps the unsigned count from wrapping if more was freed than is left.
        skip -= std::min<uint64_t>(skip, freed);
        if (finished && freed < chunk)
            break; // the stream ended inside the skip; the band loop closes the side
    }

    _larch_image_info input, band, page;
    WindowToImageInfo(raw, &input);
    input.dwBytePerLine = in.ringBytesPerLine;
    input.dwLength = 0;
    WindowToImageInfo(in.page, &page);
    band = page;
    band.dwULY = 0;
    // A band is twice the transfer's lines, after rounding those down to a multiple of 8, and at
    // least 16: 100 lines give 12 * 16 = 192, and 5 give 16.
    uint32_t H = raw.uiDMALines < 8 ? 16 : raw.uiDMALines / 8 * 16;
    t.firm.m_byImgEmph[side] = 0;

    std::atomic<uint32_t>& lines = t.imageLines[side];
    bool over = false;
    while (!over && !t.stop) {
        bool last = false;
        uint32_t bytes = 0;
        // The counter must be 0 when the side starts, because a leftover count would end the page
        // early.
        const uint32_t done = lines;
        // The last band is cut to what remains: with a length of 1000, bands of 192 and 960 lines
        // done, H becomes 40. Only this band passes a byte count; the others pass 0.
        if (done + H >= in.page.ulLength) {
            H = in.page.ulLength - done;
            last = true;
            bytes = ring.m_ulBPL * H;
        }
        band.dwLength = H;
        const int r = t.firm.ExecImageProc(side, &ring, &input, &in.eeprom, &t.pages[side], bytes, &band, &in.control,
                                           0, &page, nullptr, last);
        if (r == FirmImage::kBandDone) {
            if (last)
                H = std::min(H, band.dwLength);
        } else if (r == FirmImage::kPageComplete) {
            // The page can end before its asked length; only the lines really delivered are
            // counted.
            over = last = true;
            H = std::min(H, band.dwLength);
        } else if (r == FirmImage::kCancelled) {
            return 0;
        } else if (r == FirmImage::kErrMemory) {
            return failed(kNoMemory);
        } else {
            return failed(kQVErrArgument);
        }
        lines += H;
        band.dwULY = lines;
        if (last) {
            // Both sides may finish together. The first one records the page length and the second
            // leaves it alone.
            std::lock_guard lock(t.firm.m_ImgEndLengthCheck_CriticalSectionRegist);
            if (t.firm.m_dwEndLength == 0)
                t.firm.m_dwEndLength = page.dwLength;
            over = true;
        }
    }
    return 0;
}

} // namespace qv::escape
