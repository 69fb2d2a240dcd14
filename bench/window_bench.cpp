// What a user waits for in the real window (offscreen), each against a baseline from the same
// run: opening a file to the first paint against reading it and NormalizeLineBreaks alone, with
// the memory it takes; a keystroke, PageDown and drags of the scroll bar's thumb (to the first,
// the middle and the last row), to the repaint, each after the first paint (the last two also
// 250 ms and a second after it), and a keystroke that arrives while the window lays out ahead;
// saving, unedited and with one line edited, against writing and flushing the same bytes. For
// Japanese text in lines, ASCII text, Japanese text with LF line ends (opening only) and Japanese
// text in one line. Each case runs in a child process of its own so that its peak memory can be
// read. Ctrl+End, and selecting all and copying it (in lines and in 10 M empty lines), each the
// first time in a fresh process right after the first paint and again.
// Run: QT_QPA_PLATFORM=offscreen build/bench/window_bench [MiB ...]   (default: 100)
#include "japanese_text.h"
#include "window_driving.h"

#include "app/application.h"
#include "document/dat_file.h"
#include "document/normalize_line_breaks.h"
#include "os/file_reader.h"
#include "os/fresh_room.h"
#include "tests/support/other_process.h"
#include "tests/support/scratch_folder.h"
#include "ui/unit1.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Result {
    double milliseconds;
    long peakGrowthKiB;  // above what the process held just before
};

// Runs `prepare` (not measured), then `measured`, in a child process; `window` says whether
// they need the program's window, shown.
Result OnceInChild(
    int argc, char** argv, bool window, const std::function<void(TForm1*)>& prepare, const std::function<void(TForm1*)>& measured)
{
    const std::string output = RunInChildProcess([&] {
        std::unique_ptr<TApplication> application;
        std::unique_ptr<TForm1> form;
        if (window) {
            application = std::make_unique<TApplication>(argc, argv);
            form = std::make_unique<TForm1>();
            form->show();
            QApplication::processEvents();
        }
        prepare(form.get());
        const long before = CurrentKiB();
        QElapsedTimer timer;
        timer.start();
        measured(form.get());
        const double milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        return std::to_string(milliseconds) + " " + std::to_string(PeakKiB() - before);
    });
    Result result{};
    if (std::sscanf(output.c_str(), "%lf %ld", &result.milliseconds, &result.peakGrowthKiB) != 2)
        std::fprintf(stderr, "a case failed: %s\n", output.c_str());
    return result;
}

// The best of a few runs, since the disk and the machine's other work make single runs vary.
Result InChild(
    int argc, char** argv, bool window, const std::function<void(TForm1*)>& prepare, const std::function<void(TForm1*)>& measured)
{
    constexpr int Runs = 3;
    Result best = OnceInChild(argc, argv, window, prepare, measured);
    for (int run = 1; run < Runs; ++run) {
        const Result next = OnceInChild(argc, argv, window, prepare, measured);
        best.milliseconds = std::min(best.milliseconds, next.milliseconds);
        best.peakGrowthKiB = std::min(best.peakGrowthKiB, next.peakGrowthKiB);
    }
    return best;
}

// `act` the first time in a fresh process right after `load`, and again after doing it once and
// going back to the top with Ctrl+Home: what a user waits for the first time, beside a repeat.
struct FirstAndAgain {
    Result first;
    Result again;
};
FirstAndAgain TimeFirstAndAgain(int argc, char** argv, const std::function<void(TForm1*)>& load, const std::function<void(TForm1*)>& act)
{
    const Result first = InChild(argc, argv, true, load, act);
    const Result again = InChild(
        argc, argv, true,
        [&](TForm1* form) {
            load(form);
            act(form);
            Press(*form->Memo1, Qt::Key_Home, Qt::ControlModifier);
        },
        act);
    return {first, again};
}

