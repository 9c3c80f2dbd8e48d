// Fitting a scanned page into a scroll view: full width, a short page centred vertically,
// a long page made taller than the view (narrowed by a legacy scroller) so that it scrolls.
// A plain function; the page views apply it.
#pragma once

#include <QRectF>
#include <QSizeF>

namespace qv::ui {

struct PageFit {
    QSizeF frame;    // the page view's size
    QRectF display;  // where the page is drawn inside it
};

// rect: the scroll view's bounds; page: the image's size (empty when there is none);
// scrollerStyle: 0 legacy, 1 overlay; legacyScroller: the width of a legacy scroller.
PageFit FitPage(const QSizeF& page, const QRectF& rect, int scrollerStyle, qreal legacyScroller);

} // namespace qv::ui
