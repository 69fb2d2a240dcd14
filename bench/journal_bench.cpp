// What keeping the journal of unsaved text costs, each against a baseline from the same run, in
// the real window (offscreen) on 100 MiB of Japanese text in lines: a keystroke to the repaint at
// the start, in the middle and at the end, the first after moving there and the mean of the next
// 200 (once the journal's thread has written the base and the copy of the file's text), with and without the journal; replacing
// all the text (Ctrl+A, a key) with and without it, against writing and flushing the text's
// bytes once, also the first time in a fresh process right after the first paint and again; the same keystrokes in 100 MiB of text in one line, where the journal names a place
// by its line; on a 1 GiB file, how long after the first keystroke in a fresh process right
// after the first paint its entry is on disk and the copy of the file's text beside it, and
// after a keystroke again its entry; and restoring a journal of 10,000 edits over it against
// opening it.
// Run: QT_QPA_PLATFORM=offscreen build/bench/journal_bench [MiB for the restore, default 1024]
#include "japanese_text.h"
#include "window_driving.h"

#include "app/application.h"
#include "document/dat_file.h"
#include "editor/edit_journal.h"
#include "tests/support/other_process.h"
#include "tests/support/scratch_folder.h"
#include "ui/unit1.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void TypeA(TMemo& memo)
{
    Press(memo, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
}

// The window with the file read, and a journal kept where asked.
struct Window {
    Window(const std::string& path, const std::string& folder, bool journalled)
    {
        form.show();
        LoadDatFile(path, *form.Memo1);
        form.Memo1->SetUnmodified();
        if (journalled) {
            journal = std::make_unique<EditJournal>(*form.Memo1, folder);
            journal->Based(path);
        }
        QApplication::processEvents();
    }
    ~Window()
    {
        if (journal) journal->Remove();
    }

    TForm1 form;
    std::unique_ptr<EditJournal> journal;
};

void MeasureKeystrokes(const std::string& path, const std::string& folder)
{
    const struct {
        const char* name;
        std::function<void(TMemo&)> move;
    } places[] = {
        {"start", [](TMemo&) {}},
        {"middle", CaretToMiddle},
        {"end", [](TMemo& memo) { Press(memo, Qt::Key_End, Qt::ControlModifier); }},
    };
    for (const auto& place : places) {
        std::vector<double> first[2], next[2];
        for (int round = 0; round < 3; ++round) {
            for (const bool journalled : {false, true}) {
                Window window(path, folder, journalled);
                TMemo& memo = *window.form.Memo1;
                place.move(memo);
                first[journalled].push_back(Milliseconds([&] { TypeA(memo); }));
                if (window.journal) window.journal->BringUpToDate();  // the source hashed and copied, off this thread
                next[journalled].push_back(Milliseconds([&] {
                    for (int i = 0; i < 200; ++i) TypeA(memo);
                }) / 200);
            }
        }
        std::printf("  keystroke at the %s: first %.2f ms with the journal, %.2f ms without; next ones %.3f ms with, %.3f ms without\n",
            place.name, Median(first[1]), Median(first[0]), Median(next[1]), Median(next[0]));
    }
}

void MeasureReplaceAll(const std::string& path, const std::string& folder, const std::string& text)
{
    std::vector<double> replace[2], write;
    for (int round = 0; round < 3; ++round) {
        for (const bool journalled : {false, true}) {
            Window window(path, folder, journalled);
            TMemo& memo = *window.form.Memo1;
            Press(memo, Qt::Key_A, Qt::ControlModifier);
            replace[journalled].push_back(Milliseconds([&] { TypeA(memo); }));
        }
        write.push_back(Milliseconds([&] { WriteAndFlush(folder + "/../written.dat", text); }));
    }
    std::printf("  Ctrl+A, a key: %.1f ms with the journal, %.1f ms without; writing and flushing the text once %.1f ms\n",
        Median(replace[1]), Median(replace[0]), Median(write));
}

// Ctrl+A and a key the first time, in a fresh process right after the first paint, and again
// once undone; with and without the journal.
void MeasureFirstReplaceAll(int argc, char** argv, const std::string& path, const std::string& folder)
{
    std::vector<double> first[2], again[2];
    for (int round = 0; round < 3; ++round) {
        for (const bool journalled : {false, true}) {
            const std::string output = RunInChildProcess([&] {
                TApplication application(argc, argv);
                Window window(path, folder, journalled);
                TMemo& memo = *window.form.Memo1;
                memo.viewport()->repaint();
                const auto replaceAll = [&] {
                    Press(memo, Qt::Key_A, Qt::ControlModifier);
                    TypeA(memo);
                };
                const double once = Milliseconds(replaceAll);
                Press(memo, Qt::Key_Z, Qt::ControlModifier);
                if (window.journal) window.journal->BringUpToDate();
                const double twice = Milliseconds(replaceAll);
                return std::to_string(once) + " " + std::to_string(twice);
            });
            double once = 0;
            double twice = 0;
            if (std::sscanf(output.c_str(), "%lf %lf", &once, &twice) != 2) std::fprintf(stderr, "a case failed: %s\n", output.c_str());
            first[journalled].push_back(once);
            again[journalled].push_back(twice);
        }
    }
    std::printf("  Ctrl+A, a key, first after the first paint in a fresh process: %.1f ms with the journal, %.1f ms without; "
                "again once undone %.1f ms with, %.1f ms without\n",
        Median(first[1]), Median(first[0]), Median(again[1]), Median(again[0]));
}

// The entries of the journal in the folder; 0 without one.
std::size_t EntriesOnDisk(const std::string& folder)
{
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure))
        if (entry.path().extension() == ".journal")
            if (const auto journal = DecodeJournal(ReadBytes(entry.path().string()))) return journal->entries.size();
    return 0;
}

