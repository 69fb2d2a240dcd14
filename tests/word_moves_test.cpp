#include "app/application.h"
#include "editor/line_parts.h"
#include "editor/text_boundaries.h"
#include "support/editors_side_by_side.h"
#include "support/modal_script.h"

#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace {

// The window's font: the stand-in the program gives "ＭＳ Ｐゴシック", at the editor's 15 px.
QFont WindowFont()
{
    QFont font(Text("ＭＳ Ｐゴシック"));
    font.setPixelSize(15);
    return font;
}

// The ASCII punctuation that Qt's own text controls part words at.
const QString AsciiPunctuation = QStringLiteral(".,:;-<>[](){}=/+%&^*!?@#$'\"`~|");

// Where a cursor of Qt's own goes from `at` by `move` (it stays where it cannot move).
int QtMoved(QTextDocument& document, int at, QTextCursor::MoveOperation move)
{
    QTextCursor cursor(&document);
    cursor.setPosition(at);
    cursor.movePosition(move);
    return cursor.position();
}

std::pair<qsizetype, qsizetype> QtWordUnderCursor(QTextDocument& document, int at)
{
    QTextCursor cursor(&document);
    cursor.setPosition(at);
    cursor.select(QTextCursor::WordUnderCursor);
    return {cursor.anchor(), cursor.position()};
}

}  // namespace

