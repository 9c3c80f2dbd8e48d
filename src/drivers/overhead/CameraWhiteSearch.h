// The search for the two white reference patches, the paper top and the paper end in one
// camera frame, on a binary mask made with the sensor in its own exposure mode. Its
// positions feed the AGC and the detection's area layout. Camera thread only.
#pragma once

#include <cstdint>

#include "drivers/overhead/CameraContext.h"
#include "drivers/overhead/CameraHost.h"

namespace qv::overhead {

class CameraAgc;

class CameraWhiteSearch {
public:
    CameraWhiteSearch(CameraContext& context, CameraHost& host, CameraAgc& agc) : c(context), m_host(host), m_agc(agc) {}

    // 0 all patch bits found, -1 not, -2 capture or register failure.
    int Run();
    // Mask threshold from the two reference boxes of a frame.
    static int Threshold(const uint8_t* frame, int plane);
    // The scans over a ready mask: writes the six positions and answers the result word.
    uint32_t SearchMask(const uint8_t* mask);

private:
    struct Vertical {
        int top, bottom, firstWhite;
        bool bottomFound;
    };
    Vertical ScanVertical(const uint8_t* mask, int x, int yStart) const;
    uint32_t LeftPatch(const uint8_t* mask, int h, int xP, int yP, uint32_t res, Vertical* v) const;

    CameraContext& c;
    CameraHost& m_host;
    CameraAgc& m_agc;
};

} // namespace qv::overhead
