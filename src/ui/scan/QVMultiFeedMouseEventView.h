// An invisible click area placed over a thumbnail: a click swaps the window to its enlarged
// page. The zoom-in cursor shows over it. Main thread.
#pragma once

#include <QWidget>

namespace qv::ui {

class QVMultiFeedMouseEventView : public QWidget {
public:
    explicit QVMultiFeedMouseEventView(QWidget* parent = nullptr);
    // resetCursorRects: the zoom-in cursor, or none when its picture is missing.
    void resetCursorRects();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

} // namespace qv::ui
