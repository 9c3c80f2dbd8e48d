#include "drivers/escape/FirmImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <new>
#include <vector>

#include "core/log/EventLog.h"
#include "core/services/ScanControllerServices.h"
#include "core/services/ShellGlobals.h"

namespace qv {

namespace {

uint32_t Low32(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

int64_t RoundDown8(int64_t v) { return v - v % 8; }

// The most a raw side reserves up front: a long-paper window is mostly never filled, and
// growth takes whatever a side writes past it.
constexpr uint64_t kRawReserveLimit = 256u << 20;

// Source lines per output line, from the EEPROM's Y magnifications and the resolutions.
double StepY(const J620_PARA_FROM_EEPROM& e, int s, const _larch_image_info& src, const _larch_image_info& dst,
             bool userAlways)
{
    double ys = (1.0 + e.s8YMagnification[s] / 2000.0) * (double(src.wYResolution) / double(dst.wYResolution));
    const uint8_t hw = g_pScanControllerServices ? g_pScanControllerServices->hardWareType() : 0;
    if (userAlways || hw == 22 || hw == 23)
        ys *= 1.0 + e.s8YUserMagnificaiton[s] / 1000.0;
    return ys * (1.0 + e.s8YThermistorMagnification[s] / 2000.0);
}

// Source pixels per output pixel.
double StepX(const J620_PARA_FROM_EEPROM& e, int s, const _larch_image_info& src, const _larch_image_info& dst)
{
    return (1.0 + e.s8XMagnification[s] / 1000.0) * (double(src.wXResolution) / double(dst.wXResolution));
}

// Grows v to at least n elements, keeping it when it is already large enough; false when
// there is no memory.
template <typename T>
bool Fit(std::vector<T>& v, size_t n)
{
    try {
        if (v.size() < n)
            v.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Jpeg(const J620_CONTROL_PARA& control) { return (control.ucCompType & 0x80) != 0; }

// The first sample's position where a resample keeps pixel centres: 300 dpi to 150 samples
// at 0.5, 2.5 ...; to 200 at 0.7, 2.2 ...; none for other ratios (*matched false).
double Phase(uint16_t from, uint16_t to, bool* matched)
{
    *matched = from == 300 && (to == 150 || to == 200);
    return !*matched ? 0.0 : to == 150 ? 0.5 : 0.7;
}

} // namespace

FirmImage::FirmImage(const FirmImageOptions& options) : m_options(options) {}

FirmImage::~FirmImage()
{
    for (int s = 0; s < 2; ++s) {
        // A stream a failed page left open.
        if (m_hJpeg[s]) {
            int ignored = 0;
            zkJpgConvTerm(m_hJpeg[s], &ignored);
            m_hJpeg[s] = nullptr;
        }
        std::free(m_pWorkBuf[s]);
        m_pWorkBuf[s] = nullptr;
        m_cbWorkBuf[s] = 0;
    }
}

bool FirmImage::ImageEvtLog(int side, uint32_t point, uint32_t kind, uint32_t value, std::initializer_list<uint32_t> more)
{
    uint32_t record[6] = {value, kind << 24 | (uint32_t(side) & 0xF) << 16 | (point & 0xFFFF)};
    uint32_t count = 2;
    for (const uint32_t v : more) {
        if (v == 0xFFFFFFFF || count == 6)
            break;
        record[count++] = v;
    }
    uint32_t event = 21000;
    switch (kind) {
    case 2: event = 20300; break;
    case 4:
    case 5: event = 30000; break;
    case 6: event = 20400; break;
    default: break;
    }
    return WriteSysLog("J620M", event, kEvtLevelErr, 4, uint8_t(point >> 8), count * 4, record, kEvtInsertDeviceName,
                       kEvtInsertEnd) == 0;
}

int FirmImage::ExecImageProc(int side, QVDevCtlJ620_LoopBuffer* ring, _larch_image_info* src,
                             const J620_PARA_FROM_EEPROM* eeprom, QVDevCtlJ620_AutoBuffer* page, uint32_t,
                             _larch_image_info* dst, const J620_CONTROL_PARA* control, uint8_t,
                             _larch_image_info* pageInfo, const Larch_SEND_JPEGQ_DATA* qTables, bool lastBand)
{
    if (!src || !eeprom || !dst || !ring || !page || !control || !pageInfo || side < 0 || side > 1) {
        ImageEvtLog(side, 0x201, 1, 1, {Low32(src), Low32(eeprom), Low32(dst)});
        return kErrMissingRecord;
    }
    const bool jpeg = Jpeg(*control);
    const int64_t q = dst->byImageComposition == 5 ? 3 : 1;
    // Records that would divide by zero or hand the encoder rows of another length.
    if (src->dwBytePerLine == 0 || src->dwWidth == 0 || src->wXResolution == 0 || src->wYResolution == 0 ||
        dst->wXResolution == 0 || dst->wYResolution == 0 || dst->dwWidth == 0 ||
        uint64_t(dst->dwBytePerLine) < uint64_t(dst->dwWidth) * q ||
        (jpeg && (q != 3 || dst->dwBytePerLine != 3 * dst->dwWidth))) {
        ImageEvtLog(side, 0x201, 1, 2, {Low32(src), Low32(eeprom), Low32(dst)});
        return kErrFailed;
    }

    // The working band: one line above (except at the top) and one below the band.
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
    const double ys = StepY(*eeprom, side, *src, *dst, m_options.bUserMagnificationAlways);
    const double xs = StepX(*eeprom, side, *src, *dst);
    const bool firstBand = dst->dwULY == 0;
    bool last = lastBand;

    // The source lines the band needs. A request larger than the ring could never be met.
    const uint32_t bpl = src->dwBytePerLine;
    int64_t n = int64_t(std::ceil(double(len) * ys)) + 1;
    const uint64_t want = uint64_t(n) * bpl;
    if (want > ring->m_ulTotalSize) {
        ImageEvtLog(side, 0x260, 6, kQVErrArgument, {uint32_t(std::min<uint64_t>(want, 0xFFFFFFFE))});
        return kErrFailed;
    }
    const size_t readBytes = size_t(n) * (bpl + (dst->byImageComposition == 5 ? 33 : 11));
    SideWork& work = m_work[side];
    // The read fills the first want bytes; the rest is cleared after it. The resample reads a
    // whole word at a line's last pixel: four more bytes.
    if (!Fit(work.lines, readBytes + 4)) {
        ImageEvtLog(side, 0x240, 2, uint32_t(readBytes));
        return kErrMemory;
    }
    uint8_t* lines = work.lines.data();
    uint32_t got = 0;
    bool finished = false;
    QVResult rc = ring->ReadBuffer(lines, uint32_t(want), &got, &finished, QVDevCtlJ620_LoopBuffer::kNoTimeout);
    if (rc == QVDevCtlJ620_LoopBuffer::kErrCanceled)
        return kCancelled;
    if (rc != 0) {
        ImageEvtLog(side, 0x260, 6, rc);
        return kErrFailed;
    }
    std::memset(lines + got, 0, readBytes - got);
    if (!finished) {
        if (got != want) {
            ImageEvtLog(side, 0x266, 3, got);
            return kErrFailed;
        }
    } else {
        const int end = TransEndImage(side, ring, src, page, dst, &band, pageInfo, control, eeprom, qTables,
                                      uint32_t(n), got);
        if (end == kPageComplete)
            return kPageComplete;
        if (end < 0) {
            ImageEvtLog(side, 0x268, 4, uint32_t(end));
            return kErrFailed;
        }
        n = got / bpl;
        len = band.dwLength;
        last = true;
    }

    // The valid area and the resampled width.
    _larch_image_info valid = *src;
    valid.byImageComposition = dst->byImageComposition;
    valid.dwLength = uint32_t(n);
    int64_t shift = 0, validWidth = 0;
    ValidArea(valid, *eeprom, side, &shift, &validWidth);
    const int64_t w = int64_t(double(validWidth) / xs);
    if (w < 1) {
        ImageEvtLog(side, 0x270, 1, uint32_t(validWidth));
        return kErrFailed;
    }
    const int64_t resampledBytes = w * q;

    // The shared page height: the band that reaches it is cut there and ends the side (one
    // that starts at or past it adds nothing); the side's last band is padded down to it.
    const int64_t resampledLines = len;
    const int64_t endLength = m_dwEndLength.load();
    const int64_t context = firstBand ? 1 : 2; // the neighbour lines of the working band
    int64_t pad = 0;
    if (endLength != 0) {
        int64_t b = len - context;
        if (jpeg && !KeepsExactHeight())
            b = RoundDown8(b);
        const int64_t start = dst->dwULY;
        if (start + b >= endLength) {
            len = std::max<int64_t>(endLength - start, 0) + context;
            last = true;
        } else if (last) {
            pad = std::max<int64_t>(endLength - start - (len - context), 0);
        }
    }

    // The output window, without the neighbour lines: a fixed margin in, or centred on the
    // paper path.
    const int64_t bandLines = std::max<int64_t>(len - context, 0);
    const int64_t firstRow = firstBand ? 0 : 1;
    const int64_t lineBytes = dst->dwBytePerLine;
    int64_t margin;
    if (m_options.bFixedMargin)
        margin = m_byOverScanMode ? 0 : int64_t(dst->wXResolution * kFixedMarginMm / 25.4);
    else
        margin = (int64_t(kPaperPathWidth) - int64_t(src->dwPaperWidth)) / 2 * dst->wXResolution / 1200;
    const int64_t left = q * (int64_t(dst->dwULX) + margin);
    // A JPEG band is made in the side's work rows for the encoder; a raw one right at the end
    // of the page's stream, the whole window reserved at the first band (with the stream's
    // closing byte) so that the side is neither copied band by band nor as it grows.
    uint8_t* out = nullptr;
    if (jpeg) {
        if (!Fit(work.out, size_t((bandLines + pad) * lineBytes) + 1)) {
            pad = 0; // written unpadded
            if (!Fit(work.out, size_t(bandLines * lineBytes) + 1)) {
                ImageEvtLog(side, 0x240, 2, uint32_t((bandLines + pad) * lineBytes));
                return kErrMemory;
            }
        }
        out = work.out.data();
    } else {
        // A failed reservation is left to the band's own room.
        if (firstBand)
            page->Reserve(std::min<uint64_t>(uint64_t(pageInfo->dwLength) * uint64_t(lineBytes) + 1, kRawReserveLimit));
        rc = page->AppendSpace(uint64_t((bandLines + pad) * lineBytes), &out);
        if (rc == QVDevCtlJ620_AutoBuffer::kErrNoMemory && pad > 0) {
            pad = 0; // written unpadded
            rc = page->AppendSpace(uint64_t(bandLines * lineBytes), &out);
        }
        if (rc == QVDevCtlJ620_AutoBuffer::kErrCanceled)
            return kCancelled;
        if (rc != 0) {
            ImageEvtLog(side, 0x290, 6, rc);
            return kErrFailed;
        }
    }
    // Only the part of the window inside the resampled line is resampled; the rest stays 0.
    const int64_t from = std::clamp<int64_t>(left, 0, resampledBytes);
    const int64_t to = std::clamp<int64_t>(left + lineBytes, 0, resampledBytes);
    const int64_t rows = to > from ? std::min(bandLines, resampledLines - firstRow) : 0;
    const size_t count = to > from ? size_t((to - from) / q) : 0;

    // The sample positions: every band's columns alike, and a line position per row.
    // Centred samples: the Y phase follows the X one where the Y ratio has none of its own.
    const bool centred = m_options.bCentredSamples;
    bool matched = false;
    const double ox = centred ? Phase(src->wXResolution, dst->wXResolution, &matched) : 0.0;
    double oy = centred ? Phase(src->wYResolution, dst->wYResolution, &matched) : 0.0;
    if (centred && !matched)
        oy = ox;
    const float lastColumn = float(validWidth - 1);
    const float lastLine = float(n - 1);
    const double firstSource = std::trunc(double(top) * ys);
    if (!Fit(work.columns, count) || !Fit(work.rowPos, size_t(std::max<int64_t>(rows, 0)))) {
        ImageEvtLog(side, 0x270, 2, uint32_t(count * sizeof(BandColumn)));
        return kErrMemory;
    }
    const int64_t firstColumn = from / q;
    size_t lowest = SIZE_MAX, highest = 0; // the source bytes the columns read
    for (size_t c = 0; c < count; ++c) {
        const int64_t i = firstColumn + int64_t(c);
        const float x = centred ? std::clamp(float(double(i) * xs + ox), 0.f, lastColumn) : float(double(i) * xs);
        const BandColumn t = ColumnAt(x, int32_t(validWidth - 1), shift, src->dwWidth, int(q));
        work.columns[c] = t;
        lowest = std::min<size_t>(lowest, std::min(t.o0, t.o1));
        highest = std::max<size_t>(highest, std::max(t.o0, t.o1));
    }
    for (int64_t i = 0; i < rows; ++i) {
        // A centred position is the page's position in single precision less the band's first
        // source line (an exact step): the band samples with the weights of a whole-page map.
        const int64_t r = firstRow + i;
        work.rowPos[size_t(i)] = centred
                                     ? std::clamp(float(double(r + top) * ys + oy) - float(firstSource), 0.f, lastLine)
                                     : float(std::min(double(r + top) * ys - firstSource, double(n - 1)));
    }

    // Colour fringes, then the resample into the window. The fringe limit works column by
    // column, so it runs in place on the source columns the window reads; the resample reads
    // them through the valid area's shift and repeated edges.
    if (count > 0) {
        try {
            if (dst->byImageComposition == 5)
                LimitFringes(lines, bpl, lowest / 3, (highest - lowest) / 3 + 1, size_t(n), src->wXResolution < 300,
                             work);
        } catch (const std::bad_alloc&) {
            ImageEvtLog(0, 0x2D20, 2, 0, {uint32_t(readBytes * 4)});
            return kErrMemory;
        }
        ResampleRows(lines, bpl, int(q), int32_t(n), work.columns.data(), count, work.rowPos.data(), size_t(rows),
                     out + (from - left), size_t(lineBytes));
    }
    // What the window has outside the resampled line, and rows past it, are 0.
    for (int64_t i = 0; i < bandLines; ++i) {
        uint8_t* row = out + size_t(i * lineBytes);
        if (i >= rows) {
            std::memset(row, 0, size_t(lineBytes));
            continue;
        }
        std::memset(row, 0, size_t(from - left));
        std::memset(row + (to - left), 0, size_t(left + lineBytes - to));
    }
    for (int64_t i = 0; i < pad && bandLines > 0; ++i)
        std::memcpy(out + size_t((bandLines + i) * lineBytes), out + size_t((bandLines - 1) * lineBytes),
                    size_t(lineBytes));
    len += pad;
    band.dwLength = uint32_t(len);

    // The last band fixes the page height.
    if (last && int64_t(dst->dwULY) + bandLines < int64_t(pageInfo->dwLength)) {
        int64_t height = int64_t(dst->dwULY) + bandLines + pad;
        if (jpeg && !KeepsExactHeight())
            height = RoundDown8(height);
        pageInfo->dwLength = uint32_t(height);
    }

    if (jpeg) {
        uint32_t size = 0;
        const int jrc = CreateJpegStream(side, out, control, &band, dst, pageInfo, last, qTables, &size);
        if (jrc != 0)
            return jrc;
        rc = page->WriteBuffer(m_pWorkBuf[side], size, last);
        if (rc == QVDevCtlJ620_AutoBuffer::kErrCanceled)
            return kCancelled;
        if (rc != 0) {
            ImageEvtLog(side, 0x280, 6, rc);
            return kErrFailed;
        }
    } else {
        rc = page->EndAppend(uint32_t((bandLines + pad) * lineBytes), last);
        if (rc != 0) {
            ImageEvtLog(side, 0x290, 6, rc);
            return kErrFailed;
        }
        // The lines written, as a strip reports them: a cut or padded band is counted right.
        dst->dwLength = uint32_t(bandLines + pad);
    }

    // Consume what the next band, which starts one output line above its top, no longer needs.
    int64_t consumed;
    if (!last)
        consumed = firstBand ? int64_t(double(len - 2) * ys)
                             : int64_t(double(int64_t(dst->dwULY) + len - 3) * ys) -
                                   int64_t(double(int64_t(dst->dwULY) - 1) * ys);
    else
        consumed = std::min(len, n - 2);
    consumed = std::clamp<int64_t>(consumed, 0, n);
    rc = ring->FinishReadBuf(uint32_t(consumed * bpl));
    if (rc == QVDevCtlJ620_LoopBuffer::kErrCanceled)
        return kCancelled;
    if (rc != 0) {
        ImageEvtLog(side, 0x2A0, 6, rc);
        return kErrFailed;
    }
    return last ? kPageComplete : kBandDone;
}

int FirmImage::TransEndImage(int side, QVDevCtlJ620_LoopBuffer*, const _larch_image_info* src,
                             QVDevCtlJ620_AutoBuffer* page, _larch_image_info* dst, _larch_image_info* band,
                             _larch_image_info* pageInfo, const J620_CONTROL_PARA* control,
                             const J620_PARA_FROM_EEPROM* eeprom, const Larch_SEND_JPEGQ_DATA* qTables, uint32_t,
                             uint32_t bytesGot, uint8_t blank)
{
    if (!src || !page || !dst || !band || !pageInfo || !control || !eeprom || src->dwBytePerLine == 0 ||
        dst->wYResolution == 0)
        return kErrFailed;
    const double ys = StepY(*eeprom, side, *src, *dst, m_options.bUserMagnificationAlways);
    const int64_t a = int64_t(double(bytesGot / src->dwBytePerLine) / ys);
    if (int64_t(band->dwLength) <= a)
        return kBandDone;
    if (a > 3) {
        // The working band keeps its neighbour lines: one below on the first band, one
        // above and one below on a later one.
        dst->dwLength = uint32_t(a - 3);
        band->dwLength = uint32_t(dst->dwULY == 0 ? a - 2 : a - 1);
        return kBandDone;
    }
    // Too little left for a band: the page side ends at this band's top.
    dst->dwLength = 0;
    band->dwLength = 0;
    pageInfo->dwLength = dst->dwULY;
    QVResult rc;
    if (Jpeg(*control)) {
        band->dwLength = 2;
        // Rows the encoder may read should a page end at its very first band.
        std::vector<uint8_t> rows(size_t(dst->dwWidth) * 3 * 2 + 1, blank);
        uint32_t size = 0;
        if (CreateJpegStream(side, rows.data(), control, band, dst, pageInfo, true, qTables, &size) != 0)
            return kErrFailed;
        rc = page->WriteBuffer(m_pWorkBuf[side], size, true);
        if (rc != 0 && rc != QVDevCtlJ620_AutoBuffer::kErrCanceled) {
            ImageEvtLog(side, 0x1120, 6, rc);
            return kErrFailed;
        }
    } else {
        const uint8_t none = 0;
        rc = page->WriteBuffer(&none, 0, true);
        if (rc != 0 && rc != QVDevCtlJ620_AutoBuffer::kErrCanceled) {
            ImageEvtLog(side, 0x1130, 6, rc);
            return kErrFailed;
        }
    }
    return kPageComplete;
}

int FirmImage::CreateJpegStream(int side, const uint8_t* image, const J620_CONTROL_PARA* control,
                                _larch_image_info* band, _larch_image_info* dst, _larch_image_info* pageInfo, bool last,
                                const Larch_SEND_JPEGQ_DATA* qTables, uint32_t* stripSize)
{
    if (!image || !control || !band || !dst || !pageInfo || !stripSize || side < 0 || side > 1)
        return kErrFailed;
    *stripSize = 0;
    int64_t lines;
    uint32_t mode;
    if (dst->dwULY == 0) {
        if (!KeepsExactHeight())
            pageInfo->dwLength = uint32_t(RoundDown8(pageInfo->dwLength));
        // A handle a failed page left open is not reused.
        if (m_hJpeg[side]) {
            int ignored = 0;
            zkJpgConvTerm(m_hJpeg[side], &ignored);
            m_hJpeg[side] = nullptr;
        }
        JPGCONV_INIT_PARA request;
        request.uiQuality = control->ucCompArg;
        if (control->ucCompArg > 7 && qTables) {
            request.uiLumLength = qTables->wLumLength;
            request.uiChromLength = qTables->wChromLength;
            // Tables that do not both lie inside the record are refused by their lengths.
            if (size_t(qTables->wLumLength) + qTables->wChromLength <= sizeof(qTables->tables)) {
                request.pLumTable = qTables->tables;
                request.pChromTable = qTables->tables + qTables->wLumLength;
            }
        }
        int error = 0;
        m_hJpeg[side] = zkJpgConvInit(&request, 1, &error);
        if (!m_hJpeg[side]) {
            ImageEvtLog(side, 0x1230, 5, uint32_t(error));
            return error == kJpgConvErrMemory ? kErrMemory : kErrFailed;
        }
        if (band->dwLength == 0) {
            ImageEvtLog(side, 0x1240, 1, 0);
            return kErrFailed;
        }
        lines = int64_t(band->dwLength) - 1;
        mode = last ? kJpgStripOnly : kJpgStripFirst;
        if (last && !KeepsExactHeight())
            lines = RoundDown8(lines);
    } else {
        if (band->dwLength < 2) {
            ImageEvtLog(side, last ? 0x1250 : 0x1260, 1, band->dwLength);
            return kErrFailed;
        }
        lines = int64_t(band->dwLength) - 2;
        if (!m_options.bExactHeights && (!last || !KeepsExactHeight()))
            lines = RoundDown8(lines);
        mode = last ? kJpgStripLast : kJpgStripMiddle;
    }
    dst->dwLength = uint32_t(lines);
    return CompressStrips(side, image, band, pageInfo, uint32_t(lines), mode, stripSize);
}

int FirmImage::CompressStrips(int side, const uint8_t* image, const _larch_image_info* band,
                              _larch_image_info* pageInfo, uint32_t lines, uint32_t mode, uint32_t* stripSize)
{
    JPGCONV_HANDLE* h = m_hJpeg[side];
    if (!h) {
        ImageEvtLog(side, 0x1270, 5, uint32_t(kJpgConvErrHandle));
        return kErrFailed;
    }
    // A padded last band may hold more lines than a strip: it goes out as middle strips of
    // the stream's strip height and a last strip with the rest.
    const uint32_t stripLines = (mode == kJpgStripLast && h->uiStripLines > 0) ? h->uiStripLines : lines;
    const uint32_t pieces = lines > stripLines ? (lines + stripLines - 1) / stripLines : 1;
    const uint64_t rowBytes = uint64_t(band->dwWidth) * 3;
    const uint64_t need = rowBytes * lines + 4096ull * pieces;
    if (need > UINT32_MAX) {
        ImageEvtLog(side, 0x1220, 2, uint32_t(kErrMemory), {0xFFFFFFFE});
        return kErrMemory;
    }
    if (m_cbWorkBuf[side] < need) {
        auto* grown = static_cast<uint8_t*>(std::realloc(m_pWorkBuf[side], need));
        if (!grown) {
            ImageEvtLog(side, 0x1220, 2, uint32_t(kErrMemory), {uint32_t(need)});
            return kErrMemory;
        }
        m_pWorkBuf[side] = grown;
        m_cbWorkBuf[side] = uint32_t(need);
    }
    uint32_t used = 0;
    uint32_t done = 0;
    for (uint32_t piece = 0; piece < pieces; ++piece) {
        const bool final = piece + 1 == pieces;
        const uint32_t pieceLines = final ? lines - done : stripLines;
        const uint32_t pieceMode = final ? mode : kJpgStripMiddle;
        const JPGCONV_RECT rect{0, 0, uint16_t(pieceLines), uint16_t(band->dwWidth)};
        uint32_t size = 0;
        int error = 0;
        bool ok;
        {
            std::unique_lock<std::mutex> serial(gCriticalSectionRegist, std::defer_lock);
            if (!gQTThreadSafe)
                serial.lock();
            ok = zkJpgConvExec(h, pageInfo->dwLength, band->dwWidth, pieceLines, pieceMode,
                               image + rowBytes * done, rect, m_pWorkBuf[side] + used, m_cbWorkBuf[side] - used,
                               &size, &error, band->wXResolution);
        }
        if (!ok) {
            ImageEvtLog(side, 0x1270, 5, uint32_t(error));
            return error == kJpgConvErrMemory ? kErrMemory : kErrFailed;
        }
        used += size;
        done += pieceLines;
    }
    if (mode & kJpgStripLast) {
        int ignored = 0;
        zkJpgConvTerm(h, &ignored);
        m_hJpeg[side] = nullptr;
    }
    *stripSize = used;
    return 0;
}

} // namespace qv
