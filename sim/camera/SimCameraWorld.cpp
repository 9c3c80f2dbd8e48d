/*
 * Computes the picture the simulated camera takes. Reflectance gives each pixel's brightness
 * relative to a white patch, and Render scales it by exposure, gain, drift and IR LED, then adds
 * noise. The reflectances are cached with the scene they were made for, so a still scene costs one
 * pass of Reflectance however many frames are taken. Setters change the scene under m_lock, and
 * Render works from a copy taken by Scene.
 */
#include "sim/camera/SimCameraWorld.h"

#include <algorithm>
#include <cmath>

namespace qv::sim {
namespace {
// Relative to white at 1.0: with white at level 200, paper is 150, ink 50 and the mat 20, while
// glare at 800 saturates.
constexpr double kMat = 0.10, kWhite = 1.0, kPaper = 0.75, kInk = 0.25, kHand = 0.35, kGlare = 4.0, kStrip = 0.7;
constexpr double kIrOffFactor = 0.3;

// The far edges are excluded, so a patch of half size 12 is 24 pixels wide.
bool In(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

uint32_t Hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}
} // namespace

SimCameraScene SimCameraWorld::Scene() const {
    std::function<bool()> source;
    SimCameraScene s;
    {
        std::lock_guard lock(m_lock);
        s = m_scene;
        source = m_irLedSource;
    }
    // Called after the lock is released, so the source may use this world itself. Its answer
    // overrides the stored irLed, and with it SetIrLed.
    if (source) s.irLed = source();
    return s;
}

void SimCameraWorld::FollowIrLed(std::function<bool()> irLedOn) {
    std::lock_guard lock(m_lock);
    m_irLedSource = std::move(irLedOn);
}

void SimCameraWorld::SetScene(const SimCameraScene& scene) {
    std::lock_guard lock(m_lock);
    m_scene = scene;
}

void SimCameraWorld::SetIrLed(bool on) {
    std::lock_guard lock(m_lock);
    m_scene.irLed = on;
}

void SimCameraWorld::SetPage(int page) {
    std::lock_guard lock(m_lock);
    m_scene.page = page;
}

int SimCameraWorld::Page() const {
    std::lock_guard lock(m_lock);
    return m_scene.page;
}

void SimCameraWorld::MoveHand(int x) {
    std::lock_guard lock(m_lock);
    const int centre = x + m_scene.handWidth / 2;
    if (m_scene.handIn) {
        const int before = m_scene.handX + m_scene.handWidth / 2;
        // With a hand 110 wide the centre is x + 55, so going from x = 310 to 311 crosses the
        // gutter at 366. Either direction adds 1; a hand that has just come in has no earlier side
        // and turns nothing.
        if ((before < kGutter) != (centre < kGutter)) m_scene.page += 1;
    }
    m_scene.handIn = true;
    m_scene.handX = x;
}

void SimCameraWorld::RemoveHand() {
    std::lock_guard lock(m_lock);
    m_scene.handIn = false;
}

double SimCameraWorld::Reflectance(const SimCameraScene& s, int x, int y) const {
    // The first match wins, so the hand covers the patches, the lamp light and the book.
    if (s.handIn && In(x, y, s.handX, kBookTop - 10, s.handX + s.handWidth, kHeight)) return kHand;
    if (In(x, y, kWhite1X - kWhiteHalf, kWhite1Y - kWhiteHalf, kWhite1X + kWhiteHalf, kWhite1Y + kWhiteHalf) ||
        In(x, y, kWhite2X - kWhiteHalf, kWhite2Y - kWhiteHalf, kWhite2X + kWhiteHalf, kWhite2Y + kWhiteHalf))
        return kWhite;
    if (y < 15) return kStrip;  // the grey band along the table's edge
    // A lamp over the table lights the near edge of the table and of the book.
    if (s.lamp && y > kBookBottom - 15) return 5.0;
    // Book coordinates: print and glare move with the book, while patches, band and lamp light
    // stay with the table.
    const int bx = x - s.bookDx, by = y - s.bookDy;
    if (In(bx, by, kBookLeft, kBookTop, kBookRight, kBookBottom)) {
        if (In(bx, by, 300, 100, 330, 130) && s.GlareShowing()) return kGlare;
        // Lines of print, placed by the page number, away from the gutter.
        const int line = (by - kBookTop - 14) / 16;
        const bool printRow = (by - kBookTop - 14) % 16 < 7 && by > kBookTop + 14 && by < kBookBottom - 14;
        const bool leftHalf = bx < kGutter;
        const int margin = 16;
        const bool inText = leftHalf ? In(bx, by, kBookLeft + margin, 0, kGutter - margin, kHeight)
                                     : In(bx, by, kGutter + margin, 0, kBookRight - margin, kHeight);
        if (printRow && inText) {
            // Depends on page, line and side alone, so print holds still between frames and
            // changes when the page turns.
            const uint32_t h = Hash(static_cast<uint32_t>(s.page * 977 + line * 31 + (leftHalf ? 0 : 7)));
            const int words = static_cast<int>(h % 7);
            const int wordLen = 14 + static_cast<int>((h >> 8) % 20);
            const int col = ((leftHalf ? bx - kBookLeft : bx - kGutter) + static_cast<int>(h >> 16) % 40) / wordLen;
            // Even columns are words and odd ones spaces. With wordLen 20 and no shift, 50 pixels
            // into the half is column 2, ink, and 65 is column 3, paper.
            if (col % 2 == 0 && col / 2 <= words + 2) return kInk;
        }
        return kPaper;
    }
    return kMat;
}

void SimCameraWorld::Render(std::vector<uint8_t>& out, int exposure, int gain, bool sensorAuto,
                            uint32_t noiseSeed) const {
    // Taken before the lock below, since Scene locks the same non-recursive mutex.
    const SimCameraScene s = Scene();
    {
        std::lock_guard lock(m_lock);
        if (m_view.empty() || !(m_viewScene == s)) {
            m_view.resize(static_cast<size_t>(kWidth) * kHeight);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) m_view[static_cast<size_t>(y * kWidth + x)] = static_cast<float>(Reflectance(s, x, y));
            }
            m_viewScene = s;
        }
    }
    out.resize(static_cast<size_t>(kWidth) * kHeight * 3);
    // Level of a white patch: exposure value up to 511 and the gain register's boost.
    double white = sensorAuto ? 230.0 : 200.0 * std::max(exposure, 0) / 511.0 * (1.0 + gain / 40.0);
    white *= s.whiteDrift;
    // Applies in auto mode too: 230 drops to 69 with the LED off, and a manual 200 to 60.
    if (!s.irLed) white *= kIrOffFactor;
    uint32_t noise = Hash(noiseSeed + 1);
    for (size_t i = 0; i < m_view.size(); ++i) {
        // The same seed repeats the same noise, from -2 to 2 levels a pixel.
        noise = noise * 1664525U + 1013904223U;
        const double v = m_view[i] * white + static_cast<int>((noise >> 24) % 5) - 2;
        // The clamp must come before the cast, as converting an out-of-range double to uint8_t is
        // undefined.
        const auto level = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = level;
    }
}

} // namespace qv::sim
