// Another program that has copied text: it owns the clipboard and the primary selection with
// the texts it is given, prints "ready" once it does, and serves them until its standard input
// closes. Usage: clipboard_owner CLIPBOARD_TEXT SELECTION_TEXT

#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const QString clipboardText = QString::fromUtf8(argv[1]);
    const QString selectionText = QString::fromUtf8(argv[2]);

    QGuiApplication application(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(clipboardText, QClipboard::Clipboard);
    clipboard->setText(selectionText, QClipboard::Selection);
    if (!clipboard->ownsClipboard() || !clipboard->ownsSelection()) return 1;
    std::puts("ready");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char ignored;
        if (read(STDIN_FILENO, &ignored, 1) <= 0) QGuiApplication::quit();
    });
    return QGuiApplication::exec();
}
