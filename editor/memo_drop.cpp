// Dragging text: a selection dragged out of the editor moves (Ctrl: copies) it, within the
// editor or to another program; text dropped from another program goes in as one undo step.
// While text hovers, a caret shows where it would be dropped, and near the top or bottom edge
// the view scrolls, as in Qt's own text controls. Files dropped on the editor are the window's
// to open, not text.
#include "memo.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace {

// Text dragged into a band this many pixels high along the top or bottom edge scrolls the view.
constexpr int ScrollBand = 19;

// Milliseconds between rows scrolled, for a pointer `depth` pixels into that band: a row every
// 100 ms in its inner part, down to every 13 ms at the edge.
int ScrollInterval(int depth)
{
    depth = std::max(depth, 7);
    return 4900 / (depth * depth);
}

bool IsDroppableText(const QMimeData* data)
{
    return data->hasText() && !data->hasUrls();
}

}  // namespace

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

std::optional<int> TMemo::DropPosition() const
{
    if (!dropPoint_) return std::nullopt;
    return OffsetOf(PlaceAt(*dropPoint_));
}

void TMemo::dragEnterEvent(QDragEnterEvent* event)
{
    Guarded([&] {
        if (IsDroppableText(event->mimeData())) {
            event->acceptProposedAction();
            ShowDropCaret(event->position().toPoint());
        } else {
            event->ignore();
        }
    });
}

void TMemo::dragMoveEvent(QDragMoveEvent* event)
{
    Guarded([&] {
        if (!IsDroppableText(event->mimeData())) {
            event->ignore();
            return;
        }
        const bool copy = event->source() != this || event->modifiers() & Qt::ControlModifier;
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
        ShowDropCaret(event->position().toPoint());
    });
}

void TMemo::dragLeaveEvent(QDragLeaveEvent* event)
{
    Guarded([&] {
        HideDropCaret();
        event->accept();
    });
}

// As in Qt's own text controls, the caret ends after the dropped text, and the focus stays
// where it was.
void TMemo::dropEvent(QDropEvent* event)
{
    Guarded([&] {
        HideDropCaret();
        const QString text = event->mimeData()->text();
        if (text.isEmpty() || event->mimeData()->hasUrls()) {
            event->ignore();
            return;
        }
        const TextPlace place = Normalized(PlaceAt(event->position().toPoint()));
        const bool move = event->source() == this && !(event->modifiers() & Qt::ControlModifier);
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
        if (move)
            MoveSelectionTo(OffsetOf(place));
        else
            Edit(place, place, text);
    });
}

void TMemo::MoveSelectionTo(int offset)
{
    const TextPlace place = Normalized(PlaceOfOffset(offset));
    if (!HasSelection() || (SelectionStart() <= place && place <= SelectionEnd())) {
        // Dropped within itself, the text stays where it is.
        MoveCaret(SelectionEnd(), false);
        return;
    }
    // The selection goes first, so the text never grows past what it held.
    const QString text = SelectedText();
    const int start = OffsetOf(SelectionStart());
    const int end = OffsetOf(SelectionEnd());
    int at = OffsetOf(place);
    if (at > end) at -= end - start;
    InOneStep([&] {
        DeleteSelection();
        Edit(PlaceOfOffset(at), PlaceOfOffset(at), text);
    });
}

// The drop caret stands where the pointer is, in place of the caret; the view scrolls while the
// pointer rests near an edge, faster the nearer it is.
void TMemo::ShowDropCaret(QPoint point)
{
    dropPoint_ = point;
    const int band = std::min(viewport()->height() / 3, ScrollBand);
    const int depth = band - std::min(point.y(), viewport()->height() - 1 - point.y());
    if (depth <= 0)
        dropScrollTimer_.stop();
    else if (!dropScrollTimer_.isActive())
        dropScrollTimer_.start(ScrollInterval(depth), this);
    viewport()->update();
}

void TMemo::HideDropCaret()
{
    dropPoint_.reset();
    dropScrollTimer_.stop();
    viewport()->update();
}

void TMemo::ScrollTowardDrop()
{
    dropScrollTimer_.stop();
    if (!dropPoint_) return;
    ScrollRows(dropPoint_->y() < viewport()->height() / 2 ? -1 : 1);
    ShowDropCaret(*dropPoint_);
}
