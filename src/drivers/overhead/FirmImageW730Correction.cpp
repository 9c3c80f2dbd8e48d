// The ImageCorrect stage: every colour of every output pixel resampled from the band at the
// position the per-row scale and line offset give, in fixed point (19 fraction bits across,
// 12 down). Positions and sums are 64-bit: a 5856-pixel line passes 2^31 in units of 2^-19
// from column 4096 on.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/log/EventLog.h"
#include "drivers/overhead/FirmImageW730.h"

namespace qv {

using namespace overhead;

namespace {

constexpr int64_t kOneX = 1 << 19;
constexpr int64_t kOneY = 1 << 12;

// The output needs pixels of its own; a missing buffer is requested for it (the caller frees).
bool EnsureOutput(const _R7QIMG* in, _R7QIMG* out, uint8_t place)
{
    if (!out->pbyImage) {
        out->pbyImage = static_cast<uint8_t*>(std::malloc(in->nImageSize ? in->nImageSize : 1));
        if (!out->pbyImage) {
            uint8_t record[20] = {};
            const int32_t nine = 9, bytes = int32_t(in->nImageSize);
            std::memcpy(record, &nine, 4);
            record[6] = place;
            record[7] = 0x60;
            std::memcpy(record + 8, &bytes, 4);
            WriteSysLog("J620M", 20300, kEvtLevelErr, 0, place, sizeof record, record, kEvtInsertDeviceName,
                        kEvtInsertEnd);
            return false;
        }
        out->nImageSize = in->nImageSize;
    }
    return true;
}

// One colour of one output line. clampLeft: columns whose source lies left of the line
// read its first column (the variant that writes every column).
void ResampleColour(const _R7QIMG* in, uint8_t* outLine, int c, int64_t Y, int64_t S, bool clampLeft)
{
    const int B = in->nBytesPerLine, W = B / 3, h = B / 6;
    const int64_t y0 = Y >> 12;
    const int64_t fy = Y & 0xFFF;
    const uint8_t* l0 = in->pbyImage + y0 * B + c;
    const bool horizontalOnly = fy == 0 || y0 == in->nHeight - 1;
    const uint8_t* l1 = horizontalOnly ? l0 : l0 + B;
    int64_t X = (0 - int64_t(h)) * S + int64_t(h) * kOneX + S / 2 - kOneX / 2;
    for (int i = 0; i < W; ++i, X += S) {
        int64_t x0 = X >> 19;
        int64_t fx = X & 0x7FFFF;
        if (clampLeft && X < 0)
            x0 = 0, fx = 0;
        x0 = std::min<int64_t>(x0, W - 1);
        const int64_t x1 = std::min<int64_t>(x0 + 1, W - 1);
        const int64_t p00 = l0[x0 * 3], p01 = l0[x1 * 3];
        int64_t v;
        if (horizontalOnly) {
            v = (p00 * (kOneX - fx) + p01 * fx) >> 19;
        } else {
            const int64_t p10 = l1[x0 * 3], p11 = l1[x1 * 3];
            const int64_t gx = fx >> 7; // the 12-bit horizontal fraction
            v = ((4096 - gx) * (p00 * (4096 - fy) + p10 * fy) + gx * (p01 * (4096 - fy) + p11 * fy)) >> 24;
        }
        outLine[i * 3 + c] = uint8_t(v);
    }
}

// Lines top .. end - 1 of the band; table row ((firstLine + y) << r) << s; offsets in
// lines >> s. everyColumn: the variant that writes whatever the scale's sign.
void CorrectLines(int32_t* const (&tables)[2][3], int32_t tableRows, const _R7QIMG* in, _R7QIMG* out, int firstLine,
                  int64_t top, int64_t end, int r, int s, bool everyColumn)
{
    const int64_t h = in->nBytesPerLine / 6;
    for (int64_t y = std::max<int64_t>(top, 0); y < end; ++y) {
        const int64_t row = ((firstLine + y) << r) << s;
        if (row < 0 || row >= tableRows)
            continue;
        uint8_t* outLine = out->pbyImage + y * out->nBytesPerLine;
        for (int c = 0; c < 3; ++c) {
            const int64_t S = uint32_t(tables[0][c][row]);
            const int64_t O = tables[1][c] ? (tables[1][c][row] >> r) : 0;
            const int64_t Y = (O >> s) + (y << 12);
            if (Y < 0 || (Y >> 12) >= in->nHeight)
                continue;
            if (!everyColumn && -h * S + h * kOneX + S / 2 - kOneX / 2 < 0)
                continue; // a scale above 1.0 would read left of the line
            ResampleColour(in, outLine, c, Y, S, everyColumn);
        }
    }
}

} // namespace

bool FirmImageW730::ImageCorrection6(const _R7QIMG* in, _R7QIMG* out, int reductionIndex, int firstLine,
                                     int /*side*/, int thread, bool firstBand, bool lastBand, int, uint8_t*)
{
    if (!m_pfAngleAndLineOffset[0][0] || !m_pfAngleAndLineOffset[0][1] || !m_pfAngleAndLineOffset[0][2])
        return false;
    if (!in || !out || !in->pbyImage || in->nBytesPerLine < 3 || in->nHeight < 1 || reductionIndex < 0 ||
        reductionIndex > 16 || thread < 0 || thread > 1)
        return false;
    if (!EnsureOutput(in, out, 0xDD))
        return false;
    const int r = in->nYResolution <= 150 ? 1 : 0;
    const int s = g_ShiftBit[reductionIndex];
    const int32_t mid = m_nMidMaxImgPlus[thread];
    const int32_t m = (mid - std::min(mid, m_nOtherImgCorrectLine[thread])) >> s;
    const int64_t top = firstBand ? 0 : m;
    int64_t end = in->nHeight - (lastBand ? 0 : m);
    if (((end + firstLine) << s) > m_nAngleImgHight)
        end = (int64_t(m_nAngleImgHight) - (int64_t(firstLine) << s)) >> s;
    CorrectLines(m_pfAngleAndLineOffset, m_nAngleImgHight, in, out, firstLine, top, end, r, s, false);
    return true;
}

bool FirmImageW730::ImageCorrection2(const _R7QIMG* in, _R7QIMG* out, int firstLine, int, int thread,
                                     bool firstBand, bool lastBand, int, uint8_t*)
{
    if (!m_pfAngleAndLineOffset[0][0] || !m_pfAngleAndLineOffset[0][1] || !m_pfAngleAndLineOffset[0][2])
        return false;
    if (!in || !out || !in->pbyImage || in->nHeight < 1 || thread < 0 || thread > 1)
        return false;
    if (!EnsureOutput(in, out, 0xD4))
        return false;
    if (in->nBytesPerLine < 3)
        return true;
    const int r = in->nYResolution <= 150 ? 1 : 0;
    const int32_t mid = m_nMidMaxImgPlus[thread];
    const int32_t m = mid - std::min(mid, m_nOtherImgCorrectLine[thread]);
    const int64_t top = firstBand ? 0 : m;
    int64_t end = in->nHeight - (lastBand ? 0 : m);
    end = std::min<int64_t>(end, int64_t(m_nAngleImgHight) - firstLine);
    // Every column is written; a source left of the line reads its first column.
    CorrectLines(m_pfAngleAndLineOffset, m_nAngleImgHight, in, out, firstLine, top, end, r, 0, true);
    return true;
}

void FirmImageW730::GetMakeLineMidImg(char** data, int* size, unsigned long bytesPerLine, bool firstBand,
                                      bool lastBand, int divisor, int thread, bool align) const
{
    if (!data || !size || divisor == 0 || thread < 0 || thread > 1)
        return;
    const int64_t m = int64_t(uint64_t(uint32_t(m_nMidMaxImgPlus[thread])) * bytesPerLine / uint64_t(divisor));
    int64_t kept = *size;
    int64_t skip = 0;
    if (!firstBand) {
        kept -= m;
        skip = m;
    }
    if (!lastBand)
        kept -= m;
    if (kept < 0) {
        *size = 0;
        return;
    }
    if (align && bytesPerLine > 0)
        kept = kept / int64_t(bytesPerLine * 8) * int64_t(bytesPerLine * 8);
    *data += skip;
    *size = int(kept);
}

} // namespace qv
