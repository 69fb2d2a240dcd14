#include "application.h"

#include "application_title.h"
#include "session_end.h"

#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QSessionManager>
#include <QTranslator>

namespace {

// Stands in fonts with the same metrics for the Japanese font names the window asks for.
void SubstituteJapaneseFonts()
{
    // IPAPGothic is a proportional gothic with close metrics; Noto Sans CJK JP where it is missing.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : application_(argc, argv)
{
    Q_INIT_RESOURCE(resources);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    QApplication::setApplicationName(QString::fromStdString(ApplicationTitle()));  // also the X11 window class
    // The desktop entry's name, which a Wayland window gives as its app id; on X11 the entry's
    // StartupWMClass names the window class.
    QGuiApplication::setDesktopFileName(QStringLiteral(KIRVEN_DESKTOP_ID));
    SubstituteJapaneseFonts();

    auto* translator = new QTranslator(&application_);
    if (translator->load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

int TApplication::Run(TForm& mainWindow)
{
    // Qt asks for a direct connection: the session waits for the answer.
    QObject::connect(
        &application_, &QGuiApplication::commitDataRequest, &mainWindow,
        [&mainWindow](QSessionManager& session) { AnswerCommitDataRequest(session, mainWindow); }, Qt::DirectConnection);
    mainWindow.show();
    return QApplication::exec();
}

bool TApplication::QuittingApplication::event(QEvent* event)
{
    if (event->type() == QEvent::Quit) return QCoreApplication::event(event);  // QGuiApplication's would close the windows
    return QApplication::event(event);
}
