/*
 * Runs the editor's find, replace and go-to-line commands. Menu actions, shortcut keys and dialog
 * buttons all pass through RunCommand, and a dialog's button first stores its text and case choice
 * in last_, which F3 and Shift+F3 then repeat without a dialog. Searching works on the memo's
 * store from the ends of the current selection, and a match becomes the new selection, so repeated
 * searches step through the text. While a search or a full replacement runs, a SearchWait paints,
 * shows progress and passes on the user's wish to stop; it must be gone before a message opens.
 */
#include "search_commands.h"

#include "busy_cursor.h"
#include "long_work.h"
#include "app/application_title.h"
#include "app/show_failure.h"
#include "components/find_dialog.h"
#include "components/go_to_line_dialog.h"
#include "editor/memo.h"
#include "editor/store/text_search.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>
#include <optional>

namespace {

// A search runs on this thread, letting the window paint every 30 ms, as a long work: after a
// moment the busy cursor, and from half a second on the band with how far it has come.
class SearchWait {
public:
    SearchWait(QWidget& window, ProgressPanel& panel, const QString& doing) : shown_(window, panel, doing)
    {
        // Both timers need a start here, as the elapsed time of a QElapsedTimer never started is
        // undefined.
        running_.start();
        painted_.start();
    }

    bool KeepGoing(std::size_t searched, std::size_t total)
    {
        WorkProgress& progress = shown_.Progress();
        if (progress.Total() != total) progress.Start(total);
        // The search tells its whole distance so far, but Advance takes a step: told 600 with 400
        // done, it advances by 200.
        progress.Advance(searched - progress.Done());
        if (!busy_ && running_.elapsed() > 100) busy_.emplace();
        if (painted_.elapsed() > 30) {
            // Painting, the progress timer and the Escape key are all served here; the answer
            // below is read afterwards, so a cancel that arrives now stops the search in this same
            // call.
            QCoreApplication::processEvents();
            painted_.restart();
        }
        return !progress.Cancelled();
    }

private:
    LongWork shown_;
    QElapsedTimer running_;
    QElapsedTimer painted_;
    // Declared last, so it is destroyed first: the cursor is restored before the long work ends
    // its panel.
    std::optional<BusyCursor> busy_;
};

QString NotFound(const QString& text)
{
    return QStringLiteral("「%1」が見つかりません。").arg(text);
}

}  // namespace

SearchCommands::SearchCommands(QWidget* window, TMemo* memo, ProgressPanel* panel)
    : QObject(window), window_(window), memo_(memo), panel_(panel)
{
    findNext_ = AddAction(QStringLiteral("次を検索(&N)"), QKeySequence(Qt::Key_F3), &SearchCommands::FindNext);
    findPrevious_ = AddAction(QStringLiteral("前を検索(&V)"), QKeySequence(Qt::SHIFT | Qt::Key_F3), &SearchCommands::FindPrevious);
    memo_->AddContextMenuActions({
        AddAction(QStringLiteral("検索(&F)..."), QKeySequence(QKeySequence::Find), &SearchCommands::Find),
        findNext_,
        findPrevious_,
        AddAction(QStringLiteral("置換(&H)..."), QKeySequence(Qt::CTRL | Qt::Key_H), &SearchCommands::Replace),
        AddAction(QStringLiteral("行へ移動(&G)..."), QKeySequence(Qt::CTRL | Qt::Key_G), &SearchCommands::GoToLine),
    });
}

// The window's action, with its key shown in the menus that hold it.
QAction* SearchCommands::AddAction(const QString& text, const QKeySequence& key, void (SearchCommands::*command)())
{
    // Qt menus set the part after a tab in their shortcut column.
    auto* action = new QAction(text + u'\t' + key.toString(QKeySequence::NativeText), window_);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand([this, command] { (this->*command)(); }); });
    // A shortcut works only for an action that some widget holds; on the window it needs no menu
    // to be open.
    window_->addAction(action);
    return action;
}

