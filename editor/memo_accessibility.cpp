// The editor as assistive tools see it: offsets into its text, and what they are told of changes.
#include "memo_accessibility.h"

#include "int_offset.h"
#include "memo.h"
#include "text_boundaries.h"

#include <algorithm>

namespace {

// Connects Qt's accessibility and the editor in both directions. A tool's requests reach a
// MemoAccessible, made by the installed factory for a TMemo; it keeps no copy of the text or caret
// but passes each request to the memo, which turns offsets into places in its store and back. In
// the other direction, TellTextChanged and TellCaretMoved send events while a tool listens. Those
// two share toldSelection_: a text change clears it, so that the next caret report is not dropped
// as a repeat.
QAccessibleInterface* MemoAccessibleFactory(const QString&, QObject* object)
{
    if (auto* memo = qobject_cast<TMemo*>(object)) return new MemoAccessible(memo);
    return nullptr;
}

}  // namespace

void InstallMemoAccessibility()
{
    // The comma expression installs the factory when the static is first initialised and yields
    // true; later calls find it initialised and do not register the factory again.
    static const bool installed = (QAccessible::installFactory(&MemoAccessibleFactory), true);
    Q_UNUSED(installed);
}

// The editor's side -----------------------------------------------------------------------------

int TMemo::PlainTextLength() const
{
    // The length is the offset of the text's end, line breaks included, so no string of the whole
    // text is built to measure it.
    return OffsetOf(Moved({}, Move::TextEnd));
}

QString TMemo::PlainTextBetween(int start, int end) const
{
    // An empty or reversed range gives an empty string without asking the store. Found relies on
    // this when it passes {-1, -1}.
    return start < end ? UnitsBetween(UnitPlaceOfOffset(start), UnitPlaceOfOffset(end)) : QString();
}

// Returns a half-open range of offsets. The whole piece around the offset is the starting point;
// Line widens it to all pieces of the line, and Row replaces it with the bounds of the row in the
// paragraph's layout.
std::pair<int, int> TMemo::StretchAround(int offset, Stretch stretch) const
{
    const TextPlace place = Normalized(PlaceOfOffset(offset));
    TextPlace from{place.piece, 0};
    TextPlace to{place.piece, store_.UnitLength(place.piece)};
    if (stretch == Stretch::Line) {
        const auto [first, last] = store_.PiecesOfLine(place.piece);
        from.piece = first;
        to = {last, store_.UnitLength(last)};
    } else if (stretch == Stretch::Row) {
        const Paragraph& paragraph = Rows().ParagraphOf(place);
        const int row = paragraph.layout->RowOf(Rows().PositionIn(paragraph, place));
        const LineLayout::Row line = paragraph.layout->RowAt(row);
        from = Rows().PlaceIn(paragraph, line.Start());
        // Only a row with another after it ends at its own End(); the last row runs to the end of
        // the paragraph's text.
        to = Rows().PlaceIn(paragraph, paragraph.layout->HasRow(row + 1) ? line.End() : static_cast<int>(paragraph.layout->Text().size()));
    }
    // A line break takes up one offset but is no unit of any piece, so it is added only where the
    // stretch reaches the end of a piece that ends its line. With "ab\ncd" held as one piece a
    // line, the line around offset 1 is {0, 3} and the one around offset 4 is {3, 5}. A row
    // wrapped in mid-line gets no extra unit. The break is added before the clamp, so the result
    // stays within int.
    const bool breakAfter = to.unit == store_.UnitLength(to.piece) && store_.Piece(to.piece).EndsLine();
    return {OffsetOf(from), ClampedToInt(store_.OffsetOf(to) + (breakAfter ? 1 : 0))};
}

int TMemo::OffsetAt(QPoint viewportPoint) const
{
    // CursorOnCharacter asks for the character under the point, not the nearest gap between two,
    // so the right half of a character still gives that character's offset.
    return OffsetOf(PlaceAt(viewportPoint, QTextLine::CursorOnCharacter));
}

void TMemo::ScrollToOffset(int offset)
{
    ScrollToPlace(Normalized(PlaceOfOffset(offset)));
    CaretChanged();
}

