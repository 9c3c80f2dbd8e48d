// The multi-feed review's thumbnail strip: one cell per sheet of the current run with its
// page image, number and coloured ground; the multi-fed sheet last, three cells wide with
// the keep/delete panel. Click areas around the multi-fed thumbnail enlarge it; a click in
// the panel chooses keep or delete. Main thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "ui/scan/MultiFeedWindowHost.h"

class QCheckBox;
class QLabel;

namespace qv::ui {

class QVMultiFeedMouseEventView;
class QVMultiFeedWndController;

// One shown sheet (the strip's QVMultiFeedThumbnail).
using QVMultiFeedThumbnail = MultiFeedSheet;

// Where a cell's parts go: x relative to the cell (or to the panel for the panel's parts),
// y as it stands; the form's placeholders.
struct StripGeometry {
    QRect cell;         // the first cell: x, y, width w, height h
    QRect imageBox;     // I
    QRect titleIcon;    // T
    QPoint deleteIcon;  // D
    QRect pageCount;    // P
    QRect message;      // M
    QRect panel;        // B
    QRect keepTitle, keepMessage, deleteTitle, deleteMessage; // x relative to the panel
    QRect keepArea, deleteArea;                               // relative to the panel's origin
    std::array<QRect, 4> clickAreas;                          // up, down, left, right
    QPoint checkBox;
};

class QVMultiFeedImageListView : public QWidget {
public:
    explicit QVMultiFeedImageListView(QWidget* parent = nullptr);

    // awakeFromNib: the placeholders, the check box and the enlarge prompt of the form.
    void setLayout(const StripGeometry& geometry, QCheckBox* check, QLabel* enlargePrompt);
    // setController: — the records of the sheets shown, rebuilt from the sheet array.
    void setController(QVMultiFeedWndController* controller, const std::vector<MultiFeedSheet>& sheets, bool simplex);
    const std::vector<QVMultiFeedThumbnail>& getArrImgList() const { return m_arrImgList; }
    int startIndex() const { return m_nStartDrawImage; }
    void setPositionMouseEventView();
    void reflectMouseEventView();
    void displayFaceOrBack(int side);
    void setNeedOpenWindowButtonEnable(bool enable);
    void setNeedOpenWindowButtonStatue(int value);
    bool multiDelete() const { return m_bMultiDelete; }
    void setMultiDelete(bool deleteChosen);
    // The strip's size for its slots.
    void relayout();
    // The numbers drawn last (0 for a deleted multi-fed sheet) and the total beside them.
    const std::vector<int>& numbers() const { return m_numbers; }
    int total() const { return m_total; }
    QRect panelRect() const { return m_rectDeleteBackground; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Choose(bool deleteChosen);
    int MultiFed() const { return m_nMultiFed; }

    StripGeometry m_g;
    QCheckBox* m_chkNeedOpenWindow = nullptr;
    QLabel* m_txtEnlargePrompt = nullptr;
    std::array<QVMultiFeedMouseEventView*, 4> m_pMouseEventViews{};
    std::array<QPoint, 4> m_ptNewMouseEventViews{};
    QPoint m_ptChkNeedOpenWindow;
    std::vector<QVMultiFeedThumbnail> m_arrImgList;
    QVMultiFeedWndController* m_controller = nullptr;
    int m_nFrontOrBack = 0;
    int m_nSingleOrDouble = 0;
    int m_nStartDrawImage = 0;
    int m_nAllRecords = 0;
    int m_nMultiFed = 0;
    bool m_bMultiDelete = false;
    QRect m_rectDeleteBackground;
    std::vector<int> m_numbers;
    int m_total = 0;
    std::string m_strMultiMessage, m_strDeleteTitle, m_strDeleteMessage, m_strUnDeleteTitle, m_strUnDeleteMessage;
    QImage m_imgBackground, m_imgDelete, m_imgMulti, m_imgUnDeleteBackground, m_imgDeleteBackground;
};

} // namespace qv::ui