// Milliseconds from a keystroke until the journal on disk holds `entries` entries.
double UntilOnDisk(TMemo& memo, const std::string& folder, std::size_t entries)
{
    QElapsedTimer timer;
    timer.start();
    TypeA(memo);
    while (EntriesOnDisk(folder) < entries) {
        QApplication::processEvents();
        usleep(1000);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The first keystroke in a fresh process right after the first paint, until its entry is on
// disk, and until the copy of the file's text is; then a keystroke again, until its entry is.
void MeasureFirstKeystroke(int argc, char** argv, const std::string& path, const std::string& folder)
{
    std::vector<double> first, copied, again;
    for (int round = 0; round < 3; ++round) {
        const std::string output = RunInChildProcess([&] {
            TApplication application(argc, argv);
            Window window(path, folder, true);
            TMemo& memo = *window.form.Memo1;
            memo.viewport()->repaint();
            QElapsedTimer sinceFirst;
            sinceFirst.start();
            const double onDisk = UntilOnDisk(memo, folder, 1);
            window.journal->BringUpToDate();
            const double copy = static_cast<double>(sinceFirst.nsecsElapsed()) / 1e6;
            const double next = UntilOnDisk(memo, folder, 2);
            return std::to_string(onDisk) + " " + std::to_string(copy) + " " + std::to_string(next);
        });
        double onDisk = 0;
        double copy = 0;
        double next = 0;
        if (std::sscanf(output.c_str(), "%lf %lf %lf", &onDisk, &copy, &next) != 3)
            std::fprintf(stderr, "a case failed: %s\n", output.c_str());
        first.push_back(onDisk);
        copied.push_back(copy);
        again.push_back(next);
    }
    std::printf("  the first keystroke in a fresh process right after the first paint: on disk %.0f ms after it (the hand-over "
                "waits a second), the copy of the text %.0f ms after it; a keystroke again, on disk %.0f ms after it\n",
        Median(first), Median(copied), Median(again));
}

void MeasureRestore(const std::string& path, const std::string& folder)
{
    {
        Window window(path, folder, true);
        TMemo& memo = *window.form.Memo1;
        std::mt19937_64 random(23);
        const std::size_t length = static_cast<std::size_t>(memo.PlainTextLength());
        memo.Replay([&] {  // quicker to make
            for (int edit = 0; edit < 10'000; ++edit) {
                const int at = static_cast<int>(random() % length);
                if (edit % 10 == 9) {
                    memo.undo();
                } else {
                    memo.SetSelection(at, at + static_cast<int>(random() % 3));
                    memo.insertPlainText(QStringLiteral("\u3042"));
                }
            }
        });
        window.journal->BringUpToDate();
        window.journal.reset();  // left as a killed program leaves it
    }
    std::string journalPath;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".journal") journalPath = entry.path().string();
    std::vector<double> open, restore;
    for (int round = 0; round < 3; ++round) {
        open.push_back(Milliseconds([&] {
            TMemo memo;
            LoadDatFile(path, memo);
        }));
        restore.push_back(Milliseconds([&] {
            TMemo memo;
            EditJournal journal(memo, folder);
            auto file = HeldFile::TryHold(journalPath);
            const auto contents = DecodeJournal(file->ReadAll());
            if (journal.Restore(std::move(*file), *contents) != EditJournal::Restored::Done) std::abort();
        }));
    }
    std::filesystem::remove(journalPath);
    std::printf("  restoring 10,000 edits: %.0f ms; opening the file %.0f ms (%.2fx)\n", Median(restore), Median(open),
        Median(restore) / Median(open));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t restoreMebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    ScratchFolder scratch;
    const std::string folder = scratch.File("state");
    const std::string path = scratch.File("bench.dat");
    const std::string large = scratch.File("large.dat");
    WriteBytes(large, JapaneseText(restoreMebibytes << 20, "\r\n"));
    std::printf("%zu MiB of Japanese text, lines of 20 to 80 bytes:\n", restoreMebibytes);
    std::fflush(stdout);
    MeasureFirstKeystroke(argc, argv, large, folder);  // before this process has a window of its own
    std::unique_ptr<TApplication> application;
    {
        const std::string text = JapaneseText(std::size_t{100} << 20, "\r\n");
        WriteBytes(path, text);
        std::printf("100 MiB of Japanese text, lines of 20 to 80 bytes:\n");
        std::fflush(stdout);
        MeasureFirstReplaceAll(argc, argv, path, folder);
        application = std::make_unique<TApplication>(argc, argv);
        MeasureKeystrokes(path, folder);
        MeasureReplaceAll(path, folder, text);
    }
    WriteBytes(path, JapaneseText(std::size_t{100} << 20, ""));
    std::printf("100 MiB of Japanese text in one line:\n");
    MeasureKeystrokes(path, folder);
    std::printf("%zu MiB of Japanese text, lines of 20 to 80 bytes:\n", restoreMebibytes);
    MeasureRestore(large, folder);
    return 0;
}
