// The window and its dialogs as the program shows them on a screen of 1920 x 1080, at the scale
// the test's environment gives Qt: QT_SCALE_FACTOR, or a screen of 192 dpi with Qt's scaling
// off, where the window scales itself (see CMakeLists.txt). Each run has a new Xvfb of its own
// and no window manager, so a window's frame is what Qt knows of it, none: these check the
// geometry the program asks the windowing system for.

#include "app/application.h"
#include "components/find_dialog.h"
#include "components/go_to_line_dialog.h"
#include "support/clipped_widgets.h"
#include "ui/unit1.h"

#include <QScreen>
#include <QStackedWidget>
#include <QTest>

namespace {

QString Described(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Where the stored description puts the window, grown as the window grows its text.
QPoint DesignedPosition(const TForm1& form)
{
    const double scale = static_cast<double>(form.font().pixelSize()) / TForm::DesignedTextHeight;
    return {qRound(206 * scale), qRound(148 * scale)};
}

}  // namespace

class WindowOnScreenTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        designed = form->pos();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() { form.reset(); }

    void ScreenIsAsTheRunAsked()
    {
        const QScreen* screen = form->screen();
        QCOMPARE(screen->size() * screen->devicePixelRatio(), QSize(1920, 1080));
        QCOMPARE(screen->devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
        QCOMPARE(screen->logicalDotsPerInchY(), qEnvironmentVariable("SCREEN_DPI", QStringLiteral("96")).toDouble());
    }

    // At scale 2 the designed place put the bottom of the window below the screen's edge.
    void WindowOpensAtItsDesignedPlaceKeptWithinTheScreen()
    {
        QCOMPARE(designed, DesignedPosition(*form));
        const QRect area = form->screen()->availableGeometry();
        const QRect frame = form->frameGeometry();
        QVERIFY2(area.contains(frame), qPrintable(Described(frame) + " in " + Described(area)));
        // Moved only as far as it takes: where the designed place would put it past an edge, it
        // lies against that edge.
        const QRect designedFrame(designed, frame.size());
        QCOMPARE(frame.left(), designedFrame.right() > area.right() ? area.right() + 1 - frame.width() : designed.x());
        QCOMPARE(frame.top(), designedFrame.bottom() > area.bottom() ? area.bottom() + 1 - frame.height() : designed.y());
    }

    // At 192 dpi with Qt's scaling off, the company label was sized twice and cut off by the
    // client area's bottom edge.
    void NothingOfTheWindowIsCutOff()
    {
        // The page control reaches past the client area's right edge by design, and so do the
        // pages that fill it.
        const QList<const QWidget*> designedOverhang{form->PageControl1, form->PageControl1->findChild<QStackedWidget*>(), form->TabSheet1};
        const QStringList clipped = ClippedWidgets(*form, designedOverhang);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
        QCOMPARE(form->Label3->size(), form->Label3->sizeHint());
        QCOMPARE(form->Label13->size(), form->Label13->sizeHint());
    }

    void DialogsAreDrawnWholeWithinTheScreen_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("find") << "find";
        QTest::newRow("replace") << "replace";
        QTest::newRow("go to line") << "go to line";
    }

    void DialogsAreDrawnWholeWithinTheScreen()
    {
        QFETCH(QString, dialog);
        std::unique_ptr<QDialog> shown;
        if (dialog == "go to line")
            shown = std::make_unique<GoToLineDialog>(100, 1, QStringLiteral("kirven"), form.get());
        else
            shown = std::make_unique<FindDialog>(dialog == "find" ? FindDialog::Kind::Find : FindDialog::Kind::Replace, form.get());
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        const QStringList clipped = ClippedWidgets(*shown);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("; ")));
        QVERIFY(shown->screen()->availableGeometry().contains(shown->frameGeometry()));
        if (auto* find = qobject_cast<FindDialog*>(shown.get())) {
            find->SetFindText(QStringLiteral("a\nb"));  // shows the note that a line break cannot be found
            QTRY_VERIFY(ClippedWidgets(*shown).isEmpty());
        }
    }

private:
    std::unique_ptr<TForm1> form;
    QPoint designed;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    WindowOnScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_on_screen_test.moc"