// The editor's moves by word and double clicks, against Qt's own text control over the same text
// (side by side, the same size, in the tests' font and in the window's), and for Japanese text,
// which Qt's control does not part into words, against the words as they are written down here.
class WordMovesTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        editors = std::make_unique<EditorsSideBySide>();
        QVERIFY(editors->Show());
        memo = editors->memo;
        plain = editors->plain;
        plain->setFocusPolicy(Qt::NoFocus);
    }

    void cleanup() { editors.reset(); }

    // Texts of Latin letters, digits, spaces, tabs, ASCII punctuation and a few others (an
    // underscore, no-break and ideographic spaces, a combining accent, a character outside the
    // Basic Multilingual Plane): at every place, the stops and the word a double click takes are
    // those of QTextCursor's own moves.
    void StopsAndWordsAreQtsOverRandomText()
    {
        QList<char32_t> alphabet{
            U'a', U'b', U'c', U'x', U'y', U'z', U'0', U'1', U'9', U'_', U' ', U' ', U'\t', 0xA0, 0x3000, 0x301, 0x1F600};
        for (const QChar mark : AsciiPunctuation) alphabet << mark.unicode();
        QRandomGenerator random(20270105);
        for (int round = 0; round < 400; ++round) {
            QList<char32_t> characters;
            for (int length = static_cast<int>(random.bounded(1, 24)); characters.size() < length;)
                characters << alphabet.at(static_cast<int>(random.bounded(static_cast<int>(alphabet.size()))));
            const QString text = QString::fromUcs4(characters.constData(), characters.size());
            QTextDocument document;
            document.setPlainText(text);
            for (int at = 0; at <= text.size(); ++at) {
                if (at < text.size() && text.at(at).isLowSurrogate()) continue;  // no place for the caret
                const QByteArray where = QStringLiteral("\"%1\" at %2").arg(text).arg(at).toUtf8();
                QVERIFY2(NextWordStart(text, at) == QtMoved(document, at, QTextCursor::NextWord), where);
                QVERIFY2(NextWordStart(text, at) == QtMoved(document, at, QTextCursor::WordRight), where);
                QVERIFY2(PreviousWordStart(text, at) == QtMoved(document, at, QTextCursor::PreviousWord), where);
                QVERIFY2(PreviousWordStart(text, at) == QtMoved(document, at, QTextCursor::WordLeft), where);
                // Whichever character is under the point, Latin text is as Qt has it.
                for (const qsizetype under : {at, at - 1}) QVERIFY2(WordAround(text, at, under) == QtWordUnderCursor(document, at), where);
            }
        }
    }

    // Each case presses its key until Qt's own control moves no more; after each press both
    // editors have the same text, caret and selection. Where stops are given, the editor's are those.
    void KeysMoveAndDeleteByWordAsInQtsOwnControl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QList<int>>("stops");

        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        for (const QChar mark : AsciiPunctuation) {
            const QString text = QStringLiteral("abcd%1efgh").arg(mark);
            QTest::addRow("ctrl right over abcd%c", mark.toLatin1()) << text << 0 << int(Qt::Key_Right) << ctrl << QList{4, 5, 9};
            QTest::addRow("ctrl left over abcd%c", mark.toLatin1()) << text << 9 << int(Qt::Key_Left) << ctrl << QList{5, 4, 0};
            QTest::addRow("ctrl shift right over abcd%c", mark.toLatin1())
                << text << 0 << int(Qt::Key_Right) << ctrlShift << QList{4, 5, 9};
        }
        const QString hello = QStringLiteral("Hello  &-=+\t   World");
        QTest::newRow("ctrl left over a run of punctuation between spaces") << hello << 20 << int(Qt::Key_Left) << ctrl << QList{15, 7, 0};
        QTest::newRow("ctrl right over a run of punctuation between spaces")
            << hello << 0 << int(Qt::Key_Right) << ctrl << QList{7, 15, 20};
        QTest::newRow("ctrl shift left over a run of punctuation") << hello << 20 << int(Qt::Key_Left) << ctrlShift << QList{15, 7, 0};

        // Lines of a DAT file: fields parted by commas, tabs and brackets, over line breaks.
        const QString fields = QStringLiteral("id,name,value\n10,\"sword\",120\n<item>\tkey=v;\n\n  end  ");
        QTest::newRow("ctrl right over fields") << fields << 0 << int(Qt::Key_Right) << ctrl << QList<int>{};
        QTest::newRow("ctrl left over fields") << fields << int(fields.size()) << int(Qt::Key_Left) << ctrl << QList<int>{};
        QTest::newRow("ctrl shift right over fields") << fields << 0 << int(Qt::Key_Right) << ctrlShift << QList<int>{};
        QTest::newRow("ctrl shift left over fields") << fields << int(fields.size()) << int(Qt::Key_Left) << ctrlShift << QList<int>{};
        const QString numbers = QStringLiteral("snake_case 3.14, -2,000 (x+1)==y's");
        QTest::newRow("ctrl right over numbers") << numbers << 0 << int(Qt::Key_Right) << ctrl << QList<int>{};
        QTest::newRow("ctrl left over numbers") << numbers << int(numbers.size()) << int(Qt::Key_Left) << ctrl << QList<int>{};
        const QString spaces = QStringLiteral("a\u00A0b\u3000\u3000c\t\td  \u00E9\u0301t\u00E9.\u0301x \U0001F600,\U0001F600");
        QTest::newRow("ctrl right over other spaces and marks") << spaces << 0 << int(Qt::Key_Right) << ctrl << QList<int>{};
        QTest::newRow("ctrl left over other spaces and marks") << spaces << int(spaces.size()) << int(Qt::Key_Left) << ctrl << QList<int>{};
        const QString wrapped = QStringLiteral("aaaa.bbbb cccc-dddd eeee,ffff gggg(hhhh) iiii");
        QTest::newRow("ctrl right over wrapped rows") << wrapped << 0 << int(Qt::Key_Right) << ctrl << QList<int>{};
        QTest::newRow("ctrl left over wrapped rows") << wrapped << int(wrapped.size()) << int(Qt::Key_Left) << ctrl << QList<int>{};
        const QString deleted = QStringLiteral("abcd.efgh (x), y\nz");
        QTest::newRow("ctrl backspace") << deleted << int(deleted.size()) << int(Qt::Key_Backspace) << ctrl
                                        << QList{17, 16, 15, 12, 11, 10, 5, 4, 0};
        QTest::newRow("ctrl delete") << deleted << 0 << int(Qt::Key_Delete) << ctrl << QList<int>{};
    }

    void KeysMoveAndDeleteByWordAsInQtsOwnControl()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QList<int>, stops);

        LoadBoth(text, start);
        QList<int> stopped;
        for (int press = 0; press <= text.size(); ++press) {
            const QString before = PlainText();
            const int caret = plain->textCursor().position();
            QTest::keyClick(memo, Qt::Key(key), modifiers);
            QTest::keyClick(plain, Qt::Key(key), modifiers);
            if (PlainText() == before && plain->textCursor().position() == caret) break;
            const QByteArray where = QStringLiteral("press %1").arg(press + 1).toUtf8();
            QVERIFY2(memo->toPlainText() == PlainText(), where);
            QVERIFY2(memo->CaretPosition() == plain->textCursor().position(), where);
            QVERIFY2(memo->AnchorPosition() == plain->textCursor().anchor(), where);
            stopped << memo->CaretPosition();
        }
        if (!stops.isEmpty()) QCOMPARE(stopped, stops);
    }

    // At every pixel along each row, a double click selects in the editor what it selects in Qt's
    // own control: just left of a word (the right half of the space before it, its first pixel),
    // that word; on the right half of a word's last letter before punctuation, the punctuation.
    void DoubleClickSelectsAsInQtsOwnControlAtEveryPoint_data()
    {
        QTest::addColumn<bool>("windowFont");
        QTest::addColumn<QString>("text");
        for (const bool windowFont : {false, true}) {
            const char* font = windowFont ? "the window's font" : "the tests' font";
            QTest::addRow("words and spaces, %s", font) << windowFont << QStringLiteral("one two  three");
            QTest::addRow("punctuation between words, %s", font) << windowFont << QStringLiteral("abcd.efgh a,b;c:d");
            QTest::addRow("a run of punctuation between spaces, %s", font) << windowFont << QStringLiteral("Hi  &-=+ (x+1)==y's");
            QTest::addRow("fields of a DAT file, %s", font) << windowFont << QStringLiteral("10,\"sword\",120\n<item>  v;");
        }
    }

    void DoubleClickSelectsAsInQtsOwnControlAtEveryPoint()
    {
        QFETCH(bool, windowFont);
        QFETCH(QString, text);
        if (windowFont) UseWindowFont();
        LoadBoth(text, 0);

        // Consecutive double clicks are far apart, so that none is taken for a triple click.
        const int width = memo->viewport()->width();
        QStringList differences;
        for (const int y : RowMiddles()) {
            for (int step = 0; step < width; ++step) {
                const QPoint point((step % 2 ? width / 2 : 0) + step / 2, y);
                DoubleClick(memo->viewport(), point);
                DoubleClick(plain->viewport(), point);
                const QTextCursor qt = plain->textCursor();
                if (memo->AnchorPosition() != qt.anchor() || memo->CaretPosition() != qt.position())
                    differences << QStringLiteral("at (%1, %2) %3-%4, Qt's %5-%6")
                                       .arg(point.x())
                                       .arg(y)
                                       .arg(memo->AnchorPosition())
                                       .arg(memo->CaretPosition())
                                       .arg(qt.anchor())
                                       .arg(qt.position());
            }
        }
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral("; "))));
    }

    // Japanese, with no spaces between its words, is parted by script (Qt's own control steps
    // over it whole): each case is written with its words parted by '|'. Ctrl+Right and Ctrl+Left
    // stop at the start of each word, Ctrl+Shift+Right selects word by word, and a double click
    // on either half of a character selects the word it belongs to.
    void JapaneseWordsAreRunsOfOneScript_data()
    {
        QTest::addColumn<bool>("windowFont");
        QTest::addColumn<QString>("words");
        for (const bool windowFont : {false, true}) {
            const char* font = windowFont ? "the window's font" : "the tests' font";
            QTest::addRow("a sentence, %s", font) << windowFont << Text("吾輩|は|猫|である|。");
            QTest::addRow("another, %s", font) << windowFont << Text("名前|はまだ|無|い|。");
            QTest::addRow("quotes and punctuation together, %s", font) << windowFont << Text("「|猫|」|と|言|った|。」");
            QTest::addRow("Latin and punctuation, %s", font) << windowFont << Text("HP|回復|(|小|)|毒");
            QTest::addRow("digits and full-width letters, %s", font) << windowFont << Text("2024|年|ＡＢＣ|，|ＤＥ");
            QTest::addRow("long vowel marks, %s", font) << windowFont << Text("らーめん|ラーメン|・|麺");
            QTest::addRow("voiced marks, %s", font) << windowFont << Text("ヴァイオリン|の|ｶﾞｲﾄﾞ");
            QTest::addRow("half-width punctuation and marks of repetition, %s", font) << windowFont << Text("ﾃｷｽﾄ|､|人々|は|〆切");
        }
    }

    void JapaneseWordsAreRunsOfOneScript()
    {
        QFETCH(bool, windowFont);
        QFETCH(QString, words);
        if (windowFont) UseWindowFont();
        const QStringList parts = words.split(u'|');
        const QString text = parts.join(QString());
        QList<int> starts{0};
        for (const QString& part : parts) starts << starts.back() + static_cast<int>(part.size());
        QVERIFY(editors->Load(text, 0, 0));

        QList<int> stops;
        for (int press = 0; press < starts.size() - 1; ++press) {
            QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier);
            stops << memo->CaretPosition();
        }
        QCOMPARE(stops, starts.mid(1));
        stops.clear();
        for (int press = 0; press < starts.size() - 1; ++press) {
            QTest::keyClick(memo, Qt::Key_Left, Qt::ControlModifier);
            stops.prepend(memo->CaretPosition());
        }
        QCOMPARE(stops, starts.first(starts.size() - 1));
        QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(memo->AnchorPosition(), 0);
        QCOMPARE(memo->CaretPosition(), starts.at(2));

        // The edges of the characters (a voiced mark goes with the kana before it) as Qt's own
        // control lays out the same text in the same font.
        const int y = RowMiddles().front();
        const QTextLayout* layout = plain->document()->firstBlock().layout();
        const auto edge = [&](int at) {
            QTextCursor cursor = plain->textCursor();
            cursor.setPosition(at);
            return plain->cursorRect(cursor).x();
        };
        const auto nextCharacter = [&](int at) {
            do ++at;
            while (!layout->isValidCursorPosition(at));
            return at;
        };
        for (int at = 0; at < text.size(); at = nextCharacter(at)) {
            int word = 0;
            while (starts.at(word + 1) <= at) ++word;
            for (const int quarter : {1, 3}) {
                const QPoint point(edge(at) + (edge(nextCharacter(at)) - edge(at)) * quarter / 4, y);
                DoubleClick(memo->viewport(), point);
                const QByteArray where = QStringLiteral("quarter %1 of character %2 at x %3: %4-%5")
                                             .arg(quarter)
                                             .arg(at)
                                             .arg(point.x())
                                             .arg(memo->AnchorPosition())
                                             .arg(memo->CaretPosition())
                                             .toUtf8();
                QVERIFY2(memo->AnchorPosition() == starts.at(word) && memo->CaretPosition() == starts.at(word + 1), where);
                DoubleClick(memo->viewport(), point + QPoint(memo->viewport()->width() / 2, 0));  // no triple click next
            }
        }
    }

    // Between Japanese words, spaces go with the word before, as in Latin text.
    void JapaneseWordsAndSpaces()
    {
        const QString text = Text("猫　です。 次\n行");
        QVERIFY(editors->Load(text, 0, 0));
        QList<int> stops;
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier);
            stops << memo->CaretPosition();
        }
        QCOMPARE(stops, (QList{2, 4, 6, 7, 8, 9}));
        stops.clear();
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(memo, Qt::Key_Left, Qt::ControlModifier);
            stops << memo->CaretPosition();
        }
        QCOMPARE(stops, (QList{8, 7, 6, 4, 2, 0}));
        QTest::keyClick(memo, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(memo->toPlainText(), Text("です。 次\n行"));
    }

    // A line longer than 64 KiB is laid out in parts; moves by word go across them as over one
    // text, whatever meets where two parts do: spaces, punctuation, a word going on, Japanese.
    void WordMovesGoAcrossThePartsOfALongLine_data()
    {
        QTest::addColumn<QString>("text");
        // Each kilobyte piece of ASCII ends, and the next begins, with one of these meetings.
        const QStringList meetings{QStringLiteral("ab|cd"), QStringLiteral("ab |  cd"), QStringLiteral("ab| cd"), QStringLiteral("ab |cd"),
            QStringLiteral("a.|.b"), QStringLiteral("ab|.c"), QStringLiteral("a.|bc"), QStringLiteral("a |.b")};
        QString ascii;
        for (int piece = 0; piece < 70; ++piece) {
            const QString start = piece > 0 ? meetings.at((piece - 1) % meetings.size()).section(u'|', 1) : QString();
            const QString end = meetings.at(piece % meetings.size()).section(u'|', 0, 0);
            ascii += start + QStringLiteral("one, two.(x) y ").repeated(80).left(1024 - start.size() - end.size()) + end;
        }
        QTest::newRow("ascii") << ascii;
        QTest::newRow("japanese") << QString(Text("吾輩は猫である。名前はまだ無い。カタカナ、ｶﾀｶﾅ abc,def ")).repeated(1500);
    }

    void WordMovesGoAcrossThePartsOfALongLine()
    {
        QFETCH(QString, text);
        QVERIFY(editors->Load(text, 0, 0));
        const TextStore& store = memo->Store();
        int cuts = 0;
        int offset = 0;
        std::size_t piece = 0;
        for (std::size_t first = 0; (first = PartEnd(store, first)) < store.PieceCount(); ++cuts) {
            for (; piece < first; ++piece) offset += static_cast<int>(store.UnitLength(piece));
            const QByteArray where = QStringLiteral("the cut at %1").arg(offset).toUtf8();
            memo->SetSelection(offset - 12, offset - 12);
            while (memo->CaretPosition() < offset + 12) {
                const qsizetype stop = NextWordStart(text, memo->CaretPosition());
                QTest::keyClick(memo, Qt::Key_Right, Qt::ControlModifier);
                QVERIFY2(memo->CaretPosition() == stop, where);
            }
            while (memo->CaretPosition() > offset - 12) {
                const qsizetype stop = PreviousWordStart(text, memo->CaretPosition());
                QTest::keyClick(memo, Qt::Key_Left, Qt::ControlModifier);
                QVERIFY2(memo->CaretPosition() == stop, where);
            }
        }
        QVERIFY(cuts >= 10);
    }

