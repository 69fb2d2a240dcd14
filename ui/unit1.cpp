#include "unit1.h"

#include "app/application_title.h"
#include "app/show_failure.h"
#include "busy_cursor.h"
#include "components/focus_keeper.h"
#include "components/progress_panel.h"
#include "document/dat_file.h"
#include "file_change_watch.h"
#include "nul_byte_warning.h"
#include "search_commands.h"
#include "shown_path.h"
#include "window_work.h"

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
    QMessageBox box(
        QMessageBox::Information, QString::fromStdString(ApplicationTitle()), text.arg(ShownPath(first)), QMessageBox::Ok, window);
    box.exec();
}

bool AskToReadAgain(QWidget* window, const std::string& path)
{
    const QString text = QStringLiteral("ファイル \"%1\" は他のプログラムによって変更されました。読み込み直しますか?");
    QMessageBox box(QMessageBox::Question, QString::fromStdString(ApplicationTitle()), text.arg(ShownPath(path)),
        QMessageBox::Yes | QMessageBox::No, window);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// Whether to save over a file that changed, or was removed, since the window read or wrote it;
// not saving is the default.
bool AskToSaveOverChange(QWidget* window, const std::string& path, FileChangeWatch::Change change)
{
    const QString text = change == FileChangeWatch::Change::Removed
        ? QStringLiteral("ファイル \"%1\" は他のプログラムによって削除されています。保存して作り直しますか?")
        : QStringLiteral("ファイル \"%1\" は他のプログラムによって変更されています。上書きしますか?");
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(ApplicationTitle()), text.arg(ShownPath(path)),
        QMessageBox::Yes | QMessageBox::No, window);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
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

TForm1::TForm1(QWidget* parent) : TForm(parent), fileChangeWatch_(new FileChangeWatch(*this))
{
    setupUi(this);
    FinishBuilding();
    ScaleTo(static_cast<int>(std::lround(screen()->logicalDotsPerInchY())));
    progress_ = new ProgressPanel(Memo1);
    connect(progress_, &ProgressPanel::Ended, this, [this] {
        if (std::exchange(closeOnceWorkEnds_, false))
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
    });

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

    connect(this, &TForm1::TextIsFile, fileChangeWatch_, &FileChangeWatch::Follow);
    connect(fileChangeWatch_, &FileChangeWatch::Changed, this, &TForm1::OfferToReadAgain);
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
        if (paths.empty() || progress_->InUse() || !SettleChanges()) return;
        if (paths.size() > 1) SayFilesAreReadOneAtATime(this, paths.front());
        ReadFile(paths.front());
    });
}

void TForm1::ReadFilesOncePainted(std::vector<std::string> paths)
{
    filesAtStart_ = std::move(paths);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Queued, so that the paint is done and sent before the read begins.
    if (type == QEvent::Paint && watched == Memo1->viewport() && !filesAtStart_.empty())
        QMetaObject::invokeMethod(
            this, [this, files = std::exchange(filesAtStart_, {})] { ReadFiles(files); }, Qt::QueuedConnection);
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
    if (progress_->InUse()) {
        closeOnceWorkEnds_ = true;
        return false;
    }
    bool mayClose = false;
    RunCommand([this, &mayClose] { mayClose = SettleChanges(); });  // a failed save is shown here, not raised into Qt
    if (mayClose) emit TextSettledForClosing();
    return mayClose;
}

void TForm1::WatchRestoredFile(const std::string& path)
{
    fileChangeWatch_->Follow(path);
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

// The read command's steps once a file is chosen. A read stopped by the user changes nothing.
void TForm1::ReadFile(const std::string& path)
{
    std::optional<NulByte> nul;
    try {
        const BusyCursor busy;  // a large file takes a while; what is told after, once it is undone
        WindowWork work(*this, *progress_, QStringLiteral("読み込み中..."));
        nul = LoadDatFile(path, *Memo1, work);
    } catch (const WorkCancelled&) {
        return;
    }
    Memo1->SetUnmodified();  // it holds the file's text, whether replaced or found equal
    emit TextIsFile(path);
    if (nul) WarnOfNulByte(this, path, *nul);
}

// The write command's steps; false when the user cancelled the dialog or stopped the save.
bool TForm1::SaveText()
{
    if (!SaveDialog1->Execute()) return false;
    const std::string path = QFile::encodeName(SaveDialog1->FileName()).toStdString();
    const FileChangeWatch::Change change = fileChangeWatch_->ChangeAt(path);
    if (change != FileChangeWatch::Change::None && !AskToSaveOverChange(this, path, change)) return false;
    try {
        const BusyCursor busy;
        WindowWork work(*this, *progress_, QStringLiteral("保存中..."));
        SaveDatFile(path, *Memo1, work);
    } catch (const WorkCancelled&) {
        if (change == FileChangeWatch::Change::None) fileChangeWatch_->Rerecord(path);
        return false;
    }
    Memo1->SetUnmodified();
    emit TextIsFile(path);
    return true;
}

// Text with unsaved changes is not replaced under the user's hands: the save asks instead.
void TForm1::OfferToReadAgain()
{
    if (Memo1->IsModified() || progress_->InUse()) return;  // asked when the window is next activated
    fileChangeWatch_->Dismiss();  // asked once, whatever the answer
    const std::string path = fileChangeWatch_->Path();
    if (AskToReadAgain(this, path)) RunCommand([this, &path] { ReadFile(path); });
}
