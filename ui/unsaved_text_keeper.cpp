#include "unsaved_text_keeper.h"

#include "app/application_title.h"
#include "app/show_failure.h"
#include "busy_cursor.h"
#include "nul_byte_warning.h"
#include "shown_path.h"
#include "unit1.h"

#include "os/system_error_text.h"

#include <QDateTime>
#include <QMessageBox>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

QString Title()
{
    return QString::fromStdString(ApplicationTitle());
}

// The hold lasts until the removal is done, so a file that another instance is still writing is
// left alone.
void RemoveUnlessHeld(const std::string& path)
{
    try {
        if (const auto file = HeldFile::TryHold(path)) std::filesystem::remove(path);
    } catch (const std::exception&) {
        // left for a later start
    }
}

// The journals in the folder, newest first; none where it is missing. A journal that a program
// ended before it was whole, under its hidden name, goes, and so does a copy of a source whose
// journal is gone (a copy is written after its journal and removed after it).
std::vector<std::string> JournalsIn(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code failure;
    for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with("unsaved-") && name.ends_with(".journal"))
            found.emplace_back(entry->last_write_time(failure), entry->path().string());
        if (name.starts_with(".unsaved-")) RemoveUnlessHeld(entry->path().string());
        if (name.starts_with("unsaved-") && name.ends_with(".text")) {
            const std::string path = entry->path().string();
            std::error_code ignored;
            if (!fs::exists(path.substr(0, path.size() - 5) + ".journal", ignored)) fs::remove(path, ignored);
        }
    }
    std::sort(found.begin(), found.end(), std::greater{});
    std::vector<std::string> paths;
    for (auto& [time, path] : found) paths.push_back(std::move(path));
    return paths;
}

