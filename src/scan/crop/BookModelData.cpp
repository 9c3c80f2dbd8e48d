/*
 * Converts a book model to a fixed byte layout and back, and prints one as text. The layout is six
 * x and six y control values, eight curve slots of 6000 doubles (four x, then four y), four point
 * counts and four flag bytes. Both directions share the offsets below and check the counts before
 * copying any curve.
 */
#include "scan/crop/BookModelData.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace qv {
namespace {

static_assert(std::endian::native == std::endian::little, "the book-model file is little-endian");

constexpr size_t kSlotBytes = size_t(kBookModelMaxPoints) * sizeof(double);
// 48 bytes of control points and 8 slots of 48000 bytes put the counts at 384048; 16 bytes of
// counts and 4 of flags end at 384068.
constexpr size_t kCountsOffset = 48 + 8 * kSlotBytes;
static_assert(kCountsOffset == 384048);
static_assert(kCountsOffset + 16 + 4 == BookModelData::lengthOfBookModelData());

// Must run before a count is used as a length: cast to size_t, -1 would become a huge size.
bool CountsInRange(const int32_t (&counts)[4])
{
    for (int32_t n : counts)
        if (n < 0 || n > kBookModelMaxPoints)
            return false;
    return true;
}

} // namespace

std::vector<uint8_t> BookModelData::dataWithBookModel(const tagBOOK_MODEL* m)
{
    if (!m || !CountsInRange(m->nCurvePoints))
        return {};
    // A curve may be longer than its count, and the surplus is not written; a shorter one would
    // make the copy read past its end.
    for (int c = 0; c < 4; ++c)
        if (m->pdCurveX[c].size() < size_t(m->nCurvePoints[c]) || m->pdCurveY[c].size() < size_t(m->nCurvePoints[c]))
            return {};
    std::vector<uint8_t> out(lengthOfBookModelData(), 0);
    uint8_t* p = out.data();
    std::memcpy(p, m->nControlPointX, 24);
    std::memcpy(p + 24, m->nControlPointY, 24);
    for (int c = 0; c < 8; ++c) {
        // Slot 6 is y curve 2: it uses count 2 and starts at 48 + 6 * 48000 = 288048.
        const std::vector<double>& curve = c < 4 ? m->pdCurveX[c] : m->pdCurveY[c - 4];
        // Past the count a slot carries no data: zeros.
        if (const size_t n = size_t(m->nCurvePoints[c % 4]))
            std::memcpy(p + 48 + size_t(c) * kSlotBytes, curve.data(), n * sizeof(double));
    }
    std::memcpy(p + kCountsOffset, m->nCurvePoints, 16);
    std::memcpy(p + kCountsOffset + 16, m->bCurveFlag, 4);
    return out;
}

std::unique_ptr<tagBOOK_MODEL> BookModelData::bookModelWithData(const uint8_t* data, size_t size)
{
    // The exact size is what keeps all the fixed offsets below inside the data.
    if (!data || size != lengthOfBookModelData())
        return nullptr;
    auto m = std::make_unique<tagBOOK_MODEL>();
    // The counts come first so that bad data is refused before any curve is allocated.
    std::memcpy(m->nCurvePoints, data + kCountsOffset, 16);
    if (!CountsInRange(m->nCurvePoints))
        return nullptr;
    std::memcpy(m->nControlPointX, data, 24);
    std::memcpy(m->nControlPointY, data + 24, 24);
    for (int c = 0; c < 8; ++c) {
        std::vector<double>& curve = c < 4 ? m->pdCurveX[c] : m->pdCurveY[c - 4];
        // Curves get their full 6000 slots whatever the count, so readers must go by nCurvePoints
        // and not by the vector's size.
        curve.resize(kBookModelMaxPoints);
        std::memcpy(curve.data(), data + 48 + size_t(c) * kSlotBytes, kSlotBytes);
    }
    std::memcpy(m->bCurveFlag, data + kCountsOffset + 16, 4);
    return m;
}

bool BookModelData::outputBookModelLogToFile(const std::filesystem::path& path, const tagBOOK_MODEL* m)
{
    if (path.empty() || !m)
        return false;
    std::string text;
    char line[1024];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(line, sizeof line, "nControlPoint_%d: {%d, %d}\n", i, m->nControlPointX[i], m->nControlPointY[i]);
        text += line;
    }
    text += "\n";
    for (int c = 0; c < 4; ++c) {
        const int32_t n = m->nCurvePoints[c];
        if (n <= 0)
            continue;
        // Nothing has checked the count here, so the shortest length wins: count 10 with curves of
        // 8 and 9 points logs 8.
        const size_t usable = std::min({size_t(n), m->pdCurveX[c].size(), m->pdCurveY[c].size()});
        for (size_t j = 0; j < usable; ++j) {
            std::snprintf(line, sizeof line, "pdCurve_%d_%zu: {%f, %f}\n", c, j, m->pdCurveX[c][j], m->pdCurveY[c][j]);
            text += line;
        }
    }
    text += "\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

} // namespace qv