void TMemo::ReplacePlainText(int start, int end, const QString& text)
{
    // The offsets may come in either order. Equal ones make this a pure insertion, and an empty
    // text a pure removal.
    const auto [from, to] = std::minmax(start, end);
    Edit(PlaceOfOffset(from), PlaceOfOffset(to), text);
}

// Offsets walk the text, so an edit works out what it changed only while a tool listens.
void TMemo::TellTextChanged(const std::optional<TextChange>& change)
{
    // Cleared even when nothing is told below: after an edit the same place may stand at another
    // offset, so the next TellCaretMoved must not take it as already told.
    toldSelection_.reset();
    if (!change || !QAccessible::isActive()) return;
    const int start = static_cast<int>(change->from);
    // Read back from the text as it now is, so the edit must already be in the store when this is
    // called.
    const QString inserted = PlainTextBetween(start, start + static_cast<int>(change->added));
    // Only the length of the text taken out is known; Qt's own editors tell it as spaces too.
    const QString removed(static_cast<qsizetype>(change->removed), u' ');
    if (removed.isEmpty() && inserted.isEmpty()) return;
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, start, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, start, removed);
        QAccessible::updateAccessibility(&event);
    } else {
        // Both texts are present here. Two units replaced by "x" at offset 3 are told as an update
        // at 3, with two spaces removed and "x" inserted.
        QAccessibleTextUpdateEvent event(this, start, removed, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

// The caret moved or the selection changed (scrolling alone tells nothing).
void TMemo::TellCaretMoved()
{
    // With no tool listening, the pair is not recorded either, so it holds only what was really
    // told.
    if (!QAccessible::isActive() || toldSelection_ == std::pair{caret_.Anchor(), caret_.Place()}) return;
    toldSelection_ = {caret_.Anchor(), caret_.Place()};
    const int caret = CaretPosition();
    QAccessibleTextCursorEvent moved(this, caret);
    QAccessible::updateAccessibility(&moved);
    // A selection that went away is told too.
    const bool selected = HasSelection();
    if (selected || toldSelected_) {
        const int anchor = AnchorPosition();
        // When the selection has just gone, anchor and caret are equal and the event carries an
        // empty range, which is how the tool learns of it.
        QAccessibleTextSelectionEvent event(this, std::min(anchor, caret), std::max(anchor, caret));
        event.setCursorPosition(caret);
        QAccessible::updateAccessibility(&event);
    }
    toldSelected_ = selected;
}

// The accessible editor ---------------------------------------------------------------------------

MemoAccessible::MemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText) { }

TMemo* MemoAccessible::Memo() const
{
    // The cast holds because the constructor accepts nothing but a TMemo.
    return static_cast<TMemo*>(widget());
}

QAccessible::State MemoAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString MemoAccessible::text(QAccessible::Text kind) const
{
    return kind == QAccessible::Value ? Memo()->toPlainText() : QAccessibleWidget::text(kind);
}

void* MemoAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Each interface is a separate base with its own address within the object, so the cast must
    // come before the conversion to void*; a bare `this` would point at the wrong base.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// One selection at most, from the anchor to the caret.
void MemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0) return;
    const int anchor = Memo()->AnchorPosition();
    const int caret = Memo()->CaretPosition();
    // The range is given in text order: anchor 7 and caret 3 give 3 and 7. Which end the caret is
    // at can be learnt from cursorPosition. With any other index, or no selection, both stay 0.
    if (anchor != caret) std::tie(*startOffset, *endOffset) = std::minmax(anchor, caret);
}

int MemoAccessible::selectionCount() const
{
    return Memo()->AnchorPosition() != Memo()->CaretPosition() ? 1 : 0;
}

void MemoAccessible::addSelection(int startOffset, int endOffset)
{
    // As there is at most one selection, adding one replaces the present one.
    setSelection(0, startOffset, endOffset);
}

void MemoAccessible::removeSelection(int selectionIndex)
{
    // The selection is dropped by selecting an empty range at the caret, which therefore stays
    // where it is.
    if (selectionIndex == 0) setCursorPosition(Memo()->CaretPosition());
}

void MemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0) Memo()->SetSelection(startOffset, endOffset);
}

int MemoAccessible::cursorPosition() const
{
    return Memo()->CaretPosition();
}

void MemoAccessible::setCursorPosition(int position)
{
    Memo()->SetSelection(position, position);
}

