// What the editor does while the window is idle: it loads the glyphs of the code page's
// characters and lays out the rest of a long line at the top, a little at a time between events,
// and then stops; again after the font changes.

#include "app/application.h"
#include "support/shown_form.h"

#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>

namespace {

// Counts the timer events the editor is given.
struct TimerCount : QObject {
    int events = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        events += event->type() == QEvent::Timer;
        return false;
    }
};

// A line of kanji and kana, `bytes` long in Shift_JIS, with a space now and then.
std::string JapaneseLine(std::size_t bytes)
{
    const std::string words[] = {"\x93\xfa\x96\x7b\x8c\xea", "\x82\xa9\x82\xc8", "\x8a\xbf\x8e\x9a", " "};
    std::string line;
    for (std::size_t word = 0; line.size() + 6 < bytes; ++word) line += words[word % 4];
    return line;
}

}  // namespace

class IdleLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        form = ShowNewForm();
        QVERIFY(form);
        memo = form->Memo1;
        memo->installEventFilter(&timers);
    }

    void cleanup() { form.reset(); }

    void TheWindowGoesQuietOnceItHasLaidOutAhead_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<bool>("laidOutWhole");
        std::string lines;
        for (int line = 0; line < 2000; ++line) lines += JapaneseLine(40) + "\r\n";
        QTest::newRow("lines") << lines << true;
        QTest::newRow("a line laid out whole") << JapaneseLine(60 << 10) << true;
        QTest::newRow("a line laid out in parts") << JapaneseLine(300 << 10) << false;
    }

    // A top line laid out while idle is laid out whole: going to its end finds the scroll bar's
    // end where it was.
    void TheWindowGoesQuietOnceItHasLaidOutAhead()
    {
        QFETCH(std::string, text);
        QFETCH(bool, laidOutWhole);
        QVERIFY(memo->ReplaceText(std::string(text)));
        form->setFocus();  // the caret's blinking has timers of its own
        QVERIFY(!memo->hasFocus());
        for (const int pixels : {memo->FontHeight(), 20}) {
            memo->SetFontHeight(pixels);
            memo->viewport()->repaint();
            QTRY_VERIFY_WITH_TIMEOUT(QuietForAWhile(), 10000);
            if (!laidOutWhole) continue;
            const int end = memo->verticalScrollBar()->maximum();
            memo->ScrollToOffset(memo->PlainTextLength());
            QCOMPARE(memo->verticalScrollBar()->maximum(), end);
            memo->ScrollToOffset(0);
        }
    }

private:
    // No timer event for a tenth of a second.
    bool QuietForAWhile()
    {
        timers.events = 0;
        QTest::qWait(100);
        return timers.events == 0;
    }

    std::unique_ptr<TForm1> form;
    TMemo* memo = nullptr;
    TimerCount timers;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    IdleLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "idle_layout_test.moc"
