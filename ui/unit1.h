#pragma once

#include "components/form.h"
#include "ui_Unit1.h"

#include <string>
#include <vector>

class FileChangeWatch;
class ProgressPanel;

// The main window: its components and their settings come from the stored description
// Unit1.ui; this class adds the menu commands and reads the files given or dropped.
class TForm1 : public TForm, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    void C1Click();
    void ASX11Click();
    void N2Click();

    // Reads the first of the files as the read command does, asking first about unsaved text;
    // with more than one, says that files are read one at a time. Shows its failures.
    void ReadFiles(const std::vector<std::string>& paths);
    // The same for the files given at start, once the window has painted: a large file takes a
    // while, and the window shows meanwhile.
    void ReadFilesOncePainted(std::vector<std::string> paths);

    // Files dropped on the window or the editor are read; every other drop goes on. The files
    // given at start are read after the editor's first paint.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Closes only once changed text has been saved or given up; while a read or a save runs, only
    // once it has ended.
    bool CloseQuery() override;

    // The text was restored over the file at `path`: another program's change to it from now on
    // is told as after a read, while the text stays unsaved.
    void WatchRestoredFile(const std::string& path);

signals:
    // The text is now that of the file at `path`, just read or written.
    void TextIsFile(const std::string& path);
    // The window is about to close with its text saved, unchanged or given up.
    void TextSettledForClosing();

private:
    bool SettleChanges();
    void ReadFile(const std::string& path);
    bool SaveText();
    void OfferToReadAgain();

    FileChangeWatch* fileChangeWatch_;
    ProgressPanel* progress_;
    std::vector<std::string> filesAtStart_;  // until the window has painted
    bool closeOnceWorkEnds_ = false;
};