QString MemoAccessible::text(int startOffset, int endOffset) const
{
    return Memo()->PlainTextBetween(startOffset, endOffset);
}

// Lines are the rows shown and paragraphs the lines of the text, each with the line break that
// ends it; other units are found within their piece, by the same rules as QTextBoundaryFinder's.
std::pair<int, int> MemoAccessible::UnitAt(int offset, QAccessible::TextBoundaryType boundary) const
{
    // An offset of -1 means the end of the text, also for the before and after queries, which come
    // through here.
    if (offset == -1) offset = characterCount();
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    switch (boundary) {
    case QAccessible::CharBoundary:
        break;
    case QAccessible::WordBoundary:
        type = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        type = QTextBoundaryFinder::Sentence;
        break;
    case QAccessible::LineBoundary:
        return Memo()->StretchAround(offset, TMemo::Stretch::Row);
    case QAccessible::ParagraphBoundary:
        return Memo()->StretchAround(offset, TMemo::Stretch::Line);
    case QAccessible::NoBoundary:
        return {0, characterCount()};
    }
    const auto [start, end] = Memo()->StretchAround(offset, TMemo::Stretch::Piece);
    // The search runs on the piece's own string, so the offset is made relative to its start and
    // the result shifted back. In a piece at 10 to 15, offset 12 is looked up as 2, and a unit
    // found at {0, 5} is returned as {10, 15}. The clamp keeps an offset beyond the stretch inside
    // the string.
    const auto [from, to] = ItemAround(Memo()->PlainTextBetween(start, end), std::clamp(offset, start, end) - start, type);
    return {start + static_cast<int>(from), start + static_cast<int>(to)};
}

QString MemoAccessible::Found(std::pair<int, int> unit, int* startOffset, int* endOffset) const
{
    std::tie(*startOffset, *endOffset) = unit;
    return text(unit.first, unit.second);
}

QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    return Found(UnitAt(offset, boundary), startOffset, endOffset);
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    const int start = UnitAt(offset, boundary).first;
    // The unit before is the one holding the last offset ahead of this unit's start; a unit
    // starting at 0 has none, which is told as -1 for both offsets and an empty text.
    if (start <= 0 || boundary == QAccessible::NoBoundary) return Found({-1, -1}, startOffset, endOffset);
    return Found(UnitAt(start - 1, boundary), startOffset, endOffset);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset, int* endOffset) const
{
    const int end = UnitAt(offset, boundary).second;
    const auto after = UnitAt(end, boundary);
    // The end is exclusive, so it is also the offset where the next unit begins. At the end of the
    // text the lookup finds the last unit again, which reaches no further than `end`, and so
    // nothing is after it.
    if (after.second <= end || boundary == QAccessible::NoBoundary) return Found({-1, -1}, startOffset, endOffset);
    return Found(after, startOffset, endOffset);
}

int MemoAccessible::characterCount() const
{
    return Memo()->PlainTextLength();
}

QRect MemoAccessible::characterRect(int offset) const
{
    const QRect rect = Memo()->OffsetRect(offset);
    if (rect.isEmpty()) return {};
    // OffsetRect is in viewport coordinates while tools expect screen coordinates. An empty
    // rectangle is returned unmapped, so that it does not gain a position on the screen.
    return QRect(Memo()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

// -1 where the point is outside the text's view.
int MemoAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint inView = Memo()->viewport()->mapFromGlobal(point);
    return Memo()->viewport()->rect().contains(inView) ? Memo()->OffsetAt(inView) : -1;
}

void MemoAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The end is scrolled to first and the start last, so the start is what remains in view when
    // both do not fit.
    Memo()->ScrollToOffset(endIndex);
    Memo()->ScrollToOffset(startIndex);
}

// The text is plain: no attributes anywhere.
QString MemoAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void MemoAccessible::deleteText(int startOffset, int endOffset)
{
    Memo()->ReplacePlainText(startOffset, endOffset, {});
}

void MemoAccessible::insertText(int offset, const QString& text)
{
    // Equal offsets leave nothing to replace, so the text only goes in.
    Memo()->ReplacePlainText(offset, offset, text);
}

void MemoAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    Memo()->ReplacePlainText(startOffset, endOffset, text);
}
