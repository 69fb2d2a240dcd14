// Files dropped on the window, through the drop events a drag brings, as the windowing system
// delivers them: a drop on the editor reaches its viewport.

#include "app/application.h"
#include "support/modal_script.h"
#include "support/scratch_folder.h"
#include "support/shown_form.h"
#include "ui/unit1.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

// The CR LF pair comes back from the editor as one line break, so the tests that read this file
// expect "日本\nabc".
const char* const ShiftJisText = "\x93\xFA\x96\x7B\r\nabc";  // 日本, abc

// Builds what a file manager hands over: one local file address for each path, in the order given.
// The events hold only a pointer to this data, so it must outlive them; in *Files({a}) the
// temporary lasts until the DragAndDrop call is done, and is gone by the time a test waits for the
// text.
std::unique_ptr<QMimeData> Files(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls += QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// A drag entering `target`, moving over it and dropped: whether each step was accepted, and
// the action the drop was taken as.
struct DragResult {
    bool entered = false;
    bool moved = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Sends the three events in the order of a real drag, at the middle of the target. The move is
// sent even when the enter was refused, but a refused move ends the drag: no drop follows, and the
// result keeps dropped false and the action at IgnoreAction.
DragResult DragAndDrop(QWidget* target, const QMimeData& data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
{
    const QPoint point = target->rect().center();
    DragResult result;
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    result.entered = enter.isAccepted();
    QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    result.moved = move.isAccepted();
    if (!result.moved) return result;
    QDropEvent drop(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    result.dropped = drop.isAccepted();
    result.action = drop.dropAction();
    return result;
}

// Stands in for an editor that takes every drag and drop that reaches it.
class TakesEveryDrop : public QObject {
public:
    // Returning true after accepting keeps the event from the watched editor, so its own drop
    // handling never runs. Other events return false and reach it as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove && event->type() != QEvent::Drop) return false;
        event->accept();
        return true;
    }
};

}  // namespace

class FileDropTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so no text, name or modified state carries over
    // from one to the next.
    void init()
    {
        form = ShowNewForm();
        QVERIFY(form);
        folder = std::make_unique<ScratchFolder>();
        // The name holds Japanese characters and a space, which must survive the way into a file
        // address and back to a path.
        a = QString::fromStdString(folder->File("日本語 a.dat"));
        WriteBytes(a.toStdString(), ShiftJisText);
    }

    void cleanup()
    {
        // The window goes before the folder that holds the files it was given. Left to the
        // destructor, the members would go in reverse order of declaration, the folder first.
        form.reset();
        folder.reset();
    }

    void FileDroppedOnTheEditorOrTheWindowIsRead_data()
    {
        QTest::addColumn<bool>("onEditor");
        QTest::newRow("on the editor") << true;
        QTest::newRow("on the window") << false;
    }

    void FileDroppedOnTheEditorOrTheWindowIsRead()
    {
        QFETCH(bool, onEditor);
        QWidget* target = onEditor ? form->Memo1->viewport() : static_cast<QWidget*>(form.get());
        // The editor takes drops of its own (text), yet a file dropped on it must be read: here
        // it takes whatever reaches it, as the next step after its viewport.
        TakesEveryDrop editorsOwnDrop;
        // If a file drop on the viewport got past the window, this filter would accept it and
        // nothing would be read. Qt forgets the filter by itself when it is destroyed at the end
        // of the test.
        form->Memo1->installEventFilter(&editorsOwnDrop);
        form->Memo1->setAcceptDrops(true);
        ModalScript noDialog;
        const DragResult result = DragAndDrop(target, *Files({a}));
        QVERIFY(result.entered && result.moved && result.dropped);
        QCOMPARE(result.action, Qt::CopyAction);  // never a move: the file is only read
        // Waits for the text instead of comparing at once, so the read may come after the drop
        // event has returned.
        QTRY_COMPARE(form->Memo1->toPlainText(), Text("日本\nabc"));
        QVERIFY(!form->Memo1->IsModified());
    }

    // The source offers MoveAction alone, so there is no copy to take. DragAndDrop gives up at the
    // refused move and sends no drop.
    void FileOfferedOnlyAsAMoveIsRefused()
    {
        ModalScript noDialog;
        const DragResult result = DragAndDrop(form->Memo1->viewport(), *Files({a}), Qt::MoveAction);
        QVERIFY(!result.entered && !result.moved);
    }

    // Drops the same file twice over typed text: Cancel must leave the text alone, and Discard
    // must let the read go through.
    void UnsavedTextIsAskedAboutFirst()
    {
        QTest::keyClicks(form->Memo1, "unsaved");
        QString question;
        {
            ModalScript script{Answer(QMessageBox::Cancel, &question)};
            DragAndDrop(form->Memo1->viewport(), *Files({a}));
            // The wait stands inside the block because the script has to be alive when the
            // question comes up, which may be after DragAndDrop has returned.
            QTRY_COMPARE(question, Text("変更内容を保存しますか?"));
        }
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("unsaved"));
        {
            ModalScript script{Answer(QMessageBox::Discard)};
            DragAndDrop(form->Memo1->viewport(), *Files({a}));
            QTRY_COMPARE(form->Memo1->toPlainText(), Text("日本\nabc"));
        }
        QVERIFY(!form->Memo1->IsModified());
    }

    // Were the last file read instead, the editor would hold "b". The message must name the first
    // one by its full path.
    void OfSeveralFilesTheFirstIsReadAndTheUserTold()
    {
        const QString b = QString::fromStdString(folder->File("b.dat"));
        WriteBytes(b.toStdString(), "b");
        QString message;
        {
            ModalScript script{Answer(QMessageBox::Ok, &message)};
            DragAndDrop(form.get(), *Files({a, b}));
            QTRY_COMPARE(form->Memo1->toPlainText(), Text("日本\nabc"));
        }
        QCOMPARE(message, Text("ファイルは一度に一つずつ読み込みます。\"") + a + Text("\" を読み込みます。"));
    }

    void FileWithANulIsReadUpToItWithAWarning()
    {
        const QString nul = QString::fromStdString(folder->File("nul %2.dat"));  // a name that looks like a place to fill in
        WriteBytes(nul.toStdString(), std::string("abc\0d", 5));
        QString message;
        {
            ModalScript script{Answer(QMessageBox::Ok, &message)};
            DragAndDrop(form.get(), *Files({nul}));
            QTRY_VERIFY(!message.isEmpty());
        }
        QVERIFY(message.startsWith(Text("ファイル \"") + nul + Text("\" は 1 行 4 文字目 (先頭から 4 バイト目) に NUL 文字がある")));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("abc"));
    }

    // One answer is scripted, for the failure message. Text set by ReplaceText must not bring up
    // the save question, or that would be the text caught in message.
    void MissingFileFailsWithTheFullPathAndTheTextStays()
    {
        form->Memo1->ReplaceText("kept");
        const QString missing = QString::fromStdString(folder->File("missing.dat"));
        QString message;
        {
            ModalScript script{Answer(QMessageBox::Ok, &message)};
            DragAndDrop(form->Memo1->viewport(), *Files({missing}));
            QTRY_VERIFY(!message.isEmpty());
        }
        QCOMPARE(message, Text("ファイル \"") + missing + Text("\". No such file or directory は開けません."));
        QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("kept"));
    }

    // Text, and addresses that are not local files, are the editor's to take: the window's filter
    // lets their drag and drop go on.
    void OtherDropsGoOnToTheEditor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::newRow("text") << Text("日本") << QString();
        QTest::newRow("a web address") << QStringLiteral("https://www.example.com/a.dat")
                                       << QStringLiteral("https://www.example.com/a.dat");
    }

    // Calls the window's filter directly, for both the viewport and the window itself. False means
    // the event is not used up, so Qt passes it on; one true among the three steps would keep the
    // editor from getting its drop.
    void OtherDropsGoOnToTheEditor()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QMimeData data;
        data.setText(text);
        if (!url.isEmpty()) data.setUrls({QUrl(url)});
        const QPoint point = form->Memo1->viewport()->rect().center();
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        for (QEvent* event : std::initializer_list<QEvent*>{&enter, &move, &drop}) {
            QVERIFY(!form->eventFilter(form->Memo1->viewport(), event));
            QVERIFY(!form->eventFilter(form.get(), event));
        }
    }

private:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<ScratchFolder> folder;
    // Full path of the file that init writes for each test.
    QString a;
};

int main(int argc, char** argv)
{
    // Must exist before any window is made, since Qt widgets need an application object.
    TApplication application(argc, argv);
    FileDropTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "file_drop_test.moc"