void SearchCommands::Find()
{
    OpenDialog(findDialog_, false);
}

void SearchCommands::Replace()
{
    OpenDialog(replaceDialog_, true);
}

FindDialog* SearchCommands::OpenDialog(FindDialog*& dialog, bool replacing)
{
    // Each dialog is made at its first use and then kept, since the reference fills findDialog_ or
    // replaceDialog_; the connections are therefore made once per dialog.
    if (!dialog) {
        dialog = new FindDialog(replacing ? FindDialog::Kind::Replace : FindDialog::Kind::Find, window_);
        FindDialog* opened = dialog;
        connect(dialog, &FindDialog::FindNextAsked, this, [this, opened] {
            RunCommand([this, opened] {
                lastUpward_ = opened->Upward();
                Search(QueryOf(opened), lastUpward_);
            });
        });
        connect(dialog, &FindDialog::ReplaceAsked, this, [this, opened] { RunCommand([this, opened] { ReplaceNext(opened); }); });
        connect(dialog, &FindDialog::ReplaceAllAsked, this, [this, opened] { RunCommand([this, opened] { ReplaceAll(opened); }); });
        // F3 and Shift+F3 work in the dialog too.
        dialog->addActions({findNext_, findPrevious_});
    }
    // A selection within one line is what to find.
    const auto [start, end] = memo_->SelectedPlaces();
    const TextStore& store = memo_->Store();
    // A long line can span several pieces, so the lines are compared, not the pieces.
    if (start != end && store.LineOfPiece(start.piece) == store.LineOfPiece(end.piece)) dialog->SetFindText(memo_->SelectedText());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

SearchCommands::Query SearchCommands::QueryOf(const FindDialog* dialog)
{
    last_ = Query{dialog->FindText(), dialog->CaseSensitive()};
    return *last_;
}

void SearchCommands::FindNext()
{
    if (!last_) return Find();
    Search(*last_, lastUpward_);
}

void SearchCommands::FindPrevious()
{
    // Opposite to the direction last asked in the dialog: after an upward search F3 goes on up and
    // Shift+F3 goes down.
    if (!last_) return Find();
    Search(*last_, !lastUpward_);
}

bool SearchCommands::Search(const Query& query, bool upward)
{
    // Kept outside the block, whose end destroys the wait. While that lives, its event filter
    // would hold back input from a message box of this window and refuse to close it.
    TextSearch::Outcome outcome;
    {
        SearchWait wait(*window_, *panel_, QStringLiteral("検索中..."));
        const TextSearch search(memo_->Store(), query.text.toStdU16String(), query.caseSensitive);
        const auto [start, end] = memo_->SelectedPlaces();
        const TextSearch::KeepGoing keepGoing = [this, &wait](std::size_t searched, std::size_t total) {
            emit SearchGoesOn();
            return wait.KeepGoing(searched, total);
        };
        // Starting from the far side of the selection in either direction keeps a match already
        // selected from being found again.
        outcome = upward ? search.Previous(start, keepGoing) : search.Next(end, keepGoing);
    }
    if (outcome.stopped) return false;
    if (!outcome.match) {
        Tell(NotFound(query.text));
        return false;
    }
    memo_->SelectPlaces(outcome.match->from, outcome.match->to);
    KeepDialogsClearOfTheMatch();
    return true;
}

void SearchCommands::ReplaceNext(const FindDialog* dialog)
{
    const Query query = QueryOf(dialog);
    const Qt::CaseSensitivity sensitivity = query.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto [start, end] = memo_->SelectedPlaces();
    // Only a selection that equals the searched text is replaced. Otherwise the first press just
    // finds a match, and the next one replaces it.
    if (start != end && memo_->SelectedText().compare(query.text, sensitivity) == 0) memo_->insertPlainText(dialog->ReplacementText());
    Search(query, false);
}

void SearchCommands::ReplaceAll(const FindDialog* dialog)
{
    const Query query = QueryOf(dialog);
    // Empty when the user stopped the work, zero when nothing matched; only the latter is told as
    // not found.
    std::optional<std::size_t> count;
    {
        SearchWait wait(*window_, *panel_, QStringLiteral("置換中..."));
        count = memo_->ReplaceAll(query.text.toStdU16String(), query.caseSensitive, dialog->ReplacementText().toStdU16String(),
            [this, &wait](std::size_t searched, std::size_t total) {
                emit SearchGoesOn();
                return wait.KeepGoing(searched, total);
            });
    }
    if (!count) return;
    if (*count == 0) return Tell(NotFound(query.text));
    Tell(QStringLiteral("%1 個の文字列を置換しました。").arg(*count));
}

void SearchCommands::GoToLine()
{
    const TextStore& store = memo_->Store();
    const std::size_t current = store.LineOfPiece(memo_->SelectedPlaces().first.piece) + 1;
    GoToLineDialog dialog(store.LineCount(), current, QString::fromStdString(ApplicationTitle()), window_);
    if (dialog.exec() != QDialog::Accepted) return;
    const TextPlace start{store.FirstPieceOfLine(dialog.Line() - 1), 0};
    const std::size_t last = store.PiecesOfLine(start.piece).second;
    memo_->SelectPlaces(start, start);
    memo_->ShowPlaces(start, {last, store.UnitLength(last)});  // the whole line, where it fits
}

// A message captioned with the program's title, over the dialog that asked where one is active.
void SearchCommands::Tell(const QString& text)
{
    QWidget* parent = window_;
    for (FindDialog* dialog : {findDialog_, replaceDialog_})
        if (dialog && dialog->isActiveWindow()) parent = dialog;
    QMessageBox::information(parent, QString::fromStdString(ApplicationTitle()), text);
}

// The open dialogs move above or below the selected match where they would hide any of it,
// wherever the screen has room.
void SearchCommands::KeepDialogsClearOfTheMatch()
{
    // The match's first and last characters and the caret, which bound it on its rows.
    QRect match = static_cast<const QWidget*>(memo_)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The caret stands before the anchor when the selection was made backwards.
    const auto [from, to] = std::minmax({memo_->AnchorPosition(), memo_->CaretPosition()});
    // For a match from 5 to 9 these are offsets 5 and 8; an empty selection fails the test below
    // for both. The rectangles are moved from the viewport's coordinates to the editor's, which
    // mapToGlobal needs.
    for (const int at : {from, to - 1})
        if (at >= from && at < to) match |= memo_->OffsetRect(at).translated(memo_->viewport()->pos());
    match.adjust(-1, -4, 1, 4);
    const QRect onScreen(memo_->mapToGlobal(match.topLeft()), match.size());
    const QRect screen = memo_->screen()->availableGeometry();
    for (FindDialog* dialog : {findDialog_, replaceDialog_}) {
        if (!dialog || !dialog->isVisible() || !dialog->frameGeometry().intersects(onScreen)) continue;
        const QRect frame = dialog->frameGeometry();
        // A match whose top is at 500 and a dialog 200 high give 300, so the dialog covers 300 to
        // 499 and just touches the match.
        const int above = onScreen.top() - frame.height();
        const int below = onScreen.bottom() + 1;
        const bool roomAbove = above >= screen.top();
        const bool roomBelow = below + frame.height() - 1 <= screen.bottom();
        // Above is preferred. With room on neither side, the larger space is taken, and the clamp
        // below keeps the dialog on the screen even if it then overlaps the match.
        const int top = roomAbove || (!roomBelow && onScreen.top() - screen.top() > screen.bottom() - onScreen.bottom()) ? above : below;
        // The inner maximum keeps the upper bound from falling under the lower, which std::clamp
        // forbids: a dialog 1200 wide on a screen from 0 to 999 would give -200, and is put at 0.
        const int left = std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width()));
        dialog->move(left, std::clamp(top, screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height())));
    }
}
