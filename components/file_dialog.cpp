/*
 * Turns a filter string of text and pattern pairs into Qt name filters and runs a modal
 * QFileDialog with them. Execute hands the stored settings to a fresh dialog, then stores the
 * accepted path and filter entry, so the next call starts from them.
 */
#include "file_dialog.h"

#include <QFileDialog>

namespace {

QString PatternOf(const QString& windowsPattern)
{
    if (windowsPattern == QStringLiteral("*.*")) return QStringLiteral("*");
    QString pattern;
    for (const QChar character : windowsPattern) {
        // "*.txt" becomes "*.[tT][xX][tT]"; digits, signs and letters without case stay as they
        // are.
        if (character.isLetter() && character.toLower() != character.toUpper())
            pattern += QStringLiteral("[%1%2]").arg(character.toLower(), character.toUpper());
        else
            pattern += character;
    }
    return pattern;
}

}  // namespace

QStringList NameFiltersOf(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList nameFilters;
    // Steps by pairs, so a last text without patterns is dropped: "Text|*.txt|All" gives one
    // entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) patterns += PatternOf(pattern.trimmed());
        // The dialog shows the text alone; the patterns it reads from the last parentheses.
        nameFilters += parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return nameFilters;
}

TFileDialog::TFileDialog(Purpose purpose, QWidget* parent) : QWidget(parent), purpose_(purpose)
{
    // Hidden explicitly, since Qt would otherwise show this child widget along with its parent.
    hide();
}

bool TFileDialog::Execute()
{
    QFileDialog dialog(window());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(purpose_ == Purpose::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    dialog.setDefaultSuffix(defaultExt_);
    const QStringList nameFilters = NameFiltersOf(filter_);
    dialog.setNameFilters(nameFilters);
    // The index counts from 1, so 2 selects nameFilters[1]; one out of range leaves the dialog's
    // own choice.
    if (filterIndex_ >= 1 && filterIndex_ <= nameFilters.size()) dialog.selectNameFilter(nameFilters[filterIndex_ - 1]);
    if (!fileName_.isEmpty()) dialog.selectFile(fileName_);

    // On cancel the remembered name and filter index stay unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    fileName_ = dialog.selectedFiles().first();
    // The dialog names the chosen entry by its shown text, as the details are hidden.
    for (qsizetype entry = 0; entry < nameFilters.size(); ++entry)
        if (nameFilters[entry].startsWith(dialog.selectedNameFilter() + QStringLiteral(" ("))) filterIndex_ = static_cast<int>(entry) + 1;
    return true;
}
