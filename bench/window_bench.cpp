// Reading a DAT file of Japanese text into the real window (offscreen, word wrap on) from the
// command to the first paint, against QPlainTextEdit::setPlainText of the same text already
// decoded; writing it back against encoding alone. Each case runs in a child process of its
// own so that its peak memory can be read. Run: build/bench/window_bench [MiB ...]
#include "japanese_text.h"

#include "app/application.h"
#include "document/dat_file.h"
#include "platform/cp932_codec.h"
#include "tests/support/other_process.h"
#include "tests/support/scratch_folder.h"
#include "ui/unit1.h"

#include <QElapsedTimer>
#include <QEvent>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Waits for the widget's next paint.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* widget) { widget->installEventFilter(this); }
    void Wait()
    {
        while (!painted_) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    bool painted_ = false;
};

struct Result {
    double milliseconds;
    long peakGrowthKiB;  // above what the process held just before, the floor's decoded text included
    long peakKiB;        // of the whole process
};

// Runs `prepare` (not measured) and `measured` in a child process with a shown window.
Result InChild(int argc, char** argv, const std::function<void(TForm1&)>& prepare, const std::function<void(TForm1&)>& measured)
{
    const std::string output = RunInChildProcess([&] {
        TApplication application(argc, argv);
        TForm1 form;
        form.show();
        QApplication::processEvents();
        prepare(form);
        const long before = CurrentKiB();
        QElapsedTimer timer;
        timer.start();
        measured(form);
        const double milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        return std::to_string(milliseconds) + " " + std::to_string(PeakKiB() - before) + " " + std::to_string(PeakKiB());
    });
    Result result{};
    if (std::sscanf(output.c_str(), "%lf %ld %ld", &result.milliseconds, &result.peakGrowthKiB, &result.peakKiB) != 3)
        std::fprintf(stderr, "a case failed: %s\n", output.c_str());
    return result;
}

void Row(const char* name, const Result& result, const Result& floor)
{
    std::printf("  %-37s %9.1f ms x%.2f | peak growth %7.1f MiB x%.2f | process peak %7.1f MiB x%.2f\n", name,
                result.milliseconds, result.milliseconds / floor.milliseconds, result.peakGrowthKiB / 1024.0,
                static_cast<double>(result.peakGrowthKiB) / static_cast<double>(floor.peakGrowthKiB), result.peakKiB / 1024.0,
                static_cast<double>(result.peakKiB) / static_cast<double>(floor.peakKiB));
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes{10, 100};
    if (argc > 1) sizes.assign({});
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));

    ScratchFolder folder;
    for (const int mebibytes : sizes) {
        const std::string path = folder.File("bench.dat");
        WriteBytes(path, JapaneseText(std::size_t(mebibytes) << 20, "\r\n"));
        std::printf("%d MiB of Japanese text, lines of 20 to 80 bytes:\n", mebibytes);

        QString decoded;
        const Result floor = InChild(argc, argv,
            [&](TForm1&) { decoded = QString::fromStdU16String(DecodeCp932(ReadBytes(path))); },
            [&](TForm1& form) {
                FirstPaint paint(form.Memo1->viewport());
                form.Memo1->QPlainTextEdit::setPlainText(decoded);
                paint.Wait();
            });
        const Result load = InChild(argc, argv, [](TForm1&) {}, [&](TForm1& form) {
            FirstPaint paint(form.Memo1->viewport());
            LoadDatFile(path, *form.Memo1);
            paint.Wait();
        });
        Row("setPlainText of decoded text (floor)", floor, floor);
        Row("LoadDatFile to first paint", load, floor);

        const Result encodeOnly = InChild(argc, argv, [&](TForm1& form) { LoadDatFile(path, *form.Memo1); }, [&](TForm1& form) {
            std::string bytes;
            EncodeCp932(reinterpret_cast<const char16_t*>(form.Memo1->document()->toRawText().utf16()), bytes);
        });
        const Result save = InChild(argc, argv, [&](TForm1& form) { LoadDatFile(path, *form.Memo1); },
                                    [&](TForm1& form) { SaveDatFile(folder.File("saved.dat"), *form.Memo1); });
        Row("encoding the raw text (floor)", encodeOnly, encodeOnly);
        Row("SaveDatFile", save, encodeOnly);
    }
    return 0;
}
