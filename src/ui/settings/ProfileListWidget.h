// The profile manager's list: one row per profile, edited in place, reordered by dragging
// a row between two others. The rules of what may be dragged and dropped belong to the
// manager; this widget only turns the drag into a source row and a target row. Main thread.
#pragma once

#include <QListWidget>

#include <functional>

namespace qv::ui {

class ProfileListWidget final : public QListWidget {
public:
    explicit ProfileListWidget(QWidget* parent = nullptr);

    bool editing() const { return state() == QAbstractItemView::EditingState; }
    // The row a drag starts from: false refuses the drag.
    std::function<bool(int row)> onDragStart;
    // The target row of a drop between rows (count for the end): whether it may land there,
    // and the drop itself (the manager rebuilds the rows).
    std::function<bool(int target)> onValidateDrop;
    std::function<bool(int target)> onDrop;

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // -1 for a drop onto a row rather than between rows.
    int TargetRow(const QPoint& pos) const;
};

} // namespace qv::ui
