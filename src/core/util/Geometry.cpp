/*
 * Does aspect-ratio arithmetic on rectangles and asks the UI coordinator for the display size. The
 * two fitting functions compare ratios to choose which side shrinks, then centre the result.
 * Nothing is kept between calls.
 */
#include "core/util/Geometry.h"

#include "core/services/UIControllerServices.h"

namespace qv {

QVRectF CalculateViewFrame(const QVRectF& frame, float imageHeight, float imageWidth)
{
    // An empty image would give an infinite or undefined ratio and a NaN frame.
    if (!(imageHeight > 0) || !(imageWidth > 0))
        return frame;
    double r = double(imageHeight) / double(imageWidth);
    QVRectF out = frame;
    // The image is limited by height here: 200 high by 100 wide in a 100 by 100 frame gives r = 2,
    // width 50 and x moved by 25.
    if (r > frame.height / frame.width) {
        out.width = frame.height / r;
        out.x = frame.x + (frame.width - out.width) * 0.5;
    } else {
        out.height = frame.width * r;
        out.y = frame.y + (frame.height - out.height) * 0.5;
    }
    return out;
}

void DoSetRect(Rect* r, short left, short top, short right, short bottom)
{
    if (!r)
        return;
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

void ScaleRect(Rect* out, const Rect* target, const Rect* source)
{
    if (!out || !target || !source)
        return;
    // Both sizes are taken before out is written, so out may point at target or source.
    double wt = target->right - target->left, ht = target->bottom - target->top;
    double ws = source->right - source->left, hs = source->bottom - source->top;
    if (wt <= 0 || ht <= 0 || ws <= 0 || hs <= 0) {
        *out = Rect{};
        return;
    }
    double l = wt / ws, m = ht / hs;
    *out = *source;
    // A 100 by 100 target and a source 200 wide by 100 high give l = 0.5 and m = 1, so left and
    // right each move in by 50.
    if (l > m) {
        auto inset = static_cast<short>(hs * (1.0 - m / l) * 0.5);
        out->top = static_cast<short>(out->top + inset);
        out->bottom = static_cast<short>(out->bottom - inset);
    } else {
        auto inset = static_cast<short>(ws * (1.0 - l / m) * 0.5);
        out->left = static_cast<short>(out->left + inset);
        out->right = static_cast<short>(out->right - inset);
    }
}

bool GetScreenSize(short* height, short* width)
{
    short h = 0, w = 0;
    bool ok = g_pUIController && g_pUIController->mainScreenSize(&h, &w);
    if (!ok)
        h = w = 0;
    if (height)
        *height = h;
    if (width)
        *width = w;
    return ok;
}

int scanWindowType()
{
    return 2;
}

} // namespace qv
