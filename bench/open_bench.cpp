// Opening a file as a user waits for it, the first time in a fresh process: in the real window
// (offscreen), from the read command to the first paint of the text, against reading the file
// into fresh memory as dd does (read() in blocks of 1 MiB, into room never touched before), each
// in a process of its own, the two alternating in the same run; with each process's peak memory
// over the file's size. The file is in the page cache, written just before. For Japanese text in
// lines, ASCII text, Japanese text with LF line ends and Japanese text in one line.
// Run: QT_QPA_PLATFORM=offscreen build/bench/open_bench [MiB ...]   (default: 100 1024)
#include "japanese_text.h"
#include "window_driving.h"

#include "app/application.h"
#include "tests/support/other_process.h"
#include "tests/support/scratch_folder.h"
#include "ui/unit1.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Pairs = 5;
constexpr std::size_t Block = std::size_t{1} << 20;

struct Run {
    double milliseconds = 0;
    double peakMiB = 0;  // the whole process's
    double growthMiB = 0;  // above what it held just before
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Runs `prepare`, then times `measured`, in a child process.
Run InChild(const std::function<void()>& prepare, const std::function<void()>& measured)
{
    const std::string output = RunInChildProcess([&] {
        // A child starts with its parent's peak: the peak is set to what it holds now.
        if (FILE* peak = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", peak);
            std::fclose(peak);
        }
        prepare();
        const double before = static_cast<double>(CurrentKiB()) / 1024;
        QElapsedTimer timer;
        timer.start();
        measured();
        const double milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const double peak = PeakMiB();
        return std::to_string(milliseconds) + " " + std::to_string(peak) + " " + std::to_string(peak - before);
    });
    Run run;
    if (std::sscanf(output.c_str(), "%lf %lf %lf", &run.milliseconds, &run.peakMiB, &run.growthMiB) != 3)
        std::fprintf(stderr, "a case failed: %s\n", output.c_str());
    return run;
}

void ReadAsDdDoes(const std::string& path, std::size_t size)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<char[]> room(new char[size]);  // fresh pages, faulted in by the reads
    for (std::size_t at = 0; at < size;) {
        const ssize_t got = read(file, room.get() + at, std::min(Block, size - at));
        if (got <= 0) std::abort();
        at += static_cast<std::size_t>(got);
    }
    close(file);
}

void Measure(int argc, char** argv, const std::string& path, std::size_t size)
{
    std::unique_ptr<TApplication> application;
    std::unique_ptr<TForm1> form;
    const auto showWindow = [&] {
        application = std::make_unique<TApplication>(argc, argv);
        form = std::make_unique<TForm1>();
        form->show();
        QApplication::processEvents();  // the empty window painted, as before a file given is read
    };
    const auto openAndPaint = [&] {
        form->ReadFiles({path});
        form->Memo1->viewport()->repaint();
        if (form->Memo1->TextLength() == 0) std::abort();
    };
    std::vector<Run> dd, window;
    std::vector<double> ratios;
    for (int pair = 0; pair < Pairs; ++pair) {
        dd.push_back(InChild([] {}, [&] { ReadAsDdDoes(path, size); }));
        window.push_back(InChild(showWindow, openAndPaint));
        ratios.push_back(window.back().milliseconds / dd.back().milliseconds);
    }
    const double fileMiB = static_cast<double>(size) / (1 << 20);
    const auto median = [](const std::vector<Run>& runs, double Run::*figure) {
        std::vector<double> values;
        for (const Run& run : runs) values.push_back(run.*figure);
        return Median(values);
    };
    std::printf("  read into fresh memory as dd does (baseline): %8.1f ms, peak memory %6.1f MiB = %.2fx the file\n",
        median(dd, &Run::milliseconds), median(dd, &Run::peakMiB), median(dd, &Run::peakMiB) / fileMiB);
    std::printf("  the read command to the first paint:         %8.1f ms, peak memory %6.1f MiB = %.2fx the file "
                "(grown by %.2fx)\n",
        median(window, &Run::milliseconds), median(window, &Run::peakMiB), median(window, &Run::peakMiB) / fileMiB,
        median(window, &Run::growthMiB) / fileMiB);
    std::sort(ratios.begin(), ratios.end());
    std::printf("  the first paint over the baseline, pair by pair: median x%.2f (x%.2f to x%.2f)\n", Median(ratios), ratios.front(),
        ratios.back());
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes{100, 1024};
    if (argc > 1) sizes.assign({});
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));

    ScratchFolder folder;
    const std::string path = folder.File("bench.dat");
    const struct {
        const char* name;
        std::string (*text)(std::size_t size);
    } kinds[] = {
        {"Japanese text, lines of 20 to 80 bytes", [](std::size_t size) { return JapaneseText(size, "\r\n"); }},
        {"ASCII text, lines of 64 bytes", AsciiText},
        // Only here does opening write the text anew, each LF made CR LF.
        {"Japanese text with LF line ends", [](std::size_t size) { return JapaneseText(size, "\n"); }},
        {"Japanese text in one line", [](std::size_t size) { return JapaneseText(size, ""); }},
    };
    for (const int mebibytes : sizes) {
        for (const auto& kind : kinds) {
            const std::size_t size = static_cast<std::size_t>(mebibytes) << 20;
            WriteBytes(path, kind.text(size));
            std::printf("%d MiB of %s, %d pairs:\n", mebibytes, kind.name, Pairs);
            std::fflush(stdout);
            Measure(argc, argv, path, std::filesystem::file_size(path));
        }
    }
    return 0;
}
