// Rectangle helpers of the windows: fitting a preview into a view, 16-bit rectangles,
// the main display's size. Main thread.
#pragma once

namespace qv {

// A rectangle with its origin and size in points.
struct QVRectF {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const QVRectF&) const = default;
};

// The older 16-bit rectangle: top, left, bottom, right.
struct Rect {
    short top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const Rect&) const = default;
};

// Fits an image of the given size into frame, keeping its aspect ratio, centred.
// An image without area gives frame itself.
QVRectF CalculateViewFrame(const QVRectF& frame, float imageHeight, float imageWidth);
// Fills r; nothing for a null r.
void DoSetRect(Rect* r, short left, short top, short right, short bottom);
// The part of source with the aspect ratio of target, centred in source; all zero when
// target or source is empty in either direction; nothing when a pointer is null.
void ScaleRect(Rect* out, const Rect* target, const Rect* source);
// The main display's size in pixels; false (both 0) when there is none.
bool GetScreenSize(short* height, short* width);
// The kind of the scan window as the application shell asks for it.
int scanWindowType();

} // namespace qv
