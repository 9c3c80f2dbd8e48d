// The J2180 sees its backing before the paper arrives and reads more lines than the page
// holds: the device-reading thread finds the paper's top edge in the first lines (against
// the backing's mean colour or its per-pixel base line), and afterwards corrects the
// lengths the device reports and checks them against the minimum paper length. The
// operations keep no state; the reading thread owns the mean, the count and the base line.
#include <algorithm>

#include "core/log/Log.h"
#include "drivers/j2180/QVDevCtlJ2180.h"

namespace qv {

namespace {

constexpr QVResult kTopNotFound = 0xD0040080;
constexpr int kEdgeDifference = 30;

// Any other mode switches the search off: the averaging methods leave their outputs alone and both
// searches return 0.
bool SearchMode(int32_t mode) { return mode == 1 || mode == 2; }

// Channel value v differs from the reference by more than 30 the way the edge shows.
inline bool Differs(int32_t mode, int v, int reference)
{
    // Mode 1 looks for an edge darker than the reference, mode 2 for a brighter one. Both tests
    // are strict: against 200, mode 1 needs 169 or less and mode 2 needs 231 or more.
    return mode == 1 ? v < reference - kEdgeDifference : v > reference + kEdgeDifference;
}

// mean[c] := the truncating mean of channel c over pixels M .. P - M - 1 of line.
void CountedMean(const uint8_t* line, uint32_t P, uint32_t M, int32_t* mean)
{
    for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (uint32_t p = M; p < P - M; ++p)
            sum += line[3 * size_t(p) + size_t(c)];
        // Callers must ensure P > 2 * M; otherwise this divides by zero or the subtraction wraps.
        mean[c] = int32_t(sum / (P - 2 * M));
    }
}

} // namespace

void QVDevCtlJ2180::GetAve1ScanLine(const uint8_t* line, uint32_t lineBytes, int32_t* mean) const
{
    const uint32_t P = lineBytes / 3, M = m_st2PagesFunc.dwLeftOverscan;
    if (!line || !mean || lineBytes == 0 || P <= 2 * M || !SearchMode(m_nPaperEdgeMode))
        return;
    // A negative channel marks the mean as not yet taken. Once all three are set they are kept, so
    // later blocks are compared with the same backing.
    if (mean[0] >= 0 && mean[1] >= 0 && mean[2] >= 0)
        return;
    CountedMean(line, P, M, mean);
}

void QVDevCtlJ2180::CalcAveBaseScanLine(const uint8_t* block, uint32_t lines, uint32_t lineBytes, uint8_t* base,
                                        int32_t* mean) const
{
    const uint32_t L = std::min<uint32_t>(lines, 4);
    if (!block || !base || !mean || lineBytes == 0 || L == 0 || !SearchMode(m_nPaperEdgeMode))
        return;
    // The base line covers the margins too, so it can be indexed by the same pixel number as a
    // scan line. The margins are left out only for the mean below.
    for (uint32_t i = 0; i < lineBytes; ++i) {
        uint32_t sum = 0;
        for (uint32_t y = 0; y < L; ++y)
            sum += block[size_t(y) * lineBytes + i];
        base[i] = uint8_t(sum / L);
    }
    const uint32_t P = lineBytes / 3, M = m_st2PagesFunc.dwLeftOverscan;
    if (P <= 2 * M || (mean[0] >= 0 && mean[1] >= 0 && mean[2] >= 0))
        return;
    CountedMean(base, P, M, mean);
}

// Returns the index of the line in this block where the edge is confirmed, or lines if there is
// none. Invalid arguments also give 0. *count carries the hits over to the next block, so an edge
// that straddles two blocks is still found.
uint32_t QVDevCtlJ2180::AutoSkipUpper(const uint8_t* block, uint32_t lineBytes, uint32_t lines, int32_t* mean,
                                      int32_t* count) const
{
    const uint32_t P = lineBytes / 3, M = m_st2PagesFunc.dwLeftOverscan;
    const int32_t mode = m_nPaperEdgeMode;
    if (!block || !mean || !count || lines == 0 || lineBytes == 0 || P < 2 * M || !SearchMode(mode))
        return 0;
    uint32_t first = 0;
    if (mean[0] < 0 || mean[1] < 0 || mean[2] < 0) {
        GetAve1ScanLine(block, lineBytes, mean);
        // The line that supplied the mean is not searched, as it would be compared with itself.
        first = 1;
    }
    // The limit is a tenth of the pixels and the reset a hundredth. For 15552 bytes (5184 pixels)
    // they are 518 and 51: a line with 300 hits followed by one with 219 confirms the edge, while
    // a line with 50 hits clears the sum.
    const int32_t limit = int32_t(lineBytes / 30), reset = int32_t(lineBytes / 300);
    for (uint32_t y = first; y < lines; ++y) {
        const uint8_t* line = block + size_t(y) * lineBytes;
        const auto far = [&](uint32_t p) {
            const uint8_t* px = line + 3 * size_t(p);
            return Differs(mode, px[0], mean[0]) && Differs(mode, px[1], mean[1]) && Differs(mode, px[2], mean[2]);
        };
        int32_t hits = 0;
        // A hit needs two neighbouring pixels that differ in all three channels, so a lone speck
        // adds nothing. Starting at M + 1 keeps j - 1 out of the margin.
        for (uint32_t j = M + 1; j + M < P; ++j) {
            if (far(j) && far(j - 1))
                ++hits;
            if (*count + hits > limit)
                return y;
        }
        *count = hits >= reset ? *count + hits : 0;
    }
    return lines;
}

