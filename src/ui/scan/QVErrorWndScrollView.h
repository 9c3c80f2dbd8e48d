// The scroll view around a last-page view: it refits its page when its size or the
// style's scroll bars change. Main thread.
#pragma once

#include <QScrollArea>

namespace qv::ui {

class QVLastPageView;

class QVErrorWndScrollView : public QScrollArea {
public:
    explicit QVErrorWndScrollView(QWidget* parent = nullptr);

    // The page view becomes the scrolled widget (owned by the scroll view).
    void setPageView(QVLastPageView* view);
    QVLastPageView* pageView() const { return m_viewPageView; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QVLastPageView* m_viewPageView = nullptr;
};

} // namespace qv::ui
