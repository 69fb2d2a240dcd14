// What a selection change and a copy cost with 100 MiB of Japanese text selected in the real
// window, on Wayland (the program under a weston of its own) against X11 (on an Xvfb of its own)
// in the same run: Shift+Up and Ctrl+C, each the first time in a fresh process right after the
// first paint (and Ctrl+A), and the median of the next five in that process. A key's time runs
// until the window answers again: the key handled (for Shift+Up, to the repaint), then every
// stall of the event loop longer than 5 ms in the second after it, while it serves what the
// windowing system asks (weston reads every new clipboard at once). The memory is the growth of
// the process's peak over that second. Each case's figure is the best of three processes.
// Run: build/bench/clipboard_bench [MiB]   (default: 100; it starts Xvfb and weston itself)
#include "japanese_text.h"
#include "window_driving.h"

#include "app/application.h"
#include "document/dat_file.h"
#include "tests/support/other_process.h"
#include "tests/support/scratch_folder.h"
#include "ui/unit1.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

struct Figure {
    double milliseconds = 0;  // the key handled, and the stalls after it
    double stallMilliseconds = 0;
    long peakGrowthKiB = 0;
};

struct CaseFigures {
    Figure first;
    Figure repeated;
};

struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool repaints;
};

const Key Keys[] = {
    {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, true},
    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, false},
};

// The most memory the process has held since the mark was last reset, and what it holds, in KiB.
long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').front().toLong();
    return -1;
}

void ResetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1) std::abort();
}

// Runs the event loop for `milliseconds`.
void Idle(int milliseconds)
{
    QEventLoop idle;
    QTimer::singleShot(milliseconds, &idle, &QEventLoop::quit);
    idle.exec();
}

Figure Measure(TMemo& memo, const Key& key)
{
    // Weston takes a selection only with an input serial newer than the last selection's: a key
    // pressed on the X server it draws into brings one. On X11 it changes nothing.
    if (std::system("xdotool key shift") != 0) std::abort();
    Idle(200);
    ResetPeak();
    const long before = StatusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers);
    if (key.repaints) {
        SendAndRepaint(memo, press);
    } else {
        QApplication::sendEvent(&memo, &press);
    }
    Figure figure;
    figure.milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    qint64 last = timer.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = timer.nsecsElapsed();
        if (now - last > 5'000'000) figure.stallMilliseconds += static_cast<double>(now - last) / 1e6;
        last = now;
    });
    tick.start(1);
    Idle(1000);
    figure.milliseconds += figure.stallMilliseconds;
    figure.peakGrowthKiB = StatusKiB("VmHWM:") - before;
    return figure;
}

