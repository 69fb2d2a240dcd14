// Finding and replacing text in the text store, each against a baseline from the same run:
// find next with the only match at the end of a Japanese text (Japanese text to find, and ASCII
// text with case ignored; and in one line with an edit at its start) against `grep -c -F` of
// the same bytes in the same file, read from the page cache; replacing every one of 100,000 matches spread over a text, and undoing it.
// Then, in the real window (offscreen), going to line 10,000,000 of a Japanese text to the
// repaint, against a repaint where the view stands; and the first time, in a fresh process
// right after the first paint of the file read, beside the same again: find next through the
// find dialog, the only match at the end, against `grep -c -F`, and going to the last line. Each prints the best of three and the
// memory the process grew by at its peak, each case in a child process of its own.
// Run: QT_QPA_PLATFORM=offscreen build/bench/search_bench [MiB to find in and go to a line in,
//      default 1024] [MiB to replace in, default 100]
#include "japanese_text.h"

#include "app/application.h"
#include "ui/unit1.h"

#include "components/find_dialog.h"
#include "document/dat_file.h"

#include "cp932/cp932_codec.h"
#include "editor/store/replace_all.h"
#include "editor/store/text_search.h"
#include "tests/support/other_process.h"
#include "tests/support/scratch_folder.h"

#include <QAction>
#include <QApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double BestMilliseconds(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::string Encoded(const std::u16string& text)
{
    std::string bytes;
    if (EncodeCp932(text, bytes)) std::abort();
    return bytes;
}

const TextSearch::KeepGoing Always = [](std::size_t, std::size_t) { return true; };

// grep's time to count the lines holding the pattern, the file already in the page cache.
double GrepMilliseconds(const ScratchFolder& folder, const std::string& file, const std::string& pattern, bool ignoreCase)
{
    const std::string patternFile = folder.File("pattern");
    WriteBytes(patternFile, pattern + "\n");
    const std::string command
        = std::string("LC_ALL=C grep -c -F ") + (ignoreCase ? "-i " : "") + "-f '" + patternFile + "' '" + file + "' > /dev/null";
    if (std::system(("cat '" + file + "' > /dev/null").c_str()) != 0) std::abort();
    return BestMilliseconds([&] {
        if (std::system(command.c_str()) != 0) std::abort();
    });
}

void FindAtTheEnd(std::size_t mebibytes)
{
    const std::u16string japanese = u"検索の目印はここ";
    const std::u16string ascii = u"EndMarkerXyzzy";
    std::string text = JapaneseText(mebibytes << 20, "\r\n");
    text += "\r\n" + Encoded(japanese) + Encoded(ascii) + "\r\n";
    const ScratchFolder folder;
    const std::string file = folder.File("text.dat");
    WriteBytes(file, text);

    TextStore store;
    store.Reset(std::move(text));
    struct Case {
        const char* name;
        std::u16string find;
        bool caseSensitive;
    };
    for (const Case& c : {Case{"Japanese", japanese, true}, Case{"ASCII, case ignored", u"endmarkerXYZZY", false}}) {
        const double grep = GrepMilliseconds(folder, file, Encoded(c.find), !c.caseSensitive);
        const long before = PeakKiB();
        std::size_t line = 0;
        const double find = BestMilliseconds([&] {
            const TextSearch::Outcome outcome = TextSearch(store, c.find, c.caseSensitive).Next({}, Always);
            if (!outcome.match) std::abort();
            line = store.LineOfPiece(outcome.match->from.piece);
        });
        std::printf("find next in %zu MiB, %s: %.1f ms, grep -c -F %.1f ms, %.2fx; grew %ld KiB; found on line %zu of %zu\n", mebibytes,
            c.name, find, grep, find / grep, PeakKiB() - before, line + 1, store.LineCount());
    }
}

