// Line-end normalisation and the DAT file transfer against memcpy, read() and write() of the
// same bytes, measured in the same run. Run: build/bench/document_bench
#include "japanese_text.h"

#include "document/dat_file.h"
#include "document/normalize_line_breaks.h"
#include "os/fresh_room.h"
#include "tests/support/other_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_editor.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t Size = std::size_t{64} << 20;

// The first call builds all three texts, whichever is asked for, and they stay in memory until the
// program ends: about 192 MiB. A line end other than CR LF or LF gives the text without line ends.
const std::string& Text(const std::string& lineEnd)
{
    static const std::string crLf = JapaneseText(Size, "\r\n");
    static const std::string lf = JapaneseText(Size, "\n");
    static const std::string none = JapaneseText(Size, "");
    return lineEnd == "\r\n" ? crLf : lineEnd == "\n" ? lf : none;
}

void Memcpy(benchmark::State& state)
{
    const std::string& source = Text("\r\n");
    // Allocated once, so only the first round pays for the page faults of the target;
    // CopyToNewString pays for them in its rounds.
    std::unique_ptr<char[]> target(new char[source.size()]);
    for (auto _ : state) {
        std::memcpy(target.get(), source.data(), source.size());
        benchmark::DoNotOptimize(target.get());
        // Makes the compiler assume that the copied bytes are read; otherwise it could drop the
        // memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// A copy into a new string with room prepared as the normalised text's is: the least that a
// function returning a new text has to do, page faults of the fresh room included.
void CopyToNewString(benchmark::State& state)
{
    const std::string& source = Text("\r\n");
    for (auto _ : state) {
        std::string copy = StringWithRoom(source.size());
        copy.append(source);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// Times finding the normalised length alone, to be set beside Normalize on the same text.
void CountOnly(benchmark::State& state, const std::string& lineEnd)
{
    const std::string& source = Text(lineEnd);
    for (auto _ : state) benchmark::DoNotOptimize(NormalizedLength(source));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// The returned text is destroyed within the round, so the time includes freeing it.
void Normalize(benchmark::State& state, const std::string& lineEnd)
{
    const std::string& source = Text(lineEnd);
    for (auto _ : state) benchmark::DoNotOptimize(NormalizeLineBreaks(source));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// One folder for all the file benchmarks, kept until the program ends. Benchmarks that share a
// file name write the file themselves, so none depends on another having run.
const ScratchFolder& Folder()
{
    static const ScratchFolder folder;
    return folder;
}

void PlainRead(benchmark::State& state)
{
    const std::string path = Folder().File("read.dat");
    // The file has just been written, so the rounds normally read it from the page cache and not
    // from the disk.
    WriteBytes(path, Text("\r\n"));
    for (auto _ : state) {
        const int file = open(path.c_str(), O_RDONLY);
        // The text runs past Size to finish its last line, by 81 bytes at most: a line has up to
        // 80 bytes and CR LF, and starts before Size is reached. The spare 4096 bytes therefore
        // let one read take the whole file.
        std::unique_ptr<char[]> bytes(new char[Size + 4096]);
        benchmark::DoNotOptimize(read(file, bytes.get(), Size + 4096));
        close(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text("\r\n").size()));
}

void Load(benchmark::State& state)
{
    const std::string path = Folder().File("read.dat");
    WriteBytes(path, Text("\r\n"));
    for (auto _ : state) {
        // A new editor each round, so that every load starts from an empty one; making and
        // destroying it is part of the time.
        TestEditor editor;
        LoadDatFile(path, editor);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text("\r\n").size()));
}

// write() and fsync(), since a save also waits for the disk.
void PlainWrite(benchmark::State& state)
{
    const std::string path = Folder().File("write.dat");
    for (auto _ : state) {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(write(file, Text("\r\n").data(), Text("\r\n").size()));
        fsync(file);
        close(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text("\r\n").size()));
}

void Save(benchmark::State& state)
{
    const std::string path = Folder().File("write.dat");
    // Filled once before the loop, so that the rounds time the saving alone.
    TestEditor editor(Text("\r\n"));
    for (auto _ : state) SaveDatFile(path, editor);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Text("\r\n").size()));
}

// Peak memory of one load into an empty editor, in a child process of its own, as a multiple
// of the file's size; the bytes read and the normalised text together make 2.
void LoadPeakMemory(benchmark::State& state, const std::string& lineEnd)
{
    const std::string path = Folder().File("peak.dat");
    WriteBytes(path, Text(lineEnd));
    long growthKiB = 0;
    for (auto _ : state) {
        // A process's peak never falls, so after the earlier benchmarks a load in this process
        // might not raise it at all. The child hands its result back as text, here the growth in
        // KiB.
        const std::string growth = RunInChildProcess([&] {
            rusage before{};
            getrusage(RUSAGE_SELF, &before);
            TestEditor editor;
            LoadDatFile(path, editor);
            rusage after{};
            getrusage(RUSAGE_SELF, &after);
            return std::to_string(after.ru_maxrss - before.ru_maxrss);
        });
        // A reply that does not start with a number is taken as the child's failure and shown in
        // the error.
        if (std::sscanf(growth.c_str(), "%ld", &growthKiB) != 1) state.SkipWithError(("child failed: " + growth).c_str());
    }
    // For a file of 64 MiB, a growth of 131,072 KiB gives 131,072 * 1024 / 67,108,864 = 2.
    state.counters["peak_per_file_byte"] = static_cast<double>(growthKiB) * 1024 / static_cast<double>(Text(lineEnd).size());
}

}  // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyToNewString)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CountOnly, CrLfJapanese, std::string("\r\n"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CountOnly, NoLineEnds, std::string(""))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Normalize, CrLfJapanese, std::string("\r\n"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Normalize, LfJapanese, std::string("\n"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Normalize, NoLineEnds, std::string(""))->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Unit(benchmark::kMillisecond);
// One iteration is enough, since the result is the counter and not the time; with more, only the
// last child's growth would be reported.
BENCHMARK_CAPTURE(LoadPeakMemory, CrLf, std::string("\r\n"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadPeakMemory, Lf, std::string("\n"))->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
