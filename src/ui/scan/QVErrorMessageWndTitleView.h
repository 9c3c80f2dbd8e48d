// The heading of the error window and the windows that borrow its look: one text in black,
// wrapped to the view's width and centred vertically. Main thread.
#pragma once

#include <QWidget>

#include <string>

namespace qv::ui {

class QVErrorMessageWndTitleView : public QWidget {
public:
    explicit QVErrorMessageWndTitleView(QWidget* parent = nullptr);

    void setString(const std::string& text);
    const std::string& string() const { return m_string; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::string m_string;
};

} // namespace qv::ui
