#pragma once

#include <QStringList>
#include <QWidget>

// A file dialog as a component of a form: it holds its settings and what it remembers, and
// shows Qt's own file dialog, modal, when executed. It is never shown itself.
class TFileDialog : public QWidget {
    Q_OBJECT
    // Pairs of shown text and patterns, all separated by "|"; patterns by ";".
    Q_PROPERTY(QString filter MEMBER filter_)
    // The filter entry offered first, from 1.
    Q_PROPERTY(int filterIndex MEMBER filterIndex_)
    // Added to a typed name that has no extension.
    Q_PROPERTY(QString defaultExt MEMBER defaultExt_)
    // The full path last accepted, offered the next time.
    Q_PROPERTY(QString fileName MEMBER fileName_)

public:
    QString FileName() const { return fileName_; }
    int FilterIndex() const { return filterIndex_; }

    // Shows the dialog; true when the user accepted a name, which FileName then holds.
    bool Execute();

protected:
    enum class Purpose { Open, Save };
    TFileDialog(Purpose purpose, QWidget* parent);

private:
    Purpose purpose_;
    QString filter_;
    int filterIndex_ = 1;
    QString defaultExt_;
    QString fileName_;
};

// Chooses a file to read; a typed name of a file that does not exist is accepted.
class TOpenDialog : public TFileDialog {
    Q_OBJECT

public:
    explicit TOpenDialog(QWidget* parent = nullptr) : TFileDialog(Purpose::Open, parent) { }
};

// Chooses a file to write; choosing an existing file asks first whether to replace it.
class TSaveDialog : public TFileDialog {
    Q_OBJECT

public:
    explicit TSaveDialog(QWidget* parent = nullptr) : TFileDialog(Purpose::Save, parent) { }
};

// The dialog's name filters for a filter string: each shown text with its patterns, where
// "*.*" means every file and letters match either case, as they do for files from Windows.
QStringList NameFiltersOf(const QString& filter);
