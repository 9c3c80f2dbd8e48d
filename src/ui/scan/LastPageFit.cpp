/*
 * Scales a page to the view's width in proportion and centres it or lets it scroll.
 */
#include "ui/scan/LastPageFit.h"

#include <cmath>

namespace qv::ui {

PageFit FitPage(const QSizeF& page, const QRectF& rect, int scrollerStyle, qreal legacyScroller)
{
    const qreal w1 = rect.width() - 2;
    const qreal h1 = rect.height() - 2;
    if (page.width() <= 0 || page.height() <= 0)
        return {QSizeF(w1, h1), QRectF(rect.x(), rect.y(), w1, h1)};
    const qreal f = page.height() * w1 / page.width();
    if (f <= h1)
        return {QSizeF(w1, h1), QRectF(0, (h1 - f) / 2, w1, f)};
    // Only style 0 gives up the scroller's width: a 100 by 200 page in a 102 by 102 view with a 15
    // wide scroller becomes 85 by 170.
    const qreal w2 = w1 - std::trunc((1 - scrollerStyle) * legacyScroller);
    const qreal f2 = page.height() * w2 / page.width();
    return {QSizeF(w2, f2), QRectF(0, 0, w2, f2)};
}

} // namespace qv::ui