// The same in one line of text with one character edited at its start, so that the line is
// searched in its bytes but where it meets the edited piece.
void FindInOneEditedLine(std::size_t mebibytes)
{
    const std::u16string japanese = u"検索の目印はここ";
    std::string text = JapaneseText(mebibytes << 20, "") + Encoded(japanese);
    const ScratchFolder folder;
    const std::string file = folder.File("line.dat");
    WriteBytes(file, text);
    TextStore store;
    store.Reset(std::move(text));
    store.Replace({0, 0}, {0, 1}, u"x");
    const double grep = GrepMilliseconds(folder, file, Encoded(japanese), false);
    const long before = PeakKiB();
    const double find = BestMilliseconds([&] {
        if (!TextSearch(store, japanese, true).Next({}, Always).match) std::abort();
    });
    std::printf("find next in one line of %zu MiB with an edit at its start: %.1f ms, grep -c -F %.1f ms, %.2fx; grew %ld KiB\n", mebibytes,
        find, grep, find / grep, PeakKiB() - before);
}

void ReplaceEverywhere(std::size_t mebibytes)
{
    constexpr std::size_t Matches = 100'000;
    const std::u16string target = u"置換の的";
    const std::string lines = JapaneseText(mebibytes << 20, "\r\n");
    // The target at the start of a line every so often, until there are enough.
    std::string text;
    text.reserve(lines.size() + Matches * 10);
    const std::size_t spacing = lines.size() / Matches;
    std::size_t placed = 0;
    std::size_t changedBytes = 0;
    std::size_t lineStart = 0;
    for (std::size_t lf = lines.find('\n'); lf != std::string::npos; lf = lines.find('\n', lf + 1)) {
        if (placed < Matches && lineStart >= placed * spacing) {
            text += Encoded(target);
            changedBytes += lf + 1 - lineStart + 8;
            ++placed;
        }
        text.append(lines, lineStart, lf + 1 - lineStart);
        lineStart = lf + 1;
    }
    text.append(lines, lineStart);
    const std::string asRead = text;

    TextStore store;
    store.Reset(std::move(text));
    const long before = PeakKiB();
    TextStore::PieceSwaps undo;
    std::size_t replaced = 0;
    const auto start = std::chrono::steady_clock::now();
    auto matches = TextSearch(store, target, true).All(Always);
    replaced = matches->size();
    Replacement replacement = ReplacementOf(store, *matches, u"置き換えた");
    matches.reset();
    undo = store.SwapPieceRuns(std::move(replacement.swaps));
    const double replace = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long grown = PeakKiB() - before;
    const auto undoStart = std::chrono::steady_clock::now();
    store.SwapPieceRuns(std::move(undo));
    const double undone = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - undoStart).count();
    if (!store.Holds(asRead)) std::abort();
    std::printf(
        "replace all %zu matches in %zu MiB: %.1f ms, grew %ld KiB, %.2fx the lines changed (%zu KiB); undo %.1f ms, bytes as read\n",
        replaced, mebibytes, replace, grown, static_cast<double>(grown) * 1024 / static_cast<double>(changedBytes), changedBytes / 1024,
        undone);
}

