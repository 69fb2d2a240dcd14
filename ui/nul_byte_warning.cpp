#include "nul_byte_warning.h"

#include "app/application_title.h"
#include "shown_path.h"

#include <QMessageBox>

void WarnOfNulByte(QWidget* window, const std::string& path, const NulByte& nul)
{
    const QString text
        = QStringLiteral("ファイル \"%1\" は %2 行 %3 文字目 (先頭から %4 バイト目) に NUL 文字があるため、その手前までを読み込みました。"
                         "NUL 文字から後ろは読み込まれていないため、このファイルに上書き保存すると失われます。");
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(ApplicationTitle()),
        // In one pass, so that a "%2" in the file's name stays as it is.
        text.arg(ShownPath(path), QString::number(nul.place.line), QString::number(nul.place.column), QString::number(nul.offset + 1)),
        QMessageBox::Ok, window);
    box.exec();
}
