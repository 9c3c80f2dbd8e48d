// The white content background shown in place of the tabs while the window is collapsed.
#pragma once

#include <QWidget>

namespace qv::ui {

class MainWndTabContentView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
