// What edits of the whole text cost in the real window (offscreen) with the journal of unsaved
// text kept, each the first time in a process of its own and then repeated, main-thread time to
// the repaint: Ctrl+A then a key, its undo and its redo, against a keystroke; replacing 100,000
// matches and undoing it, and undoing it after a save, with how long after the undo the process
// still works (its threads' processor time, in 50 ms slices); the first keystroke after opening
// and after a save, with how long until its entry is on disk and how much the process grew
// meanwhile.
// Run: QT_QPA_PLATFORM=offscreen build/bench/big_edit_bench [MiB ...]   (default: 100 1024)
#include "japanese_text.h"
#include "window_driving.h"

#include "app/application.h"
#include "cp932/cp932_codec.h"
#include "document/dat_file.h"
#include "editor/edit_journal.h"
#include "tests/support/other_process.h"
#include "tests/support/scratch_folder.h"
#include "ui/unit1.h"

#include <QElapsedTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

double Milliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double ProcessorMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the event loop for `seconds` and returns when the last 50 ms slice in which the process's
// threads took more than 5 ms of processor time ended, in ms from now.
double BusyFor(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    double busyUntil = 0;
    double sliceStart = 0;
    double used = ProcessorMilliseconds();
    while (static_cast<double>(timer.elapsed()) < seconds * 1e3) {
        QApplication::processEvents();
        usleep(2000);
        const double now = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (now - sliceStart < 50) continue;
        const double processor = ProcessorMilliseconds();
        if (processor - used > 5) busyUntil = now;
        used = processor;
        sliceStart = now;
    }
    return busyUntil;
}

std::string JournalPathIn(const std::string& folder)
{
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure))
        if (entry.path().extension() == ".journal") return entry.path().string();
    return {};
}

// The size of the journal in the folder, 0 where there is none.
std::uintmax_t JournalBytes(const std::string& folder)
{
    const std::string path = JournalPathIn(folder);
    std::error_code failure;
    return path.empty() ? 0 : std::filesystem::file_size(path, failure);
}

