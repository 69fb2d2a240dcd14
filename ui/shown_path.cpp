/*
 * Completes the path first, then decodes its bytes for display.
 */
#include "shown_path.h"

#include "os/full_path.h"

#include <QFile>

QString ShownPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(FullPathName(path)));
}
