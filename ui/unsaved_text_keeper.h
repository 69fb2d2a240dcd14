#pragma once

#include "editor/edit_journal.h"

#include <QMessageBox>
#include <QPointer>

#include <string>

class TForm1;

// Keeps the window's unsaved text in a journal in the user's state folder while the program
// runs, until it is saved, read over or given up, and offers the text a former run left there;
// tells the user when that text cannot be kept, and when it is kept again.
class UnsavedTextKeeper {
public:
    UnsavedTextKeeper(TForm1& form, std::string folder);
    // The journal stays only while the text is still unsaved: the program ended on a signal or
    // with the desktop session, without asking.
    ~UnsavedTextKeeper();
    UnsavedTextKeeper(const UnsavedTextKeeper&) = delete;
    UnsavedTextKeeper& operator=(const UnsavedTextKeeper&) = delete;

    // Before the window shows: for each journal left in the folder that no running instance
    // holds, newest first, asks whether to restore its text, until one is restored.
    void OfferLeftText();
    void BringUpToDate() { journal_.BringUpToDate(); }

private:
    // False where the text could not be restored and its journal stays.
    bool Restore(HeldFile file, const Journal& journal);
    void Notify(const QString& text);

    TForm1& form_;
    const std::string folder_;
    EditJournal journal_;
    QPointer<QMessageBox> notice_;
};
