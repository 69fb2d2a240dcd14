#include "text_control.h"

#include "cp932/surrogates.h"
#include "editor/edit_command.h"
#include "editor/piece_swaps_edit.h"
#include "editor/store/replace_all.h"

namespace {

// Whether a place stands between the two halves of a surrogate pair (pieces never part one).
bool PartsPair(const TextStore& store, TextPlace place)
{
    return place.unit > 0 && SplitsSurrogatePair(store.Units(place.piece), place.unit);
}

}  // namespace

void TextControl::Edit(TextPlace from, TextPlace to, const QString& units, TextEdit::Run run)
{
    from = store_.Normalized(from);
    to = store_.Normalized(to);
    // An edit takes a surrogate pair whole (an input method's replacement may count units otherwise).
    if (PartsPair(store_, from)) --from.unit;
    if (PartsPair(store_, to)) ++to.unit;
    if (from == to && units.isEmpty()) return;
    std::u16string newUnits = units.toStdU16String();
    if (!FitsCapacity(from, to, newUnits)) {
        listener_.TellRefused();
        return;
    }
    // Lines and units are found in the text before the edit, and only for a listener.
    const bool told = listener_.EditsListened();
    const LinePlace lineFrom = told ? store_.LinePlaceOf(from) : LinePlace{};
    const LinePlace lineTo = !told ? LinePlace{}
        : to.piece == from.piece   ? LinePlace{lineFrom.line, lineFrom.unit - from.unit + to.unit}
                                   : store_.LinePlaceOf(to);
    history_.push(new EditCommand(
        store_, from, to, std::move(newUnits), run, [this] { return listener_.ChangesListened(); },
        [this](TextPlace changed, TextPlace anchor, TextPlace caret, const std::optional<TextChange>& change) {
            listener_.ShowEdited(changed, anchor, caret, change);
        }));
    if (told) listener_.TellEdited(lineFrom, lineTo, units, run);
}

// Each new unit takes at most two bytes, a line break (one unit, or two as CR LF) two: only
// near the capacity is the edit tried on the store, measured and taken back. A text with a
// character that cannot be written cannot be measured, nor saved until that character goes.
bool TextControl::FitsCapacity(TextPlace from, TextPlace to, const std::u16string& units)
{
    if (store_.ByteLengthBound() + 2 * units.size() <= Capacity()) return true;
    TextStore::HeldChange change = store_.ReplaceHeld(from, to, units);
    const std::optional<std::size_t> length = store_.ByteLength();
    store_.SwapHeld(change.first, change.inserted, std::move(change.removed));
    return !length || *length <= Capacity();
}

std::optional<std::size_t> TextControl::ReplaceAll(
    const std::u16string& text, bool caseSensitive, const std::u16string& replacement, const TextSearch::KeepGoing& keepGoing)
{
    std::optional<std::vector<TextMatch>> matches = TextSearch(store_, text, caseSensitive).All(keepGoing);
    if (!matches) return std::nullopt;
    if (matches->empty()) return 0;
    Replacement replaced = ReplacementOf(store_, *matches, replacement);
    const TextPlace end = replaced.lastEnd;
    const TextMatch last = matches->back();
    const std::size_t count = matches->size();
    matches.reset();  // before the swaps, which need room of their own
    history_.push(new PieceSwapsEdit(
        store_, std::move(replaced.swaps), {end, end}, {last.from, last.to}, [this] { return listener_.ChangesListened(); },
        [this](TextPlace changed, TextPlace anchor, TextPlace caret, const std::optional<TextChange>& change) {
            listener_.ShowEdited(changed, anchor, caret, change);
        }));
    return count;
}

void TextControl::OpenStep()
{
    history_.beginMacro(QString());
    stepOpen_ = true;
    listener_.TellStepOpened();
}

void TextControl::CloseStep()
{
    history_.endMacro();
    stepOpen_ = false;
    listener_.TellStepClosed();
}

void TextControl::InOneStep(const std::function<void()>& edits)
{
    try {
        OpenStep();
        edits();
    } catch (...) {
        if (stepOpen_) CloseStep();
        throw;
    }
    CloseStep();
}

void TextControl::ForgetHistory()
{
    history_.clear();  // and any step left open
    stepOpen_ = false;
}
