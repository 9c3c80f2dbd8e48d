// A text that looks and behaves like a link: it takes the keyboard focus and shows the
// pointing hand. Subclasses decide what a click (or Return or Space while focused) opens.
// Main thread.
#pragma once

#include <QLabel>

namespace qv::ui {

class QVTroubleShootTextField : public QLabel {
public:
    explicit QVTroubleShootTextField(QWidget* parent = nullptr);

    // Underlined, right-aligned: how the windows show a help link.
    void setLinkText(const QString& text);

protected:
    // What a click opens; nothing here.
    virtual void activate() {}
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace qv::ui
