#pragma once

#include <QObject>
#include <QString>

#include <optional>

class FindDialog;
class ProgressPanel;
class QAction;
class QWidget;
class TMemo;

// Finding, replacing and going to a line in the window's editor: the commands with their keys,
// also offered in the editor's context menu after its standard entries. A long search lets
// the window paint, shows the busy cursor and then the progress band; Escape or the band's
// Cancel button stops it with nothing changed.
class SearchCommands : public QObject {
    Q_OBJECT

public:
    SearchCommands(QWidget* window, TMemo* memo, ProgressPanel* panel);

    void Find();
    void FindNext();
    void FindPrevious();
    void Replace();
    void GoToLine();

signals:
    // A search is asking whether to go on, every few megabytes (tests hold it up here).
    void SearchGoesOn();

private:
    struct Query {
        QString text;
        bool caseSensitive = false;
    };

    QAction* AddAction(const QString& text, const QKeySequence& key, void (SearchCommands::*command)());
    FindDialog* OpenDialog(FindDialog*& dialog, bool replacing);
    Query QueryOf(const FindDialog* dialog);
    // Selects the next match from the selection, or the one before it; false when there is none.
    bool Search(const Query& query, bool upward);
    void ReplaceNext(const FindDialog* dialog);
    void ReplaceAll(const FindDialog* dialog);
    void Tell(const QString& text);
    void KeepDialogsClearOfTheMatch();

    QWidget* window_;
    TMemo* memo_;
    ProgressPanel* panel_;
    QAction* findNext_;
    QAction* findPrevious_;
    FindDialog* findDialog_ = nullptr;
    FindDialog* replaceDialog_ = nullptr;
    std::optional<Query> last_;
    bool lastUpward_ = false;
};