void TypeA(TMemo& memo)
{
    Press(memo, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
}

// The window with the file read and painted, and its journal kept.
struct Window {
    Window(const std::string& path, const std::string& folder)
    {
        form.show();
        LoadDatFile(path, *form.Memo1);
        form.Memo1->SetUnmodified();
        journal = std::make_unique<EditJournal>(*form.Memo1, folder);
        journal->Based(path);
        form.Memo1->viewport()->repaint();
        QApplication::processEvents();
    }
    ~Window() { journal->Remove(); }
    void Save(const std::string& path)
    {
        SaveDatFile(path, *form.Memo1);
        form.Memo1->SetUnmodified();
        journal->Based(path);
    }

    TForm1 form;
    std::unique_ptr<EditJournal> journal;
};

// Runs `work` in a fresh process with the program's application object, and prints what it says.
void Fresh(int argc, char** argv, const std::function<std::string()>& work)
{
    std::fputs(RunInChildProcess([&] {
        TApplication application(argc, argv);
        return work();
    }).c_str(),
        stdout);
    std::fflush(stdout);
}

std::string Format(const char* format, auto... values)
{
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

void MeasureSelectAllAndKey(int argc, char** argv, const std::string& path, const std::string& folder)
{
    const std::string baseline = RunInChildProcess([&] {
        TApplication application(argc, argv);
        Window window(path, folder);
        return std::to_string(Milliseconds([&] { TypeA(*window.form.Memo1); }));
    });
    const double keystroke = std::strtod(baseline.c_str(), nullptr);
    std::printf("  a keystroke, the first (baseline): %.2f ms\n", keystroke);
    Fresh(argc, argv, [&] {
        Window window(path, folder);
        TMemo& memo = *window.form.Memo1;
        const auto undo = [&] { return Milliseconds([&] { ActAndWaitForRepaint(memo, [&] { memo.undo(); }); }); };
        const double selectAll = Milliseconds([&] { Press(memo, Qt::Key_A, Qt::ControlModifier); });
        const double first = Milliseconds([&] { TypeA(memo); });
        const double undone = undo();
        const double redone = Milliseconds([&] { ActAndWaitForRepaint(memo, [&] { memo.redo(); }); });
        undo();
        // Again and again over the whole text, typing going on after it some times: the step
        // it merges into is undone whole.
        double again = 0;
        double undoneAgain = 0;
        for (int i = 0; i < 6; ++i) {
            Press(memo, Qt::Key_A, Qt::ControlModifier);
            again = std::max(again, Milliseconds([&] { TypeA(memo); }));
            if (i % 2 == 1) TypeA(memo);
            undoneAgain = std::max(undoneAgain, undo());
        }
        if (memo.IsModified() || memo.Store().LineCount() < 2) std::abort();  // the text as read again
        window.journal->BringUpToDate();
        return Format("  Ctrl+A %.2f ms, then a key: the first %.2f ms (%.1fx the keystroke), undone %.2f ms, redone %.2f ms; six times "
                      "more, at most %.2f ms (%.1fx), undone at most %.2f ms\n",
            selectAll, first, first / keystroke, undone, redone, again, again / keystroke, undoneAgain);
    });
}

std::string Encoded(const std::u16string& text)
{
    std::string bytes;
    if (EncodeCp932(text, bytes)) std::abort();
    return bytes;
}

// Japanese text of about `size` bytes with `target` at the start of a line every so often, 100,000 times.
std::string TextWithMatches(std::size_t size, const std::u16string& target)
{
    constexpr std::size_t Matches = 100'000;
    const std::string lines = JapaneseText(size, "\r\n");
    const std::string encoded = Encoded(target);
    std::string text;
    text.reserve(lines.size() + Matches * encoded.size());
    const std::size_t spacing = lines.size() / Matches;
    std::size_t placed = 0;
    std::size_t lineStart = 0;
    for (std::size_t lf = lines.find('\n'); lf != std::string::npos; lf = lines.find('\n', lf + 1)) {
        if (placed < Matches && lineStart >= placed * spacing) {
            text += encoded;
            ++placed;
        }
        text.append(lines, lineStart, lf + 1 - lineStart);
        lineStart = lf + 1;
    }
    text.append(lines, lineStart);
    return text;
}

void MeasureReplaceAll(int argc, char** argv, const std::string& path, const std::string& folder, bool saveBetween)
{
    const std::u16string target = u"置換の的";
    Fresh(argc, argv, [&] {
        Window window(path, folder);
        TMemo& memo = *window.form.Memo1;
        std::size_t replaced = 0;
        const double replace = Milliseconds([&] {
            ActAndWaitForRepaint(memo,
                [&] { replaced = memo.ReplaceAll(target, true, u"置き換えた", [](std::size_t, std::size_t) { return true; }).value(); });
        });
        window.journal->BringUpToDate();
        if (saveBetween) window.Save(path + ".saved");
        const double undo = Milliseconds([&] { ActAndWaitForRepaint(memo, [&] { memo.undo(); }); });
        const double busy = BusyFor(4);
        const std::uintmax_t journal = JournalBytes(folder);
        std::filesystem::remove(path + ".saved");
        return Format("  replacing %zu matches %.1f ms, undoing it%s %.1f ms (%.2fx); the process busy until %.0f ms after the undo, "
                      "the journal %.1f MiB\n",
            replaced, replace, saveBetween ? " after a save" : "", undo, undo / replace, busy, static_cast<double>(journal) / (1 << 20));
    });
}

// Whether the folder holds a journal with an entry (of a file, so no text of its own to read).
bool EntryOnDisk(const std::string& folder)
{
    const std::string path = JournalPathIn(folder);
    if (path.empty()) return false;
    const auto journal = DecodeJournal(ReadBytes(path));
    return journal && !journal->entries.empty();
}

// How long until the journal holds an entry, and the most the process grew by meanwhile.
std::string UntilOnDisk(const std::string& folder, long kibBefore)
{
    QElapsedTimer timer;
    timer.start();
    long peak = CurrentKiB();
    while (!EntryOnDisk(folder)) {
        QApplication::processEvents();
        peak = std::max(peak, CurrentKiB());
        usleep(1000);
    }
    return Format("on disk %.0f ms after it, the process grown by at most %.1f MiB", static_cast<double>(timer.nsecsElapsed()) / 1e6,
        static_cast<double>(peak - kibBefore) / 1024);
}

void MeasureFirstKeystrokes(int argc, char** argv, const std::string& path, const std::string& folder)
{
    Fresh(argc, argv, [&] {
        Window window(path, folder);
        TMemo& memo = *window.form.Memo1;
        long before = CurrentKiB();
        TypeA(memo);
        std::string line = "  the first keystroke after opening: " + UntilOnDisk(folder, before);
        window.journal->BringUpToDate();  // the copy of the text too
        window.Save(path + ".saved");
        window.journal->BringUpToDate();
        before = CurrentKiB();
        TypeA(memo);
        line += "; after a save: " + UntilOnDisk(folder, before) + "\n";
        window.journal->BringUpToDate();
        std::filesystem::remove(path + ".saved");
        return line;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> sizes{100, 1024};
    if (argc > 1) sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    ScratchFolder scratch;
    const std::string folder = scratch.File("state");
    const std::string path = scratch.File("bench.dat");
    for (const std::size_t mebibytes : sizes) {
        WriteBytes(path, JapaneseText(mebibytes << 20, "\r\n"));
        std::printf("%zu MiB of Japanese text, lines of 20 to 80 bytes:\n", mebibytes);
        MeasureSelectAllAndKey(argc, argv, path, folder);
        MeasureFirstKeystrokes(argc, argv, path, folder);
        WriteBytes(path, TextWithMatches(mebibytes << 20, u"置換の的"));
        MeasureReplaceAll(argc, argv, path, folder, false);
        MeasureReplaceAll(argc, argv, path, folder, true);
    }
    return 0;
}
