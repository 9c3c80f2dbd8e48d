// A plain view that draws an image scaled into a rectangle and a text centred over it: the
// error window's page thumbnail and the other windows' message pictures. Main thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <string>

namespace qv::ui {

class QVErrorMessageWndView : public QWidget {
public:
    explicit QVErrorMessageWndView(QWidget* parent = nullptr);

    // Null (an empty image, no text, no colour) clears the value.
    void setImage(const QImage& image);
    void setString(const std::optional<std::string>& text);
    void setColor(const std::optional<QColor>& color);
    // The drawing rectangle: at the origin, of this size.
    void setRect(qreal width, qreal height);

    const QImage& image() const { return m_image; }
    const std::optional<std::string>& string() const { return m_string; }
    QRectF rect() const { return m_rect; }

    // Where the text's box starts: its width less one character's share is centred, and its
    // height centred on the rectangle's middle.
    static QPointF TextOrigin(const QRectF& rect, const QSizeF& textSize, int characters);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::optional<std::string> m_string;
    QImage m_image;
    QRectF m_rect;
    std::optional<QColor> m_colorText;
};

} // namespace qv::ui