QString LocalTime(qint64 millisecondsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// When the journal was last written to, in local time.
QString LastEdited(const std::string& journalPath)
{
    struct stat status { };
    if (stat(journalPath.c_str(), &status) != 0) return QStringLiteral("不明");
    return LocalTime(qint64{status.st_mtim.tv_sec} * 1000 + status.st_mtim.tv_nsec / 1'000'000);
}

// Names the journal's file and the time of its last edit, so that one journal is told from another.
bool AskToRestore(const std::string& journalPath, const JournalBase& base)
{
    QMessageBox box(QMessageBox::Question, Title(), QStringLiteral("保存されていない文章が残っています。復元しますか?"),
        QMessageBox::Yes | QMessageBox::Discard);
    box.setInformativeText(QStringLiteral("ファイル: %1\n最後の編集: %2")
                               .arg(base.path.empty() ? QStringLiteral("なし") : ShownPath(base.path), LastEdited(journalPath)));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void TellSourceChanged(const std::string& path)
{
    QMessageBox::warning(nullptr, Title(),
        QStringLiteral("%1 の内容が変わったため、保存されていない文章を復元できません。文章は破棄するまで残ります。").arg(ShownPath(path)));
}

void TellRestoredFromCopy(const std::string& path)
{
    QMessageBox::information(nullptr, Title(),
        QStringLiteral("%1 "
                       "の内容が変わったか、ファイルがないため、編集を始めたときの内容に重ねて文章を復元しました。保存するときは保存先を確"
                       "かめてください。")
            .arg(ShownPath(path)));
}

// A journal whose start cannot be read: of another version, or damaged. True where the user
// discards it.
bool AskToDiscardUnreadable()
{
    QMessageBox box(QMessageBox::Warning, Title(),
        QStringLiteral("保存されていない文章の記録が壊れているため、復元できません。記録は破棄するまで残ります。"),
        QMessageBox::Ok | QMessageBox::Discard);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Discard;
}

void TellPartlyRestored(const EditJournal::Replayed& replayed)
{
    const QString text = replayed.edits == 0
        ? QStringLiteral("保存されていない文章の記録が使えなかったため、編集は復元できませんでした。")
        : QStringLiteral("保存されていない文章の記録の一部が使えなかったため、%1 の編集まで(%2 件)を復元しました。")
              .arg(LocalTime(replayed.lastMilliseconds))
              .arg(replayed.edits);
    QMessageBox::warning(nullptr, Title(), text);
}

}  // namespace

UnsavedTextKeeper::UnsavedTextKeeper(TForm1& form, std::string folder)
    : form_(form), folder_(std::move(folder)), journal_(*form.Memo1, folder_)
{
    QObject::connect(&form_, &TForm1::TextIsFile, &journal_, [this](const std::string& path) { journal_.Based(path); });
    QObject::connect(&form_, &TForm1::TextSettledForClosing, &journal_, [this] { journal_.Remove(); });
    QObject::connect(&journal_, &EditJournal::KeepingStopped, &form_, [this](int error) {
        Notify(QStringLiteral("保存されていない文章を %1 に残せません: %2\n書き込めるようになりしだい、また残します。")
                   .arg(ShownPath(folder_), QString::fromLocal8Bit(SystemErrorText(error))));
    });
    QObject::connect(&journal_, &EditJournal::KeepingResumed, &form_,
        [this] { Notify(QStringLiteral("保存されていない文章を、また %1 に残しています。").arg(ShownPath(folder_))); });
}

UnsavedTextKeeper::~UnsavedTextKeeper()
{
    // Reads the memo, so the form must outlive this keeper.
    if (!form_.Memo1->IsModified()) journal_.Remove();
}

void UnsavedTextKeeper::OfferLeftText()
{
    for (const std::string& path : JournalsIn(folder_)) {
        try {
            std::optional<HeldFile> file = HeldFile::TryHold(path);
            if (!file) continue;  // another instance keeps it
            const std::optional<Journal> journal = DecodeJournal(file->ReadAll());
            if (!journal) {
                if (AskToDiscardUnreadable()) RemoveJournalFiles(path);
                continue;
            }
            if (AskToRestore(path, journal->base)) {
                if (Restore(std::move(*file), *journal)) return;
                continue;
            }
            RemoveJournalFiles(path);
        } catch (const std::system_error&) {
            // A journal that cannot be read stays for a later start.
        }
    }
}

bool UnsavedTextKeeper::Restore(HeldFile file, const Journal& journal)
{
    bool restored = false;
    RunCommand([&] {
        EditJournal::Restored outcome;
        {
            const BusyCursor busy;  // the file is read and the edits replayed; what is told after, once it is undone
            outcome = journal_.Restore(std::move(file), journal);
        }
        switch (outcome) {
        case EditJournal::Restored::Done:
            restored = true;
            break;
        case EditJournal::Restored::FromCopy:
            restored = true;
            TellRestoredFromCopy(journal.base.path);
            break;
        case EditJournal::Restored::SourceChanged:
            TellSourceChanged(journal.base.path);
            break;
        }
        if (restored && !journal.base.path.empty()) form_.WatchRestoredFile(journal.base.path);
        if (restored && !journal_.LastReplayed().whole) TellPartlyRestored(journal_.LastReplayed());
        if (const auto& nul = journal_.SourceNulByte(); restored && nul) WarnOfNulByte(&form_, journal.base.path, *nul);
    });
    return restored;
}

// Told without stopping the typing: a box of its own beside the window, one at a time, the
// editor given the keys back once it closes.
void UnsavedTextKeeper::Notify(const QString& text)
{
    if (notice_) notice_->close();
    notice_ = new QMessageBox(QMessageBox::Warning, Title(), text, QMessageBox::Ok, &form_);
    notice_->setAttribute(Qt::WA_DeleteOnClose);
    notice_->setWindowModality(Qt::NonModal);
    QObject::connect(notice_, &QMessageBox::finished, form_.Memo1, [this] { form_.Memo1->setFocus(); });
    notice_->show();
}
