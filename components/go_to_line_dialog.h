#pragma once

#include <QDialog>

#include <cstddef>

class QLineEdit;

// The dialog that asks for a line to go to ("行へ移動"), counted from 1 as lines are stored. A
// number out of range is told in a message box captioned `title`, and the dialog stays.
class GoToLineDialog : public QDialog {
    Q_OBJECT

public:
    GoToLineDialog(std::size_t lineCount, std::size_t currentLine, const QString& title, QWidget* parent);

    // The line asked for, from 1; valid once the dialog was accepted.
    std::size_t Line() const { return line_; }

    void accept() override;

private:
    QLineEdit* number_;
    std::size_t lineCount_;
    QString title_;
    std::size_t line_ = 0;
};
