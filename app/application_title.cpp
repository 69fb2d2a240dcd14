#include "application_title.h"

#include <QCoreApplication>

std::string TitleFromExecutablePath(const std::string& path)
{
    std::string title = path.substr(path.rfind('/') + 1);
    title = title.substr(0, title.find('.'));
    // Bytes of multibyte characters are not ASCII letters and stay as they are.
    for (std::size_t i = 1; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
    return title;
}

const std::string& ApplicationTitle()
{
    static const std::string title = TitleFromExecutablePath(QCoreApplication::applicationFilePath().toStdString());
    return title;
}
