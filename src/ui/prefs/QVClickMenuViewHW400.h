// One family's list in the profile popup: its profiles as rows (icon, check mark on the
// current one, name), the first visible row at the top, scrolled by the wheel, by arrow keys
// and by resting the pointer in the 16-point strips at either end; or, in Quick Menu mode,
// the notice text instead, which never takes the highlight. Main thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace qv::ui {

class QVClickMenuViewHW400 : public QWidget {
public:
    static constexpr int kStripHeight = 16;
    static constexpr int kAutoScrollMs = 60;

    explicit QVClickMenuViewHW400(QWidget* parent = nullptr);

    // The row and its name, icon and check-mark rectangles (the last three within a row).
    void setRect(QRect item, QRect name, QRect image, QRect struck);
    void setScrollNumber(int rows) { m_iScrollNumber = rows; }
    // The row of the family's current profile (-1: not listed).
    void setSelectedIndex(int row) { m_iSeletctedIndex = row; }
    void setQuickMenuMode(int mode) { m_iQuickMenuMode = mode; }
    void setViewType(int type) { m_iViewType = type; }
    void setProfileNameArray(const QStringList& names);
    void setProfileImageArray(const std::vector<QImage>& images) { m_arrImgProfile = images; }

    // The active list: the pointer is in it or the keyboard chose it.
    void setMouseIsEntered(bool on) { m_bMouseEntered = on; }
    bool mouseIsEntered() const { return m_bMouseEntered; }
    // The highlight's offset within the visible rows (0 while the notice shows).
    int MovedLinesCount() const;
    // Puts the highlight at that offset within the visible rows, limited to the last profile.
    void setMovedLinesCount(int offset, bool display);
    int moveIndex() const { return m_iMovedIndex; }
    int beginShowIndex() const { return m_iBeginShowIndex; }
    int scrollNumber() const { return m_iScrollNumber; }
    int selectedIndex() const { return m_iSeletctedIndex; }
    int count() const { return int(m_arrStrName.size()); }
    const QStringList& names() const { return m_arrStrName; }
    bool viewQuickMode() const { return m_iQuickMenuMode == 1; }
    int viewType() const { return m_iViewType; }
    // Arrow keys: one row, scrolling along, wrapping round at either end.
    void moveUp();
    void moveDown();
    void ViewTimerRelease();
    bool autoScrolling() const { return m_timer != nullptr; }
    // The auto-scroll tick (also run by tests with the pointer where it last moved).
    void scrollMenuItemTimeAction();
    // The notice's size when laid out at width.
    static QSize SizeForStringDrawing(const QString& text, int width, const QFont& font);

    // What the popup hears: this list wants to be the active one; a row was clicked.
    std::function<void(QVClickMenuViewHW400*, bool display)> onBecomeActive;
    std::function<void(QVClickMenuViewHW400*)> onClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void MovedTo(int y);
    void ScrollDown();
    void ScrollUp();

    QRect m_rectItem;
    QRect m_rectName;
    QRect m_rectImg;
    QRect m_rectStruck;
    int m_iScrollNumber = 0;
    int m_iSeletctedIndex = 0;
    int m_iBeginShowIndex = 0;
    int m_iMovedIndex = 0;
    std::unique_ptr<QTimer> m_timer;
    QStringList m_arrStrName;
    std::vector<QImage> m_arrImgProfile;
    int m_iViewType = 0;
    bool m_bMouseEntered = false;
    int m_iQuickMenuMode = 0;
    int m_lastPointerY = -1; // where the pointer last moved, from the top
};

} // namespace qv::ui
