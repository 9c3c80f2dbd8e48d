// A frame piece around the multi-feed large view: the frame picture tinted pink while the
// sheet is kept and veiled grey while it is to be deleted; a click swaps the pages back.
// Main thread.
#pragma once

#include <QImage>
#include <QWidget>

namespace qv::ui {

class QVMultiFeedLargeImageBackground : public QWidget {
public:
    explicit QVMultiFeedLargeImageBackground(QWidget* parent = nullptr);
    void displayBackground(bool deleteChosen);
    bool multiDelete() const { return m_bMultiDelete; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage m_imgBack;
    bool m_bMultiDelete = false;
};

} // namespace qv::ui
