// The background of the settings window's button bar ("MainWndButtonBack" stretched over it).
#pragma once

#include <QWidget>

namespace qv::ui {

class MainWndButtonView : public QWidget {
public:
    explicit MainWndButtonView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_imgButtonBack;
};

} // namespace qv::ui