private:
    void UseWindowFont()
    {
        QCOMPARE(QFontInfo(WindowFont()).family(), Text("IPAPGothic"));
        memo->setFont(WindowFont());
        plain->setFont(WindowFont());
    }

    // The same text in both, with the caret at `at`; a text that Shift_JIS cannot hold is typed
    // into the empty editor.
    void LoadBoth(const QString& text, int at)
    {
        if (!editors->Load(text, at, at)) {
            QVERIFY(memo->ReplaceText({}));
            memo->insertPlainText(text);
            memo->SetSelection(at, at);
            plain->setPlainText(text);
            QTextCursor cursor = plain->textCursor();
            cursor.setPosition(at);
            plain->setTextCursor(cursor);
        }
        QCOMPARE(memo->toPlainText(), text);
        QCOMPARE(PlainText(), text);
    }

    // The text of Qt's own control, no-break spaces kept.
    QString PlainText() const { return plain->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'); }

    // The middle of each row of the text, as Qt's own control shows it.
    QList<int> RowMiddles() const
    {
        QList<int> middles;
        for (QTextBlock block = plain->document()->begin(); block.isValid(); block = block.next())
            middles << plain->cursorRect(QTextCursor(block)).center().y();
        return middles;
    }

    // As the window system sends them: press, release, double click, release.
    static void DoubleClick(QWidget* viewport, QPoint point)
    {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
    }

    std::unique_ptr<EditorsSideBySide> editors;
    TMemo* memo = nullptr;
    QPlainTextEdit* plain = nullptr;
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    WordMovesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "word_moves_test.moc"
