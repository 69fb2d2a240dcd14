// Writes the application icon as PNGs for the desktop's icon theme, one for each size asked,
// as OUTPUT_FOLDER/SIZExSIZE/apps/NAME.png: export_icon INPUT OUTPUT_FOLDER NAME SIZE...
// Larger than the picture, every pixel is taken from the nearest one without smoothing, so at
// whole multiples of its size each pixel becomes a square of its colour; smaller, pixels are
// averaged, as dropping some would lose the picture's lines one pixel wide.
#include <QDir>
#include <QImage>

int main(int argc, char** argv)
{
    if (argc < 5) return 2;
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull()) return 1;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool number = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (!number || size <= 0) return 2;
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(sizeFolder)) return 1;
        const Qt::TransformationMode mode = size < icon.width() ? Qt::SmoothTransformation : Qt::FastTransformation;
        const QImage scaled = icon.scaled(size, size, Qt::IgnoreAspectRatio, mode);
        if (!scaled.save(QStringLiteral("%1/%2.png").arg(sizeFolder, name))) return 1;
    }
    return 0;
}