// A keystroke that arrives `at` milliseconds after the first paint, while the window lays out
// ahead: posted from another thread, as the windowing system's events come, so that it waits for
// the work the window is doing then; from its arrival to the repaint, in a fresh process.
double KeyArrivingAt(int argc, char** argv, const std::function<void(TForm1*)>& loadAndPaint, int at)
{
    const std::string output = RunInChildProcess([&] {
        TApplication application(argc, argv);
        TForm1 form;
        form.show();
        QApplication::processEvents();
        loadAndPaint(&form);
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> arrived{0};
        // Made here: an event finds its input device in the application's thread.
        auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        std::thread keyboard([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(at));
            arrived = clock.nsecsElapsed();
            QCoreApplication::postEvent(form.Memo1, key);
        });
        bool painted = false;
        struct PaintWatch : QObject {
            TMemo& memo;
            bool& painted;
            PaintWatch(TMemo& memo, bool& painted) : memo(memo), painted(painted) { }
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint && memo.IsModified()) painted = true;
                return false;
            }
        } watch(*form.Memo1, painted);
        form.Memo1->viewport()->installEventFilter(&watch);
        // The paint is over once the pass that delivered it returns.
        while (!painted) QApplication::processEvents();
        const qint64 repainted = clock.nsecsElapsed();
        keyboard.join();
        return std::to_string(static_cast<double>(repainted - arrived) / 1e6);
    });
    return std::stod(output);
}

// Moves the scroll bar's thumb as a drag does, and waits until the editor has repainted.
void DragThumb(TMemo& memo, int value)
{
    ActAndWaitForRepaint(memo, [&] { memo.verticalScrollBar()->setSliderPosition(value); });
}

void Row(const char* name, const Result& result, const Result& floor, double fileMiB)
{
    std::printf("  %-40s %9.1f ms  x%5.2f   memory growth %7.1f MiB = %.2fx the file\n", name, result.milliseconds,
        result.milliseconds / floor.milliseconds, result.peakGrowthKiB / 1024.0, result.peakGrowthKiB / 1024.0 / fileMiB);
}

