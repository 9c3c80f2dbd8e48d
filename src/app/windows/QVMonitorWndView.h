// The view that covers a disabled window: it takes every click, so none reaches a control
// below it. Main thread.
#pragma once

#include <QWidget>

namespace qv::app {

class QVMonitorWndView : public QWidget {
    Q_OBJECT

public:
    explicit QVMonitorWndView(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

} // namespace qv::app
