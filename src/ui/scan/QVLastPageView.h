// A scanned page shown enlarged inside a scroll view: fitted to the view's width, a short
// page centred, a long one scrolling from its top. A click swaps its window back to the
// thumbnail page. The error window shows the front; the multi-feed window's large view
// (a subclass) the chosen side. Main thread.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <filesystem>
#include <optional>

class QScrollArea;

namespace qv::ui {

class QVLastPageView : public QWidget {
public:
    explicit QVLastPageView(QWidget* parent = nullptr);

    // setLastPage: / setLastPageBack: — nullopt is ignored; a file that cannot be read
    // leaves that side without an image.
    void setLastPage(const std::optional<std::filesystem::path>& file);
    void setLastPageBack(const std::optional<std::filesystem::path>& file);
    // 0 front, 1 back; no redraw by itself.
    void displayFaceOrBack(int side) { m_iFaceOrBack = side; }
    int faceOrBack() const { return m_iFaceOrBack; }
    // Fits the page of the side to rect (the scroll view's bounds): sets the view's size.
    void setMouseEventAndDisplayRect(const QRectF& rect);
    // Fits to the scroll view, scrolls to the top of a long page and redraws.
    void setMouseEventAndDisplayRectInScrollView(QScrollArea* scroll);

    const QImage& frontImage() const { return m_imgLastPage; }
    const QImage& backImage() const { return m_imgLastPageBack; }
    QRectF displayRect() const { return m_rectMouseEventAndDisplayRect; }
    // The image of the selected side (null when that side has none).
    const QImage& sideImage() const { return m_iFaceOrBack == 1 ? m_imgLastPageBack : m_imgLastPage; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    QImage m_imgLastPage;
    QImage m_imgLastPageBack;
    int m_iFaceOrBack = 0;
    QRectF m_rectMouseEventAndDisplayRect;
    QRectF m_rectDefaultRect;
    QScrollArea* m_scroll = nullptr; // the scroll view last fitted to
};

} // namespace qv::ui
