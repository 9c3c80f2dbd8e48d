// The background behind the settings window's tab strip and tabs ("TabBack" stretched).
#pragma once

#include <QWidget>

namespace qv::ui {

class MainWndTabBackView : public QWidget {
public:
    explicit MainWndTabBackView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_imgTabBack;
};

} // namespace qv::ui
