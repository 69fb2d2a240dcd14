// Dragging text: a selection dragged out of the editor moves (Ctrl: copies) it, within the
// editor or to another program; text dropped from another program goes in as one undo step.
// Files dropped on the editor are the window's to open, not text.
#include "memo.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

void TMemo::StartDrag()
{
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(SelectedText());
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // A move within the editor is done by its drop; a move elsewhere takes the text away here.
    if (done == Qt::MoveAction && drag->target() != viewport()) DeleteSelection();
}

void TMemo::dragEnterEvent(QDragEnterEvent* event)
{
    Guarded([&] {
        if (event->mimeData()->hasText() && !event->mimeData()->hasUrls())
            event->acceptProposedAction();
        else
            event->ignore();
    });
}

void TMemo::dragMoveEvent(QDragMoveEvent* event)
{
    Guarded([&] {
        if (!event->mimeData()->hasText() || event->mimeData()->hasUrls()) {
            event->ignore();
            return;
        }
        const bool copy = event->source() != this || event->modifiers() & Qt::ControlModifier;
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
    });
}

void TMemo::dropEvent(QDropEvent* event)
{
    Guarded([&] {
        const QString text = event->mimeData()->text();
        if (text.isEmpty() || event->mimeData()->hasUrls()) {
            event->ignore();
            return;
        }
        const TextPlace place = Normalized(PlaceAt(event->position().toPoint()));
        const bool move = event->source() == this && !(event->modifiers() & Qt::ControlModifier);
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
        if (move && HasSelection() && SelectionStart() <= place && place <= SelectionEnd()) return;
        int at = OffsetOf(place);
        if (move) {
            // The selection goes first, so the text never grows past what it held.
            const int start = OffsetOf(SelectionStart());
            const int end = OffsetOf(SelectionEnd());
            if (at > end) at -= end - start;
            history_.beginMacro(QString());
            DeleteSelection();
            Edit(PlaceOfOffset(at), PlaceOfOffset(at), text);
            history_.endMacro();
        } else {
            Edit(place, place, text);
        }
        anchor_ = PlaceOfOffset(at);
        wantedX_ = -1;
        viewport()->update();
        setFocus();
    });
}
