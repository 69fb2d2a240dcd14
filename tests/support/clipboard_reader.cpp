// Another program that pastes: prints the text of the clipboard, then a NUL, then the text of
// the primary selection, in UTF-8, as it gets them from their owners. Usage: clipboard_reader

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QByteArray clipboard = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
    const QByteArray selection = QGuiApplication::clipboard()->text(QClipboard::Selection).toUtf8();
    std::fwrite(clipboard.constData(), 1, static_cast<std::size_t>(clipboard.size()), stdout);
    std::fputc('\0', stdout);
    std::fwrite(selection.constData(), 1, static_cast<std::size_t>(selection.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
