// The balloon's window: borderless, see-through around its note, with a shadow where the
// desktop draws one, above the other windows and never taking the keyboard. Having no
// frame, it cannot be dragged.
#pragma once

#include <QWidget>

namespace qv::ui {

class QVPopWindow final : public QWidget {
public:
    QVPopWindow();
};

} // namespace qv::ui
