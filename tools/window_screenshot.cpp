// Starts the program's window with some Japanese text in its editor and saves a picture of it.
// Used by scripts/screenshot: window_screenshot OUTPUT.png
#include "app/application.h"
#include "document/dat_file.h"
#include "ui/unit1.h"

#include <QFile>
#include <QTimer>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const QString output = QString::fromLocal8Bit(argv[1]);
    TApplication application(argc, argv);
    TForm1 form;

    const QString sample = output + ".dat";
    QFile file(sample);
    file.open(QIODevice::WriteOnly);
    // Shift_JIS: two lines of Japanese, an invalid byte shown as its mark, half-width kana.
    file.write("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC5\x82\xB7\x81\x42\r\n"
               "\x82\xB1\x82\xEA\x82\xCD DAT \x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xB7\x81\x42\r\n"
               "\x96\xB3\x8C\xF8\x82\xC8\x83\x6F\x83\x43\x83\x67: \x80 \xFF\r\n"
               "\xB6\xC0\xB6\xC5 \x81\x79\x8E\xE8\x93\xAE\x81\x7A\r\n");
    file.close();
    LoadDatFile(sample.toStdString(), *form.Memo1);
    QFile::remove(sample);

    QTimer::singleShot(500, [&] {
        form.grab().save(output);
        application.Quit();
    });
    return application.Run(form);
}
