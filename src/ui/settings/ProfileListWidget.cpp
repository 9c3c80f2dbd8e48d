/*
 * A single-selection list whose rows are dragged within itself, while the owner does the actual
 * reordering. Its callbacks can refuse a drag, refuse a target during the move, and receive the
 * final target; an unset check allows everything.
 */
#include "ui/settings/ProfileListWidget.h"

#include <QDropEvent>

namespace qv::ui {

ProfileListWidget::ProfileListWidget(QWidget* parent) : QListWidget(parent)
{
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragDropOverwriteMode(false);
    setDropIndicatorShown(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

int ProfileListWidget::TargetRow(const QPoint& pos) const
{
    const QModelIndex at = indexAt(pos);
    if (!at.isValid())
        return count();
    // The result is an insertion position from 0 to count(), counted before the row moves. If row
    // 2 covers y 40 to 59, y 45 gives 2 and y 55 gives 3.
    const QRect r = visualRect(at);
    // The upper half of a row drops above it, the lower half below.
    return pos.y() < r.center().y() ? at.row() : at.row() + 1;
}

void ProfileListWidget::startDrag(Qt::DropActions actions)
{
    if (onDragStart && !onDragStart(currentRow()))
        return;
    QListWidget::startDrag(actions);
}

void ProfileListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class goes first because it may accept the event, which would undo an earlier
    // ignore().
    QListWidget::dragMoveEvent(event);
    const int target = TargetRow(event->position().toPoint());
    if (event->source() != this || (onValidateDrop && !onValidateDrop(target)))
        event->ignore();
}

void ProfileListWidget::dropEvent(QDropEvent* event)
{
    const int target = TargetRow(event->position().toPoint());
    if (event->source() == this && onDrop)
        onDrop(target);
    // The manager has rebuilt the rows: nothing for the view to move.
    event->setDropAction(Qt::IgnoreAction);
    // A drop reported as a move could make the base startDrag remove the dragged row afterwards.
    event->accept();
}

} // namespace qv::ui
