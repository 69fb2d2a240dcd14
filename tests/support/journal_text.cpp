// Prints the text that the journal left in the program's state folder makes, as the program
// would restore it, or nothing where none is left: for tests that kill the program.
#include "editor/edit_journal.h"
#include "editor/memo.h"
#include "os/state_folder.h"

#include <QApplication>

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::string folder = StateFolderPath();
    if (!std::filesystem::exists(folder)) return 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".journal") continue;
        auto file = HeldFile::TryHold(entry.path().string());
        if (!file) continue;
        const auto journal = DecodeJournal(file->ReadAll());
        TMemo memo;
        EditJournal restorer(memo, folder);
        if (!journal || restorer.Restore(std::move(*file), *journal) == EditJournal::Restored::SourceChanged) return 1;
        std::cout << memo.Text();
        return 0;
    }
    return 0;
}
