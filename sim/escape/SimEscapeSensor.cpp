// The simulated scanner's optics and converter; see SimEscapeSensor.h.
#include "sim/escape/SimEscapeSensor.h"

#include <algorithm>
#include <cmath>

namespace qv::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The converter: 60 levels of dark per offset step, a gain of 0.6 at 0 rising by 0.04 a step.
constexpr double kDarkBase = 2000, kDarkPerOffset = 60;
constexpr double kGainBase = 0.6, kGainStep = 0.04;
constexpr double kFaceResponse[2] = {14000, 12000};
// The host packs the white references of the faces scaled by these.
constexpr double kFaceScale[2] = {1.6, 1.8};

// A fixed per-position pattern in [0, 1).
double Hash(uint32_t a, uint32_t b, uint32_t c)
{
    // The mix has no state, so a position gives the same value on every call and dark and lit
    // lines carry the same pattern. Keeping 16 bits over 65536 puts the largest result just below
    // 1.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return (h & 0xFFFF) / 65536.0;
}

uint16_t Word(const std::vector<uint8_t>& b, size_t at)
{
    // Reads the low byte first. A word that would run past the end reads as 0, so a short table
    // acts as if filled with zeros.
    return at + 1 < b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0;
}

} // namespace

SimEscapeSensor::SimEscapeSensor()
{
    for (int f = 0; f < 2; ++f) {
        m_dust[f].assign(kPositions, 1.0);
        m_defect[f].assign(kPositions, 1.0);
    }
}

void SimEscapeSensor::SetFaceLevel(int face, double level) { m_level[face & 1] = level; }

void SimEscapeSensor::AddDust(int face, uint32_t position, double depth)
{
    // A second speck at the same position replaces the first instead of deepening it, and
    // positions off the sensor are ignored.
    if (position < kPositions)
        m_dust[face & 1][position] = 1.0 - depth;
}

void SimEscapeSensor::AddDefect(int face, uint32_t position, double factor)
{
    if (position < kPositions)
        m_defect[face & 1][position] = factor;
}

void SimEscapeSensor::ClearDefects()
{
    for (auto& d : m_defect)
        d.assign(kPositions, 1.0);
}

double SimEscapeSensor::Response(int face, int row, uint32_t p) const
{
    // Lamp fall-off along the tube and a per-pixel spread of a few percent.
    const double uneven = 1 + 0.10 * std::sin(2 * kPi * p / kPositions * 1.3 + row * 0.7 + face) +
                          0.01 * (Hash(p, uint32_t(row), uint32_t(face)) - 0.5);
    return kFaceResponse[face] * uneven * m_level[face] * m_defect[face][p];
}

double SimEscapeSensor::Dark(int face, int row, uint32_t p) const
{
    // Dark depends on neither lamp, gain nor defects. It stays between 1850 and 2250 before the
    // offset is added.
    return kDarkBase + 150 * std::sin(p / 300.0 + face + row) + 100 * Hash(p, uint32_t(row) + 7, uint32_t(face));
}

uint16_t SimEscapeSensor::Sample(int face, int row, uint32_t pixel, uint32_t pixels, int offset, int gain,
                                 double brightness, bool reference) const
{
    // At 2592 pixels each one averages two neighbours: pixel 2591 covers positions 5182 and 5183.
    // The clamp below makes an index past the end repeat the last position.
    const uint32_t span = pixels >= kPositions ? 1 : 2;
    double dark = 0, lit = 0;
    for (uint32_t k = 0; k < span; ++k) {
        const uint32_t p = std::min(pixel * span + k, kPositions - 1);
        dark += Dark(face, row, p);
        lit += Response(face, row, p) * (reference ? m_dust[face][p] : 1.0);
    }
    // The gain scales only the light, and the offset is added once, after averaging. With nominal
    // values for face 0, offset 40 and gain 36, dark is 2000 + 2400 = 4400 and white adds 14000 x
    // 2.04 = 28560, giving 32960.
    const double v = (dark + lit * brightness * (kGainBase + kGainStep * gain)) / span + kDarkPerOffset * offset;
    return uint16_t(std::clamp(std::lround(v), 0L, 65535L));
}

void SimEscapeSensor::CalibrationBlock(uint8_t* out, uint32_t stride, uint32_t pixels, int offset[2], int gain[2],
                                       bool lampOn) const
{
    for (int r = 0; r < 3; ++r)
        for (uint32_t i = 0; i < pixels; ++i)
            for (int f = 0; f < 2; ++f) {
                const uint16_t v = Sample(f, r, i, pixels, offset[f], gain[f], lampOn ? 1.0 : 0.0, true);
                // Only the first two samples of each pixel are written. The third sample and any
                // padding up to the stride keep what the caller's buffer held.
                uint8_t* at = out + size_t(r) * stride + 6 * size_t(i) + 2 * size_t(f);
                at[0] = uint8_t(v);
                at[1] = uint8_t(v >> 8);
            }
}

uint8_t SimEscapeSensor::Render(uint16_t raw, int face, int row, uint32_t pixel, uint32_t stride, const Shading& s)
{
    uint32_t v12;
    // The size checks cover the highest header bytes read below, 13 and 6. Without both headers
    // the raw sample passes unshaded.
    if (s.blackHeader.size() >= 14 && s.whiteHeader.size() >= 8) {
        // The entry: black in the low 8 - n bits (shifted), white in the high 8 + n bits.
        const size_t at = size_t(row) * stride + 6 * size_t(pixel) + 2 * size_t(face);
        const uint32_t entry = Word(s.table, at);
        const uint32_t n = s.blackHeader[12], bShift = s.blackHeader[13], wShift = s.whiteHeader[6];
        // With n = 2 the black part has 6 bits: entry 0x1234 gives black 52 and white 72, before
        // the shifts and the header bases are applied.
        const uint32_t blackBits = 8 - n;
        const double black = double(((entry & ((1u << blackBits) - 1)) << bShift) + Word(s.blackHeader, face ? 4 : 0));
        const double white = double(((entry >> blackBits) << wShift) + Word(s.whiteHeader, face ? 2 : 0));
        const double signal = std::max(0.0, raw - black);
        // The face scale undoes the host's scaling. For face 0 a white of 32000 stands for a real
        // span of 20000, so a signal of 20000 reaches 4095. A zero white gives full scale instead
        // of a division by zero.
        v12 = white > 0 ? uint32_t(std::clamp(signal * 4095 * kFaceScale[face] / white + 0.5, 0.0, 4095.0)) : 4095;
    } else {
        v12 = raw >> 4;
    }
    static constexpr int kTableOfRow[3] = {2, 0, 1}; // rows are blue, red, green
    // Tone entries are 16 bits wide, so they are capped at 12 bits. Otherwise 4096 would shift
    // down to 256 and wrap to 0 in the returned byte.
    if (s.lut.size() >= 3 * 4096)
        v12 = std::min<uint32_t>(s.lut[size_t(kTableOfRow[row]) * 4096 + v12], 4095);
    return uint8_t(v12 >> 4);
}

} // namespace qv::sim
