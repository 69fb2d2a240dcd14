// The editor's commands on the clipboard and the primary selection, select all, and the context
// menu that offers them with undo and redo.
#include "memo.h"

#include "clipboard_text.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>

namespace {

QString ShortcutText(QKeySequence::StandardKey key)
{
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)) return {};
    return u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

void TMemo::cut()
{
    copy();
    DeleteSelection();
}

void TMemo::copy()
{
    if (HasSelection())
        QGuiApplication::clipboard()->setMimeData(new ClipboardText(store_.StretchBetween(SelectionStart(), SelectionEnd())));
}

void TMemo::paste()
{
    PasteFrom(QClipboard::Clipboard);
}

// Only text is pasted, through the normal editing path, and nothing at all when the clipboard
// holds none: with no clipboard owner, Qt may give no data at all.
void TMemo::PasteFrom(QClipboard::Mode mode)
{
    const QString text = QGuiApplication::clipboard()->text(mode);
    if (!text.isEmpty()) insertPlainText(text);
}

void TMemo::selectAll()
{
    caret_.Select({0, 0}, Moved(caret_.Place(), Move::TextEnd));
    CaretChanged();
    viewport()->update();
    OfferSelection();
}

// Where the window system has a primary selection (X11, and Wayland where the compositor has
// one), the selected text is offered there.
void TMemo::OfferSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && HasSelection())
        clipboard->setMimeData(new ClipboardText(store_.StretchBetween(SelectionStart(), SelectionEnd())), QClipboard::Selection);
}

// Context menu ----------------------------------------------------------------------------------

// The standard entries of a text control, in the texts Qt's own translations give them.
QMenu* TMemo::createStandardContextMenu()
{
    auto* menu = new QMenu(this);
    const auto add = [&](const char* text, const char* name, QKeySequence::StandardKey key, bool enabled, auto slot) {
        const QString shortcut = key == QKeySequence::UnknownKey ? QString() : ShortcutText(key);
        QAction* action = menu->addAction(
            QCoreApplication::translate("QWidgetTextControl", text) + shortcut, this, [this, slot] { Guarded([&] { (this->*slot)(); }); });
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
    };
    const bool hasText = store_.PieceCount() > 1 || !store_.Units(0).empty();
    add("&Undo", "edit-undo", QKeySequence::Undo, control_.CanUndo(), &TMemo::undo);
    add("&Redo", "edit-redo", QKeySequence::Redo, control_.CanRedo(), &TMemo::redo);
    menu->addSeparator();
    add("Cu&t", "edit-cut", QKeySequence::Cut, HasSelection(), &TMemo::cut);
    add("&Copy", "edit-copy", QKeySequence::Copy, HasSelection(), &TMemo::copy);
    add("&Paste", "edit-paste", QKeySequence::Paste, HasTextToPaste(QGuiApplication::clipboard()->mimeData()), &TMemo::paste);
    add("Delete", "edit-delete", QKeySequence::UnknownKey, HasSelection(), &TMemo::DeleteSelection);
    menu->addSeparator();
    add("Select All", "select-all", QKeySequence::SelectAll, hasText, &TMemo::selectAll);
    if (!contextMenuActions_.isEmpty()) {
        menu->addSeparator();
        menu->addActions(contextMenuActions_);
    }
    return menu;
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    Guarded([&] {
        QMenu* menu = createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    });
}
