// A button of the profile area that never answers Return or another key shortcut.
#pragma once

#include <QPushButton>

namespace qv::ui {

class ProfileViewButton : public QPushButton {
public:
    explicit ProfileViewButton(const QString& text, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

} // namespace qv::ui