uint32_t QVDevCtlJ2180::AutoSkipUpperByAveBase(const uint8_t* block, uint32_t lineBytes, uint32_t lines,
                                               const uint8_t* base, int32_t* mean, int32_t* count) const
{
    const uint32_t P = lineBytes / 3, M = m_st2PagesFunc.dwLeftOverscan;
    const int32_t mode = m_nPaperEdgeMode;
    if (!block || !base || !mean || !count || lines == 0 || lineBytes == 0 || P < 2 * M || !SearchMode(mode))
        return 0;
    uint32_t first = 0;
    if (mean[0] < 0 || mean[1] < 0 || mean[2] < 0) {
        GetAve1ScanLine(block, lineBytes, mean);
        first = 1;
    }
    const int32_t single = int32_t(lineBytes / 30);
    // At 15552 bytes the sum over several lines must exceed 1036 instead of 518, while a single
    // line with more than 518 hits still ends the search. The reset is a twentieth of single, here
    // 25.
    const int32_t limit = lineBytes == 15552 ? 2 * single : single;
    const int32_t reset = int32_t(single * 10 * 0.5 / 100);
    for (uint32_t y = first; y < lines; ++y) {
        const uint8_t* line = block + size_t(y) * lineBytes;
        const auto far = [&](uint32_t p) {
            const uint8_t* px = line + 3 * size_t(p);
            const uint8_t* ref = base + 3 * size_t(p);
            return Differs(mode, px[0], ref[0]) && Differs(mode, px[1], ref[1]) && Differs(mode, px[2], ref[2]);
        };
        int32_t hits = 0;
        for (uint32_t j = M + 1; j + M < P; ++j) {
            if (far(j) && far(j - 1))
                ++hits;
            if (hits > single || *count + hits > limit)
                return y;
        }
        *count = hits >= reset ? *count + hits : 0;
    }
    return lines;
}

void QVDevCtlJ2180::Larch_UpdateImage2Info(J620_ADF_IMAGE_INFO* info, bool started, uint32_t dropped,
                                           uint32_t overScan, bool cardSize) const
{
    if (!info)
        return;
    for (int side = 0; side < 2; ++side) {
        uint32_t image = info->wImageLength[side], paper = info->wPaperLength[side];
        // Clamping at zero comes before the over-scan is added, so a length of 100 with 120 lines
        // dropped and 10 of over-scan becomes 10 and does not wrap.
        image = image > dropped ? image - dropped : 0;
        paper = paper > dropped ? paper - dropped : 0;
        if (started) {
            image += overScan;
            paper += overScan;
        }
        // For a card both lengths become equal, at most three lines above the paper length: image
        // 1010 and paper 1000 both give 1003.
        if (cardSize)
            image = paper = std::min(image, paper + 3);
        info->wImageLength[side] = uint16_t(image);
        info->wPaperLength[side] = uint16_t(paper);
    }
}

int32_t QVDevCtlJ2180::Larch_ChkMinimumScanImageLength(const J620_ADF_IMAGE_INFO* info, uint32_t minimum,
                                                       uint32_t overScan)
{
    if (!info || minimum == 0)
        return 0;
    // 6.5 mm expressed in lines, rounded down: 76 at 300 dpi. It caps how much over-scan can raise
    // the required length, so a minimum of 236 with an over-scan of 100 demands 312. Only side 0
    // is checked.
    const uint32_t allowance = uint32_t(m_stRawWindowInfo[0].uiYRes * 6.5 / 25.4);
    if (info->wPaperLength[0] >= minimum + std::min(overScan, allowance))
        return 0;
    Fail("LarchFirmScan::Larch_ScanningThread", kTopNotFound,
         "LarchFirmScan::Larch_ScanningThread (paper lenght is less than 20mm)");
    m_ulImageProcessError = kTopNotFound;
    return 1;
}

} // namespace qv
