// The balloon's content: a tinted rounded note with a thin darker outline.
#pragma once

#include <QWidget>

namespace qv::ui {

class QVPopWndView final : public QWidget {
public:
    explicit QVPopWndView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
