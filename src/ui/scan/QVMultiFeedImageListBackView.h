// A background of the multi-feed review drawn from a picture ("MultiImageListBack" behind
// the strip, "MultiWndBack" behind the window). Main thread.
#pragma once

#include <QImage>
#include <QWidget>

#include <string>

namespace qv::ui {

class QVMultiFeedImageListBackView : public QWidget {
public:
    QVMultiFeedImageListBackView(const std::string& picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_imgBack;
};

} // namespace qv::ui