void MeasureFile(int argc, char** argv, const std::string& path, const ScratchFolder& folder, bool editing)
{
    const double fileMiB = static_cast<double>(ReadBytes(path).size()) / (1 << 20);
    const auto none = [](TForm1*) {};
    const auto load = [&](TForm1* form) { LoadDatFile(path, *form->Memo1); };

    const Result read = InChild(argc, argv, false, none, [&](TForm1*) {
        FileReader file(path);  // read as LoadDatFile reads
        std::string bytes = StringWithRoom(file.Size());
        bytes.resize(file.Size());
        file.ReadAll(bytes.data());
        const std::string normalized = NormalizeLineBreaks(bytes);
    });
    const auto loadAndPaint = [&](TForm1* form) {
        load(form);
        form->Memo1->viewport()->repaint();
    };
    const Result open = InChild(argc, argv, true, none, loadAndPaint);
    Row("reading + NormalizeLineBreaks (baseline)", read, read, fileMiB);
    Row("LoadDatFile to the first paint", open, read, fileMiB);
    if (!editing) return;

    // The window paints the text before a user can type: each case starts from the first paint.
    const auto key = [](TForm1* form) { Press(*form->Memo1, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")); };
    const auto middle = [&](TForm1* form) {
        load(form);
        CaretToMiddle(*form->Memo1);
    };
    const auto atEnd = [&](TForm1* form) {
        load(form);
        Press(*form->Memo1, Qt::Key_End, Qt::ControlModifier);
    };
    // A user reaches the thumb a moment after the text shows, while the window lays out ahead.
    const auto loadPaintAndIdle = [&](int milliseconds) {
        return [&, milliseconds](TForm1* form) {
            loadAndPaint(form);
            QEventLoop idle;
            QTimer::singleShot(milliseconds, &idle, &QEventLoop::quit);
            idle.exec();
        };
    };
    const auto dragTo = [](double share) {
        return [share](TForm1* form) {
            const int value = static_cast<int>(form->Memo1->verticalScrollBar()->maximum() * share);
            DragThumb(*form->Memo1, value);
        };
    };
    const Result startKey = InChild(argc, argv, true, loadAndPaint, key);
    const Result middleKey = InChild(argc, argv, true, middle, key);
    const Result endKey = InChild(argc, argv, true, atEnd, key);
    const Result pageDown = InChild(argc, argv, true, middle, [](TForm1* form) { Press(*form->Memo1, Qt::Key_PageDown); });
    const Result third = InChild(argc, argv, true, middle, dragTo(1.0 / 3));
    const Result toFirst = InChild(argc, argv, true, atEnd, dragTo(0));
    const Result toMiddle = InChild(argc, argv, true, loadAndPaint, dragTo(0.5));
    const Result toLast = InChild(argc, argv, true, loadAndPaint, dragTo(1));
    const Result toMiddleSoon = InChild(argc, argv, true, loadPaintAndIdle(250), dragTo(0.5));
    const Result toLastSoon = InChild(argc, argv, true, loadPaintAndIdle(250), dragTo(1));
    const Result toMiddleIdle = InChild(argc, argv, true, loadPaintAndIdle(1000), dragTo(0.5));
    const Result toLastIdle = InChild(argc, argv, true, loadPaintAndIdle(1000), dragTo(1));
    std::printf("  keystroke to repaint: start %.2f ms, middle %.2f ms, end %.2f ms; PageDown in the middle %.2f ms\n",
        startKey.milliseconds, middleKey.milliseconds, endKey.milliseconds, pageDown.milliseconds);
    std::printf("  thumb dragged to repaint: from the middle to a third %.2f ms; to the first row %.2f ms, the middle %.2f ms, "
                "the last row %.2f ms\n",
        third.milliseconds, toFirst.milliseconds, toMiddle.milliseconds, toLast.milliseconds);
    std::printf("  the same 250 ms after the first paint: to the middle %.2f ms, the last row %.2f ms; a second after: %.2f ms, %.2f ms\n",
        toMiddleSoon.milliseconds, toLastSoon.milliseconds, toMiddleIdle.milliseconds, toLastIdle.milliseconds);
    double keyWhileAhead = 0;
    for (const int at : {5, 20, 40, 60, 80, 100, 150}) keyWhileAhead = std::max(keyWhileAhead, KeyArrivingAt(argc, argv, loadAndPaint, at));
    std::printf(
        "  a keystroke arriving 5 to 150 ms after the first paint, while the window lays out ahead, to the repaint: at most %.2f ms\n",
        keyWhileAhead);
    // The first Ctrl+End in a fresh process right after the first paint, and one again after
    // Ctrl+Home; with what a screen reader asks once the caret has moved, its offset and the
    // text's length (offscreen, where none asks by itself).
    const auto ctrlEnd = [](TForm1* form) {
        Press(*form->Memo1, Qt::Key_End, Qt::ControlModifier);
        const QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(form->Memo1)->textInterface();
        if (text->cursorPosition() != text->characterCount()) std::abort();
    };
    const FirstAndAgain end = TimeFirstAndAgain(argc, argv, loadAndPaint, ctrlEnd);
    std::printf(
        "  Ctrl+End to the repaint: first after the first paint %.2f ms, again %.2f ms\n", end.first.milliseconds, end.again.milliseconds);

    const std::string saved = folder.File("saved.dat");
    const Result text = InChild(argc, argv, true, load, [&](TForm1* form) {
        EditorText room;
        (void)form->Memo1->TextRuns(room);
    });
    std::string bytes;
    const Result write = InChild(
        argc, argv, false, [&](TForm1*) { bytes = ReadBytes(path); }, [&](TForm1*) { WriteAndFlush(saved, bytes); });
    const Result unedited = InChild(argc, argv, true, load, [&](TForm1* form) { SaveDatFile(saved, *form->Memo1); });
    const Result edited = InChild(
        argc, argv, true,
        [&](TForm1* form) {
            load(form);
            CaretToMiddle(*form->Memo1);
            Press(*form->Memo1, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        },
        [&](TForm1* form) { SaveDatFile(saved, *form->Memo1); });
    Row("write + fsync of the bytes (baseline)", write, write, fileMiB);
    Row("SaveDatFile, unedited", unedited, write, fileMiB);
    Row("  of which the editor's TextRuns()", text, write, fileMiB);
    Row("SaveDatFile, one line edited", edited, write, fileMiB);
}

// Ctrl+A then Ctrl+C against selecting and copying one character (baseline), with the peak memory
// each takes counted from just before it (the peak of opening forgotten).
void MeasureSelectAllAndCopy(int argc, char** argv, const std::string& path)
{
    const double fileMiB = static_cast<double>(ReadBytes(path).size()) / (1 << 20);
    const auto load = [&](TForm1* form) {
        LoadDatFile(path, *form->Memo1);
        form->Memo1->viewport()->repaint();
        if (FILE* peak = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", peak);
            std::fclose(peak);
        }
    };
    const auto selectAndCopy = [](TMemo& memo, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        Press(memo, key, modifiers);
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(&memo, &copy);
    };
    const Result one
        = InChild(argc, argv, true, load, [&](TForm1* form) { selectAndCopy(*form->Memo1, Qt::Key_Right, Qt::ShiftModifier); });
    const auto selectAllAndCopy = [&](TForm1* form) { selectAndCopy(*form->Memo1, Qt::Key_A, Qt::ControlModifier); };
    const FirstAndAgain all = TimeFirstAndAgain(argc, argv, load, selectAllAndCopy);
    Row("Shift+Right, Ctrl+C (baseline)", one, one, fileMiB);
    Row("Ctrl+A, Ctrl+C, first after the first paint", all.first, one, fileMiB);
    Row("Ctrl+A, Ctrl+C again", all.again, one, fileMiB);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes{100};
    if (argc > 1) sizes.assign({});
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));

    ScratchFolder folder;
    for (const int mebibytes : sizes) {
        const std::size_t size = std::size_t(mebibytes) << 20;
        const std::string path = folder.File("bench.dat");
        WriteBytes(path, JapaneseText(size, "\r\n"));
        std::printf("%d MiB of Japanese text, lines of 20 to 80 bytes:\n", mebibytes);
        MeasureFile(argc, argv, path, folder, true);

        WriteBytes(path, AsciiText(size));
        std::printf("%d MiB of ASCII text, lines of 64 bytes:\n", mebibytes);
        MeasureFile(argc, argv, path, folder, true);

        // Only here does opening write the text anew, each LF made CR LF.
        WriteBytes(path, JapaneseText(size, "\n"));
        std::printf("%d MiB of Japanese text with LF line ends:\n", mebibytes);
        MeasureFile(argc, argv, path, folder, false);

        WriteBytes(path, JapaneseText(size, ""));
        std::printf("%d MiB of Japanese text in one line:\n", mebibytes);
        MeasureFile(argc, argv, path, folder, mebibytes <= 100);

        WriteBytes(path, JapaneseText(size, "\r\n"));
        std::printf("Selecting all of %d MiB of Japanese text in lines and copying it:\n", mebibytes);
        MeasureSelectAllAndCopy(argc, argv, path);
    }
    const std::string linePath = folder.File("line.dat");
    // At most 64 KiB, a line laid out whole: the text's lines are at most 80 bytes.
    WriteBytes(linePath, JapaneseText((64 << 10) - 80, ""));
    std::printf("64 KiB of Japanese text in one line:\n");
    MeasureFile(argc, argv, linePath, folder, true);

    const std::string emptyLinesPath = folder.File("bench.dat");
    std::string emptyLines;
    for (int line = 0; line < 10'000'000; ++line) emptyLines += "\r\n";
    WriteBytes(emptyLinesPath, emptyLines);
    std::printf("Selecting all of 10 M empty lines and copying them:\n");
    MeasureSelectAllAndCopy(argc, argv, emptyLinesPath);
    return 0;
}
