// Writes the application icon as PNG for the desktop's icon theme: export_icon INPUT OUTPUT
#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    return QImage(QString::fromLocal8Bit(argv[1])).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
