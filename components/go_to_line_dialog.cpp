/*
 * Asks for a line number and is accepted only with one from 1 to the line count. The validator
 * limits what can be typed, accept() checks the range, and Line() then gives the result.
 */
#include "go_to_line_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

GoToLineDialog::GoToLineDialog(std::size_t lineCount, std::size_t currentLine, const QString& title, QWidget* parent)
    : QDialog(parent), lineCount_(lineCount), title_(title)
{
    setWindowTitle(QStringLiteral("行へ移動"));
    number_ = new QLineEdit(QString::number(currentLine));
    number_->setObjectName(QStringLiteral("lineNumber"));
    // Keeps out signs and spaces but lets the field be empty, which accept() refuses.
    number_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), number_));
    number_->selectAll();
    auto* label = new QLabel(QStringLiteral("行番号(&L):"));
    label->setBuddy(number_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &GoToLineDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(number_);
    layout->addWidget(buttons);
}

void GoToLineDialog::accept()
{
    bool number = false;
    const qulonglong line = number_->text().toULongLong(&number);
    // The conversion fails for an empty field or a number too large for its type; with 20 lines, 0
    // and 21 are refused as well.
    if (!number || line < 1 || line > lineCount_) {
        QMessageBox::warning(this, title_, QStringLiteral("行番号が範囲外です。"));
        number_->selectAll();
        number_->setFocus();
        return;
    }
    line_ = static_cast<std::size_t>(line);
    QDialog::accept();
}
