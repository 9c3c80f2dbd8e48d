// Shading of one band of raw lines in place: each byte becomes
// (in - black) x gain >> 8, clamped, where the gain is target / white from the table of the
// band's page line (one table line per two image lines).
#include <algorithm>

#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/ShadingEvents.h"

namespace qv {

using namespace overhead;

namespace {

// The clamp table as arithmetic, so the loop vectorises; equal to going through it.
template <int kBlackMode>
void ShadeLine(uint8_t* px, const uint16_t* gain, const uint8_t* black, int blackLevel, int bytes)
{
    for (int x = 0; x < bytes; ++x) {
        int v = px[x];
        if constexpr (kBlackMode == 1)
            v = std::max(0, v - black[x]);
        else if constexpr (kBlackMode == 2)
            v = std::max(0, v - blackLevel);
        px[x] = uint8_t(std::min(255u, (uint32_t(gain[x]) * uint32_t(v)) >> 8));
    }
}

void ShadeLineTable(uint8_t* px, const uint16_t* gain, const uint8_t* black, int blackLevel, int bytes,
                    const uint8_t* table)
{
    for (int x = 0; x < bytes; ++x) {
        const int b = black ? black[x] : blackLevel;
        px[x] = table[(uint32_t(gain[x]) * g_pbyNormalLUT[px[x] - b]) >> 8];
    }
}

} // namespace

// table: null for the clamp table, else 65536 entries indexed by the shaded value.
bool FirmImageW730::W730Shading(int side, _R7QIMG* image, int reductionIndex, int firstLine, int thread,
                                bool pageTop, bool pageBottom, const uint8_t* table)
{
    if (!m_pClbMapW730W || !m_pClbMapW730BInfo) {
        m_W730ShdW.nSizeX = m_W730ShdW.nSizeY = 0;
        m_W730ShdB.nSizeX = m_W730ShdB.nSizeY = 0;
        return false;
    }
    if (m_W730ShdW.nSizeX <= 0 || m_W730ShdW.nSizeY <= 0) {
        LogShadingEvent(kPlaceShadingApply, -1, 0xD8, 0x20);
        return false;
    }
    if (!image || !image->pbyImage || image->nWidth <= 0 || image->nHeight <= 0 ||
        image->nBytesPerLine < image->nWidth * 3 || reductionIndex < 0 || reductionIndex > 16 || thread < 0 ||
        thread > 1)
        return false;
    const auto* gains = reinterpret_cast<const uint16_t*>(m_pClbMapW730W + kOffWhiteMap);
    const int s = g_ShiftBit[reductionIndex];
    const int32_t mid = m_nMidMaxImgPlus[thread];
    const int32_t margin = (mid - std::min(mid, m_nOtherImgCorrectLine[thread])) >> s;
    const int32_t top = pageTop ? 0 : margin, bottom = pageBottom ? 0 : margin;

    const int32_t W = m_W730ShdW.nSizeX;
    int32_t columnOffset = 0, columns = W;
    if (image->nWidth < W) {
        columnOffset = ((W - image->nWidth) / 2) * 3;
        columns = image->nWidth;
    }
    // Black: per value from the map, one level, or none.
    const uint8_t* blackMap = nullptr;
    int blackLevel = 0;
    if (m_pClbMapW730BData) {
        if (m_pClbMapW730BInfo->byLevel == 0) {
            if (m_W730ShdB.nSizeX >= W && m_W730ShdB.nSizeY >= m_W730ShdW.nSizeY)
                blackMap = m_pClbMapW730BData;
        } else {
            blackLevel = m_pClbMapW730BData[columnOffset];
        }
    }
    const int v = m_pClbMapW730W[kOffHalfY] == 1 ? 1 : side;
    const int64_t first = int64_t(firstLine) + top;
    int64_t end = int64_t(firstLine) + image->nHeight - bottom;
    const int64_t tableLines = int64_t(m_W730ShdW.nSizeY) * (v + 1);
    if ((end << s) > tableLines)
        end = tableLines >> s;
    const int bytes = columns * 3;
    for (int64_t L = std::max<int64_t>(first, 0); L < end; ++L) {
        const int64_t row = (L >> v) << s;
        if (row >= m_W730ShdW.nSizeY)
            break;
        const size_t t = size_t(row) * size_t(W) * 3 + size_t(columnOffset);
        uint8_t* px = image->pbyImage + (L - firstLine) * image->nBytesPerLine;
        const uint8_t* black = blackMap ? blackMap + t : nullptr;
        if (table)
            ShadeLineTable(px, gains + t, black, blackLevel, bytes, table);
        else if (black)
            ShadeLine<1>(px, gains + t, black, 0, bytes);
        else if (blackLevel)
            ShadeLine<2>(px, gains + t, nullptr, blackLevel, bytes);
        else
            ShadeLine<0>(px, gains + t, nullptr, 0, bytes);
    }
    return true;
}

} // namespace qv
