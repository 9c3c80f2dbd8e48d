// What the simulated overhead camera sees: the dark mat with a grey band along its edge, two white patches, the open book at
// the scanner's current page, a hand that sweeps across and turns the page, a lamp over the
// table, glare on glossy paper under the IR LED and a slowly drifting white level. Shared
// with the simulated scanner (its page and IR LED). Coordinates are those of the delivered
// 640x480 buffer (row 0 is the camera's last row).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace qv::sim {

struct SimCameraScene {
    bool irLed = true;
    int page = 0;           // page showing; a completed sweep adds 1
    int bookDx = 0;         // book pushed sideways (pixels)
    int bookDy = 0;         // book pushed down (pixels)
    bool glare = false;     // glossy book: every page shows a bright spot while the IR LED is on
    std::set<int> glarePages;  // glossy pages only (0 the first): those show the spot
    bool lamp = false;      // a lamp lights the table below the book
    double whiteDrift = 1;  // factor on every level
    bool handIn = false;
    int handX = 0;          // left edge of the hand
    int handWidth = 110;

    bool operator==(const SimCameraScene&) const = default;
    // The page showing has its bright spot now.
    bool GlareShowing() const { return irLed && (glare || glarePages.count(page) != 0); }
};

class SimCameraWorld {
public:
    static constexpr int kWidth = 640, kHeight = 480;
    static constexpr int kBookLeft = 100, kBookRight = 610, kBookTop = 62, kBookBottom = 420, kGutter = 366;
    // The centres of the two white patches and the paper lines the camera's white search
    // finds on this table (the scanner keeps them in its camera calibration).
    static constexpr int kWhite1X = 260, kWhite1Y = 30, kWhite2X = 472, kWhite2Y = 40, kWhiteHalf = 12;
    static constexpr int kPaperTopY = 82, kPaperEndY = 400;

    SimCameraScene Scene() const;
    void SetScene(const SimCameraScene& scene);
    void SetIrLed(bool on);
    // The IR LED follows this scanner state from now on (the simulated scanner's lamp).
    void FollowIrLed(std::function<bool()> irLedOn);
    void SetPage(int page);
    int Page() const;
    // Moves the hand to x (in view); crossing the gutter turns the page the hand moves toward.
    void MoveHand(int x);
    void RemoveHand();

    // Renders the view in buffer order (3 bytes a pixel) for this exposure value and gain
    // register; sensorAuto is the sensor's own exposure (white near 230). noiseSeed picks the
    // frame's noise.
    void Render(std::vector<uint8_t>& out, int exposure, int gain, bool sensorAuto, uint32_t noiseSeed) const;

private:
    double Reflectance(const SimCameraScene& s, int x, int y) const;

    mutable std::mutex m_lock;  // guards m_scene and the cached view
    SimCameraScene m_scene;
    // Reflectance of every pixel for the scene it was made for.
    std::function<bool()> m_irLedSource;
    mutable std::vector<float> m_view;
    mutable SimCameraScene m_viewScene;
};

} // namespace qv::sim