void GoToLine(std::size_t mebibytes, int argc, char** argv)
{
    constexpr std::size_t Line = 10'000'000;
    TApplication application(argc, argv);
    TForm1 form;
    form.show();
    QApplication::processEvents();
    if (!form.Memo1->ReplaceText(JapaneseText(mebibytes << 20, "\r\n"))) std::abort();
    form.Memo1->viewport()->repaint();
    const TextStore& store = form.Memo1->Store();
    if (store.LineCount() < Line) {
        std::printf("go to line %zu: the text has only %zu lines\n", Line, store.LineCount());
        return;
    }
    const double still = BestMilliseconds([&] { form.Memo1->viewport()->repaint(); });
    double goTo = 1e30;
    for (int i = 0; i < 3; ++i) {
        form.Memo1->SelectPlaces({}, {});
        form.Memo1->viewport()->repaint();
        const auto start = std::chrono::steady_clock::now();
        const TextPlace place{store.FirstPieceOfLine(Line - 1), 0};
        form.Memo1->SelectPlaces(place, place);
        form.Memo1->viewport()->repaint();
        goTo = std::min(goTo, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf(
        "go to line %zu of %zu MiB to the repaint: %.2f ms, a repaint where the view stands %.2f ms\n", Line, mebibytes, goTo, still);
}

// The first time an operation runs in the window, in a fresh process right after the first
// paint of the file read, to the repaint; and again in the same process, from the text's start.
struct FirstAndAgain {
    double first;
    double again;
};

FirstAndAgain InTheWindowAfterTheFirstPaint(
    int argc, char** argv, const std::string& file, const std::function<void(TForm1&)>& ready, const std::function<void(TForm1&)>& act)
{
    const auto run = [&](bool twice) {
        const std::string output = RunInChildProcess([&] {
            TApplication application(argc, argv);
            TForm1 form;
            form.show();
            QApplication::processEvents();
            LoadDatFile(file, *form.Memo1);
            form.Memo1->viewport()->repaint();
            ready(form);
            if (twice) {
                act(form);
                form.Memo1->SelectPlaces({}, {});
                form.Memo1->viewport()->repaint();
            }
            const auto start = std::chrono::steady_clock::now();
            act(form);
            form.Memo1->viewport()->repaint();
            return std::to_string(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        });
        return std::strtod(output.c_str(), nullptr);
    };
    FirstAndAgain best{1e30, 1e30};
    for (int i = 0; i < 3; ++i) best = {std::min(best.first, run(false)), std::min(best.again, run(true))};
    return best;
}

// Through the window as a user does: Ctrl+F, the text, Enter (taken by the dialog's default
// button, its find next), the only match at the end; and going to the last line as Ctrl+G does
// once its dialog is accepted.
void FirstTimesInTheWindow(std::size_t mebibytes, int argc, char** argv)
{
    const std::u16string japanese = u"検索の目印はここ";
    std::string text = JapaneseText(mebibytes << 20, "\r\n");
    text += "\r\n" + Encoded(japanese) + "\r\n";
    const ScratchFolder folder;
    const std::string file = folder.File("text.dat");
    WriteBytes(file, text);
    text = {};
    const double grep = GrepMilliseconds(folder, file, Encoded(japanese), false);

    FindDialog* dialog = nullptr;
    const auto openFind = [&](TForm1& form) {
        for (QAction* action : form.findChildren<QAction*>())
            if (action->shortcut() == QKeySequence(QKeySequence::Find)) action->trigger();
        dialog = form.findChild<FindDialog*>();
        if (!dialog) std::abort();
        dialog->SetFindText(QString::fromStdU16String(japanese));
    };
    const auto findNext = [&](TForm1& form) {
        emit dialog->FindNextAsked();
        if (!form.Memo1->SelectedPlaces().first.piece) std::abort();
    };
    const FirstAndAgain find = InTheWindowAfterTheFirstPaint(argc, argv, file, openFind, findNext);
    std::printf("find next in the window, the only match at the end of %zu MiB: first %.1f ms (%.2fx grep -c -F), again %.1f ms "
                "(%.2fx); grep -c -F %.1f ms\n",
        mebibytes, find.first, find.first / grep, find.again, find.again / grep, grep);

    const auto goToLastLine = [](TForm1& form) {
        const TextStore& store = form.Memo1->Store();
        const TextPlace start{store.FirstPieceOfLine(store.LineCount() - 1), 0};
        const std::size_t last = store.PiecesOfLine(start.piece).second;
        form.Memo1->SelectPlaces(start, start);
        form.Memo1->ShowPlaces(start, {last, store.UnitLength(last)});
    };
    const FirstAndAgain goTo = InTheWindowAfterTheFirstPaint(
        argc, argv, file, [](TForm1&) {}, goToLastLine);
    std::printf("go to the last line of %zu MiB to the repaint: first %.2f ms, again %.2f ms\n", mebibytes, goTo.first, goTo.again);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t findMebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const std::size_t replaceMebibytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
    const auto inChild = [](const std::function<void()>& work) {
        std::fputs(RunInChildProcess([&] {
            work();
            std::fflush(stdout);
            return std::string();
        }).c_str(),
            stdout);
    };
    inChild([&] { FindAtTheEnd(findMebibytes); });
    inChild([&] { FindInOneEditedLine(findMebibytes); });
    inChild([&] { ReplaceEverywhere(replaceMebibytes); });
    inChild([&] { GoToLine(findMebibytes, argc, argv); });
    FirstTimesInTheWindow(findMebibytes, argc, argv);
}
