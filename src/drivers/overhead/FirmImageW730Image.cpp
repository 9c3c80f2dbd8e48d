// The imaging thread's step of the overhead pipeline: a band's source lines from the ring,
// resampled to the output resolution (with a phase that keeps pixel centres when 300 dpi
// becomes 150 or 200), the paper cut out centred, every byte through the soft table, and
// the band written as a JPEG strip or raw lines; line counts are never rounded.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/log/TraceRing.h"
#include "drivers/overhead/FirmImageW730.h"

namespace qv {

namespace {

// The buffers held this way come from malloc and calloc, so they must go back through free and not
// delete. With it the many early returns below release whatever has been allocated.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

void Trace(const char* text)
{
    if (dwTrcOnOffFlg.load() < 16)
        return;
    const uint8_t zeros[8] = {};
    WriteTraceLog(0xFFF0, sizeof zeros, zeros, text);
}

// Source lines per output line: the user term always applies on this scanner.
double StepY(const J620_PARA_FROM_EEPROM& e, int s, const _larch_image_info& src, const _larch_image_info& dst)
{
    // A result of 2.01 means the source advances 2.01 lines per output line: 300 to 150 dpi gives
    // 2.0, and a magnification of 10 adds 10 / 2000. The user term counts in thousandths instead.
    return (1.0 + e.s8YMagnification[s] / 2000.0) * (double(src.wYResolution) / double(dst.wYResolution)) *
           (1.0 + e.s8YUserMagnificaiton[s] / 1000.0) * (1.0 + e.s8YThermistorMagnification[s] / 2000.0);
}

double StepX(const J620_PARA_FROM_EEPROM& e, int s, const _larch_image_info& src, const _larch_image_info& dst)
{
    // The horizontal magnification is in thousandths, so 10 gives 1.01, half as fine as the
    // vertical one.
    return (1.0 + e.s8XMagnification[s] / 1000.0) * (double(src.wXResolution) / double(dst.wXResolution));
}

// 0.5 for 300 dpi to 150, 0.7 for 300 to 200, else none.
double Phase(uint16_t from, uint16_t to, bool* applies)
{
    *applies = from == 300 && (to == 150 || to == 200);
    // At 150 dpi output pixel i covers source pixels 2i and 2i + 1, and 0.5 puts the sample in the
    // middle between them.
    return !*applies ? 0.0 : to == 150 ? 0.5 : 0.7;
}

} // namespace

int FirmImageW730::CreateJpegStream(int side, const uint8_t* image, const J620_CONTROL_PARA* control,
                                    _larch_image_info* band, _larch_image_info* dst, _larch_image_info* pageInfo,
                                    bool last, const Larch_SEND_JPEGQ_DATA* qTables, uint32_t* stripSize)
{
    // The soft table is applied by the callers, on buffers of their own.
    return m_FirmImage.CreateJpegStream(side, image, control, band, dst, pageInfo, last, qTables, stripSize);
}

int FirmImageW730::TransEndImage(int side, const _larch_image_info* src, QVDevCtlJ620_AutoBuffer* page,
                                 _larch_image_info* dst, _larch_image_info* band, _larch_image_info* pageInfo,
                                 const J620_CONTROL_PARA* control, const J620_PARA_FROM_EEPROM* eeprom,
                                 const Larch_SEND_JPEGQ_DATA* qTables, uint32_t bytesGot)
{
    Trace(side ? "FirmImageW730::TransEndImage(back) start" : "FirmImageW730::TransEndImage(front) start");
    // A closing strip's rows are blank as the soft table makes them.
    return m_FirmImage.TransEndImage(side, nullptr, src, page, dst, band, pageInfo, control, eeprom, qTables, 0,
                                     bytesGot, m_bSoftLUT ? m_pbySoftLUTbuf[0] : 0);
}

// Handles one band: reads its source lines from the ring, resamples, cuts out the paper, applies
// the soft table, writes to the page buffer and then releases the used source lines. It returns
// kBandDone while the page goes on and kPageComplete after the last band. A cancelled ring or page
// buffer ends it with kCancelled and no log entry; other failures of these buffers are logged.
int FirmImageW730::ExecImageProc(int side, QVDevCtlJ620_LoopBuffer* ring, _larch_image_info* src,
                                 const J620_PARA_FROM_EEPROM* eeprom, QVDevCtlJ620_AutoBuffer* page, uint32_t,
                                 _larch_image_info* dst, const J620_CONTROL_PARA* control, uint8_t,
                                 _larch_image_info* pageInfo, const Larch_SEND_JPEGQ_DATA* qTables, bool lastBand)
{
    Trace(side ? "FirmImageW730::ExecImageProc(back) start" : "FirmImageW730::ExecImageProc(front) start");
    if (!src || !eeprom || !dst || !ring || !page || !control || !pageInfo || side < 0 || side > 1) {
        FirmImage::ImageEvtLog(side, 0x201, 1, 1);
        return FirmImage::kErrMissingRecord;
    }
    const bool jpeg = (control->ucCompType & 0x80) != 0;
    // Bytes per pixel: composition 5 has three, the others are treated as one.
    const int64_t q = dst->byImageComposition == 5 ? 3 : 1;
    // The resolutions and widths are divisors or map sizes further down, so zero is refused here.
    // JPEG output needs three bytes per pixel and lines without padding.
    if (src->dwBytePerLine == 0 || src->dwWidth == 0 || src->wXResolution == 0 || src->wYResolution == 0 ||
        dst->wXResolution == 0 || dst->wYResolution == 0 || dst->dwWidth == 0 ||
        uint64_t(dst->dwBytePerLine) < uint64_t(dst->dwWidth) * q ||
        uint64_t(src->dwBytePerLine) < uint64_t(src->dwWidth) * q ||
        (jpeg && (q != 3 || dst->dwBytePerLine != 3 * dst->dwWidth))) {
        FirmImage::ImageEvtLog(side, 0x201, 1, 2);
        return FirmImage::kErrFailed;
    }
    // The working band: one line above (except at the top) and one below.
    _larch_image_info band = *dst;
    int64_t top = dst->dwULY;
    int64_t len = dst->dwLength;
    if (top > 0) {
        --top;
        ++len;
    }
    ++len;
    band.dwULY = uint32_t(top);
    band.dwLength = uint32_t(len);
    const double ys = StepY(*eeprom, side, *src, *dst);
    const double xs = StepX(*eeprom, side, *src, *dst);
    const bool firstBand = dst->dwULY == 0;
    bool last = lastBand;

    const uint32_t bpl = src->dwBytePerLine;
    // 52 lines at 2.01 need ceil(104.52) + 1 = 106 source lines. The extra one makes up for the
    // start of the band being cut to a whole source line.
    int64_t n = int64_t(std::ceil(double(len) * ys)) + 1;
    const uint64_t want = uint64_t(n) * bpl;
    // The read below has no timeout, so a request larger than the whole ring is refused before it
    // starts.
    if (want > ring->m_ulTotalSize) {
        FirmImage::ImageEvtLog(side, 0x260, 6, kQVErrArgument);
        return FirmImage::kErrFailed;
    }
    // The buffer is zeroed and one line longer than the request, so lines the page did not deliver
    // read as zeros.
    Owned<uint8_t> lines(static_cast<uint8_t*>(std::calloc(size_t(want) + bpl, 1)));
    if (!lines) {
        FirmImage::ImageEvtLog(side, 0x240, 2, uint32_t(want));
        return FirmImage::kErrMemory;
    }
    uint32_t got = 0;
    bool finished = false;
    QVResult rc = ring->ReadBuffer(lines.get(), uint32_t(want), &got, &finished, QVDevCtlJ620_LoopBuffer::kNoTimeout);
    if (rc == QVDevCtlJ620_LoopBuffer::kErrCanceled)
        return FirmImage::kCancelled;
    if (rc != 0) {
        FirmImage::ImageEvtLog(side, 0x260, 6, rc);
        return FirmImage::kErrFailed;
    }
    // Before the end of the page only a complete read is accepted; a short one is an error. Once
    // the page is finished, fewer bytes are normal.
    if (!finished) {
        if (got != want) {
            FirmImage::ImageEvtLog(side, 0x266, 3, got);
            return FirmImage::kErrFailed;
        }
    } else {
        // This call can complete the page itself. Otherwise band.dwLength is read back afterwards,
        // since the call receives the band by pointer and may shorten it.
        const int end = TransEndImage(side, src, page, dst, &band, pageInfo, control, eeprom, qTables, got);
        if (end == FirmImage::kPageComplete)
            return FirmImage::kPageComplete;
        if (end < 0) {
            FirmImage::ImageEvtLog(side, 0x268, 4, uint32_t(end));
            return FirmImage::kErrFailed;
        }
        // At least one line is kept, so the upper limit n - 1 of the row clamp does not fall below
        // 0.
        n = std::max<int64_t>(got / bpl, 1);
        len = band.dwLength;
        last = true;
    }

    // Straight to the resample: no valid-area cut and no saturation limit on this scanner.
    _larch_image_info source = *src;
    source.byImageComposition = dst->byImageComposition;
    source.dwLength = uint32_t(n);
    const int64_t w = int64_t(double(src->dwWidth) / xs);
    if (w < 1 || len < 1) {
        FirmImage::ImageEvtLog(side, 0x270, 1, uint32_t(src->dwWidth));
        return FirmImage::kErrFailed;
    }
    _larch_image_info resampled = source;
    resampled.wXResolution = dst->wXResolution;
    resampled.wYResolution = dst->wYResolution;
    resampled.dwWidth = uint32_t(w);
    resampled.dwLength = uint32_t(len);
    resampled.dwBytePerLine = uint32_t(w * q);
    bool xApplies = false, yApplies = false;
    const double phaseX = Phase(src->wXResolution, dst->wXResolution, &xApplies);
    double phaseY = Phase(src->wYResolution, dst->wYResolution, &yApplies);
    // When the vertical resolution change has no phase of its own, the horizontal one is used for
    // both directions.
    if (!yApplies)
        phaseY = phaseX;
    const size_t mapSize = size_t(len) * size_t(w);
    Owned<float> xMap(static_cast<float*>(std::malloc(mapSize * sizeof(float))));
    Owned<float> yMap(static_cast<float*>(std::malloc(mapSize * sizeof(float))));
    if (!xMap || !yMap) {
        FirmImage::ImageEvtLog(side, xMap ? 0x272 : 0x270, 2, uint32_t(mapSize * sizeof(float)));
        return FirmImage::kErrMemory;
    }
    // The first buffered line is the page's source line trunc(top * ys), the same truncation the
    // release at the end uses. With top 99 and a step of 2.01 that is 198, so row 0 samples at
    // 198.99 - 198 = 0.99 plus the phase.
    const double firstSource = std::trunc(double(top) * ys);
    for (int64_t r = 0; r < len; ++r) {
        float* xr = xMap.get() + size_t(r) * size_t(w);
        float* yr = yMap.get() + size_t(r) * size_t(w);
        // Positions past the last source line are held on it, so the bottom rows repeat that line
        // instead of reading beyond the buffer.
        const float y = float(std::clamp(double(r + top) * ys - firstSource + phaseY, 0.0, double(n - 1)));
        for (int64_t i = 0; i < w; ++i) {
            xr[i] = float(std::clamp(double(i) * xs + phaseX, 0.0, double(src->dwWidth - 1)));
            yr[i] = y;
        }
    }
    Owned<uint8_t> remapped(m_FirmImage.RemapImg(lines.get(), source, xMap.get(), yMap.get(), resampled));
    if (!remapped)
        return FirmImage::kErrMemory;
    // The maps take eight bytes per output pixel and are released before the output buffer is
    // allocated.
    xMap.reset();
    yMap.reset();

    // The page height fixed by the other side: cut there, or pad the last band down to it.
    const int64_t endLength = m_FirmImage.m_dwEndLength.load();
    int64_t pad = 0;
    // Zero means no end has been set. b is the number of real output lines, without the helper
    // lines above and below.
    if (endLength != 0) {
        const int64_t b = firstBand ? len - 1 : len - 2;
        const int64_t into = endLength - 1 - top;
        if (into >= 0 && into < b) {
            len = endLength + 1 - top;
            last = true;
        } else if (b + top + 1 < endLength && last) {
            pad = std::max<int64_t>(endLength - int64_t(dst->dwULY) - b, 0);
        }
    }
    // The paper, centred in the resampled line.
    const int64_t bandLines = std::max<int64_t>(firstBand ? len - 1 : len - 2, 0);
    // The helper line above belongs to the previous band and is skipped; the first band has none.
    const int64_t firstRow = firstBand ? 0 : 1;
    const int64_t lineBytes = dst->dwBytePerLine;
    // The paper width is in 1/1200 inch: 10200 at 150 dpi makes 1275 pixels. In a line of 1300
    // pixels it starts at (1300 - 1275) / 2 = 12, plus the band's own left offset.
    const int64_t paper = int64_t(dst->wXResolution) * int64_t(dst->dwPaperWidth) / 1200;
    const int64_t left = (w >= paper ? (w - paper) / 2 : 0) + int64_t(dst->dwULX);
    const size_t outBytes = size_t((bandLines + pad) * lineBytes);
    Owned<uint8_t> out(static_cast<uint8_t*>(std::calloc(outBytes + 1, 1)));
    if (!out) {
        FirmImage::ImageEvtLog(side, 0x240, 2, uint32_t(outBytes));
        return FirmImage::kErrMemory;
    }
    // Both ends are clamped to the resampled line. Where the output line reaches past it on the
    // right, the bytes stay at the zero from calloc.
    const int64_t from = std::clamp<int64_t>(left * q, 0, resampled.dwBytePerLine);
    const int64_t to = std::clamp<int64_t>(left * q + lineBytes, 0, resampled.dwBytePerLine);
    for (int64_t i = 0; i < bandLines && firstRow + i < int64_t(resampled.dwLength); ++i)
        if (to > from)
            std::memcpy(out.get() + size_t(i * lineBytes), remapped.get() + size_t(firstRow + i) * resampled.dwBytePerLine + from,
                        size_t(to - from));
    // Padding repeats the band's last real line, so it has to follow the copy above. A band
    // without real lines has nothing to repeat and stays zero.
    for (int64_t i = 0; i < pad && bandLines > 0; ++i)
        std::memcpy(out.get() + size_t((bandLines + i) * lineBytes), out.get() + size_t((bandLines - 1) * lineBytes),
                    size_t(lineBytes));
    remapped.reset();
    // The table goes over the whole buffer, blank and padded bytes included, so empty areas get
    // the same value as the rows TransEndImage is told to fill with.
    if (m_bSoftLUT)
        for (size_t i = 0; i < outBytes; ++i)
            out.get()[i] = m_pbySoftLUTbuf[out.get()[i]];
    len += pad;
    band.dwLength = uint32_t(len);
    // When the page ends earlier than planned, its recorded length is corrected to the lines
    // written, and this must happen before the strip is encoded with pageInfo.
    if (last && int64_t(dst->dwULY) + bandLines < int64_t(pageInfo->dwLength))
        pageInfo->dwLength = uint32_t(int64_t(dst->dwULY) + bandLines + pad);

    if (jpeg) {
        uint32_t size = 0;
        const int jrc = CreateJpegStream(side, out.get(), control, &band, dst, pageInfo, last, qTables, &size);
        if (jrc != 0)
            return jrc;
        // The encoded strip is taken from the work buffer of this side, with the size set by the
        // call above.
        rc = page->WriteBuffer(m_FirmImage.m_pWorkBuf[side], size, last);
    } else {
        rc = page->WriteBuffer(out.get(), uint32_t(outBytes), last);
    }
    if (rc == QVDevCtlJ620_AutoBuffer::kErrCanceled)
        return FirmImage::kCancelled;
    if (rc != 0) {
        FirmImage::ImageEvtLog(side, jpeg ? 0x280 : 0x290, 6, rc);
        return FirmImage::kErrFailed;
    }
    // Consume what the next band, which starts one output line above its top, no longer needs.
    int64_t consumed;
    if (!last)
        consumed = firstBand ? int64_t(double(len - 2) * ys)
                             : int64_t(double(int64_t(dst->dwULY) + len - 3) * ys) -
                                   int64_t(double(int64_t(dst->dwULY) - 1) * ys);
    else
        consumed = std::min(len, n - 2);
    // With a single source line n - 2 is -1, which the clamp turns into 0.
    consumed = std::clamp<int64_t>(consumed, 0, n);
    // The lines that stay in the ring for the next band are noted per side: 104 read and 98
    // released leave 6.
    if (!last)
        m_dwLeaveLineNum[side] = uint32_t(n - consumed);
    rc = ring->FinishReadBuf(uint32_t(consumed * bpl));
    if (rc == QVDevCtlJ620_LoopBuffer::kErrCanceled)
        return FirmImage::kCancelled;
    if (rc != 0) {
        FirmImage::ImageEvtLog(side, 0x2A0, 6, rc);
        return FirmImage::kErrFailed;
    }
    Trace(side ? "FirmImageW730::ExecImageProc(back) end" : "FirmImageW730::ExecImageProc(front) end");
    return last ? FirmImage::kPageComplete : FirmImage::kBandDone;
}

} // namespace qv
