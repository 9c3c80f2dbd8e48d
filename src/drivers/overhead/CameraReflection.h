// Lamp reflection test before a scan: keep a frame with the IR LED on, then, once the LED
// is off, count the page pixels whose difference is well above the difference at the white
// points. Glossy paper that mirrors the lamp shows as such a spot. Camera thread only.
#pragma once

#include <cstdint>

#include "drivers/overhead/CameraAgc.h"
#include "drivers/overhead/CameraContext.h"
#include "drivers/overhead/CameraHost.h"

namespace qv::overhead {

class CameraReflection {
public:
    CameraReflection(CameraContext& context, CameraHost& host, CameraAgc& agc) : c(context), m_host(host), m_agc(agc) {}

    // One attempt to keep the LED-on frame; answers the keep command when it has a result.
    int doReflectionKeepImg();
    // 0 none, 0xD00400B0 reflection, 0xD00400B1 reflection at near-maximum gain, -1 no
    // frames, or a capture error.
    int DetectReflection(int whiteSX, int whiteSY, int whiteEX, int whiteEY, int judgeSX, int judgeSY, int judgeEX,
                         int judgeEY, int judgeTh, int countLower, int countUpper);
    // The decision on a ready difference frame (the current frame).
    int Judge(int whiteSX, int whiteSY, int whiteEX, int whiteEY, int judgeSX, int judgeSY, int judgeEX, int judgeEY,
              int judgeTh, int countLower, int countUpper) const;

private:
    bool NearMaximumGain() const { return c.g_nAGC_GainNo_OK > c.g_nAGC_GainTblNum - 3; }

    CameraContext& c;
    CameraHost& m_host;
    CameraAgc& m_agc;
};

} // namespace qv::overhead
