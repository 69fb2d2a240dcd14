#include "unit1.h"

#include "app/application_title.h"
#include "app/show_failure.h"
#include "components/focus_keeper.h"
#include "document/dat_file.h"
#include "os/full_path.h"
#include "search_commands.h"

#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

namespace {

// Whether to save the changed text first: Save, Discard or Cancel.
QMessageBox::StandardButton AskToSaveChanges(QWidget* window)
{
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(ApplicationTitle()), QStringLiteral("変更内容を保存しますか?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, window);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SayFilesAreReadOneAtATime(QWidget* window, const std::string& first)
{
    const QString text = QStringLiteral("ファイルは一度に一つずつ読み込みます。\"%1\" を読み込みます。");
    QMessageBox box(QMessageBox::Information, QString::fromStdString(ApplicationTitle()),
        text.arg(QFile::decodeName(QByteArray::fromStdString(FullPathName(first)))), QMessageBox::Ok, window);
    box.exec();
}

// The local files among the dragged data's addresses, in their order.
std::vector<std::string> LocalFiles(const QMimeData& data)
{
    std::vector<std::string> files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    return files;
}

// Dropped files are only read: taking a drag as a move would let the program it comes from
// delete them. False when the drag offers no copy.
bool AcceptAsCopy(QDropEvent& event)
{
    if (!(event.possibleActions() & Qt::CopyAction)) return false;
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent)
{
    setupUi(this);
    FinishBuilding();
    ScaleTo(static_cast<int>(std::lround(screen()->logicalDotsPerInchY())));

    connect(C1, &QAction::triggered, this, [this] { RunCommand([this] { C1Click(); }); });
    connect(ASX11, &QAction::triggered, this, [this] { RunCommand([this] { ASX11Click(); }); });
    connect(N2, &QAction::triggered, this, [this] { RunCommand([this] { N2Click(); }); });

    // A drop on the editor reaches its viewport (or the editor, if only it takes drops); one
    // elsewhere on the window, the window.
    setAcceptDrops(true);
    installEventFilter(this);
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    new SearchCommands(this, Memo1);
    new FocusKeeper(Memo1);
    connect(Memo1, &TMemo::Failed, this, [](const std::exception_ptr& failure) { RunCommand([&] { std::rethrow_exception(failure); }); });
}

void TForm1::C1Click()
{
    if (!SettleChanges()) return;
    if (!OpenDialog1->Execute()) return;
    ReadFile(QFile::encodeName(OpenDialog1->FileName()).toStdString());
}

void TForm1::ASX11Click()
{
    SaveText();
}

void TForm1::N2Click()
{
    close();
}

void TForm1::ReadFiles(const std::vector<std::string>& paths)
{
    RunCommand([this, &paths] {
        if (paths.empty() || !SettleChanges()) return;
        if (paths.size() > 1) SayFilesAreReadOneAtATime(this, paths.front());
        ReadFile(paths.front());
    });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return TForm::eventFilter(watched, event);
    auto& drop = static_cast<QDropEvent&>(*event);  // a drag's entering and moving are drop events too
    std::vector<std::string> files = LocalFiles(*drop.mimeData());
    if (files.empty()) return TForm::eventFilter(watched, event);
    if (!AcceptAsCopy(drop)) {
        drop.ignore();
        return true;
    }
    // Read once the drop is over: the program it comes from waits for its end.
    if (type == QEvent::Drop)
        QMetaObject::invokeMethod(
            this, [this, files = std::move(files)] { ReadFiles(files); }, Qt::QueuedConnection);
    return true;
}

bool TForm1::CloseQuery()
{
    bool mayClose = false;
    RunCommand([this, &mayClose] { mayClose = SettleChanges(); });  // a failed save is shown here, not raised into Qt
    if (mayClose) emit TextSettledForClosing();
    return mayClose;
}

// While the text has changed since it was last read or written, asks whether to save it
// first. True when the caller may go on and drop the text: nothing had changed, the text was
// saved, or the user discarded the changes. A failed save raises, as the write command does.
bool TForm1::SettleChanges()
{
    if (!Memo1->IsModified()) return true;
    switch (AskToSaveChanges(this)) {
    case QMessageBox::Save:
        return SaveText();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

// The read command's steps once a file is chosen.
void TForm1::ReadFile(const std::string& path)
{
    LoadDatFile(path, *Memo1);
    Memo1->SetUnmodified();  // it holds the file's text, whether replaced or found equal
    emit TextIsFile(path);
}

// The write command's steps; false when the user cancelled the dialog.
bool TForm1::SaveText()
{
    if (!SaveDialog1->Execute()) return false;
    const std::string path = QFile::encodeName(SaveDialog1->FileName()).toStdString();
    SaveDatFile(path, *Memo1);
    Memo1->SetUnmodified();
    emit TextIsFile(path);
    return true;
}