template<typename Value> Value Middle(const std::vector<Figure>& figures, Value Figure::*member)
{
    std::vector<Value> values;
    for (const Figure& figure : figures) values.push_back(figure.*member);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Figure Median(const std::vector<Figure>& figures)
{
    return {Middle(figures, &Figure::milliseconds), Middle(figures, &Figure::stallMilliseconds), Middle(figures, &Figure::peakGrowthKiB)};
}

// In a fresh process on this display: the file read to the first paint, all of it selected,
// then the key the first time and five times more.
CaseFigures InFreshProcess(int argc, char** argv, const std::string& path, const Key& key)
{
    const std::string output = RunInChildProcess([&] {
        TApplication application(argc, argv);
        TForm1 form;
        form.show();
        // Without a window manager (on Xvfb) only the program itself gives its window the keys.
        form.activateWindow();
        while (!form.windowHandle()->isExposed() || QGuiApplication::focusWindow() != form.windowHandle()) QApplication::processEvents();
        TMemo& memo = *form.Memo1;
        memo.setFocus();
        ActAndWaitForRepaint(memo, [&] { LoadDatFile(path, memo); });
        Press(memo, Qt::Key_A, Qt::ControlModifier);
        const Figure first = Measure(memo, key);
        std::vector<Figure> next;
        for (int time = 0; time < 5; ++time) next.push_back(Measure(memo, key));
        const Figure repeated = Median(next);
        std::ostringstream figures;
        figures << first.milliseconds << ' ' << first.stallMilliseconds << ' ' << first.peakGrowthKiB << ' ' << repeated.milliseconds << ' '
                << repeated.stallMilliseconds << ' ' << repeated.peakGrowthKiB;
        return figures.str();
    });
    CaseFigures figures;
    std::istringstream read(output);
    read >> figures.first.milliseconds >> figures.first.stallMilliseconds >> figures.first.peakGrowthKiB >> figures.repeated.milliseconds
        >> figures.repeated.stallMilliseconds >> figures.repeated.peakGrowthKiB;
    if (!read) std::fprintf(stderr, "a case failed: %s\n", output.c_str());
    return figures;
}

Figure Best(const Figure& one, const Figure& other)
{
    return {std::min(one.milliseconds, other.milliseconds), std::min(one.stallMilliseconds, other.stallMilliseconds),
        std::min(one.peakGrowthKiB, other.peakGrowthKiB)};
}

// What --here prints: for each key, its first and repeated figures, the best of three processes.
int MeasureHere(int argc, char** argv, const std::string& path)
{
    for (const Key& key : Keys) {
        CaseFigures best = InFreshProcess(argc, argv, path, key);
        for (int run = 1; run < 3; ++run) {
            const CaseFigures next = InFreshProcess(argc, argv, path, key);
            best = {Best(best.first, next.first), Best(best.repeated, next.repeated)};
        }
        std::printf("%g %g %ld %g %g %ld\n", best.first.milliseconds, best.first.stallMilliseconds, best.first.peakGrowthKiB,
            best.repeated.milliseconds, best.repeated.stallMilliseconds, best.repeated.peakGrowthKiB);
        std::fflush(stdout);  // before the next fork, which would copy what is not yet written
    }
    return 0;
}

// This program run again with --here under `server`, one of the scripts that start a display.
std::vector<CaseFigures> MeasureOn(const char* server, const std::string& path)
{
    const std::string command = std::string(SUPPORT_FOLDER) + "/" + server + " /proc/" + std::to_string(getpid()) + "/exe --here " + path;
    std::vector<CaseFigures> figures;
    if (FILE* output = popen(command.c_str(), "r")) {
        CaseFigures next;
        while (std::fscanf(output, "%lf %lf %ld %lf %lf %ld", &next.first.milliseconds, &next.first.stallMilliseconds,
                   &next.first.peakGrowthKiB, &next.repeated.milliseconds, &next.repeated.stallMilliseconds, &next.repeated.peakGrowthKiB)
            == 6)
            figures.push_back(next);
        pclose(output);
    }
    if (figures.size() != std::size(Keys)) {
        std::fprintf(stderr, "%s gave no figures\n", server);
        std::exit(1);
    }
    return figures;
}

// Memory growth under a megabyte is a few pages either way, of no ratio worth giving.
void Row(const char* name, const Figure& wayland, const Figure& x11)
{
    std::printf("  %-8s Wayland %7.2f ms (%7.2f ms stalled) %9ld KiB; X11 %7.2f ms (%7.2f ms stalled) %9ld KiB; Wayland/X11 time "
                "x%.2f",
        name, wayland.milliseconds, wayland.stallMilliseconds, wayland.peakGrowthKiB, x11.milliseconds, x11.stallMilliseconds,
        x11.peakGrowthKiB, wayland.milliseconds / x11.milliseconds);
    if (x11.peakGrowthKiB >= 1024) {
        std::printf(", memory x%.2f\n", static_cast<double>(wayland.peakGrowthKiB) / static_cast<double>(x11.peakGrowthKiB));
    } else {
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--here") == 0) return MeasureHere(argc, argv, argv[2]);

    const std::size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    ScratchFolder folder;
    const std::string path = folder.File("bench.dat");
    WriteBytes(path, JapaneseText(mebibytes << 20, "\r\n"));
    const std::vector<CaseFigures> wayland = MeasureOn("on-new-wayland-server", path);
    const std::vector<CaseFigures> x11 = MeasureOn("on-new-x-server", path);
    std::printf("%zu MiB of Japanese text in lines, all of it selected:\n", mebibytes);
    for (std::size_t key = 0; key < std::size(Keys); ++key) {
        std::printf(" %s\n", Keys[key].name);
        Row("first", wayland[key].first, x11[key].first);
        Row("repeated", wayland[key].repeated, x11[key].repeated);
    }
    return 0;
}
