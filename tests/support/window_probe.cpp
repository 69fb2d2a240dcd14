// Linked into a copy of the program for tests that start it as a user would. Once the window
// has painted and the work queued by then (reading the files given) is done, it writes what
// the user saw to the file named by KIRVEN_PROBE_REPORT and quits: "first paint: " and the
// editor's text as its first paint showed it, a line "box: TEXT" for each message box that
// came up (each one answered with its OK button), then "text: " and the editor's text.
#include "ui/unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace {

QStringList boxes;
std::optional<QString> firstPaint;
bool reported = false;

TForm1* ExposedForm()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TForm1*>(window);
        if (form && form->windowHandle() && form->windowHandle()->isExposed()) return form;
    }
    return nullptr;
}

void Report(TForm1& form)
{
    reported = true;
    QSaveFile report(qEnvironmentVariable("KIRVEN_PROBE_REPORT"));
    if (!report.open(QIODevice::WriteOnly)) qFatal("cannot write the report");
    report.write(("first paint: " + *firstPaint + "\n").toUtf8());
    for (const QString& box : boxes) report.write(("box: " + box + "\n").toUtf8());
    report.write(("text: " + form.Memo1->toPlainText()).toUtf8());
    if (!report.commit()) qFatal("cannot write the report");
    QCoreApplication::quit();
}

// Answers a message box, or once the window has painted and no box is open, reports after what
// is already queued: the files given were queued at the window's first paint.
void Look()
{
    if (reported) return;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes += box->text();
        box->button(QMessageBox::Ok)->click();
        return;
    }
    if (!firstPaint || !ExposedForm()) return;
    QMetaObject::invokeMethod(
        qApp,
        [] {
            TForm1* form = ExposedForm();
            if (!reported && form && !QApplication::activeModalWidget() && QThread::currentThread()->loopLevel() == 1) Report(*form);
        },
        Qt::QueuedConnection);
}

// Notes what the editor shows when it first paints.
class PaintWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || firstPaint) return false;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TForm1*>(window); form && watched == form->Memo1->viewport())
                firstPaint = form->Memo1->toPlainText();
        return false;
    }
};

void StartProbe()
{
    qApp->installEventFilter(new PaintWatch);
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, &Look);
    timer->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
