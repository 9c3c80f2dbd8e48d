/*
 * Locates the two white patches and the top and end rows of the paper. Run captures frames and
 * turns each into a black and white mask until something white shows in either of two boxes or the
 * time is up, then searches the last mask. SearchMask must take the right patch first, because the
 * left search gets its column shift and start row from it; the paper end then depends on both.
 * Each stage writes its positions to the context and adds bits to a result word, from which Run
 * decides success.
 */
#include "drivers/overhead/CameraWhiteSearch.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "core/log/ConsoleLog.h"
#include "drivers/overhead/CameraAgc.h"
#include "drivers/overhead/CameraDiagnostics.h"
#include "platform/clock/Clock.h"

namespace qv::overhead {
namespace {

// On a mask of 0 and 255, 230 is 90 percent of full white and 100 is 39 percent. Values between
// them are neither bright nor dark, so an edge scan runs on through a blurred border.
constexpr int kBright = 230, kDark = 100;
constexpr uint32_t kSearchMs = 7000;

bool Bright(int v) { return v > kBright; }
bool Dark(int v) { return v <= kDark; }
bool White(const uint8_t* m, int x, int y) { return Sample(m, x, y, 0) != 0; }

} // namespace

int CameraWhiteSearch::Threshold(const uint8_t* frame, int plane) {
    const int lo = std::min(GetPixelValueAve(frame, 295, 5, 305, 15, plane), GetPixelValueAve(frame, 415, 5, 425, 15, plane));
    // The darker box sets the level: 120 gives 200, while 140 gives 180. A step of 80 on a box at
    // 200 would give 280, which no pixel can reach.
    return lo < 140 ? lo + 80 : lo + 40;
}

int CameraWhiteSearch::Run() {
    m_agc.doI2cWrite(0x13, 0xEF);
    // Gives the register write time to show in the picture before the first capture; a timer of
    // 500 makes ten sleeps.
    for (int waited = 0; waited < c.AGC_CAPTURE_TIMER; waited += 50) platform::SleepMs(50);
    CameraFrame frame(kCamFrameBytes), mask(kCamFrameBytes);
    const uint32_t start = TickNow();
    CAMERAMAP_INFO& map = m_host.CameraMap();
    for (;;) {
        // The loop can last seven seconds within one pass of the thread, so a status request is
        // answered here. It reports 1, where the thread reports 2 for a running AGC.
        if (map.dwCmdReq.load() & CMD_CAMERA_GET_AGC_STATUS) {
            map.wDoingPosOrAGC = 1;
            AnswerCameraCommand(map, CMD_CAMERA_GET_AGC_STATUS, 0);
        }
        if (m_agc.doGetCameraCaptureFor352x288or640x480(frame.data()) != 0) return -2;
        if (c.HW400_AGC_DEBUG_LOG) {
            static std::atomic<int> number{0};
            WriteCameraDiagnosticFrame(frame.data(), "captureImag_" + std::to_string(number.fetch_add(1)) + ".bmp");
        }
        int dropped = 0;
        // The value read is dropped; only a failed read matters, and it ends the search.
        if (m_agc.doI2cRead(0x13, &dropped) != 0) return -2;
        const int th = Threshold(frame.data(), c.g_nAGCPlane);
        const int off = PlaneOffset(c.g_nAGCPlane);
        for (size_t i = 0; i < frame.size(); i += 3) {
            const uint8_t v = frame[i + static_cast<size_t>(off)] >= th ? 255 : 0;
            // All three bytes of a pixel get the same value, so the scans can read plane 0
            // whatever plane the threshold used.
            mask[i] = mask[i + 1] = mask[i + 2] = v;
        }
        const int a = GetPixelValueAve(mask.data(), 230, 10, 330, 60, 0);
        const int b = GetPixelValueAve(mask.data(), 410, 10, 510, 60, 0);
        // An average above 25 of 255 means that about a tenth of a box is white. One box is enough
        // to stop capturing.
        if (a > 25 || b > 25) break;
        // Running out of time is not a failure in itself; the last mask is still searched.
        if (ElapsedTicks(start, TickNow()) >= kSearchMs) {
            if (c.HW400_AGC_DEBUG_LOG)
                ConsoleLogPrint(__LINE__, __FILE__, "doGetWhiteBasePositionForCameraAGC", 0,
                                "doGetWhiteBasePositionForCameraAGC >7s");
            break;
        }
        platform::SleepMs(50);
    }
    const uint32_t res = SearchMask(mask.data());
    c.g_dwPosAGCResult |= res;
    // 0x3FF holds the ten patch bits. 0x400 is added for a paper end found and 0x800 for one
    // replaced by an estimate, and either or both will do. Earlier results gathered in
    // g_dwPosAGCResult do not count here.
    return (res == 0x7FF || res == 0xBFF || res == 0xFFF) ? 0 : -1;
}

// From yStart at column x: the first white row upward, the top edge above it and the bottom edge below.
CameraWhiteSearch::Vertical CameraWhiteSearch::ScanVertical(const uint8_t* m, int x, int yStart) const {
    Vertical v{};
    int y = yStart;
    bool found = false;
    // Looks at most ten rows up. Example: from row 40 with white met at 36 and dark at 20 above
    // and 44 below, the top is 20, the bottom 44 and the height 24.
    for (; y > yStart - 10 && y > 5; y -= 2) {
        if (Bright(GetPixelValue_3x9(m, x, y, 0))) {
            found = true;
            break;
        }
    }
    v.firstWhite = found ? y : yStart;
    for (y = found ? v.firstWhite : y; y > 5; y -= 2) {
        if (Dark(GetPixelValue_3x9(m, x, y, 0))) break;
    }
    v.top = y;
    for (y = v.firstWhite; y < 190; y += 2) {
        if (Dark(GetPixelValue_3x9(m, x, y, 0))) {
            v.bottomFound = true;
            break;
        }
    }
    v.bottom = y;
    return v;
}

uint32_t CameraWhiteSearch::LeftPatch(const uint8_t* m, int h, int xP, int yP, uint32_t res, Vertical* out) const {
    // Keeps the start point away from the frame's border, since the scans read windows around it.
    const int yQ = std::clamp(yP, 4, 470), xQ = std::clamp(xP, 4, 630);
    int x = xQ;
    bool found = false;
    for (; x < h + 320; x += 2) {
        if (Dark(GetPixelValue_9x3(m, x, yQ, 0))) {
            found = true;
            break;
        }
    }
    const int xR = x;
    if (found && xR > xQ) res |= 0x040;
    found = false;
    for (x = xQ; x > h + 180; x -= 2) {
        if (Dark(GetPixelValue_9x3(m, x, yQ, 0))) {
            found = true;
            break;
        }
    }
    const int xL = x;
    // Edges at 250 and 274 give a width of 24, which is within 10 to 33, and a centre of 262.
    if (found && xR - xL != 0 && xR - xL >= 10 && xR - xL < 34) res |= 0x080;
    c.g_nAGC_White_X1 = (xL + xR) / 2;
    const Vertical v = ScanVertical(m, c.g_nAGC_White_X1, yQ);
    if (v.top != v.firstWhite) res |= 0x100;
    bool set200 = false;
    if (v.bottom == v.top) {
        c.g_nPaperTop_Y = std::min(c.g_nPaperTop_Y, v.bottom + 30);
    } else if (v.bottomFound) {
        // Puts the paper top one patch height below the patch: edges 20 and 44 give 68. The
        // smaller of this and the right patch's row wins.
        c.g_nPaperTop_Y = std::min(c.g_nPaperTop_Y, 2 * v.bottom - v.top);
        if (v.bottom - v.top >= 10 && v.bottom - v.top < 41) {
            res |= 0x200;
            set200 = true;
        }
    }
    if (!(v.bottom == v.top && (res & 0x100))) c.g_nAGC_White_Y1 = (v.top + v.bottom) / 2;
    // A start row of 4 or 5 leaves the upward scan no room, so the top bit could not be set above.
    // A patch with all its other bits is accepted without it.
    if (set200 && !(res & 0x100) && (res & 0x040) && (res & 0x080)) res |= 0x100;
    *out = v;
    return res;
}

uint32_t CameraWhiteSearch::SearchMask(const uint8_t* m) {
    uint32_t res = 0;
    int limit = 150;
    int X = 0;
    Vertical right{};
    // The right patch, in passes that narrow the rows to above the last top edge.
    for (;;) {
        res = 0;
        int xA = 520, yA = 15;
        bool hit = false;
        // Goes column by column from the left and takes the first bright window. Without a hit the
        // scans below start from column 520 and the last row tried.
        for (int x = 410; x <= 518 && !hit; x += 2) {
            for (int y = 15; y < limit; y += 2) {
                yA = y;
                if (Bright(GetPixelValue_13x13X(m, x, y, 0))) {
                    xA = x;
                    hit = true;
                    break;
                }
            }
        }
        if (hit) res |= 0x001;
        int x = xA;
        bool found = false;
        for (; x <= 552; x += 2) {
            if (Dark(GetPixelValue_9x3(m, x, yA, 0))) {
                found = true;
                break;
            }
        }
        const int xR = x;
        if (found && xR > xA) res |= 0x002;
        found = false;
        for (x = xA; x > 390; x -= 2) {
            if (Dark(GetPixelValue_9x3(m, x, yA, 0))) {
                found = true;
                break;
            }
        }
        const int xL = x;
        if (found && xL != xR && xR - xL >= 10 && xR - xL < 34) res |= 0x004;
        X = (xL + xR) / 2;
        c.g_nAGC_White_X2 = X;
        right = ScanVertical(m, X, yA);
        if (right.top != right.firstWhite) res |= 0x008;
        if (right.bottom == right.top) c.g_nPaperTop_Y = right.bottom + 30;
        else if (right.bottomFound) c.g_nPaperTop_Y = 2 * right.bottom - right.top;
        const int height = right.bottom - right.top;
        if (right.bottomFound && right.bottom != right.top && height >= 10 && height < 41) res |= 0x010;
        c.g_nAGC_White_Y2 = (right.top + right.bottom) / 2;
        if ((res & 0x010) && !(res & 0x008) && height >= 25 && GetPixelValue_9x3(m, X, 1, 0) < 11) res |= 0x018;
        // Ends when all five right bits are set, when the top is too near the frame's edge, or
        // when the limit would not change. Otherwise white with its top at row 90 was not the
        // patch, and the next pass searches rows 15 to 89.
        if ((res & 0x1F) == 0x1F || right.top < 31 || right.top == limit) break;
        limit = right.top;
    }
    const int rightY2 = c.g_nAGC_White_Y2;

    // The left patch.
    const int h = X > 470 ? X - 470 : 0;
    int xP = h + 230, yP = 9;
    bool hit = false;
    int y = c.g_nAGC_White_Y2 - 5;
    // Starts five rows above the right patch's centre and works upward, each row from right to
    // left. A small bright window is only a candidate; the start row then climbs until the larger
    // window is bright too or row 9 is reached.
    for (; y > 9 && !hit; y -= 2) {
        for (int x = h + 300; x >= h + 232; x -= 2) {
            if (!Bright(GetPixelValue_7v7(m, x, y, 0))) continue;
            res |= 0x020;
            int yy = y;
            while (yy > 9 && !Bright(GetPixelValue_13x13X(m, x, yy, 0))) yy -= 2;
            xP = x;
            yP = yy;
            hit = true;
            break;
        }
    }
    if (!hit) yP = y;
    Vertical left{};
    res = LeftPatch(m, h, xP, yP, res, &left);
    if ((res & 0x0C0) == 0x0C0) {
        // A patch wider than a patch is no patch.
        int count = 0;
        for (int x = c.g_nAGC_White_X1; x < h + 320 && GetPixelValue_9x3(m, x, c.g_nAGC_White_Y1, 0) > kDark; x += 2) ++count;
        for (int x = c.g_nAGC_White_X1; x > h + 180 && GetPixelValue_9x3(m, x, c.g_nAGC_White_Y1, 0) > kDark; x -= 2) ++count;
        // Each count stands for two columns, and the centre is counted in both directions: 16
        // counts give 32 and pass, 17 give 34 and clear both width bits.
        if (2 * count > 33) res &= ~0x0C0u;
    }
    if ((res & 0x0C0) != 0x0C0) {
        // Second attempt: only the right patch's bits are kept, and the search moves up from a
        // sixth of the height above the centre; centre 60 and height 24 give row 56. In each row
        // it walks left out of the white spot, across the dark, to the next white area.
        res &= 0x1F;
        const int X1 = c.g_nAGC_White_X1;
        int lastX = X1, lastY = c.g_nAGC_White_Y1 - (left.bottom - left.top) / 6;
        bool found = false;
        for (int yy = lastY; yy >= 10 && !found; yy -= 2) {
            lastY = yy;
            int x = X1;
            while (x > h + 230 && !Dark(GetPixelValue_9x3(m, x, yy, 0))) x -= 2;
            while (x > h + 230 && !Bright(GetPixelValue_9x3(m, x, yy, 0))) x -= 2;
            lastX = x;
            if (x > h + 230) {
                res |= 0x020;
                found = true;
            }
        }
        res = LeftPatch(m, h, lastX, lastY, res, &left);
    }

    // The paper end: the lowest row (from the frame's end) that spans the mat, or the book's end.
    bool endFound = false;
    int counter = 0;
    for (y = 479; y >= 1; --y) {
        const bool edge = (White(m, 0, y) || White(m, 1, y) || White(m, 2, y)) &&
                          (White(m, 637, y) || White(m, 638, y) || White(m, 639, y));
        if (edge) {
            endFound = true;
            break;
        }
        if (White(m, 220, y) || White(m, 318, y) || White(m, 319, y) || White(m, 320, y) || White(m, 440, y)) {
            // Rows without white at both borders are counted, not necessarily in a row, and the
            // eleventh ends the scan. With white from row 400 upward, the end is 390.
            if (++counter > 10) {
                endFound = true;
                break;
            }
        }
    }
    if (endFound) {
        c.g_nPaperEnd_Y = y;
        res |= 0x400;
    }
    const int ymax = std::max(c.g_nAGC_White_Y1, rightY2);
    // With the lower patch centre at 60, an end between rows 160 and 460 is believed; otherwise
    // 312 takes its place. A rejected find keeps 0x400 as well, so both bits can be set.
    if (!endFound || c.g_nPaperEnd_Y < ymax + 100 || c.g_nPaperEnd_Y > ymax + 400) {
        c.g_nPaperEnd_Y = ymax + 252;
        res |= 0x800;
    }
    return res;
}

} // namespace qv::overhead
