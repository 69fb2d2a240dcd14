#include "unsaved_text_keeper.h"

#include "app/application_title.h"
#include "app/show_failure.h"
#include "nul_byte_warning.h"
#include "unit1.h"

#include <QFile>
#include <QMessageBox>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

QString Title()
{
    return QString::fromStdString(ApplicationTitle());
}

void RemoveUnlessHeld(const std::string& path)
{
    try {
        if (const auto file = HeldFile::TryHold(path)) std::filesystem::remove(path);
    } catch (const std::exception&) {
        // left for a later start
    }
}

// The journals in the folder, newest first; none where it is missing. A journal that a program
// ended before it was whole, under its hidden name, goes.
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
    }
    std::sort(found.begin(), found.end(), std::greater{});
    std::vector<std::string> paths;
    for (auto& [time, path] : found) paths.push_back(std::move(path));
    return paths;
}

bool AskToRestore()
{
    QMessageBox box(QMessageBox::Question, Title(), QStringLiteral("保存されていない文章が残っています。復元しますか?"),
        QMessageBox::Yes | QMessageBox::Discard);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void TellSourceChanged(const std::string& path)
{
    QMessageBox::warning(nullptr, Title(),
        QStringLiteral("%1 の内容が変わったため、保存されていない文章を復元できません。文章は破棄するまで残ります。")
            .arg(QFile::decodeName(path.c_str())));
}

}  // namespace

UnsavedTextKeeper::UnsavedTextKeeper(TForm1& form, std::string folder)
    : form_(form), folder_(std::move(folder)), journal_(*form.Memo1, folder_)
{
    QObject::connect(&form_, &TForm1::TextIsFile, &journal_, [this](const std::string& path) { journal_.Based(path); });
    QObject::connect(&form_, &TForm1::TextSettledForClosing, &journal_, [this] { journal_.Remove(); });
}

UnsavedTextKeeper::~UnsavedTextKeeper()
{
    if (!form_.Memo1->IsModified()) journal_.Remove();
}

void UnsavedTextKeeper::OfferLeftText()
{
    for (const std::string& path : JournalsIn(folder_)) {
        try {
            std::optional<HeldFile> file = HeldFile::TryHold(path);
            if (!file) continue;  // another instance keeps it
            const std::optional<Journal> journal = DecodeJournal(file->ReadAll());
            if (journal && AskToRestore()) {
                if (Restore(std::move(*file), *journal)) return;
                continue;
            }
            std::filesystem::remove(path);
        } catch (const std::system_error&) {
            // A journal that cannot be read stays for a later start.
        }
    }
}

bool UnsavedTextKeeper::Restore(HeldFile file, const Journal& journal)
{
    bool restored = false;
    RunCommand([&] {
        if (journal_.Restore(std::move(file), journal) != EditJournal::Restored::Done) {
            TellSourceChanged(journal.base.path);
            return;
        }
        restored = true;
        if (const auto& nul = journal_.SourceNulByte()) WarnOfNulByte(&form_, journal.base.path, *nul);
    });
    return restored;
}
